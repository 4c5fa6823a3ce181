/*
 * Holds the program's lookup tables as globals: instrument codes, display texts, settings-file
 * texts, numeric companions and per-mode limits. Tables in one group share an index, so a single
 * record field (Range, Sampling and so on) selects the code sent to the instrument, the combo box
 * text and the file text at once. InitTables fills every group through one Init function per
 * group, and it may run again; SetTexts then overwrites the existing strings in place. The limit
 * tables have one row per sampling or data-size index and one column per ChMode index. The
 * settings encoder and decoders look codes up here, by index or by exact text match.
 */
#include "core/mdlTables.h"

#include <cstring>
#include <string_view>

// Each group keeps one index order. For example, gChModeCode[2] is "4", gChModeText[2] is "4
// Channel" and gChModeFile[2] is "4", and the decoder turns a first reply character "4" into
// ChMode 2.
TextTable<kChModeCount> gChModeCode, gChModeText, gChModeFile;
TextTable<kRangeCount> gRangeCode, gRangeText, gRangeText05, gRangeFile;
TextTable<kExcitCount> gExcitCode, gExcitText, gExcitFile;
TextTable<kFilterCount> gFilterCode, gFilterText, gFilterFile;
TextTable<kTrigModeCount> gTrigModeCode, gTrigModeText, gTrigModeFile;
TextTable<kSlopeCount> gSlopeCode, gSlopeText, gSlopeFile;
TextTable<kBalanceCount> gBalanceText, gBalanceFile;
TextTable<kSamplingCount> gSamplingCode, gSamplingText, gSamplingFile;
// The period in seconds of each sampling index, in the same order as gSamplingCode; index 16
// ("001S") is 1.0.
std::array<float, kSamplingCount> gSamplingSeconds;
TextTable<kSamplingCount> gSamplingSecFormat;
TextTable<kSamplingCount> gSamplingRateText;
TextTable<kPreAreaCount> gPreAreaCode, gPreAreaText, gPreAreaFile;
std::array<float, kPreAreaCount> gPreAreaRatio;
TextTable<kDataSizeCount> gDataSizeCode, gDataSizeText, gDataSizeFile;
std::array<int32_t, kDataSizeCount> gDataSizeSamples;
TextTable<kUnitCount> gUnitName;
TextTable<kSetFileLabelCount> gSetFileLabel;
TextTable<kMeterTypeCount> gMeterTypeName;
TextTable<kCfgKeyCount> gCfgKeyNames;
TextTable<kDigitFormatCount> gDigitFormat;
TextTable<kTimeScaleCount> gTimeScaleText;
std::array<int32_t, kTimeScaleCount> gTimeScaleSpan;
TextTable<kYScaleCount> gYScaleText;
TextTable<kFullScaleCount> gFullScaleText;
TextTable<kStartScaleCount> gStartScaleText;

// The limit tables have one column per ChMode index (0: 1 channel, 1: 2, 2: 4). Only
// InitLimitTables fills them, row by row and then with FillFrom.
LimitTable<kSamplingCount> gMinDataSizeTable;
LimitTable<kDataSizeCount> gMinSamplingTable;
LimitTable<kDataSizeCount> gMinSamplingTable01;
LimitTable<kDataSizeCount> gMaxPreAreaTable;

namespace {

// Fills a table in place: the texts are copied into the strings already there, so setting the
// tables again (at every start and reconnection) makes no new strings. A string of the text's
// length (as a rule already the same text) has the text copied over it, without the checks of a
// general assign: about 600 strings are set each time.
template <size_t N>
void SetTexts(TextTable<N>& table, const std::array<std::string_view, N>& texts) {
    for (size_t i = 0; i < N; ++i) {
        // When the lengths are equal, the characters are copied over the existing buffer. The size
        // does not change, so the string's end stays where it was.
        if (table[i].size() == texts[i].size()) {
            std::memcpy(table[i].data(), texts[i].data(), texts[i].size());
        } else {
            // When the lengths differ, a normal assign resizes the string. This happens on the
            // first fill, when the global strings are still empty.
            table[i].assign(texts[i]);
        }
    }
}

}  // namespace

