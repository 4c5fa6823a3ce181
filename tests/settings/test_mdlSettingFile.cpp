// Setting files: the exact text written from the window's choices, the two readers with their
// older value forms, and loading into the scratch slot with its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "platform/testing/Doubles.h"
#include "settings/mdlSettingFile.h"

namespace {

using namespace settingstest;

// The default file of a KM-5568 window, as lines without their CR LF.
const std::vector<std::string> kDefault5568 = {
    "KM-5568 Setting Data",
    "Number of Channels :4",
    "Range :5000ue,5000ue,5000ue,5000ue",
    "Carrier :2.0V,2.0V,2.0V,2.0V",
    "Filter :10kHz,10kHz,10kHz,10kHz",
    "Balance :ON,ON,ON,ON",
    "Trigger Mode :CONTINUE",
    "Trigger Slope :UP,OFF,OFF,OFF",
    "Trigger Level :+10.0,+10.0,+10.0,+10.0",
    "Sampling :20usec",
    "Pre Area :0%",
    "Data Size :128K",
    "Unit :ue,ue,ue,ue",
    "Coeff :1.000000E+00,1.000000E+00,1.000000E+00,1.000000E+00",
};

// Each line gets CR LF after it, the last line included, so the text matches a file whose every
// line ends that way.
std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The lines with the line of `label` replaced (or removed when value is null).
std::vector<std::string> With(std::vector<std::string> lines, const std::string& label, const char* value) {
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // The first line that starts with the label is taken; "Trigger Level :" and "Trigger Mode
        // :" differ before the colon, so neither matches the other.
        if (it->starts_with(label)) {
            if (value) *it = label + value;
            else lines.erase(it);
            // Returning straight after erase means the invalidated iterator is never advanced.
            return lines;
        }
    }
    // A label that is not found is appended at the end, as the label alone when the value is null.
    lines.push_back(label + (value ? value : ""));
    return lines;
}

// The default lines in reverse order after a first coefficient line with blanks after its colon,
// followed by second lines of two labels.
std::vector<std::string> ReorderedWithExtras() {
    std::vector<std::string> lines{"KM-5568 Setting Data", "Coeff : 2,3,4,5"};
    // The reversed copy stops before the header, so the header appears once; the reversed defaults
    // begin with their own coefficient line, which then follows the blank-padded one.
    lines.insert(lines.end(), kDefault5568.rbegin(), kDefault5568.rend() - 1);
    lines.push_back("Number of Channels :2");
    lines.push_back("Data Size :   256K  ");
    return lines;
}

// Each test starts from the settings fixture with English texts and a scripted box that records
// each message instead of showing it.
class SettingFile : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The offset of 5000 selects the English texts, the same offset that the refusal cases
        // label as English.
        gLangOffset = 5000;
    }
    // Resetting the offset keeps later tests from inheriting the English texts.
    void TearDown() override { gLangOffset = 0; }
    platform::testing::ScriptedMessageBox box;
};

