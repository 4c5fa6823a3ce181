/*
 * Describes the preview rows with a few numbers instead of stored strings. Single and Divided set
 * the path, total, division and count. numbersOf derives any row's first and last data number, and
 * name and size build their texts on demand from it. The widest-row searches add up digit
 * advances, so column widths can be found without making a text for each row.
 */
#include "viewer/CsvPreviewRows.h"

#include <algorithm>
#include <utility>

#include "viewer/mdlWaveExport.h"

namespace {

// The width of number's decimal digits, at least minDigits of them (zeros in front).
double DigitsWidth(int64_t number, size_t minDigits, const std::array<double, 10>& digitAdvance) {
    // The do-while counts zero as one digit. For 7 with minDigits 4, the sum is the advance of 7
    // plus three advances of 0.
    double width = 0;
    size_t digits = 0;
    do {
        width += digitAdvance[static_cast<size_t>(number % 10)];
        number /= 10;
        ++digits;
    } while (number > 0);
    for (; digits < minDigits; ++digits) width += digitAdvance[0];
    return width;
}

// The row from 0 to count - 1 with the greatest widthOf(row); the first of equals.
template <typename WidthOf>
int64_t WidestRow(int64_t count, WidthOf widthOf) {
    int64_t widest = 0;
    // Starting below any width makes row 0 win first; a count of 0 returns row 0.
    double most = -1;
    for (int64_t row = 0; row < count; ++row) {
        if (const double width = widthOf(row); width > most) {
            most = width;
            widest = row;
        }
    }
    return widest;
}

}  // namespace

CsvPreviewRows CsvPreviewRows::Single(std::string path, int64_t firstNumber, int64_t lastNumber) {
    CsvPreviewRows rows;
    rows.path_ = std::move(path);
    // Every number is shifted by firstNumber - 1, and the division equals the total so the single
    // row spans everything. For 101 to 250: offset 100, total 150, and numbersOf(0) gives 101 to
    // 250.
    rows.offset_ = firstNumber - 1;
    rows.total_ = lastNumber - firstNumber + 1;
    rows.division_ = std::max<int64_t>(rows.total_, 1);
    rows.count_ = 1;
    return rows;
}

CsvPreviewRows CsvPreviewRows::Divided(std::string path, int64_t rows, int64_t division) {
    CsvPreviewRows preview;
    preview.path_ = std::move(path);
    preview.numbered_ = true;
    preview.total_ = rows;
    preview.division_ = std::max<int64_t>(division, 1);
    // Rounds up, so the last file takes the remainder: 10 rows at 4 a file give 3 rows, and row 2
    // covers 9 to min(12, 10) = 10.
    preview.count_ = rows < 1 ? 0 : (rows + preview.division_ - 1) / preview.division_;
    return preview;
}

std::pair<int64_t, int64_t> CsvPreviewRows::numbersOf(int64_t row) const {
    const int64_t first = row * division_ + 1;
    const int64_t last = numbered_ ? std::min((row + 1) * division_, total_) : total_;
    return {offset_ + first, offset_ + last};
}

std::string CsvPreviewRows::name(int64_t row) const {
    // An undivided export shows the path as chosen; a divided one shows empty names until a path
    // is chosen.
    if (!numbered_) return path_;
    return path_.empty() ? std::string() : ViewCsvFileName(path_, row + 1);
}

std::string CsvPreviewRows::size(int64_t row) const {
    const auto [first, last] = numbersOf(row);
    return std::to_string(first) + " - " + std::to_string(last) + "Data";
}

int64_t CsvPreviewRows::widestSizeRow(const std::array<double, 10>& digitAdvance) const {
    return WidestRow(count_, [&](int64_t row) {
        const auto [first, last] = numbersOf(row);
        return DigitsWidth(first, 1, digitAdvance) + DigitsWidth(last, 1, digitAdvance);
    });
}

int64_t CsvPreviewRows::widestNameRow(const std::array<double, 10>& digitAdvance) const {
    if (!numbered_ || path_.empty()) return 0;
    // Divided names differ only in the file number, which is written with at least 4 digits.
    return WidestRow(count_, [&](int64_t row) { return DigitsWidth(row + 1, 4, digitAdvance); });
}
