// The measurement-settings window's decisions: the lists under the limit tables, the times shown,
// the typed coefficient and level checks, the trigger caution and the texts sent by Set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "core/mdlCheckSettings.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "settings/mdlSettingForm.h"

namespace {

using namespace settingstest;

class SettingForm : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        gLangOffset = 5000;
    }
    void TearDown() override { gLangOffset = 0; }
};

std::vector<std::string> Texts(const std::vector<int>& indexes, const auto& table) {
    std::vector<std::string> out;
    for (int i : indexes) out.push_back(table[static_cast<size_t>(i)]);
    return out;
}

TEST_F(SettingForm, ListsFollowTheLimitTables) {
    const auto A = MeterFamily::KM5568;
    // 4 channels never offer 5 or 10 usec.
    EXPECT_EQ(SamplingListIndexes(2, 7, A).front(), 2);
    // 1 channel at 5 usec: 64K to 60M, then 120M and 240M.
    const auto one = Texts(DataSizeListIndexes(0, 0), gDataSizeText);
    EXPECT_EQ(one.front(), "64K");
    EXPECT_EQ(std::vector<std::string>(one.end() - 3, one.end()), (std::vector<std::string>{"60M", "120M", "240M"}));
    const auto two = Texts(DataSizeListIndexes(1, 1), gDataSizeText);
    EXPECT_EQ(two.front(), "32K");
    EXPECT_EQ(two.back(), "120M");
    const auto four = Texts(DataSizeListIndexes(2, 2), gDataSizeText);
    EXPECT_EQ(four.front(), "16K");
    EXPECT_EQ(four.back(), "60M");
    // From 3M with 1 channel only "0 %" and "Max".
    EXPECT_EQ(Texts(PreAreaListIndexes(0, 12), gPreAreaText), (std::vector<std::string>{"0 %", "Max"}));
    EXPECT_EQ(PreAreaListIndexes(2, 7), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // A blank neighbour (-1) limits nothing: the list offers what some value of it allows, so a
    // blank list's neighbours can still be chosen.
    EXPECT_EQ(Texts(SamplingListIndexes(2, -1, A), gSamplingText).front(), "20 usec");
    EXPECT_EQ(Texts(SamplingListIndexes(0, -1, A), gSamplingText).front(), "5 usec");
    const auto anyFour = Texts(DataSizeListIndexes(2, -1), gDataSizeText);
    EXPECT_EQ(anyFour.front(), "1K");
    EXPECT_EQ(anyFour.back(), "60M");
    EXPECT_EQ(Texts(DataSizeListIndexes(0, -1), gDataSizeText).back(), "240M");
    const auto anyArea = Texts(PreAreaListIndexes(0, -1), gPreAreaText);
    EXPECT_EQ(anyArea.front(), "0 %");
    EXPECT_EQ(anyArea.back(), "Max");
    EXPECT_GE(anyArea.size(), 3u);
    // A KM-5534 offers three ranges and four filters and samples no faster than its own table.
    EXPECT_EQ(Texts(RangeListIndexes(MeterFamily::KM5534), gRangeText),
              (std::vector<std::string>{"   5000 ue", " 10000 ue", " 20000 ue"}));
    EXPECT_EQ(FilterListIndexes(MeterFamily::KM5534), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(SamplingListIndexes(2, 0, MeterFamily::KM5534).front(), gMinSamplingTable01[0][2]);
}

TEST_F(SettingForm, RecordingAndPreTriggerTimes) {
    struct Case {
        const char* name;
        double seconds;
        int sampling;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"128K at 20 usec", RecordingSeconds(2, 7), 2, "2.62144s"},
        {"240M at 1 sec", RecordingSeconds(16, 23), 16, "2912d 17h 4m 0s"},
        {"Max at 1 msec with 1 channel and 3M", PreTriggerSeconds(0, 7, 12, 11), 7, "4m 22.144s"},
        {"Max at 1 msec with 2 channels and 3M: 131072 samples", PreTriggerSeconds(1, 7, 12, 11), 7, "2m 11.072s"},
        {"Max at 1 msec with 4 channels and 3M: 65536 samples", PreTriggerSeconds(2, 7, 12, 11), 7, "1m 5.536s"},
        {"Max never beyond the record", PreTriggerSeconds(0, 7, 5, 11), 7, "32.768s"},
        {"50 % of 1K at 1 msec", PreTriggerSeconds(2, 7, 0, 5), 7, "0.512s"},
        {"one hour exactly", 3600.0, 16, "1h 0s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatSeconds(c.seconds, c.sampling), c.text);
    }
}

TEST_F(SettingForm, TypedCoefficients) {
    struct Case {
        const char* typed;
        TypedCheck result;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"1", TypedCheck::Accepted, "1.000000"},
        {"2", TypedCheck::Accepted, "2.000000"},
        {"12.5", TypedCheck::Accepted, "12.50000"},
        {"1234.5", TypedCheck::Accepted, "1234.500"},
        {"-1234.5", TypedCheck::Accepted, "-1234.50"},
        {"0.5", TypedCheck::Accepted, "0.500000"},
        {"9999999", TypedCheck::Accepted, "9999999"},
        {"-9999999", TypedCheck::Accepted, "-9999999"},
        {"0.00001", TypedCheck::Accepted, "0.000010"},
        {"0.000015", TypedCheck::Accepted, "0.000015"},
        {"0", TypedCheck::OutOfRange, ""},
        {"-0.000005", TypedCheck::OutOfRange, ""},
        {"1E+07", TypedCheck::OutOfRange, ""},
        {"abc", TypedCheck::NotNumber, ""},
        {"", TypedCheck::NotNumber, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string shown;
        EXPECT_EQ(CheckCoeffText(c.typed, shown), c.result);
        EXPECT_EQ(shown, c.shown);
        // Whatever is shown reads back as a valid coefficient.
        if (c.result == TypedCheck::Accepted) {
            std::string again;
            EXPECT_EQ(CheckCoeffText(shown, again), TypedCheck::Accepted);
        }
    }
}

TEST_F(SettingForm, TypedLevels) {
    struct Case {
        const char* typed;
        TypedCheck result;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"5", TypedCheck::Accepted, "+5.0"},       {"0", TypedCheck::Accepted, "0.0"},
        {"-3", TypedCheck::Accepted, "-3.0"},      {"100", TypedCheck::Accepted, "+100.0"},
        {"-100", TypedCheck::Accepted, "-100.0"},  {"150", TypedCheck::OutOfRange, ""},
        {"-100.1", TypedCheck::OutOfRange, ""},   {"x", TypedCheck::NotNumber, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string shown;
        EXPECT_EQ(CheckLevelText(c.typed, shown), c.result);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(SettingForm, TriggerCautionWhenNoUsedChannelCanTrigger) {
    struct Case {
        const char* name;
        int chMode;
        ChannelArray<int> slopes;
        bool caution;
    };
    const std::vector<Case> cases = {
        {"1 channel OFF", 0, {0, 2, 0, 0, 0}, true},
        {"1 channel UP", 0, {0, 0, 2, 2, 2}, false},
        {"2 channels both OFF", 1, {0, 2, 2, 0, 0}, true},
        {"2 channels one DOWN", 1, {0, 2, 1, 2, 2}, false},
        {"4 channels only channel 3 OFF", 2, {0, 0, 0, 2, 0}, false},
        {"4 channels all OFF", 2, {0, 2, 2, 2, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TriggerCautionApplies(c.chMode, c.slopes), c.caution);
    }
}

TEST_F(SettingForm, TextsSentForTheChoicesShown) {
    SettingChoices c = RecordToChoices(DefaultRecord(), 2);
    c.sampling = gSamplingText[5];
    MeterStrings s = MakeMeterStrings(c, 2);
    EXPECT_EQ(s.setString, "40505050507070707CUUUUP100N000N000N000200U000128K2222");
    EXPECT_EQ(s.unitString, "ue,ue,ue,ue");
    EXPECT_EQ(s.coeffString, "1.000000,1.000000,1.000000,1.000000");
    // At 0.5 V the shown range is four times the code's range.
    c.excitation[2] = "0.5 V";
    c.range[2] = gRangeText05[5];
    c.level[1] = "-0.3";
    s = MakeMeterStrings(c, 2);
    EXPECT_EQ(s.setString, "40506050507070707CUUUUM003N000N000N000200U000128K2122");
    // A KM-5534 window sends the family's own codes and no excitation.
    SettingChoices k = RecordToChoices(DefaultRecord(), 0);
    k.filter = {"", gFilterText[1], gFilterText[2], gFilterText[3], gFilterText[4]};
    EXPECT_EQ(MakeMeterStrings(k, 0).setString, "405050505031030PSCUUUU+010N000N000N000020U000128K");
}

// A list that shows no selection, or a text the window's lists do not offer, must not read back as
// the value the working record held before (it would be sent or saved as if chosen): it reads as no
// setting, which validation refuses with that setting's own message.
TEST_F(SettingForm, ReadingTheChoicesNeverKeepsAnEarlierRangeOrFilter) {
    struct Case {
        const char* name;
        std::function<void(SettingChoices&)> shown;
        int16_t code;
    } cases[] = {
        {"range list without a selection", [](SettingChoices& c) { c.range[3] = ""; }, kRangeError},
        {"voltage range text", [](SettingChoices& c) { c.range[2] = gRangeText[15]; }, kRangeError},
        {"filter list without a selection", [](SettingChoices& c) { c.filter[4] = ""; }, kFilterError},
        {"30 kHz, which no list offers", [](SettingChoices& c) { c.filter[1] = gFilterText[7]; }, kFilterError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The working record holds valid settings read earlier.
        MeterInfo edit = DefaultRecord();
        SettingChoices shown = RecordToChoices(edit, 2);
        c.shown(shown);
        FormToRecord(shown, kSerial5568, edit);
        EXPECT_EQ(CheckSettings(edit), c.code);
    }
    // Offered texts read as their indexes, at either excitation.
    MeterInfo edit = DefaultRecord();
    SettingChoices c = RecordToChoices(edit, 2);
    c.range[1] = gRangeText05[10];
    c.excitation[1] = "0.5 V";
    c.filter[2] = gFilterText[0];
    FormToRecord(c, kSerial5568, edit);
    EXPECT_EQ(edit.Range[1], 10);
    EXPECT_EQ(edit.Excitation[1], 1);
    EXPECT_EQ(edit.Excitation[2], 2);
    EXPECT_EQ(edit.Filter[2], 0);
    EXPECT_EQ(edit.SerialNo, kSerial5568);
    EXPECT_EQ(CheckSettings(edit), kSettingsValid);
}

// A refusal says what to change and where: the code's message, then the channel and the value.
TEST_F(SettingForm, RefusalsNameTheChannelAndTheValue) {
    struct Text {
        int code;
        int channel;
        const char* value;
        std::string text;
    };
    const Text texts[] = {
        {kFilterError, 4, "30 kHz", "Filter Error\r\nChannel 4 : 30 kHz"},
        {kRangeError, 3, "", "Range Error\r\nChannel 3"},
        {kDataSizeError, 0, "240M", "Data Size Error\r\n240M"},
        {kSamplingLimitError, 0, "", GetText(326)},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(MeasureSetErrorText(t.code, t.channel, t.value), t.text);
    }

    // The value named is the record's, as the lists would show it.
    MeterInfo r = DefaultRecord();
    r.Range[1] = 10;
    r.Excitation[1] = 1;
    r.Range[2] = 15;
    r.Filter[4] = 7;
    r.Sampling = 3;
    r.DataSize = 23;
    r.PreArea = 5;
    struct Value {
        int32_t meterType;
        int code;
        int channel;
        const char* text;
    };
    const Value values[] = {
        {2, kRangeError, 1, "4000.0 ue"},  // at 0.5 V
        {0, kRangeError, 1, "1000.0 ue"},  // a KM-5534 has no 0.5 V
        {2, kRangeError, 2, "2000 mV"},   {2, kFilterError, 4, "30 kHz"}, {2, kSamplingError, 0, "50 usec"},
        {2, kDataSizeError, 0, "240M"},   {2, kPreAreaError, 0, "50 %"},  {2, kTrigLevelError, 1, ""},
        {2, kFilterError, 0, ""},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(RecordValueText(r, v.meterType, v.code, v.channel), v.text);
    }
}

// Excitation OFF reads, sends and saves as OFF: read as 2.0 V it would switch the bridge supply on.
TEST_F(SettingForm, ExcitationOffStaysOff) {
    MeterInfo edit = DefaultRecord();
    edit.Excitation[3] = 0;
    SettingChoices c = RecordToChoices(edit, 2);
    EXPECT_EQ(c.excitation[3], "OFF");
    edit.Excitation[3] = 2;
    FormToRecord(c, kSerial5568, edit);
    EXPECT_EQ(edit.Excitation, (ChannelArray<int16_t>{edit.Excitation[0], 2, 2, 0, 2}));
    EXPECT_EQ(CheckSettings(edit), kSettingsValid);
    EXPECT_EQ(MakeMeterStrings(c, 2).setString.substr(49), "2202");
}

TEST_F(SettingForm, RecordToMetersCopiesSettingsOnly) {
    MeterInfo e = DefaultRecord();
    e.ChMode = 1;
    e.Unit[2] = 5;
    e.Coeff[3] = 2.5f;
    e.Balance[4] = 1;
    e.SerialNo = 42;
    e.MeterType = 0;
    e.DevIndex = 7;
    RecordToMeters(e, kSerial5534);
    EXPECT_EQ(gMeters[2].ChMode, 1);
    EXPECT_EQ(gMeters[2].Unit[2], 5);
    EXPECT_FLOAT_EQ(gMeters[2].Coeff[3], 2.5f);
    EXPECT_EQ(gMeters[2].Balance[4], 1);
    EXPECT_EQ(gMeters[2].SerialNo, kSerial5534);
    EXPECT_EQ(gMeters[2].MeterType, 1);
    EXPECT_EQ(gMeters[2].DevIndex, 2);
    // No slot: nothing is stored anywhere.
    const auto before = gMeters;
    RecordToMeters(e, kSerialNone);
    for (int slot = 1; slot <= kScratchSlot; ++slot) EXPECT_EQ(gMeters[slot].ChMode, before[slot].ChMode);
}

}  // namespace