// The groups do not depend on one another: each Init sets only its own globals. The one copy,
// inside InitDataSizeTables, comes after the table it copies is set.
void InitTables() {
    InitChModeTables();
    InitRangeTables();
    InitExcitTables();
    InitFilterTables();
    InitTrigModeTables();
    InitSlopeTables();
    InitSamplingTables();
    InitPreAreaTables();
    InitDataSizeTables();
    InitUnitTable();
    InitBalanceTables();
    InitSetFileLabels();
    InitMeterTypeNames();
    InitCfgKeyNames();
    InitMonitorScaleTables();
    InitLimitTables();
}

// A ChMode index is also the column used in every limit table and in the decoder's kFullAbove.
void InitChModeTables() {
    SetTexts(gChModeCode, {
        "1", "2", "4"
    });
    SetTexts(gChModeText, {
        "1 Channel", "2 Channel", "4 Channel"
    });
    SetTexts(gChModeFile, {
        "1", "2", "4"
    });
}

// The display texts keep their leading blanks: the combo boxes line the numbers up with them.
void InitRangeTables() {
    // These codes are used by index for the KM-5568 family only. The KM-5534 settings text writes
    // range indexes 4, 5 and 6 as "05", "10" and "20" on its own, and decodes only those three
    // codes.
    SetTexts(gRangeCode, {
        "01", "02", "03", "04", "05", "06", "07", "08", "21", "22", "23", "24", "11", "12", "13", "14",
        "15", "16", "17", "18", "31", "32", "33", "34"
    });
    SetTexts(gRangeText, {
        "     200 ue", "     500 ue", "   1000 ue", "   2000 ue", "   5000 ue", " 10000 ue", " 20000 ue",
        "30000 ue", "200.0 ue", "500.0 ue", "1000.0 ue", "2000.0 ue", "    200 mV", "    500 mV",
        "   1000 mV", "   2000 mV", "   5000 mV", " 10000 mV", " 20000 mV", " 30000 mV", " 200.0 mV",
        " 500.0 mV", "1000.0 mV", "2000.0 mV"
    });
    // The index order matches gRangeText, with every value four times as large; for example, index
    // 7 is "30000 ue" there and "120000 ue" here.
    SetTexts(gRangeText05, {
        "     800 ue", "   2000 ue", "   4000 ue", "   8000 ue", " 20000 ue", " 40000 ue", " 80000 ue",
        "120000 ue", "800.0 ue", "2000.0 ue", "4000.0 ue", "8000.0 ue", "    800 mV", "   2000 mV",
        "   4000 mV", "   8000 mV", "  20000 mV", " 40000 mV", " 80000 mV", "120000 mV", " 800.0 mV",
        "2000.0 mV", "4000.0 mV", "8000.0 mV"
    });
    SetTexts(gRangeFile, {
        "200ue", "500ue", "1000ue", "2000ue", "5000ue", "10000ue", "20000ue", "30000ue", "200.0ue",
        "500.0ue", "1000.0ue", "2000.0ue", "200mV", "500mV", "1000mV", "2000mV", "5000mV", "10000mV",
        "20000mV", "30000mV", "200.0mV", "500.0mV", "1000.0mV", "2000.0mV"
    });
}

void InitExcitTables() {
    // The decoder reads the excitation digit as a number and stores it directly as the index, so
    // code "2" must stay at index 2.
    SetTexts(gExcitCode, {"0", "1", "2"});
    SetTexts(gExcitText, {"OFF", "0.5 V", "2.0 V"});
    SetTexts(gExcitFile, {"OFF", "0.5V", "2.0V"});
}

void InitFilterTables() {
    // Only the KM-5568 family uses these codes. The KM-5534 family writes filter indexes 1 to 4 as
    // "03", "10", "30" and "PS" without this table.
    SetTexts(gFilterCode, {
        "01", "02", "03", "04", "05", "06", "07", "08"
    });
    SetTexts(gFilterText, {
        "  10 Hz", "  30 Hz", "100 Hz", "300 Hz", "  1 kHz", "  3 kHz", "10 kHz", "30 kHz"
    });
    SetTexts(gFilterFile, {
        "10Hz", "30Hz", "100Hz", "300Hz", "1kHz", "3kHz", "10kHz", "30kHz"
    });
}

