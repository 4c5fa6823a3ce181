// CSV files of recorded data: one layout for the card reader's CSV save, the PC-side converter and
// the viewer's CSV export, and the writing of one recording into one file or numbered files.
//
// A file is the time line "CSV Data,<t0>sec - <t1>sec", the 15 "KEY,value" header lines, the
// series line "," & SERIES, then one line per sample row: its number within the file and the
// channels' values. Lines end with CR LF; the text is written in the Japanese code page.
//
// The writing holds no user interface: the overwrite question and the progress display are the
// caller's, handed in as callbacks. Every output file is complete or absent: it is written under a
// temporary name in the target folder and renamed when its last line is on the disk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlHedDataWork.h"

// The division sizes the windows offer: 5000, 10000, ..., 65000.
constexpr int32_t kCsvDivisionStep = 5000;
constexpr int32_t kCsvDivisionCount = 13;

// Error numbers of the writing beyond the file errors of core/mdlFileUtil.h. The messages know
// none of them and show the general error text.
constexpr int32_t kErrInvalidCall = 5;       // a division size below 1
constexpr int32_t kErrDivisionByZero = 11;   // RATE 0
constexpr int32_t kErrTypeMismatch = 13;     // a header number or a SLOPE item that is no number
constexpr int32_t kErrInputPastEnd = 62;     // the data file ends before NUM_SAMPS rows

// The text that tells the user of a failed file: the path (or the recording's name), a line break
// and the error's text; a data file that ends before the rows its header promises (62) is one that
// cannot be read.
std::string FileFailureText(const std::string& path, int32_t fileError);

// "CSV Data," & firstIndex / rate & "sec - " & lastIndex / rate & "sec", both with the time
// pattern of the rate (general number text for a rate outside the table). Indexes are 0-based
// sample rows of the recording. rate must not be 0.
std::string MakeCsvTimeLine(int64_t firstIndex, int64_t lastIndex, int32_t rate);

// The block before the rows: time line, CR LF, the header lines of `hed`, CR LF, "," & SERIES,
// CR LF. The file holds rowCount rows starting at the recording's 0-based row firstIndex (the
// time line runs from the first to the last of them). UTF-8, as the program holds text.
std::string MakeCsvBlockHeader(const HedInfo& hed, int64_t firstIndex, int64_t rowCount, int32_t rate);

// base & "_" & number with at least four digits & ".csv" (DATA0001_0002.csv).
std::string CsvNumberedName(const std::string& base, int64_t number);

// Appends one value with its leading comma: the sample itself, or the sample times the slope in
// single precision as the general text of a float.
void AppendCsvValue(std::string& line, int16_t sample, bool physical, float slope);

// The texts of one row: its number and each channel's value with its leading comma, as
// AppendCsvValue writes them. A channel's samples take at most 65536 values, so the text of each
// (channel, sample) pair is made once and copied after that: a long recording costs a short copy
// per value instead of a number conversion.
class CsvRowTexts {
public:
    CsvRowTexts(bool physical, const std::vector<float>& slopes);
    // The most bytes writeRow writes for a row of `channels` values (no line end).
    static size_t maxRowBytes(size_t channels) { return 24 + channels * sizeof(Text); }
    // Writes the row into out (room for maxRowBytes) and returns the end; one sample per slope.
    char* writeRow(char* out, int64_t rowNumber, const std::vector<int16_t>& samples);
    void appendRow(std::string& line, int64_t rowNumber, const std::vector<int16_t>& samples);

private:
    struct Text {
        char bytes[15];  // ",<value>"
        char length = 0;  // 0: not made yet
    };
    // A channel's first kDirectValues values are converted one by one: a short file gains nothing
    // from a table. After that the texts are kept in pages of 256 neighbouring samples (same high
    // byte), each made on first use, so a long file costs a copy per value and a quiet channel a
    // few pages, never the whole 65536-value table.
    static constexpr uint32_t kDirectValues = 4096;
    static constexpr size_t kPageValues = 256;
    using Page = std::array<Text, kPageValues>;
    const Text& textOf(size_t channel, int16_t sample);
    void make(Text& text, size_t channel, int16_t sample) const;
    bool physical_;
    std::vector<float> slopes_;
    std::vector<uint32_t> direct_;  // per channel: values converted one by one so far
    Text scratch_;
    // Per channel: pages indexed by the high byte of sample + 32768; null until a value of the page
    // is met.
    std::vector<std::vector<std::unique_ptr<Page>>> texts_;
};

