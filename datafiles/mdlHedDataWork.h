// The header record of a recorded pair (NAME.hed beside NAME.dat) and its codec: header text to
// record and back, the header block of a CSV file, and the validation every reader runs first.
// Texts are the program's UTF-8; the text-file helpers convert at the file boundary.
#pragma once

#include <cstdint>
#include <string>

// The 15 values of a header file, as the text that stood in the file (trimmed of blanks).
// The record holds Y_OFFSET before X_OFFSET; the file is written with X_OFFSET first.
struct HedInfo {
    std::string DataSet;      // DATASET
    std::string Version;      // VERSION
    std::string Series;       // SERIES: comma list, one name per channel
    std::string Date;         // DATE: mm?dd?yyyy
    std::string Time;         // TIME: hh?nn?ss
    std::string Rate;         // RATE: samples per second
    std::string VertUnits;    // VERT_UNITS: comma list
    std::string HorzUnits;    // HORZ_UNITS
    std::string NumSeries;    // NUM_SERIES: 1..64
    std::string StorageMode;  // STORAGE_MODE
    std::string FileType;     // FILE_TYPE
    std::string Slope;        // SLOPE: comma list of coefficients
    std::string YOffset;      // Y_OFFSET: comma list
    std::string XOffset;      // X_OFFSET
    std::string NumSamps;     // NUM_SAMPS: sample rows in the data file
    bool operator==(const HedInfo&) const = default;
};

// True when value can stand on a header line and come back the same from the file: no line
// break (which would end the line and could start another key's), and nothing the file's code
// page cannot hold. The header is made only of such values.
bool HedValueWritable(const std::string& value);

// Header-file text of the record: "KEY value" lines joined by CR LF, none after NUM_SAMPS (the
// text-file writer adds it). DATASET is the file name of `path` without ".hed" when the name ends
// in exactly ".hed" (lower case) and something stands before it; otherwise the record's DataSet.
// The file is not written here. 0 done, -1 on failure: a value that holds a line break or a
// character the file's code page cannot hold is refused, so every header written reads back with
// the same values (blanks at either end of a value are not kept).
int32_t MakeHedText(const HedInfo& hed, std::string& text, const std::string& path);

// Each key looked up by itself (first line that opens with it, case-sensitive); an absent key
// leaves its field empty. -1 when a key stands on a last line without CR LF, else 0.
int32_t ReadHedText(const std::string& text, HedInfo& hed);

// The 15 "KEY,value" lines of a CSV file's header block, in the header-file order, no CR LF after
// the last one. DATASET is always the record's. Returns 0.
int32_t MakeCsvHeader(const HedInfo& hed, std::string& block);

// The most channels a header file holds (NUM_SERIES 1..64).
constexpr int32_t kHedMaxSeries = 64;

// 0 for a usable header, else the code of the first failed check:
// -2 VERSION, -9 NUM_SERIES (1..64), -3 SERIES items, -4 DATE, -5 TIME, -6 RATE (a whole number of
// at least 1, no fraction), -7 VERT_UNITS items, -12 SLOPE, -13 Y_OFFSET, -14 X_OFFSET, -15
// NUM_SAMPS (a whole number of at least 1).
int32_t CheckHedText(const std::string& text);

// True when a data file of dataBytes bytes holds every sample row the header names: NUM_SAMPS rows
// of NUM_SERIES 16-bit values. A shorter file is reported where it is opened, never shown as if
// the samples it lacks were there.
bool DataHoldsSamples(const HedInfo& hed, int64_t dataBytes);

// Tells the user that a header file's contents are not right (the box every reader of headers
// shows when one does not pass).
void ShowBadHeaderMessage();