void InitTrigModeTables() {
    // The decoder matches reply character 18 against these codes; a character that matches none
    // gives index 0.
    SetTexts(gTrigModeCode, {"S", "C", "F"});
    SetTexts(gTrigModeText, {"SINGLE", "CONTINUE", "FREE RUN"});
    SetTexts(gTrigModeFile, {"SINGLE", "CONTINUE", "FREE RUN"});
}

// The instrument knows no OFF slope: a channel with its trigger off sends the UP character.
void InitSlopeTables() {
    // When decoding, "D" gives index 1 and every other character gives 0. Index 2 (OFF) therefore
    // comes only from a trigger level field that begins with "N".
    SetTexts(gSlopeCode, {"U", "D", "U"});
    SetTexts(gSlopeText, {"UP", "DOWN", "OFF"});
    SetTexts(gSlopeFile, {"UP", "DOWN", "OFF"});
}

void InitSamplingTables() {
    // These codes are four characters, read from reply characters 39 to 42. "001M" here means 1
    // msec; the same text in gDataSizeCode means a data size, and each is looked up only in its
    // own table.
    SetTexts(gSamplingCode, {
        "005U", "010U", "020U", "050U", "100U", "200U", "500U", "001M", "002M", "005M", "010M", "020M",
        "050M", "100M", "200M", "500M", "001S"
    });
    SetTexts(gSamplingText, {
        "5 usec", "10 usec", "20 usec", "50 usec", "100 usec", "200 usec", "500 usec", "1 msec", "2 msec",
        "5 msec", "10 msec", "20 msec", "50 msec", "100 msec", "200 msec", "500 msec", "1 sec"
    });
    SetTexts(gSamplingFile, {
        "5usec", "10usec", "20usec", "50usec", "100usec", "200usec", "500usec", "1msec", "2msec", "5msec",
        "10msec", "20msec", "50msec", "100msec", "200msec", "500msec", "1sec"
    });
    gSamplingSeconds = {
        0.000005f, 0.00001f, 0.00002f, 0.00005f, 0.0001f, 0.0002f, 0.0005f, 0.001f, 0.002f, 0.005f, 0.01f,
        0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f
    };
    // This format shows one sampling period in seconds without loss: index 0 (0.000005 s) needs
    // six decimals, and index 16 (1 s) needs none.
    SetTexts(gSamplingSecFormat, {
        "0.000000", "0.00000", "0.00000", "0.00000", "0.0000", "0.0000", "0.0000", "0.000", "0.000",
        "0.000", "0.00", "0.00", "0.00", "0.0", "0.0", "0.0", "0"
    });
    // Samples per second, the reciprocal of gSamplingSeconds: 1 / 0.000005 = 200000 for index 0,
    // and 1 / 0.5 = 2 for index 15.
    SetTexts(gSamplingRateText, {
        "200000", "100000", "50000", "20000", "10000", "5000", "2000", "1000", "500", "200", "100", "50",
        "20", "10", "5", "2", "1"
    });
}

// Indexes 10 and 11 send the same code and ratio; only their display texts differ.
void InitPreAreaTables() {
    // The decoder reads three digits and divides by ten, so "070" gives index 7. "100" gives 10,
    // which becomes 11 when the data size index is above 9, 8 or 7 for ChMode 0, 1 or 2.
    SetTexts(gPreAreaCode, {
        "000", "010", "020", "030", "040", "050", "060", "070", "080", "090", "100", "100"
    });
    SetTexts(gPreAreaText, {
        "0 %", "10 %", "20 %", "30 %", "40 %", "50 %", "60 %", "70 %", "80 %", "90 %", "100(99) %", "Max"
    });
    SetTexts(gPreAreaFile, {
        "0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%", "100%"
    });
    // The fraction of the record before the trigger. Both full-area indexes use 0.99, not 1.0.
    gPreAreaRatio = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.99f, 0.99f};
}

