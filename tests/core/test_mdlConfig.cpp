/*
 * Checks the configuration file that SaveConfigFile writes from the global monitor records and
 * status values and that LoadConfigFile reads back. DefaultKeyLines builds the exact key lines of
 * a default file, Repeat joins a record list's values, and ReplaceLine swaps one key line to plant
 * a damaged or out-of-range value. The ConfigTest fixture runs each test in a DataHomeScope, in
 * the English edition, from InitGlobalData's values, and SaveAndRead returns the file's raw bytes.
 * A load that meets a bad value stops there, leaving what follows at its defaults, so widths and
 * the data folder serve as markers of how far it got.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "core/mdlConfig.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "tests/core/FileTestSupport.h"
#include "tests/core/SpecialFolderTestSupport.h"

namespace {

namespace fs = std::filesystem;
using kmtest::DataHomeScope;
using kmtest::ReadBytes;
using kmtest::WriteBytes;

// Joins count copies of value with commas: Repeat("0", 3) is "0,0,0", and a count of 0 gives an
// empty string.
std::string Repeat(const std::string& value, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + value;
    return text;
}

// Every key line of a configuration written right after InitGlobalData, in key order.
std::string DefaultKeyLines(const std::string& dataFolder) {
    struct Line { const char* key; const char* value; int count; };
    // Each count is the number of records of its kind, 32 numeric, 8 wave, 4 XY, 4 bar and 8
    // circle, and the entries are in the order of the key lines in the file, which must match byte
    // for byte.
    const Line lines[] = {
        {"NUM_BACK", "3092271", 32}, {"NUM_FORE", "16777215", 32}, {"NUM_C_BACK", "4210752", 32},
        {"NUM_C_FORE", "16777215", 32}, {"WAV_BACK", "3092271", 8}, {"WAV_FORE", "255", 8},
        {"WAV_C_BACK", "4210752", 8}, {"WAV_C_FORE", "255", 8}, {"WAV_GND", "9408399", 8},
        {"WAV_GRID", "5197647", 8}, {"XY_BACK", "3092271", 4}, {"XY_FORE", "255", 4}, {"XY_POINT", "65535", 4},
        {"XY_C_BACK", "4210752", 4}, {"XY_C_FORE", "255", 4}, {"XY_C_POINT", "65535", 4}, {"XY_GND", "9408399", 4},
        {"XY_GRID", "5197647", 4}, {"MES_BACK", "", 0}, {"MES_FORE", "", 0}, {"MES_CUR1", "", 0},
        {"MES_CUR2", "", 0}, {"MES_POINT", "", 0}, {"NUM_SER", "9999999", 32}, {"NUM_CH", "1", 32},
        {"NUM_ONOFF", "False", 32}, {"NUM_SPEED", "0", 32}, {"NUM_POINT", "0", 32},
        {"NUM_CVAL_ONOFF", "False", 32}, {"NUM_CVAL_UP", "999999", 32}, {"NUM_CVAL_DOWN", "-999999", 32},
        {"WAV_SER", "9999999", 8}, {"WAV_CH", "1", 8}, {"WAV_ONOFF", "False", 8}, {"WAV_SPEED", "0", 8},
        {"WAV_FULL", "1000", 8}, {"WAV_OFFSET", "0", 8}, {"WAV_CUP_VALUE", "0", 8}, {"WAV_CUP_ON", "False", 8},
        {"WAV_CVAL_ONOFF", "False", 8}, {"WAV_CVAL_UP", "999999", 8}, {"WAV_CVALDOWN", "-999999", 8},
        {"XY_SER", "9999999", 4}, {"XY_CH", "1", 4}, {"XY_ONOFF", "False", 4}, {"XY_SPEED", "0", 4},
        {"XY_FULL", "1000", 4}, {"XY_OFFSET", "0", 4}, {"XY_CVAL_ONOFF", "False", 4}, {"XY_CVAL_UP", "999999", 4},
        {"XY_CVALDOWN", "-999999", 4}, {"XY_SUB_SER", "9999999", 4}, {"XY_SUB_CH", "1", 4},
        {"XY_SUB_FULL", "1000", 4}, {"XY_SUB_OFFSET", "0", 4}, {"XY_SUB_CVAL_UP", "999999", 4},
        {"XY_SUB_CVAL_DOWN", "-999999", 4}, {"NUM_CAPTION", "", 32}, {"WAV_CAPTION", "", 8},
        {"XY_CAPTION", "", 4}, {"NUM_TOP", "0", 32}, {"NUM_LEFT", "0", 32}, {"NUM_HEIGHT", "2500", 32},
        {"NUM_WIDTH", "6000", 32}, {"WAV_TOP", "0", 8}, {"WAV_LEFT", "0", 8}, {"WAV_HEIGHT", "2500", 8},
        {"WAV_WIDTH", "6800", 8}, {"XY_TOP", "0", 4}, {"XY_LEFT", "0", 4}, {"XY_HEIGHT", "3300", 4},
        {"XY_WIDTH", "5300", 4}, {"BAR_CAPTION", "", 4}, {"BAR_TOP", "0", 4}, {"BAR_LEFT", "0", 4},
        {"BAR_HEIGHT", "3500", 4}, {"BAR_WIDTH", "6800", 4}, {"BAR_ONOFF", "False", 4}, {"BAR_SPEED", "0", 4},
        {"BAR_BACK", "3092271", 4}, {"BAR_C_BACK", "4210752", 4}, {"BAR_GND", "9408399", 4},
        {"BAR_GRID", "5197647", 4},
    };
    std::string text;
    // A key with count 0, such as MES_BACK, still gets its blank, so its line is the key and a
    // blank before the line break.
    for (const auto& l : lines) text += std::string(l.key) + " " + Repeat(l.value, l.count) + "\r\n";
    // Each of the four bar slots, 1ST to 4TH, repeats the same nine keys under its own prefix,
    // such as BAR_2ND_CH.
    for (const char* nth : {"1ST", "2ND", "3RD", "4TH"}) {
        const std::string bar = std::string("BAR_") + nth + "_";
        const Line barLines[] = {{"SER", "9999999", 4},     {"CH", "1", 4},           {"FULL", "1000", 4},
                                 {"OFFSET", "0", 4},        {"CVAL_ONOFF", "False", 4}, {"CVAL_UP", "999999", 4},
                                 {"CVAL_DOWN", "-999999", 4}, {"FORE", "255", 4},       {"CFORE", "255", 4}};
        for (const auto& l : barLines) text += bar + l.key + " " + Repeat(l.value, l.count) + "\r\n";
    }
    const Line circleLines[] = {
        {"CRL_CAPTION", "", 8},        {"CRL_TOP", "0", 8},         {"CRL_LEFT", "0", 8},
        {"CRL_HEIGHT", "2600", 8},     {"CRL_WIDTH", "4200", 8},    {"CRL_ONOFF", "False", 8},
        {"CRL_SPEED", "0", 8},         {"CRL_BACK", "3092271", 8},  {"CRL_C_BACK", "4210752", 8},
        {"CRL_GND", "9408399", 8},     {"CRL_GRID", "5197647", 8},  {"CRL_SER", "9999999", 8},
        {"CRL_CH", "1", 8},            {"CRL_FULL", "1000", 8},     {"CRL_OFFSET", "0", 8},
        {"CRL_CVAL_ONOFF", "False", 8}, {"CRL_CVAL_UP", "999999", 8}, {"CRL_CVAL_DOWN", "-999999", 8},
        {"CRL_FORE", "255", 8},        {"CRL_C_FORE", "255", 8},
    };
    for (const auto& l : circleLines) text += std::string(l.key) + " " + Repeat(l.value, l.count) + "\r\n";
    // The status values close the file, one value each, with DFLT_FOLDER holding the folder passed
    // in.
    text += "PIC_BAR_SHORTCUT True\r\nPIC_BAR_STATUS True\r\nSTATUS_MODE 0\r\nSTATUS_MAINCH 1\r\n";
    text += "STATUS_CONTENTS 0\r\nDFLT_FOLDER " + dataFolder + "\r\n";
    return text;
}

class ConfigTest : public ::testing::Test {
protected:
    // Each test begins in the English edition with start-up values; TearDown restores the edition
    // and the values for the next test.
    void SetUp() override {
        kmlink::UnbindKm5534Library();
        savedLang_ = gLangOffset;
        gLangOffset = 5000;
        ResetAll();
    }
    void TearDown() override {
        gLangOffset = savedLang_;
        ResetAll();
    }
    // Start-up state: InitGlobalData leaves captions and the status contents alone.
    static void ResetAll() {
        for (auto& r : gMoniNumSet) r.Caption.clear();
        for (auto& r : gMoniWaveSet) r.Caption.clear();
        for (auto& r : gMoniXYSet) r.Caption.clear();
        for (auto& r : gMoniBarSet) r.Caption.clear();
        for (auto& r : gMoniCircleSet) r.Caption.clear();
        gStatusContents = 0;
        InitGlobalData();
    }
    // programFolder is joined to the file name directly, so it ends with a separator.
    std::string CfgPath() const { return scope_.programFolder() + "KM5568.cfg"; }
    // The raw bytes are returned, so comparisons see line ends and encoding as well as values.
    std::string SaveAndRead() {
        SaveConfigFile();
        return ReadBytes(CfgPath());
    }

    DataHomeScope scope_;
    int32_t savedLang_ = 0;
};

TEST_F(ConfigTest, DefaultsFileEnglishEdition) {
    gDataFolder = "/home/user/";
    // A default English file is two warning lines, a blank line, the title line, the key lines and
    // a final empty line.
    const std::string expected =
        "**** Rewriting the contents of cfg file may not get operation properly. ****\r\n"
        "**** Do not rewrite.                                                    ****\r\n"
        "\r\nKM-5568 cfg.file\r\n" +
        DefaultKeyLines("/home/user/") + "\r\n";
    EXPECT_EQ(SaveAndRead(), expected);
}

TEST_F(ConfigTest, DefaultsFileJapaneseEditionHasItsWarningLinesInCp932) {
    gLangOffset = 0;
    gDataFolder = "/home/user/";
    const std::string bytes = SaveAndRead();
    const std::string line1 = Utf8ToCp932(GetTextExact(558));
    const std::string line2 = Utf8ToCp932(GetTextExact(559));
    ASSERT_NE(line1, GetTextExact(558));  // really converted: the text is not ASCII
    EXPECT_EQ(line1.find('?'), std::string::npos);
    // Apart from the warning lines the file is the same as the English one: the key lines do not
    // depend on the edition.
    EXPECT_EQ(bytes, line1 + "\r\n" + line2 + "\r\n\r\nKM-5568 cfg.file\r\n" + DefaultKeyLines("/home/user/") + "\r\n");
}

// One changed value in a record of every kind, and every scalar.
void SetNonDefaults() {
    auto& num = gMoniNumSet[31];
    num.OnOff = kTrue;
    num.Caption = "Load \xE8\xA8\xAD";  // Japanese survives through CP932
    num.Ser = 1234567;
    num.Ch = 4;
    num.Fore = 0x123456;
    num.Back = static_cast<int32_t>(0x8000000F);  // a system colour
    num.CFore = 1;
    num.CBack = 2;
    num.CvalOnOff = kTrue;
    num.CvalUp = 12.5f;
    num.CvalDown = -0.001f;
    num.Top = -120;
    num.Left = 3000;
    num.Height = 1;
    num.Width = 99999;
    num.Speed = 9;
    num.Point = 6;
    auto& wav = gMoniWaveSet[3];
    wav.OnOff = kTrue;
    wav.Caption = "Wave";
    wav.Ser = 7654321;
    wav.Ch = 2;
    wav.Full = 0.5f;
    wav.Offset = -100;
    wav.Speed = 11;
    wav.CupOn = kTrue;
    wav.CupValue = 1e7f;
    wav.Fore = 3;
    wav.Gnd = 4;
    wav.Grid = 5;
    wav.CvalUp = 1.234568e-05f;
    wav.Width = 7000;
    auto& xy = gMoniXYSet[2];
    xy.Caption = "XY";
    xy.Ser = {11, 22};
    xy.Ch = {3, 4};
    xy.Full = {200, 300};
    xy.Offset = {-1, 1};
    xy.Point = 6;
    xy.CPoint = 7;
    xy.CvalUp = {1, 2};
    xy.CvalDown = {-1, -2};
    auto& bar = gMoniBarSet[1];
    bar.OnOff = kTrue;
    bar.Caption = "Bars";
    bar.Ser = {1, 2, 3, 4};
    bar.Ch = {4, 3, 2, 1};
    bar.Full = {10, 20, 30, 40};
    bar.CvalOnOff = {kTrue, kFalse, kTrue, kFalse};
    bar.Fore = {10, 11, 12, 13};
    bar.CFore = {20, 21, 22, 23};
    auto& crl = gMoniCircleSet[7];
    crl.Caption = "Dial";
    crl.Full = 500000;
    crl.Offset = -10000;
    crl.Height = 4000;
    gShowShortCut = kFalse;
    gShowStatusBar = kFalse;
    gStatusMode = 1;
    gSelMeterNo = 8;
    gStatusContents = 3;
    gDataFolder = "/mnt/data/\xE8\xA8\xAD/";
}

TEST_F(ConfigTest, RoundTripOfNonDefaultValues) {
    SetNonDefaults();
    const std::string first = SaveAndRead();
    EXPECT_EQ(SaveAndRead(), first);  // saving again changes nothing

    // ResetAll between save and load makes every checked value come from the file, not from what
    // SetNonDefaults left in memory.
    ResetAll();
    LoadConfigFile();
    EXPECT_EQ(gMoniNumSet[31].Caption, "Load \xE8\xA8\xAD");
    EXPECT_EQ(gMoniNumSet[31].Back, static_cast<int32_t>(0x8000000F));
    EXPECT_EQ(gMoniNumSet[31].CvalDown, -0.001f);
    EXPECT_EQ(gMoniNumSet[31].OnOff, kTrue);
    EXPECT_EQ(gMoniWaveSet[3].Full, 0.5f);
    EXPECT_EQ(gMoniWaveSet[3].CupValue, 1e7f);
    EXPECT_EQ(gMoniWaveSet[3].CvalUp, 1.234568e-05f);
    EXPECT_EQ(gMoniXYSet[2].Ser[1], 22);
    EXPECT_EQ(gMoniBarSet[1].CFore[3], 23);
    EXPECT_EQ(gMoniCircleSet[7].Offset, -10000);
    EXPECT_EQ(gShowShortCut, kFalse);
    EXPECT_EQ(gShowStatusBar, kFalse);
    EXPECT_EQ(gStatusMode, 1);
    EXPECT_EQ(gSelMeterNo, 8);
    EXPECT_EQ(gStatusContents, 3);
    EXPECT_EQ(gDataFolder, "/mnt/data/\xE8\xA8\xAD/");
    // Everything else is as saved: the file written now is the same file.
    EXPECT_EQ(SaveAndRead(), first);
}

// The longest text of each kind of value, in every record of a list, is written whole; the file
// read back is written again byte for byte.
TEST_F(ConfigTest, LongestValuesInEveryRecordAreWrittenWhole) {
    // These are the longest texts: INT32_MIN is 11 characters, and -FLT_MIN and -FLT_MAX are
    // written with seven significant digits and a signed exponent.
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    const float tiny = -std::numeric_limits<float>::min();
    const float huge = -std::numeric_limits<float>::max();
    for (auto& r : gMoniNumSet) {
        r.Back = kLowest;
        r.CvalUp = tiny;
    }
    for (auto& r : gMoniBarSet) {
        r.Fore.fill(kLowest);
        r.CvalDown.fill(huge);
    }
    const std::string text = SaveAndRead();
    struct Case { const char* key; const char* value; int count; };
    const Case cases[] = {
        {"NUM_BACK", "-2147483648", kMoniNumCount},     {"NUM_CVAL_UP", "-1.175494E-38", kMoniNumCount},
        {"NUM_ONOFF", "False", kMoniNumCount},          {"BAR_1ST_FORE", "-2147483648", kMoniBarCount},
        {"BAR_4TH_FORE", "-2147483648", kMoniBarCount}, {"BAR_1ST_CVAL_DOWN", "-3.402823E+38", kMoniBarCount},
        {"BAR_4TH_CVAL_DOWN", "-3.402823E+38", kMoniBarCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The search includes the line breaks before and after, so it matches whole lines only and
        // a value cut short or run on into another line fails.
        EXPECT_NE(text.find("\r\n" + std::string(c.key) + " " + Repeat(c.value, c.count) + "\r\n"), std::string::npos);
    }
    ResetAll();
    LoadConfigFile();
    EXPECT_EQ(gMoniNumSet[kMoniNumCount - 1].Back, kLowest);
    EXPECT_EQ(gMoniBarSet[kMoniBarCount - 1].Fore[3], kLowest);
    // Loading and saving again gives the same text, so each long value also reads back unchanged.
    EXPECT_EQ(SaveAndRead(), text);
}

TEST_F(ConfigTest, CaptionWithCommaOrLineBreakCannotShiftOrBreakTheFile) {
    gMoniNumSet[0].Caption = "left,right";
    gMoniNumSet[1].Caption = "two\r\nlines";
    gMoniNumSet[2].Caption = "third";
    SaveConfigFile();
    ResetAll();
    LoadConfigFile();
    // A comma and each character of CR LF become one blank each, so "two\r\nlines" comes back as
    // "two  lines", and record 2 keeps its own caption, so no value shifted.
    EXPECT_EQ(gMoniNumSet[0].Caption, "left right");
    EXPECT_EQ(gMoniNumSet[1].Caption, "two  lines");
    EXPECT_EQ(gMoniNumSet[2].Caption, "third");
    EXPECT_EQ(gMoniWaveSet[0].Width, 6800);
}

// The key is searched after a line break, so it never matches the first line, and it is passed
// with its trailing blank so it cannot match a longer key that begins with the same letters; the
// old line is replaced up to, not including, its line break.
std::string ReplaceLine(const std::string& text, const std::string& key, const std::string& newLine) {
    const auto start = text.find("\r\n" + key) + 2;
    const auto end = text.find("\r\n", start);
    return text.substr(0, start) + newLine + text.substr(end);
}

// Only five values remain for NUM_SER; loading goes record by record, so records 0 to 4 load
// whole, widths included, and the load stops at record 5: later records keep the default width
// 6000, and the wave record, gSelMeterNo and the data folder keep their defaults too.
TEST_F(ConfigTest, PartialLoadStopsAtTheFirstMissingItem) {
    for (auto& r : gMoniNumSet) r.Width = 4444;
    gMoniWaveSet[0].Width = 5555;
    gSelMeterNo = 6;
    gDataFolder = "/saved/";
    SaveConfigFile();
    WriteBytes(CfgPath(), ReplaceLine(ReadBytes(CfgPath()), "NUM_SER ", "NUM_SER 1,2,3,4,5"));

    ResetAll();
    LoadConfigFile();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gMoniNumSet[i].Ser, i + 1);
        EXPECT_EQ(gMoniNumSet[i].Width, 4444);
    }
    for (int i = 6; i < kMoniNumCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gMoniNumSet[i].Width, 6000);
    }
    EXPECT_EQ(gMoniWaveSet[0].Width, 6800);
    EXPECT_EQ(gSelMeterNo, 1);
    EXPECT_EQ(gDataFolder, scope_.programFolder());
}

TEST_F(ConfigTest, ValuesOutOfRangeForTheirUse) {
    // Booleans take True or False in any letter case with blanks around, or any number such as -2
    // or 0.5, while a word with more after it, blanks alone, or a tab before the word stops the
    // load.
    struct Case { const char* name; const char* key; std::string line; bool loadsOn; };
    // loadsOn: whether the load still reaches the scalars (the data folder is the saved one).
    const Case cases[] = {
        {"channel 5", "NUM_CH ", "NUM_CH " + Repeat("5", 32), false},
        {"channel 0", "BAR_2ND_CH ", "BAR_2ND_CH " + Repeat("0", 4), false},
        {"decimals 7", "NUM_POINT ", "NUM_POINT " + Repeat("7", 32), false},
        {"time scale 12", "WAV_SPEED ", "WAV_SPEED " + Repeat("12", 8), false},
        {"average count 100", "NUM_SPEED ", "NUM_SPEED " + Repeat("100", 32), false},
        {"not a number", "CRL_TOP ", "CRL_TOP " + Repeat("x", 8), false},
        {"not a Boolean", "XY_ONOFF ", "XY_ONOFF " + Repeat("maybe", 4), false},
        {"numeric Boolean", "XY_ONOFF ", "XY_ONOFF " + Repeat("1", 4), true},
        {"Boolean in any letter case, blanks around", "XY_ONOFF ", "XY_ONOFF  TRUE ,fAlSe,True , false",
         true},
        {"Boolean with more after it", "XY_ONOFF ", "XY_ONOFF " + Repeat("truex", 4), false},
        {"blanks only for a Boolean", "XY_ONOFF ", "XY_ONOFF " + Repeat("   ", 4), false},
        {"numeric Boolean with blanks and tabs around", "XY_ONOFF ", "XY_ONOFF  0 ,\t1\t, -2 ,0.5", true},
        {"tab before the word", "XY_ONOFF ", "XY_ONOFF " + Repeat("\ttrue", 4), false},
        {"status mode 7 falls back", "STATUS_MODE ", "STATUS_MODE 7", true},
        {"main slot 9 falls back", "STATUS_MAINCH ", "STATUS_MAINCH 9", true},
        {"contents 4 falls back", "STATUS_CONTENTS ", "STATUS_CONTENTS 4", true},
        {"empty data folder", "DFLT_FOLDER ", "DFLT_FOLDER ", false},
    };
    // Every case starts from a valid saved file with non-default status values and replaces one
    // line; when the load stops, the data folder falls back to the configuration folder, while an
    // out-of-range status value falls back alone and the load goes on, and either way the three
    // status values end in range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAll();
        gDataFolder = "/saved/";
        gStatusMode = 1;
        gSelMeterNo = 5;
        gStatusContents = 2;
        SaveConfigFile();
        WriteBytes(CfgPath(), ReplaceLine(ReadBytes(CfgPath()), c.key, c.line));
        ResetAll();
        LoadConfigFile();
        EXPECT_EQ(gDataFolder, c.loadsOn ? "/saved/" : scope_.programFolder());
        EXPECT_GE(gStatusMode, 0);
        EXPECT_LE(gStatusMode, 1);
        EXPECT_GE(gSelMeterNo, 1);
        EXPECT_LE(gSelMeterNo, 8);
        EXPECT_GE(gStatusContents, 0);
        EXPECT_LE(gStatusContents, 3);
    }
}

// A damaged file gives way to the defaults at exit, but stays beside them for the user to recover
// values from; a later damaged file replaces the earlier one.
TEST_F(ConfigTest, ADamagedFileIsKeptBesideTheNewOne) {
    for (const char* damage : {"NUM_SER 1,2,3,4,5", "NUM_CH x"}) {
        SCOPED_TRACE(damage);
        ResetAll();
        SaveConfigFile();
        // The key is the damage text up to and including its first blank, such as "NUM_SER " for
        // "NUM_SER 1,2,3,4,5".
        const std::string key = std::string(damage).substr(0, std::string(damage).find(' ') + 1);
        const std::string damaged = ReplaceLine(ReadBytes(CfgPath()), key, damage);
        WriteBytes(CfgPath(), damaged);
        ResetAll();
        LoadConfigFile();
        gDataFolder = "/saved/";
        SaveConfigFile();  // as at exit
        // The second pass finds the first pass's .bad file still there, so finding its own damage
        // in it shows the earlier copy was replaced.
        EXPECT_EQ(ReadBytes(CfgPath() + ".bad"), damaged);
        EXPECT_NE(ReadBytes(CfgPath()), damaged);
        ResetAll();
        LoadConfigFile();
        EXPECT_EQ(gDataFolder, "/saved/") << "the new file loads whole";
    }
}

// Every average count the numeric monitors allow loads, the two-digit ones too. A count beyond
// them stops the load there: what was read before it (the earlier windows, and the earlier fields
// of its own window) stays as the file says, only what follows keeps its default.
TEST_F(ConfigTest, AverageCountsLoadAndOneOutOfRangeKeepsWhatWasReadBefore) {
    struct Case {
        const char* name;
        int first;    // entry i of NUM_SPEED holds first + i
        int refused;  // entry that holds 100 instead; -1 none
    };
    const Case cases[] = {
        {"counts 0 to 31", 0, -1},
        {"counts 10 to 41", 10, -1},
        {"counts 68 to 99", 68, -1},
        {"100 in entry 20", 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAll();
        // Every numeric record has the same defaults, so record 0 read right after ResetAll stands
        // for all of them.
        const MoniNumSet defaults = gMoniNumSet[0];
        for (auto& r : gMoniNumSet) r.Width = 4444;
        gMoniWaveSet[0].Width = 5555;
        gDataFolder = "/saved/";
        SaveConfigFile();
        std::string values;
        for (int i = 0; i < kMoniNumCount; ++i)
            values += (i ? "," : "") + std::to_string(i == c.refused ? 100 : c.first + i);
        WriteBytes(CfgPath(), ReplaceLine(ReadBytes(CfgPath()), "NUM_SPEED ", "NUM_SPEED " + values));
        ResetAll();
        LoadConfigFile();
        // A refused count in record 20 leaves records 0 to 19 whole, and record 20 keeps the width
        // read before its count, so widths match up to and including readUpTo while counts stop
        // before it.
        const int readUpTo = c.refused < 0 ? kMoniNumCount : c.refused;  // entries whose count loaded
        for (int i = 0; i < kMoniNumCount; ++i) {
            SCOPED_TRACE(i);
            const MoniNumSet& r = gMoniNumSet[static_cast<size_t>(i)];
            EXPECT_EQ(r.Speed, i < readUpTo ? static_cast<float>(c.first + i) : defaults.Speed);
            EXPECT_EQ(r.Width, i <= readUpTo ? 4444 : defaults.Width);
        }
        // The wave width and the data folder show whether the load went past the numeric records.
        EXPECT_EQ(gMoniWaveSet[0].Width, c.refused < 0 ? 5555 : 6800);
        EXPECT_EQ(gDataFolder, c.refused < 0 ? "/saved/" : scope_.programFolder());
    }
}

TEST_F(ConfigTest, FolderAndFileStates) {
    const std::string home = GetHomeFolderPath();
    // No folder: defaults kept, the data folder is the configuration folder, no file written.
    LoadConfigFile();
    // The load creates the folder, though it writes no file.
    EXPECT_EQ(gDataFolder, scope_.programFolder());
    EXPECT_TRUE(fs::is_directory(scope_.programFolder()));
    EXPECT_FALSE(fs::exists(CfgPath()));

    // Folder without file: the defaults are written and read back.
    ResetAll();
    // Removing the tmp folder shows that a load which writes the defaults also recreates it; the
    // data folder is then the home folder, as written in DFLT_FOLDER.
    fs::remove_all(scope_.programFolder() + "tmp");
    LoadConfigFile();
    EXPECT_TRUE(fs::exists(CfgPath()));
    EXPECT_TRUE(fs::is_directory(scope_.programFolder() + "tmp"));
    EXPECT_EQ(gDataFolder, home);
    EXPECT_EQ(ReadBytes(CfgPath()).find("DFLT_FOLDER " + home + "\r\n") != std::string::npos, true);

    // Empty data folder: every other value loads, the data folder is the configuration folder.
    gMoniCircleSet[7].Width = 1234;
    gDataFolder = "";
    SaveConfigFile();
    ResetAll();
    LoadConfigFile();
    // The circle width is the marker that the rest of the file loaded.
    EXPECT_EQ(gMoniCircleSet[7].Width, 1234);
    EXPECT_EQ(gDataFolder, scope_.programFolder());
}

TEST_F(ConfigTest, CaptionHoldingAKeyNameDoesNotTakeOverThatKey) {
    // A caption may hold a blank and another key's name; on load the wave record keeps its own Top
    // of 300 and the caption comes back whole, blank included.
    gMoniNumSet[0].Caption = "WAV_TOP 77";
    gMoniWaveSet[0].Top = 300;
    SaveConfigFile();
    ResetAll();
    LoadConfigFile();
    EXPECT_EQ(gMoniWaveSet[0].Top, 300);
    EXPECT_EQ(gMoniNumSet[0].Caption, "WAV_TOP 77");
}

TEST_F(ConfigTest, TheSaveWritesTheKeysTheLoadLooksFor) {
    // The save and the load name the keys from one list: a table of key names changed or not yet
    // built neither writes a key the load does not know nor loses a value.
    const std::string before = SaveAndRead();
    gMoniWaveSet[0].Top = 300;
    gDataFolder = "/data/Folder";
    const std::string want = SaveAndRead();
    // Entry 144 is renamed and the first ten emptied; the save still writes want, and want differs
    // from before, so the check does not compare two default files.
    gCfgKeyNames[144] = "DFLT_FOLDEX ";
    for (int k = 0; k < 10; ++k) gCfgKeyNames[static_cast<size_t>(k)].clear();
    EXPECT_EQ(SaveAndRead(), want);
    EXPECT_NE(want, before);
    ResetAll();
    LoadConfigFile();
    // The load finds both values again with the table still changed.
    EXPECT_EQ(gMoniWaveSet[0].Top, 300);
    EXPECT_EQ(gDataFolder, "/data/Folder");
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFile) {
    gMoniNumSet[0].Width = 1111;
    SaveConfigFile();
    const std::string old = ReadBytes(CfgPath());
    gMoniNumSet[0].Width = 2222;
    {
        // While limit lives, writes past 1000 bytes fail, far less than the file needs, so the
        // save fails and returns an empty string.
        kmtest::FileSizeLimit limit(1000);
        EXPECT_EQ(SaveConfigFile(), "");
    }
    // The old file is untouched and no partial or temporary file is left: the folder holds only
    // the file and tmp, listed in sorted order for the comparison.
    EXPECT_EQ(ReadBytes(CfgPath()), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scope_.programFolder())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KM5568.cfg", "tmp"}));
}

}  // namespace