// The channel coefficients: item c of the SLOPE list for channel c, as 32-bit floats. False when
// an item is missing or no number (a single SLOPE value is not taken for several channels).
bool ParseCsvSlopes(const std::string& slopeList, int32_t channelCount, std::vector<float>& slopes);

// One output file staged under a temporary name beside its final path (StagedFile), with the
// lines gathered into blocks of 1 MiB before they are written. commit() puts it in place by the
// rule (kPlaceRefused when the name was taken since and the user kept that file); a file dropped
// without a successful commit leaves nothing behind. Functions return 0 or the file error number;
// after an error every later call returns it again.
class CsvOutputFile {
public:
    int32_t create(const std::string& path);
    int32_t write(std::string_view bytes);
    int32_t commit(const PlaceRule& rule);
    void discard();

private:
    int32_t flush();
    std::unique_ptr<StagedFile> staged_;
    int32_t error_ = 0;
    std::string buffer_;
};

// The sample rows of a data file (interleaved little-endian 16-bit samples), read in blocks.
class DataFileRowReader {
public:
    DataFileRowReader() = default;
    ~DataFileRowReader();
    DataFileRowReader(const DataFileRowReader&) = delete;
    DataFileRowReader& operator=(const DataFileRowReader&) = delete;

    int32_t open(const std::string& path);
    // Reads the next row of row.size() samples: 0, kErrInputPastEnd when the file ends first, or
    // the file error number.
    int32_t readRow(std::vector<int16_t>& row);
    void close();

private:
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// How the two writers of whole recordings differ.
enum class CsvDivideRule {
    WheneverChecked,  // the card reader: numbered files whenever division is asked for
    OnlyWhenLonger,   // the converter: numbered files only when NUM_SAMPS exceeds the division size
};
enum class CsvOverwriteAsk {
    NumberedFilesOnly,  // the card reader asked about NAME.csv itself
    EveryFile,          // the converter asks before each file, the undivided one included
};

struct CsvWriteRequest {
    HedInfo source;             // the recording's header
    std::string dataPath;       // its data file
    std::string name;           // base name of the output (NAME), a plain file name
    std::string targetFolder;
    bool divided = false;
    int32_t divisionSize = kCsvDivisionStep;
    bool physical = true;       // values times SLOPE; false: the raw samples
    CsvDivideRule divideRule = CsvDivideRule::WheneverChecked;
    CsvOverwriteAsk overwriteAsk = CsvOverwriteAsk::NumberedFilesOnly;
    // The run of saves this recording belongs to (see SaveRun): the files are written under the name
    // CsvOutputName gives, and are added to the run. None: under name itself.
    SaveRun* run = nullptr;
};

// The name the request's files are written under: request.name, or the name its run leaves free
// for every file it writes (name.csv, or the numbered files of totalRows rows in all), shortened
// where a file of that name would be longer than the target folder stores (SaveRun::FreeName). ""
// when no name of them can be stored: nothing may be written.
std::string CsvOutputName(const CsvWriteRequest& request, int64_t totalRows);

struct CsvWriteCallbacks {
    // Asked for an output path that exists, and for one that a file took since it was checked,
    // just before the output is put in place; false (No) ends the writing. Unset: a file there when
    // the output begins is replaced, and one that took the name since ends the writing (Failed,
    // kErrFileExists).
    std::function<bool(const std::string& path)> confirmOverwrite;
    // Once the first file is open and the coefficients are read, before the first row.
    std::function<void(const std::string& path)> started;
    // At each tenth of the recording (10 .. 100 percent), with the file being written.
    std::function<void(int32_t percent, const std::string& path)> progressed;
    // After the last file is in place.
    std::function<void(const std::string& path)> ended;
    // Asked once a numbered file is in place and another would begin: true (the user stopped the
    // run) ends the writing there, between files. Unset: never.
    std::function<bool()> stopRequested;
};

// Stopped: stopRequested said so between two numbered files; the files before stay.
enum class CsvWriteResult { Done, Refused, Failed, Stopped };

struct CsvWriteOutcome {
    CsvWriteResult result = CsvWriteResult::Failed;
    int32_t fileError = 0;           // for Failed: the error number behind it
    std::string lastPath;            // the output file being written last
    std::vector<std::string> written;  // the files put in place, in order
};

// Writes one recording as CSV. Files finished before a failure or a refused overwrite stay; the
// file being written when it happens is removed, so no output is ever cut short.
CsvWriteOutcome WriteRecordingCsv(const CsvWriteRequest& request, const CsvWriteCallbacks& callbacks = {});