void InitDataSizeTables() {
    SetTexts(gDataSizeCode, {
        "001K", "002K", "004K", "008K", "016K", "032K", "064K", "128K", "256K", "512K", "001M", "002M",
        "003M", "004M", "006M", "008M", "012M", "016M", "024M", "032M", "048M", "060M", "120M", "240M"
    });
    SetTexts(gDataSizeText, {
        "1K", "2K", "4K", "8K", "16K", "32K", "64K", "128K", "256K", "512K", "1M", "2M", "3M", "4M", "6M",
        "8M", "12M", "16M", "24M", "32M", "48M", "60M", "120M", "240M"
    });
    // The number of samples for each size, with K = 1024 and M = 1048576; for example, "060M" is
    // 60 × 1048576 = 62914560.
    gDataSizeSamples = {
        1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 3145728,
        4194304, 6291456, 8388608, 12582912, 16777216, 25165824, 33554432, 50331648, 62914560, 125829120,
        251658240
    };
    // The file texts are the same as the display texts. This copy has to stay below the
    // gDataSizeText fill, or it would copy the previous contents.
    gDataSizeFile = gDataSizeText;
}

// Entry 29 is one blank, not empty: the unit list sent to the instrument needs a character there.
void InitUnitTable() {
    // EncodeUnitList writes the name stored at each channel's Unit index. DecodeUnits finds the
    // index by exact match, and a reply name not in this list leaves the channel's unit unchanged.
    SetTexts(gUnitName, {
        "ue", "mm", "cm", "m", "C", "F", "deg", "gf", "kgf", "tf", "N", "kN", "MN", "kg/mm2", "kPa", "MPa",
        "kgm", "mV", "V", "mA", "A", "ohm", "Mohm", "Hz", "G", "%", "rpm", "ppm", "Tor", " ", "Nm", "###",
        "kohm", "m/S2", "kg/cm2", "hPa", "u", "N/mm2"
    });
}

void InitBalanceTables() {
    // Balance has only display and file texts: the settings string has no balance field, and the
    // decoder leaves Balance alone.
    SetTexts(gBalanceText, {"ON", "OFF"});
    SetTexts(gBalanceFile, {"ON", "OFF"});
}

void InitSetFileLabels() {
    SetTexts(gSetFileLabel, {
        "Number of Channels :", "Range :", "Carrier :", "Filter :", "Balance :", "Trigger Mode :",
        "Trigger Slope :", "Trigger Level :", "Sampling :", "Pre Area :", "Data Size :", "Unit :",
        "Coeff :"
    });
}

void InitMeterTypeNames() {
    // Indexed by meter type code. As FamilyOfMeterType splits them, 0 and 1 are the KM-5534 family
    // and 2 and 3 are the KM-5568 family.
    SetTexts(gMeterTypeName, {"KM-5534", "KM-5534a", "KM-5568", "KM-5568a"});
}