TEST_F(SettingFile, DefaultRecordWritesTheseExactBytes) {
    // A window of type 2 writes the KM-5568 header, and because the choices come from the default
    // record, every line is the default one.
    const std::string text = MakeSetFileText(RecordToChoices(DefaultRecord(), 2), 2);
    // The process id in the directory name keeps parallel runs from writing the same file, and the
    // directory is removed as soon as the bytes are read.
    const auto dir = std::filesystem::temp_directory_path() / ("km-setfile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "default.set").string();
    ASSERT_EQ(WriteTextFile(path, text), 0);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    // The comparison covers every byte, so the label spacing, the value forms and each CR LF must
    // all match.
    EXPECT_EQ(bytes, Lines(kDefault5568));
}

TEST_F(SettingFile, KM5534WindowWritesItsHeaderAndFixedCarrier) {
    MeterInfo m = DefaultRecord();
    // Channel entries start at index 1, and index 0 is never written, so each line carries four
    // values.
    m.Filter = {0, 1, 2, 3, 4};
    m.Range = {0, 4, 5, 6, 4};
    // Coefficients are written in exponent form with six decimals, so 0.5 becomes 5.000000E-01;
    // levels get one decimal and a plus sign only above zero, so 0.0 has no sign.
    m.Coeff = {0, 0.5f, -12.5f, 1234.5f, 9999999.0f};
    m.TrigLevel = {0, -5.5f, 0.0f, 100.0f, -100.0f};
    const std::string text = MakeSetFileText(RecordToChoices(m, 1), 1);
    // Window type 1 writes the KM-5534 header and 2.0V for every carrier; filter codes 1 to 4 come
    // out as 30Hz to 1kHz, and range codes 4, 5 and 6 as 5000ue to 20000ue.
    EXPECT_TRUE(text.starts_with("KM-5534 Setting Data\r\nNumber of Channels :4\r\n")) << text;
    EXPECT_NE(text.find("\r\nRange :5000ue,10000ue,20000ue,5000ue\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nCarrier :2.0V,2.0V,2.0V,2.0V\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nFilter :30Hz,100Hz,300Hz,1kHz\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nTrigger Level :-5.5,0.0,+100.0,-100.0\r\n"), std::string::npos) << text;
    // The text ends with the coefficient line and no CR LF after it.
    EXPECT_TRUE(text.ends_with("\r\nCoeff :5.000000E-01,-1.250000E+01,1.234500E+03,9.999999E+06")) << text;
}

TEST_F(SettingFile, WhatWasSavedLoadsBackIntoTheScratchSlot) {
    MeterInfo m = DefaultRecord();
    m.ChMode = 0;
    m.Sampling = 0;
    m.DataSize = 10;
    m.PreArea = 11;
    m.Excitation = {0, 1, 2, 1, 2};
    m.Range = {0, 2, 10, 11, 6};
    m.Balance = {0, 0, 1, 0, 1};
    m.TrigSlope = {0, 1, 0, 2, 1};
    m.TrigLevel = {0, -0.3f, 55.5f, 0.0f, 100.0f};
    m.Unit = {0, 37, 29, 5, 0};
    // The coefficients sit at the edges the typed checks accept, 0.00001 and -9999999, so the
    // round trip must keep them through the exponent form.
    m.Coeff = {0, 0.00001f, -9999999.0f, 3.25f, 1.0f};
    // A window of type 3 writes a file that loads as meter type 2; loading returns 0 and shows no
    // box when nothing is refused.
    ASSERT_EQ(LoadSetFile(MakeSetFileText(RecordToChoices(m, 3), 3)), 0);
    EXPECT_TRUE(box.shown.empty());
    const MeterInfo& s = gMeters[kScratchSlot];
    EXPECT_EQ(s.MeterType, 2);
    // Loading leaves the serial number of the scratch slot at 0.
    EXPECT_EQ(s.SerialNo, 0);
    EXPECT_EQ(s.ChMode, 0);
    EXPECT_EQ(s.Sampling, 0);
    EXPECT_EQ(s.DataSize, 10);
    EXPECT_EQ(s.PreArea, 11);
    // Channels 1 to kChannels are compared, and floats use EXPECT_FLOAT_EQ because they pass
    // through text.
    for (int ch = 1; ch <= kChannels; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(s.Excitation[ch], m.Excitation[ch]);
        EXPECT_EQ(s.Range[ch], m.Range[ch]);
        EXPECT_EQ(s.Balance[ch], m.Balance[ch]);
        EXPECT_EQ(s.TrigSlope[ch], m.TrigSlope[ch]);
        EXPECT_FLOAT_EQ(s.TrigLevel[ch], m.TrigLevel[ch]);
        EXPECT_EQ(s.Unit[ch], m.Unit[ch]);
        EXPECT_FLOAT_EQ(s.Coeff[ch], m.Coeff[ch]);
    }
}

TEST_F(SettingFile, ReadersAndTheirValueForms) {
    // The copy differs from the defaults only in its header, and each case then rewrites lines
    // into the older forms a KM-5534 file may hold.
    std::vector<std::string> old5534 = kDefault5568;
    old5534[0] = "KM-5534 Setting Data";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int16_t meterType;
        std::function<void(const MeterInfo&)> check;
    };
    const std::vector<Case> cases = {
        {"KM-5534 older ranges and sampling",
         With(With(With(old5534, "Range :", "5000,10000,20000,5000"), "Sampling :", "0.5msec"), "Filter :",
              "30,100,300,PASS"),
         0,
         [](const MeterInfo& r) {
             // Plain numbers without "ue" read as the same range codes 4, 5 and 6 as the written
             // forms, and "PASS" reads as filter code 4.
             EXPECT_EQ(r.Range, (ChannelArray<int16_t>{0, 4, 5, 6, 4}));
             EXPECT_EQ(r.Filter, (ChannelArray<int16_t>{0, 1, 2, 3, 4}));
             EXPECT_EQ(r.Sampling, 6);
             // A KM-5534 file loads excitation 0 on every channel, even though its carrier line
             // says 2.0V.
             EXPECT_EQ(r.Excitation, (ChannelArray<int16_t>{0, 0, 0, 0, 0}));
         }},
        {"KM-5534 older data sizes: 36M is 32M",
         With(With(With(old5534, "Sampling :", "1msec"), "Filter :", "PASS,PASS,PASS,PASS"), "Data Size :", "36M"),
         0, [](const MeterInfo& r) { EXPECT_EQ(r.DataSize, 19); }},
        {"KM-5534 older 1000msec is 1 sec",
         With(With(With(old5534, "Filter :", "PASS,PASS,PASS,PASS"), "Sampling :", "1000msec"), "Data Size :", "512k"),
         0,
         [](const MeterInfo& r) {
             // "1000msec" reads as sampling 16, the 1 sec setting, and the lower-case "512k" reads
             // as data size 9.
             EXPECT_EQ(r.Sampling, 16);
             EXPECT_EQ(r.DataSize, 9);
         }},
        {"100% with 1 channel and 1M is Max",
         With(With(With(kDefault5568, "Number of Channels :", "1"), "Data Size :", "1M"), "Pre Area :", "100%"), 2,
         [](const MeterInfo& r) { EXPECT_EQ(r.PreArea, 11); }},
        {"100% with 1 channel and 256K is 100(99) %",
         With(With(With(kDefault5568, "Number of Channels :", "1"), "Data Size :", "256K"), "Pre Area :", "100%"), 2,
         [](const MeterInfo& r) { EXPECT_EQ(r.PreArea, 10); }},
        {"50% with 1 channel and 3M stays 50 %",
         With(With(With(kDefault5568, "Number of Channels :", "1"), "Data Size :", "3M"), "Pre Area :", "50%"), 2,
         [](const MeterInfo& r) { EXPECT_EQ(r.PreArea, 5); }},
        {"levels rounded to one decimal: 100.04 is 100.0",
         With(kDefault5568, "Trigger Level :", "100.04,-3.26,0.04,-99.96"), 2,
         [](const MeterInfo& r) { EXPECT_EQ(r.TrigLevel, (ChannelArray<float>{0, 100.0f, -3.3f, 0.0f, -100.0f})); }},
        {"KM-5534 levels rounded to one decimal too",
         With(With(With(old5534, "Filter :", "PASS,PASS,PASS,PASS"), "Sampling :", "1msec"), "Trigger Level :",
              "-100.04,12.36,0.06,99.94"),
         0,
         [](const MeterInfo& r) { EXPECT_EQ(r.TrigLevel, (ChannelArray<float>{0, -100.0f, 12.4f, 0.1f, 99.9f})); }},
        {"labels in any order, blanks after the colon, a second line ignored",
         ReorderedWithExtras(),
         2,
         [](const MeterInfo& r) {
             // The first line of each label wins: channel mode 2, for four channels, and data size
             // 7, for 128K, come from the defaults, so the later "Number of Channels :2" and "Data
             // Size :   256K  " are ignored.
             EXPECT_EQ(r.ChMode, 2);
             EXPECT_EQ(r.DataSize, 7);
             // The blank-padded "Coeff : 2,3,4,5" comes first, so it is the one that is read.
             EXPECT_EQ(r.Coeff, (ChannelArray<float>{0, 2, 3, 4, 5}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the scratch slot and the box before each case keeps one case's loaded values
        // or message from showing in the next.
        gMeters[kScratchSlot] = DefaultRecord();
        box.shown.clear();
        // On failure the first box's text is printed to show why the file was refused.
        ASSERT_EQ(LoadSetFile(Lines(c.lines)), 0) << (box.shown.empty() ? "" : box.shown[0].text);
        EXPECT_TRUE(box.shown.empty());
        EXPECT_EQ(gMeters[kScratchSlot].MeterType, c.meterType);
        c.check(gMeters[kScratchSlot]);
    }
}

// A refused file returns 1, shows exactly one box and leaves the scratch slot as it was.
TEST_F(SettingFile, RefusedFilesLeaveTheScratchSlotAndSayWhy) {
    std::vector<std::string> as5534 = kDefault5568;
    as5534[0] = "KM-5534 Setting Data";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int message;
        int title;
        int channel = 0;  // named under the message: the channel the refused value was found on
        const char* value = "";  // the file's own text of the refused value, named beside the channel
    };
    const std::vector<Case> cases = {
        {"missing level line", With(kDefault5568, "Trigger Level :", nullptr), 560, 561},
        {"a coefficient that is no number", With(kDefault5568, "Coeff :", "1,2,x,4"), 560, 561},
        {"a level that is no number", With(kDefault5568, "Trigger Level :", "1,2,nan,4"), 560, 561},
        {"missing range line", With(kDefault5568, "Range :", nullptr), 316, 314, 1},
        {"a 2000 ue range under a KM-5534 header", With(as5534, "Range :", "5000ue,5000ue,2000ue,5000ue"),
         316, 314, 3, "2000ue"},
        {"a level beyond full scale", With(kDefault5568, "Trigger Level :", "0,150,0,0"), 320, 314, 2, "150"},
        {"a coefficient too small", With(kDefault5568, "Coeff :", "1,1,1,0.000001"), 325, 314, 4, "0.000001"},
        {"sampling too fast for the data size", With(kDefault5568, "Sampling :", "5usec"), 326, 314, 0, "5usec"},
        {"pre-area too large", With(kDefault5568, "Pre Area :", "90%"), 327, 314, 0, "90%"},
        {"an empty file", {}, 560, 561},
    };
    // Every case runs at both text offsets, so the message layout must hold in either language.
    for (int offset : {0, 5000})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (offset ? " (English)" : " (Japanese)"));
        gLangOffset = offset;
        MeterInfo before = DefaultRecord();
        // Sampling 9 differs from the default, so finding it unchanged after a refusal shows that
        // nothing from the file was copied.
        before.Sampling = 9;
        gMeters[kScratchSlot] = before;
        box.shown.clear();
        // The path given here is what the box names on its first line.
        EXPECT_EQ(LoadSetFile(Lines(c.lines), "/home/user/settings/m.set"), 1);
        ASSERT_EQ(box.shown.size(), 1u);
        // The box names the file, then what was refused: the channel and the file's value.
        const std::string value = c.value;
        // With a channel, its name from text 258 plus the channel follows on a new line, then " :
        // " and the value if there is one; with only a value, the value gets its own line; with
        // neither, the message ends the text. For a level of 150 on channel 2, the tail is CR LF,
        // GetText(260), " : 150".
        const std::string where = c.channel ? "\r\n" + GetText(258 + c.channel) + (value.empty() ? "" : " : " + value)
                                            : (value.empty() ? "" : "\r\n" + value);
        EXPECT_EQ(box.shown[0].text, "/home/user/settings/m.set\r\n" + GetText(c.message) + where);
        EXPECT_EQ(box.shown[0].title, GetText(c.title));
        // Cases refused with message 560 (the empty file, the missing level line and the values
        // that are no number) use the exclamation icon, and the others use the information icon.
        EXPECT_EQ(box.shown[0].icon,
                  c.message == 560 ? platform::MsgIcon::Exclamation : platform::MsgIcon::Information);
        EXPECT_EQ(gMeters[kScratchSlot].Sampling, 9);
    }
}

}  // namespace
