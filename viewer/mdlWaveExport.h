// Writing what a viewer shows: the viewed channels over the viewed sample range, either as a new
// pair of recorded-data files (header and data file) or as CSV text in the layout of recorded-data
// CSV files. Both read the source data files row by row through one combined row source and hold no
// user interface: questions and progress are the caller's, handed in as callbacks.
//
// Every output file is complete or absent: it is written under a temporary name beside its target
// and renamed over it only when its last byte is on the disk. So saving onto one of the viewed data
// files itself works (the source is read to its end before it is replaced), and a failure never
// leaves a cut file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/mdlHedDataWork.h"
#include "viewer/mdlWaveDataWork.h"

// The viewed rows of a selection: for every row, the viewed channels of file 0 in the order of its
// channel list, then those of file 1, and so on (the viewer's combined channel order). Each file is
// read in blocks from the row FstDatNum on.
class ViewRowSource {
public:
    ViewRowSource();
    ~ViewRowSource();
    ViewRowSource(const ViewRowSource&) = delete;
    ViewRowSource& operator=(const ViewRowSource&) = delete;

    // Opens every file of the selection at row FstDatNum. 0, or the file error number (13 for a
    // channel list item that is no number).
    int32_t open(const WaveViewFileInfo& info);
    // The next row of combined values: 0; 62 when a data file ends before the viewed range does
    // (the header would otherwise promise rows that do not exist); or the file error number.
    int32_t readRow(std::vector<int16_t>& values);
    int32_t channelCount() const { return channels_; }
    // The data file whose opening or reading failed last ("" while none has).
    const std::string& failedPath() const { return failedPath_; }
    void close();

private:
    struct Source;
    std::vector<Source> sources_;
    int32_t channels_ = 0;
    std::string failedPath_;
};

// The 100 progress marks of a run over `rows` rows: mark k (1..100) is rows / 100 × k rounded
// half to even. Step s is shown at the first row r (0-based) with r >= mark s, one step per row at
// most; mark 100 equals `rows`, which r never reaches, so the bar never shows 100.
class ProgressSteps {
public:
    explicit ProgressSteps(int64_t rows);
    // The step to show after row r, or 0 when none is due.
    int32_t stepAt(int64_t r);

private:
    int64_t marks_[101] = {};
    int32_t next_ = 1;
};

struct ViewSaveCallbacks {
    // A progress step 1..99 was reached (let events run here).
    std::function<void(int32_t step)> progressed;
    // The question about a file that took a name of the pair since the save was asked about (the
    // one asked before it); false keeps that file and writes nothing (refused). Unset: such a file
    // is never replaced and the save fails (kErrFileExists).
    std::function<bool(const std::string& path)> confirmOverwrite;
};

struct ViewWriteOutcome {
    int32_t fileError = 0;            // 0 when done; else the error number that ended the writing
    std::string failedPath;           // with fileError: the file it concerns (a source or an output file)
    bool refused = false;             // an overwrite question was answered No: nothing was written
    bool headerRefused = false;       // the header would not read back (see SaveViewAsData): nothing written
    std::vector<std::string> written; // the files put in place, in order
};

// Whether the data file at path can be opened and holds rows 1 to lastRow of chCount 16-bit values:
// 0; the file error number when it cannot be opened; 62 when it ends before lastRow (shortened
// since it was chosen, say).
int32_t DataFileHoldsRows(const std::string& path, int32_t chCount, int32_t lastRow);

// True when the header text made from `header` passes the check every reader of a header runs (at
// most 64 channels, a usable rate and so on): only such a pair can be opened again.
bool SavedHeaderReadsBack(const HedInfo& header);

// What a save that SavedHeaderReadsBack refuses tells the user: the header value at fault and why
// ("NUM_SERIES 128 (1 - 64)" and "Invalid value" for a view of more channels than a header holds),
// the header's check text for any other cause.
std::string SavedHeaderRefusalText(const HedInfo& header);

// Saves the viewed rows as a data file at SavedPairPaths(dataPath).data (raw 16-bit little-endian values, the
// viewed channels in the viewer's order) and the header made from `header` beside it (.header). The header is
// written only when the data file is complete, and the data file is put in place only when the
// header is; a failure leaves the earlier files of those names as they were. A header that would not
// read back (SavedHeaderReadsBack) writes nothing and sets headerRefused. The files replaced are the
// ones the question before the save agreed to (run, ConfirmPairSave); without a run, what holds the
// names as the save begins. A file that takes either name later is asked about (confirmOverwrite)
// before either file is put in place.
ViewWriteOutcome SaveViewAsData(const WaveViewFileInfo& info, const HedInfo& header,
                                const std::string& dataPath, const ViewSaveCallbacks& callbacks = {},
                                SaveRun* run = nullptr);

struct ViewCsvRequest {
    std::string csvPath;
    bool divided = false;
    int32_t divisionCount = 0;  // rows per numbered file when divided
    bool useCoeff = false;      // values times the channel's SLOPE
};

struct ViewCsvCallbacks {
    // Asked once before anything is written: the chosen path when it exists (undivided), or
    // base & "_****.csv" when any of the numbered files exists (base as for ViewCsvFileName). False
    // ends the export. Asked again, with its own path, about a file that took an output's name
    // since it was checked, just before that output is put in place.
    std::function<bool(const std::string& path)> confirmOverwrite;
    // A new output file was created and is being written.
    std::function<void(const std::string& path)> fileStarted;
    std::function<void(int32_t step)> progressed;
    // Just before the folder of the chosen path is read (once), to look up the names asked about.
    std::function<void(const std::string& folder)> readingFolder;
};

// How many numbered files a divided export of rows writes: ceil(rows / division); 0 for no rows or
// a division below 1.
int64_t ViewCsvFileCount(int64_t rows, int32_t division);
// Numbered file `number` (from 1) of a divided export: base & "_" & number with at least four
// digits & ".csv", base being the chosen path without its file name's extension, so the files stay
// in the chosen folder whatever the name. Each name is made when it is needed: an export of
// millions of rows has as many names made as files written.
std::string ViewCsvFileName(const std::string& csvPath, int64_t number);

// Exports the viewed rows as CSV: one file, or numbered files of divisionCount rows each. Each file
// starts with the time line (times counted from the first sample of the source files), the header
// lines of `header` (numbered files: DATASET their own name, NUM_SAMPS their own row count) and the
// series line; each row is its number within its file and the values.
ViewWriteOutcome ExportViewCsv(const WaveViewFileInfo& info, const HedInfo& header, const ViewCsvRequest& request,
                               const ViewCsvCallbacks& callbacks = {});
