/*
 * Checks the settings-text codec: EncodeMeterSettings builds the instrument's fixed-position
 * settings string from a MeterInfo record, and DecodeMeterSettings reads such a reply back into
 * the gMeters slot whose serial matches. The string is 53 characters in the KM-5568 form and 49 in
 * the KM-5534 form. Round trips encode a changed DefaultRecord, decode it into a prepared slot and
 * compare only the fields the string carries. Decode tests cover level forms, the pre-area, and
 * failures that must leave every slot unchanged. Units and coefficients are decoded separately by
 * DecodeUnits and DecodeCoeffs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "core/mdlSettingText.h"

namespace {

using namespace settingstest;

class SettingText : public SettingsTest {};

// ---------------------------------------------------------------------------------------------
// Encoding.

TEST_F(SettingText, DefaultRecordOfBothFamilies) {
    const MeterInfo m = DefaultRecord();
    // Meter types 2 and 3 give the 53-character KM-5568 form, and types 0 and 1 the 49-character
    // KM-5534 form, which has no excitation digits and its own level and filter codes ("+010",
    // "PS").
    const std::string s5568 = EncodeMeterSettings(m, 2);
    EXPECT_EQ(s5568, "40505050507070707CUUUUP100N000N000N000020U000128K2222");
    EXPECT_EQ(s5568.size(), 53u);
    const std::string s5534 = EncodeMeterSettings(m, 1);
    EXPECT_EQ(s5534, "405050505PSPSPSPSCUUUU+010N000N000N000020U000128K");
    EXPECT_EQ(s5534.size(), 49u);
    EXPECT_EQ(EncodeMeterSettings(m, 0), s5534);
    EXPECT_EQ(EncodeMeterSettings(m, 3), s5568);
}

TEST_F(SettingText, TriggerLevelFields) {
    struct Case {
        const char* name;
        float level;
        int16_t slope;
        MeterFamily family;
        const char* field;
    };
    const auto A = MeterFamily::KM5568;
    const auto B = MeterFamily::KM5534;
    // KM-5568 levels use 'P' or 'M' with three digits of tenths (10.5 gives "P105"). At a
    // magnitude of 100 they switch to the signed whole form, and 99.96 rounds to 100.0, so it
    // takes "+100". KM-5534 levels are signed whole percents rounded half to even: 10.5 gives 10
    // and 11.5 gives 12. Slope 2 always gives "N000", whatever the level.
    const std::vector<Case> cases = {
        {"-0.3 %", -0.3f, 0, A, "M003"},
        {"+0.3 %", 0.3f, 0, A, "P003"},
        {"zero", 0.0f, 1, A, "P000"},
        {"10.5 %", 10.5f, 0, A, "P105"},
        {"-10.5 %", -10.5f, 1, A, "M105"},
        {"+100 % in signed form", 100.0f, 0, A, "+100"},
        {"-100 % in signed form", -100.0f, 0, A, "-100"},
        {"99.96 % rounds to full scale and keeps four characters", 99.96f, 0, A, "+100"},
        {"-99.96 %", -99.96f, 0, A, "-100"},
        {"OFF", 55.5f, 2, A, "N000"},
        {"KM-5534 10 %", 10.0f, 0, B, "+010"},
        {"KM-5534 -25 %", -25.0f, 0, B, "-025"},
        {"KM-5534 100 %", 100.0f, 0, B, "+100"},
        {"KM-5534 10.5 % halves to even", 10.5f, 0, B, "+010"},
        {"KM-5534 11.5 % halves to even", 11.5f, 0, B, "+012"},
        {"KM-5534 OFF", 10.0f, 2, B, "N000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeTrigLevel(c.level, c.slope, c.family), c.field);
    }
}

TEST_F(SettingText, RangeFilterPreAreaAndExcitationCodes) {
    struct Case {
        const char* name;
        std::function<void(MeterInfo&)> change;
        int32_t meterType;
        const char* expected;
    };
    // The first 17 characters are the channel-mode digit, then four 2-character range codes and
    // four 2-character filter codes. Element 0 of each channel array is never encoded.
    const std::vector<Case> cases = {
        {"KM-5534 ranges 5000, 10000, 20000, 1000 ue",
         [](MeterInfo& m) { m.Range = {0, 4, 5, 6, 2}; }, 0, "405102005PSPSPSPS"},
        {"KM-5534 filters", [](MeterInfo& m) { m.Filter = {0, 1, 2, 3, 0}; }, 0, "405050505031030PS"},
        {"KM-5534 filter 30 kHz", [](MeterInfo& m) { m.Filter = {0, 4, 5, 6, 7}; }, 0, "405050505PSPSPSPS"},
        {"KM-5568 voltage ranges", [](MeterInfo& m) { m.Range = {0, 14, 22, 23, 18}; }, 2, "41333341707070707"},
        {"KM-5568 filters", [](MeterInfo& m) { m.Filter = {0, 0, 1, 5, 7}; }, 2, "40505050501020608"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeterInfo m = DefaultRecord();
        c.change(m);
        EXPECT_EQ(EncodeMeterSettings(m, c.meterType).substr(0, 17), c.expected);
    }

    MeterInfo m = DefaultRecord();
    for (int16_t pre : {10, 11}) {
        m.PreArea = pre;
        // Characters 43 to 45 hold the pre-area field. PreArea 10 and 11 both encode as "100", so
        // the decoder must use the data size to tell them apart.
        EXPECT_EQ(EncodeMeterSettings(m, 2).substr(42, 3), "100") << pre;
    }
    m.Excitation = {0, 0, 1, 2, 1};
    // The four excitation digits close the KM-5568 string: {1, 2, 1} after the 0 of channel 1
    // gives "0121".
    EXPECT_EQ(EncodeMeterSettings(m, 2).substr(49), "0121");
}

TEST_F(SettingText, IndexOutsideItsTableAddsNothing) {
    MeterInfo m = DefaultRecord();
    m.Sampling = -1;
    // Sampling -1 is outside its table, so its 4-character field is left out and the string
    // shrinks from 53 to 49 characters instead of failing.
    EXPECT_EQ(EncodeMeterSettings(m, 2).size(), 49u);
}

TEST_F(SettingText, UnitAndCoefficientLists) {
    MeterInfo m = DefaultRecord();
    m.Unit = {0, 0, 29, 37, 17};
    // Slot 0 is skipped and channels 1 to 4 are joined with ",". Unit 0 gives "ue" and unit 29
    // gives a single blank. The coefficient list joins items 1 to 4 as given, without reformatting
    // them.
    EXPECT_EQ(EncodeUnitList(m), "ue, ,N/mm2,mV");
    EXPECT_EQ(EncodeCoeffList({"", "1.000000", "2.5", "-3", "1E-05"}), "1.000000,2.5,-3,1E-05");
}

// ---------------------------------------------------------------------------------------------
// Round trips: what the encoder sends, the decoder reads back into the same settings.

struct RoundTripCase {
    const char* name;
    std::function<void(MeterInfo&)> change;
};

// Units, coefficients and balance are not compared: the settings string does not carry them, and
// decoding leaves them as they were.
void ExpectSameSettings(const MeterInfo& a, const MeterInfo& b) {
    EXPECT_EQ(a.ChMode, b.ChMode);
    EXPECT_EQ(a.TrigMode, b.TrigMode);
    EXPECT_EQ(a.Sampling, b.Sampling);
    EXPECT_EQ(a.PreArea, b.PreArea);
    EXPECT_EQ(a.DataSize, b.DataSize);
    for (int ch = 1; ch <= kChannels; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(a.Range[ch], b.Range[ch]);
        EXPECT_EQ(a.Filter[ch], b.Filter[ch]);
        EXPECT_EQ(a.TrigSlope[ch], b.TrigSlope[ch]);
        // An OFF channel travels as "N000": its level comes back as 0.
        EXPECT_FLOAT_EQ(a.TrigLevel[ch], b.TrigSlope[ch] == 2 ? 0.0f : b.TrigLevel[ch]);
        EXPECT_EQ(a.Excitation[ch], b.Excitation[ch]);
    }
}

TEST_F(SettingText, RoundTripKM5568) {
    const std::vector<RoundTripCase> cases = {
        {"defaults", [](MeterInfo&) {}},
        {"1 channel, 5 usec, 64K, 90 %",
         [](MeterInfo& m) { m.ChMode = 0; m.Sampling = 0; m.DataSize = 6; m.PreArea = 9; }},
        {"2 channels, 2M, Max", [](MeterInfo& m) { m.ChMode = 1; m.DataSize = 11; m.PreArea = 11; m.Sampling = 16; }},
        {"1 channel, 256K, 100(99) %", [](MeterInfo& m) { m.ChMode = 0; m.DataSize = 8; m.PreArea = 10; }},
        {"levels and slopes",
         [](MeterInfo& m) {
             m.TrigSlope = {0, 0, 1, 0, 1};
             m.TrigLevel = {0, -0.3f, 99.9f, -100.0f, 100.0f};
         }},
        {"0.5 V and OFF excitation, decimal ranges",
         [](MeterInfo& m) {
             m.Excitation = {0, 1, 0, 2, 1};
             m.Range = {0, 10, 11, 22, 23};
             m.Filter = {0, 0, 3, 5, 7};
         }},
        {"single trigger", [](MeterInfo& m) { m.TrigMode = 0; }},
        {"free run", [](MeterInfo& m) { m.TrigMode = 2; }},
    };
    // Each case rebuilds slot 1 as a KM-5568 record (serial, device index 1, meter type 2) before
    // decoding. A decode result of 0 means success, and the string is streamed on failure to show
    // what was sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeterInfo sent = DefaultRecord();
        c.change(sent);
        const std::string s = EncodeMeterSettings(sent, 2);
        ASSERT_EQ(s.size(), 53u);
        gMeters[1] = DefaultRecord();
        gMeters[1].SerialNo = kSerial5568;
        gMeters[1].DevIndex = 1;
        gMeters[1].MeterType = 2;
        ASSERT_EQ(DecodeMeterSettings(kSerial5568, Buffer(s)), 0) << s;
        ExpectSameSettings(gMeters[1], sent);
    }
}

TEST_F(SettingText, RoundTripKM5534) {
    const std::vector<RoundTripCase> cases = {
        {"defaults without excitation", [](MeterInfo&) {}},
        {"ranges and filters of the family",
         [](MeterInfo& m) {
             // Ranges 4, 5 and 6 are the ones the KM-5534 range list offers (5000, 10000 and 20000
             // ue).
             m.Range = {0, 4, 5, 6, 5};
             m.Filter = {0, 1, 2, 3, 4};
         }},
        {"whole-percent levels", [](MeterInfo& m) {
             m.TrigSlope = {0, 0, 1, 0, 1};
             m.TrigLevel = {0, -25.0f, 0.0f, 100.0f, -100.0f};
         }},
        {"1 channel, 20 usec, 1M, Max", [](MeterInfo& m) { m.ChMode = 0; m.DataSize = 10; m.PreArea = 11; m.Sampling = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeterInfo sent = DefaultRecord();
        c.change(sent);
        sent.Filter[1] = sent.Filter[1] == 6 ? 4 : sent.Filter[1];  // "PS" reads back as index 4
        // The same read-back rule applied to channels 2 to 4: filter 6 comes back as 4.
        for (int ch = 2; ch <= 4; ++ch) sent.Filter[ch] = sent.Filter[ch] == 6 ? 4 : sent.Filter[ch];
        sent.Excitation = {0, 0, 0, 0, 0};  // the family has no excitation
        const std::string s = EncodeMeterSettings(sent, 1);
        ASSERT_EQ(s.size(), 49u);
        // Excitation is set to 2 before decoding, so the comparison against the zeros sent proves
        // the KM-5534 decode writes excitation 0 rather than leaving the old value.
        gMeters[2].Excitation = {0, 2, 2, 2, 2};
        ASSERT_EQ(DecodeMeterSettings(kSerial5534, Buffer(s)), 0) << s;
        ExpectSameSettings(gMeters[2], sent);
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding edge cases.

// The default KM-5568 string with `text` put at 1-based position `pos`.
std::string Default5568With(int pos, const std::string& text) {
    // Overwrites text.size() characters starting at the 1-based pos, so the 53-character length is
    // kept as long as the text ends within the string.
    std::string s = "40505050507070707CUUUU+010N000N000N000200U000128K2222";
    s.replace(static_cast<size_t>(pos - 1), text.size(), text);
    return s;
}

TEST_F(SettingText, DecodeLevelForms) {
    struct Case {
        const char* name;
        int32_t serial;
        int slot;
        std::string slopes, field;
        float level;
        int16_t slope;
    };
    // 'M' and 'P' carry tenths (M050 gives -5.0), and '+' and '-' carry whole percents (+050 gives
    // 50). "N000" gives slope 2 and level 0 even under a 'D' slope letter. An unknown first
    // character still decodes successfully, with level 0 and the slope taken from its letter.
    const std::vector<Case> cases = {
        {"M050", kSerial5568, 1, "UUUU", "M050", -5.0f, 0},
        {"P050", kSerial5568, 1, "UUUU", "P050", 5.0f, 0},
        {"+050", kSerial5568, 1, "UUUU", "+050", 50.0f, 0},
        {"-050", kSerial5568, 1, "DUUU", "-050", -50.0f, 1},
        {"M050 from a KM-5534", kSerial5534, 2, "UUUU", "M050", -5.0f, 0},
        {"+050 from a KM-5534", kSerial5534, 2, "UUUU", "+050", 50.0f, 0},
        {"N000 with slope D is OFF", kSerial5568, 1, "DUUU", "N000", 0.0f, 2},
        {"unknown first character", kSerial5568, 1, "UUUU", "X123", 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rest = c.slopes + c.field + "N000N000N000200U000128K";
        // Slot 2 gets the KM-5534 prefix with "PS" filters and no excitation, and any other slot
        // the KM-5568 prefix and "2222". The same tail goes in both.
        const std::string s = c.slot == 2 ? "405050505PSPSPSPSC" + rest : "40505050507070707C" + rest + "2222";
        ASSERT_EQ(DecodeMeterSettings(c.serial, Buffer(s)), 0) << s;
        EXPECT_FLOAT_EQ(gMeters[c.slot].TrigLevel[1], c.level);
        EXPECT_EQ(gMeters[c.slot].TrigSlope[1], c.slope);
    }
}

TEST_F(SettingText, DecodePreAreaOfOneHundred) {
    struct Case {
        const char* size;
        int16_t dataSize, preArea;
    };
    const std::vector<Case> cases = {{"256K", 8, 10}, {"512K", 9, 11}, {"001M", 10, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Position 43 starts the pre-area field, followed by the 4-character data size. With one
        // channel, "100" before 256K reads back as PreArea 10, and before 512K or 1M as PreArea
        // 11.
        std::string s = Default5568With(43, std::string("100") + c.size);
        s[0] = '1';  // one channel
        ASSERT_EQ(DecodeMeterSettings(kSerial5568, Buffer(s)), 0) << s;
        EXPECT_EQ(gMeters[1].DataSize, c.dataSize);
        EXPECT_EQ(gMeters[1].PreArea, c.preArea);
    }
}

TEST_F(SettingText, FailedDecodeStoresNothing) {
    struct Case {
        const char* name;
        int32_t serial;
        std::string reply;
    };
    // Each reply breaks one field, or the serial matches no live slot (kSerialNone) or only the
    // disconnected slot (kSerialLost). The decode must return 1 and write nothing into any slot,
    // up to and including the scratch slot.
    const std::vector<Case> cases = {
        {"range code not in the table", kSerial5568, Buffer(Default5568With(2, "99"))},
        {"KM-5534 range code of the other family", kSerial5534,
         Buffer("401050505PSPSPSPSCUUUU+010N000N000N000200U000128K")},
        {"pre-area letters", kSerial5568, Buffer(Default5568With(43, "0A0"))},
        {"excitation letter", kSerial5568, Buffer(Default5568With(52, "x"))},
        {"excitation 7", kSerial5568, Buffer(Default5568With(53, "7"))},
        {"level digits that are no number", kSerial5568, Buffer(Default5568With(23, "P0A0"))},
        {"a KM-5534 string from a KM-5568", kSerial5568, Buffer("405050505PSPSPSPSCUUUU+010N000N000N000200U000128K")},
        {"an ERR reply", kSerial5568, Buffer("ERR-22")},
        {"empty", kSerial5568, ""},
        {"too fast for 4 channels", kSerial5568, Buffer(Default5568With(39, "005U"))},
        {"serial in no slot", kSerialNone, Buffer(Default5568With(1, "4"))},
        {"disconnected slot", kSerialLost, Buffer(Default5568With(1, "4"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int slot = 1; slot <= kScratchSlot; ++slot) {
            gMeters[slot].ChMode = 1;  // a marker no valid decode of these strings would leave
            gMeters[slot].Range[1] = 22;
        }
        EXPECT_EQ(DecodeMeterSettings(c.serial, c.reply), 1);
        for (int slot = 1; slot <= kScratchSlot; ++slot) {
            EXPECT_EQ(gMeters[slot].ChMode, 1) << "slot " << slot;
            EXPECT_EQ(gMeters[slot].Range[1], 22) << "slot " << slot;
        }
    }
}

TEST_F(SettingText, DecodeLeavesUnitsCoefficientsAndBalanceAlone) {
    // Marks a unit, a coefficient and a balance flag that a full settings decode must keep.
    gMeters[1].Unit[2] = 17;
    gMeters[1].Coeff[3] = 2.5f;
    gMeters[1].Balance[4] = 1;
    ASSERT_EQ(DecodeMeterSettings(kSerial5568, Buffer(Default5568With(1, "4"))), 0);
    EXPECT_EQ(gMeters[1].Unit[2], 17);
    EXPECT_FLOAT_EQ(gMeters[1].Coeff[3], 2.5f);
    EXPECT_EQ(gMeters[1].Balance[4], 1);
}

// ---------------------------------------------------------------------------------------------
// Units and coefficients.

TEST_F(SettingText, DecodeUnits) {
    struct Case {
        const char* name;
        std::string reply;
        int16_t result;
        ChannelArray<int16_t> units;
    };
    // Each name is looked up in the unit table, and a name it lacks keeps the channel's old unit.
    // Fewer than four items, or an empty item, returns 1; the items before the gap are still
    // stored, as "three names" shows.
    const std::vector<Case> cases = {
        {"four names in the reply buffer", Buffer("mm,ue, ,N/mm2"), 0, {0, 1, 0, 29, 37}},
        {"bare line", "V,mV,%,Hz", 0, {0, 18, 17, 25, 23}},
        {"unknown name keeps the unit", Buffer("mm,xx,V,V"), 0, {0, 1, 5, 18, 18}},
        {"error line: unit 1 kept, empty second item", Buffer("ERR-22"), 1, {0, 3, 5, 7, 9}},
        {"three names", Buffer("mm,mm,mm"), 1, {0, 1, 1, 1, 9}},
        {"empty item", Buffer("mm,,V,V"), 1, {0, 1, 5, 7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gMeters[1].Unit = {0, 3, 5, 7, 9};
        EXPECT_EQ(DecodeUnits(kSerial5568, c.reply), c.result);
        EXPECT_EQ(gMeters[1].Unit, c.units);
    }
    // A serial held by no slot returns 1 even for four valid names.
    EXPECT_EQ(DecodeUnits(kSerialNone, Buffer("mm,mm,mm,mm")), 1);
}

TEST_F(SettingText, DecodeCoeffs) {
    struct Case {
        const char* name;
        std::string reply;
        int16_t result;
        ChannelArray<float> coeffs;
    };
    // Parsing stops at the first bad item with the result 1, and the items before it stay stored.
    // Magnitudes as small as 0.000001 and -0.000005 count as bad, but a value as large as 1E+08 is
    // taken.
    const std::vector<Case> cases = {
        {"four numbers in the reply buffer", Buffer("1.000000,2.5,-3,1E-05"), 0, {0, 1.0f, 2.5f, -3.0f, 1e-5f}},
        {"second too small: first stored", Buffer("1.5,0.000001,3,4"), 1, {0, 1.5f, 7.0f, 7.0f, 7.0f}},
        {"negative too small", Buffer("-0.000005,1,1,1"), 1, {0, 7.0f, 7.0f, 7.0f, 7.0f}},
        {"not a number", Buffer("1,2,abc,4"), 1, {0, 1.0f, 2.0f, 7.0f, 7.0f}},
        {"no upper bound here", Buffer("1E+08,1,1,1"), 0, {0, 1e8f, 1.0f, 1.0f, 1.0f}},
        {"error line", Buffer("ERR-22"), 1, {0, 7.0f, 7.0f, 7.0f, 7.0f}},
        {"three items", Buffer("1,2,3"), 1, {0, 1.0f, 2.0f, 3.0f, 7.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gMeters[1].Coeff = {0, 7.0f, 7.0f, 7.0f, 7.0f};
        EXPECT_EQ(DecodeCoeffs(kSerial5568, c.reply), c.result);
        for (int ch = 1; ch <= 4; ++ch) EXPECT_FLOAT_EQ(gMeters[1].Coeff[ch], c.coeffs[ch]) << "channel " << ch;
    }
}

TEST_F(SettingText, FindMeterSlot) {
    // Slot 5 gets the disconnected serial too, but the search still returns 3: the lowest matching
    // slot wins.
    gMeters[5].SerialNo = kSerialLost;
    EXPECT_EQ(FindMeterSlot(kSerialLost), 3);  // the disconnected slot matches too
    EXPECT_EQ(FindMeterSlot(kSerial5534), 2);
    EXPECT_EQ(FindMeterSlot(kSerialNone), -1);
    // The scratch slot (9) is never searched, so a serial put there is still not found.
    gMeters[9].SerialNo = kSerialNone;  // the scratch slot is no instrument slot
    EXPECT_EQ(FindMeterSlot(kSerialNone), -1);
    // kNoSerial finds slot 4, the first slot with no instrument.
    EXPECT_EQ(FindMeterSlot(kNoSerial), 4);  // the first slot without an instrument
}

}  // namespace
