// The rows of the CSV export dialog's preview: the one file an undivided export writes, or the
// numbered files of a divided one, each with its name and the data numbers it receives. A row's
// texts are made only when asked for, so a preview of a hundred thousand files is shown as quickly
// as one of ten and nothing is made for rows nobody looks at.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CsvPreviewRows {
  public:
    CsvPreviewRows() = default;  // no row

    // One row: the path as chosen, and the data numbers firstNumber to lastNumber (1-based, those
    // of the viewed range in the source files).
    static CsvPreviewRows Single(std::string path, int64_t firstNumber, int64_t lastNumber);
    // One row for each numbered file of a divided export of `rows` rows, `division` rows a file: the
    // file's name (ViewCsvFileName; empty while no path is chosen) and the numbers of its rows,
    // counted from 1 over the viewed range.
    static CsvPreviewRows Divided(std::string path, int64_t rows, int64_t division);

    int64_t count() const { return count_; }
    // The texts of row (0-based, below count()).
    std::string name(int64_t row) const;
    std::string size(int64_t row) const;  // "first - lastData"

    // The rows whose texts are the widest when each decimal digit d takes digitAdvance[d]: the rows
    // differ only in their numbers, so their digits are added up (no text is made) and every row
    // is looked at, whatever the font's digits.
    int64_t widestSizeRow(const std::array<double, 10>& digitAdvance) const;
    int64_t widestNameRow(const std::array<double, 10>& digitAdvance) const;

  private:
    // The data numbers of row: offset_ + first, offset_ + last.
    std::pair<int64_t, int64_t> numbersOf(int64_t row) const;

    std::string path_;
    bool numbered_ = false;
    int64_t offset_ = 0;    // added to the numbers shown
    int64_t total_ = 0;     // rows over all files
    int64_t division_ = 1;  // rows a file
    int64_t count_ = 0;
};
