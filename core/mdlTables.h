// The fixed tables built once at start-up: for every instrument setting the characters sent to
// the instrument (code), the text shown in windows (text) and the text of a setting file (file),
// the physical quantities of an index, the unit names, setting-file labels, model names, the
// configuration key names, the monitor scale lists and the limit tables that tie sampling, data
// size and pre-trigger area to the channel mode. All tables are 0-based; nothing changes them
// after InitTables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kChModeCount = 3;
constexpr int kRangeCount = 24;
constexpr int kExcitCount = 3;
constexpr int kFilterCount = 8;
constexpr int kTrigModeCount = 3;
constexpr int kSlopeCount = 3;
constexpr int kBalanceCount = 2;
constexpr int kSamplingCount = 17;
constexpr int kPreAreaCount = 12;
constexpr int kDataSizeCount = 24;
constexpr int kUnitCount = 38;
constexpr int kSetFileLabelCount = 13;
constexpr int kMeterTypeCount = 4;
constexpr int kCfgKeyCount = 145;
constexpr int kDigitFormatCount = 7;
constexpr int kTimeScaleCount = 12;
constexpr int kYScaleCount = 16;
constexpr int kFullScaleCount = 18;
constexpr int kStartScaleCount = 27;

template <int N>
using TextTable = std::array<std::string, N>;
// Limit tables: one row per index of the row setting, one column per channel mode 0, 1, 2.
template <int Rows>
using LimitTable = std::array<std::array<int32_t, kChModeCount>, Rows>;

extern TextTable<kChModeCount> gChModeCode, gChModeText, gChModeFile;
// gRangeText is for 2.0 V excitation, gRangeText05 for 0.5 V (four times the values).
extern TextTable<kRangeCount> gRangeCode, gRangeText, gRangeText05, gRangeFile;
extern TextTable<kExcitCount> gExcitCode, gExcitText, gExcitFile;
extern TextTable<kFilterCount> gFilterCode, gFilterText, gFilterFile;
extern TextTable<kTrigModeCount> gTrigModeCode, gTrigModeText, gTrigModeFile;
extern TextTable<kSlopeCount> gSlopeCode, gSlopeText, gSlopeFile;
extern TextTable<kBalanceCount> gBalanceText, gBalanceFile;
extern TextTable<kSamplingCount> gSamplingCode, gSamplingText, gSamplingFile;
extern std::array<float, kSamplingCount> gSamplingSeconds;      // seconds per sample
extern TextTable<kSamplingCount> gSamplingSecFormat;             // number format of times in seconds
extern TextTable<kSamplingCount> gSamplingRateText;              // samples per second
extern TextTable<kPreAreaCount> gPreAreaCode, gPreAreaText, gPreAreaFile;
extern std::array<float, kPreAreaCount> gPreAreaRatio;           // fraction of the record before the trigger
extern TextTable<kDataSizeCount> gDataSizeCode, gDataSizeText, gDataSizeFile;
extern std::array<int32_t, kDataSizeCount> gDataSizeSamples;     // samples per channel
extern TextTable<kUnitCount> gUnitName;
extern TextTable<kSetFileLabelCount> gSetFileLabel;
extern TextTable<kMeterTypeCount> gMeterTypeName;
extern TextTable<kCfgKeyCount> gCfgKeyNames;                      // each name followed by one blank
extern const std::array<std::string_view, kCfgKeyCount> kCfgKeyNameTexts;  // the texts gCfgKeyNames gets
extern TextTable<kDigitFormatCount> gDigitFormat;                 // by count of decimals 0..6
extern TextTable<kTimeScaleCount> gTimeScaleText;
extern std::array<int32_t, kTimeScaleCount> gTimeScaleSpan;      // milliseconds per scale
extern TextTable<kYScaleCount> gYScaleText;
extern TextTable<kFullScaleCount> gFullScaleText;
extern TextTable<kStartScaleCount> gStartScaleText;

extern LimitTable<kSamplingCount> gMinDataSizeTable;     // lowest data-size index; -1 sampling not allowed
extern LimitTable<kDataSizeCount> gMinSamplingTable;     // fastest sampling index, KM-5568 / KM-5568a
extern LimitTable<kDataSizeCount> gMinSamplingTable01;   // fastest sampling index, KM-5534 / KM-5534a
extern LimitTable<kDataSizeCount> gMaxPreAreaTable;      // highest pre-area index; 11 = only 0 and Max

// Builds every table, in the order of the builders below.
void InitTables();

void InitChModeTables();
void InitRangeTables();
void InitExcitTables();
void InitFilterTables();
void InitTrigModeTables();
void InitSlopeTables();
void InitSamplingTables();
void InitPreAreaTables();
void InitDataSizeTables();
void InitUnitTable();
void InitBalanceTables();
void InitSetFileLabels();
void InitMeterTypeNames();
void InitCfgKeyNames();
void InitMonitorScaleTables();
void InitLimitTables();