// Key number = index. Each name carries the blank that separates it from its values, so a lookup
// with it never stops at a longer name that begins the same way and the value starts right after it.
const std::array<std::string_view, kCfgKeyCount> kCfgKeyNameTexts = {
    "NUM_BACK ", "NUM_FORE ", "NUM_C_BACK ", "NUM_C_FORE ", "WAV_BACK ", "WAV_FORE ", "WAV_C_BACK ",
    "WAV_C_FORE ", "WAV_GND ", "WAV_GRID ", "XY_BACK ", "XY_FORE ", "XY_POINT ", "XY_C_BACK ",
    "XY_C_FORE ", "XY_C_POINT ", "XY_GND ", "XY_GRID ", "MES_BACK ", "MES_FORE ", "MES_CUR1 ",
    "MES_CUR2 ", "MES_POINT ", "NUM_SER ", "NUM_CH ", "NUM_ONOFF ", "NUM_SPEED ", "NUM_POINT ",
    "NUM_CVAL_ONOFF ", "NUM_CVAL_UP ", "NUM_CVAL_DOWN ", "WAV_SER ", "WAV_CH ", "WAV_ONOFF ",
    "WAV_SPEED ", "WAV_FULL ", "WAV_OFFSET ", "WAV_CUP_VALUE ", "WAV_CUP_ON ", "WAV_CVAL_ONOFF ",
    "WAV_CVAL_UP ", "WAV_CVALDOWN ", "XY_SER ", "XY_CH ", "XY_ONOFF ", "XY_SPEED ", "XY_FULL ",
    "XY_OFFSET ", "XY_CVAL_ONOFF ", "XY_CVAL_UP ", "XY_CVALDOWN ", "XY_SUB_SER ", "XY_SUB_CH ",
    "XY_SUB_FULL ", "XY_SUB_OFFSET ", "XY_SUB_CVAL_UP ", "XY_SUB_CVAL_DOWN ", "NUM_CAPTION ",
    "WAV_CAPTION ", "XY_CAPTION ", "NUM_TOP ", "NUM_LEFT ", "NUM_HEIGHT ", "NUM_WIDTH ", "WAV_TOP ",
    "WAV_LEFT ", "WAV_HEIGHT ", "WAV_WIDTH ", "XY_TOP ", "XY_LEFT ", "XY_HEIGHT ", "XY_WIDTH ",
    "BAR_CAPTION ", "BAR_TOP ", "BAR_LEFT ", "BAR_HEIGHT ", "BAR_WIDTH ", "BAR_ONOFF ", "BAR_SPEED ",
    "BAR_BACK ", "BAR_C_BACK ", "BAR_GND ", "BAR_GRID ", "BAR_1ST_SER ", "BAR_1ST_CH ",
    "BAR_1ST_FULL ", "BAR_1ST_OFFSET ", "BAR_1ST_CVAL_ONOFF ", "BAR_1ST_CVAL_UP ",
    "BAR_1ST_CVAL_DOWN ", "BAR_1ST_FORE ", "BAR_1ST_CFORE ", "BAR_2ND_SER ", "BAR_2ND_CH ",
    "BAR_2ND_FULL ", "BAR_2ND_OFFSET ", "BAR_2ND_CVAL_ONOFF ", "BAR_2ND_CVAL_UP ",
    "BAR_2ND_CVAL_DOWN ", "BAR_2ND_FORE ", "BAR_2ND_CFORE ", "BAR_3RD_SER ", "BAR_3RD_CH ",
    "BAR_3RD_FULL ", "BAR_3RD_OFFSET ", "BAR_3RD_CVAL_ONOFF ", "BAR_3RD_CVAL_UP ",
    "BAR_3RD_CVAL_DOWN ", "BAR_3RD_FORE ", "BAR_3RD_CFORE ", "BAR_4TH_SER ", "BAR_4TH_CH ",
    "BAR_4TH_FULL ", "BAR_4TH_OFFSET ", "BAR_4TH_CVAL_ONOFF ", "BAR_4TH_CVAL_UP ",
    "BAR_4TH_CVAL_DOWN ", "BAR_4TH_FORE ", "BAR_4TH_CFORE ", "CRL_CAPTION ", "CRL_TOP ", "CRL_LEFT ",
    "CRL_HEIGHT ", "CRL_WIDTH ", "CRL_ONOFF ", "CRL_SPEED ", "CRL_BACK ", "CRL_C_BACK ", "CRL_GND ",
    "CRL_GRID ", "CRL_SER ", "CRL_CH ", "CRL_FULL ", "CRL_OFFSET ", "CRL_CVAL_ONOFF ", "CRL_CVAL_UP ",
    "CRL_CVAL_DOWN ", "CRL_FORE ", "CRL_C_FORE ", "PIC_BAR_SHORTCUT ", "PIC_BAR_STATUS ",
    "STATUS_MODE ", "STATUS_MAINCH ", "STATUS_CONTENTS ", "DFLT_FOLDER "
};

// Filled from the constant list above, like the other tables, so a key number indexes both in the
// same way.
void InitCfgKeyNames() { SetTexts(gCfgKeyNames, kCfgKeyNameTexts); }

void InitMonitorScaleTables() {
    // The index equals the number of decimals: index 3 gives "0.000".
    SetTexts(gDigitFormat, {
        "0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"
    });
    SetTexts(gTimeScaleText, {
        "10msec", "20msec", "50msec", "100msec", "200msec", "500msec", "1sec", "2sec", "5sec", "10sec",
        "30sec", "60sec"
    });
    // Each span is ten times the text's milliseconds: "10msec" is 100, "1sec" is 10000 and "60sec"
    // is 600000.
    gTimeScaleSpan = {100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 300000, 600000};
    SetTexts(gYScaleText, {
        "0.1", "0.2", "0.5", "1", "2", "5", "10", "20", "50", "100", "200", "500", "1000", "2000", "5000",
        "10000"
    });
    SetTexts(gFullScaleText, {
        "1", "2", "5", "10", "20", "50", "100", "200", "500", "1000", "2000", "5000", "10000", "20000",
        "50000", "100000", "300000", "500000"
    });
    SetTexts(gStartScaleText, {
        "-10000", "-5000", "-2000", "-1000", "-500", "-200", "-100", "-50", "-20", "-10", "-5", "-2", "-1",
        "0", "1", "2", "5", "10", "20", "50", "100", "200", "500", "1000", "2000", "5000", "10000"
    });
}

namespace {

// Fills rows [first, table end) of one column with value: the tables list their leading rows and
// let the last row group run to the end.
template <typename Table>
void FillFrom(Table& table, int column, size_t first, int32_t value) {
    // When first is at or past the table's end, the loop does nothing and the table keeps only its
    // explicit rows.
    for (size_t row = first; row < table.size(); ++row) table[row][column] = value;
}

}  // namespace

void InitLimitTables() {
    // Sampling index -> lowest data-size index; -1: that sampling is not allowed in the mode.
    gMinDataSizeTable[0] = {6, -1, -1};
    gMinDataSizeTable[1] = {5, 5, -1};
    gMinDataSizeTable[2] = {4, 4, 4};
    gMinDataSizeTable[3] = {2, 2, 2};
    gMinDataSizeTable[4] = {1, 1, 1};
    // Rows 5 ("200U") and up, in every mode, allow the smallest data size, index 0.
    for (int column = 0; column < kChModeCount; ++column) FillFrom(gMinDataSizeTable, column, 5, 0);

    // Data-size index -> fastest sampling index, KM-5568 family.
    gMinSamplingTable[0] = {5, 5, 5};
    gMinSamplingTable[1] = {4, 4, 4};
    gMinSamplingTable[2] = {3, 3, 3};
    gMinSamplingTable[3] = {3, 3, 3};
    gMinSamplingTable[4] = {2, 2, 2};
    gMinSamplingTable[5] = {1, 1, 2};
    // From row 6 on, each column's limit equals its column number: index 0, 1 or 2 by mode.
    FillFrom(gMinSamplingTable, 0, 6, 0);
    FillFrom(gMinSamplingTable, 1, 6, 1);
    FillFrom(gMinSamplingTable, 2, 6, 2);

    // Data-size index -> fastest sampling index, KM-5534 family.
    gMinSamplingTable01[0] = {5, 5, 5};
    gMinSamplingTable01[1] = {4, 4, 5};
    FillFrom(gMinSamplingTable01, 0, 2, 3);
    FillFrom(gMinSamplingTable01, 1, 2, 4);
    FillFrom(gMinSamplingTable01, 2, 2, 5);

    // Data-size index -> highest pre-trigger area index.
    for (int column = 0; column < kChModeCount; ++column) {
        // Data sizes up to index 6 ("064K") allow up to index 10, "100(99) %", in every mode.
        for (int row = 0; row <= 6; ++row) gMaxPreAreaTable[row][column] = 10;
    }
    // Larger data sizes lower the limit, 4-channel mode first: at "128K" (row 7) that mode allows
    // up to index 5, "50 %".
    gMaxPreAreaTable[7] = {10, 10, 5};
    gMaxPreAreaTable[8] = {10, 5, 2};
    gMaxPreAreaTable[9] = {5, 2, 1};
    // In row 10 ("001M"), 4-channel mode holds 11, the "Max" index, while the other modes hold 2
    // and 1.
    gMaxPreAreaTable[10] = {2, 1, 11};
    gMaxPreAreaTable[11] = {1, 11, 11};
    // From "003M" (row 12) on, every mode holds 11.
    for (int column = 0; column < kChModeCount; ++column) FillFrom(gMaxPreAreaTable, column, 12, 11);
}
