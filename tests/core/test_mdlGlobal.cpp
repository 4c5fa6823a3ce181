/*
 * Checks what InitGlobalData leaves in the shared globals: the instrument slots, the status-box
 * copy, the scalar settings, the five monitor record arrays and the start-up text tables. Each
 * test first writes values that differ from the defaults, then calls InitGlobalData and checks
 * that they were reset, or kept where the code is meant to keep them. GetMeterTypeBySerial is
 * tested against hand-built slot tables. Last, a fake library table shows that initialisation sets
 * the read timeout only while a library is bound.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "link/Km5534Api.h"

namespace {

// Unbinding before and after each test stops a fake library table from one test reaching
// InitGlobalData in another.
class GlobalDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a library bound, InitGlobalData would call its SetReadTimeout, so unbinding first
        // keeps every test independent of that call.
        kmlink::UnbindKm5534Library();
        InitGlobalData();
    }
    void TearDown() override { kmlink::UnbindKm5534Library(); }
};

TEST_F(GlobalDataTest, EverySlotHoldsTheInstrumentDefaults) {
    // Clearing every slot from 1 up to and including the scratch slot, then changing two fields,
    // shows that InitGlobalData writes each field itself and does not leave values that are
    // already there.
    for (int slot = 1; slot <= kScratchSlot; ++slot) gMeters[slot] = MeterInfo{};
    gMeters[3].Range[2] = 17;
    gMeters[9].Coeff[4] = 3.5f;
    InitGlobalData();
    for (int slot = 1; slot <= kScratchSlot; ++slot) {
        SCOPED_TRACE(slot);
        const MeterInfo& m = gMeters[slot];
        EXPECT_EQ(m.DevIndex, -1);
        EXPECT_EQ(m.SerialNo, 9999999);
        EXPECT_EQ(m.ChMode, 2);
        EXPECT_EQ(m.Sampling, 2);
        EXPECT_EQ(m.PreArea, 0);
        EXPECT_EQ(m.DataSize, 7);
        EXPECT_EQ(m.TrigMode, 1);
        EXPECT_EQ(m.CardText, "000/000");
        EXPECT_EQ(m.MasterSlave, 1);
        EXPECT_EQ(m.State, 1);
        EXPECT_EQ(m.MeterType, 2);
        // Indexed by channel, with entry 0 unused: channel 1 expects 0 and the later channels
        // expect 2. The five entries allow at most kChannels == 4.
        const int16_t slopes[] = {0, 0, 2, 2, 2};
        for (int ch = 1; ch <= kChannels; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_EQ(m.Range[ch], 4);
            EXPECT_EQ(m.Filter[ch], 6);
            EXPECT_EQ(m.Excitation[ch], 2);
            EXPECT_EQ(m.TrigLevel[ch], 10.0f);
            EXPECT_EQ(m.TrigSlope[ch], slopes[ch]);
            EXPECT_EQ(m.Unit[ch], 0);
            EXPECT_EQ(m.Coeff[ch], 1.0f);
            EXPECT_EQ(m.Balance[ch], 0);
        }
    }
}

// The snapshot takes its card text, state, master/slave and type from the freshly reset slots, but
// a DevIndex set beforehand (4 here) must survive the copy.
TEST_F(GlobalDataTest, StatusBoxSnapshotCopiesTheSlotsButKeepsItsDeviceIndex) {
    gMeterDisp[4].DevIndex = 4;
    gMeterDisp[4].CardText = "012/345";
    gMeterDisp[4].State = 3;
    gMeterDisp[4].MasterSlave = 0;
    gMeterDisp[4].MeterType = 1;
    InitGlobalData();
    EXPECT_EQ(gMeterDisp[4].DevIndex, 4);
    for (int slot = 1; slot <= kScratchSlot; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(gMeterDisp[slot].CardText, "000/000");
        EXPECT_EQ(gMeterDisp[slot].MasterSlave, 1);
        EXPECT_EQ(gMeterDisp[slot].State, 1);
        EXPECT_EQ(gMeterDisp[slot].MeterType, 2);
    }
}

// gStatusContents is the one scalar here that InitGlobalData must not reset, so the 3 written
// below has to still be there afterwards.
TEST_F(GlobalDataTest, ScalarsReturnToTheirDefaultsButStatusContentsIsKept) {
    gShowShortCut = kFalse;
    gShowStatusBar = kFalse;
    gStatusMode = 1;
    gSelMeterNo = 5;
    gStatusContents = 3;
    gDataFolder = "/elsewhere/";
    gConnectResult = 2;
    gMonitorOn = kFalse;
    InitGlobalData();
    EXPECT_EQ(gShowShortCut, kTrue);
    EXPECT_EQ(gShowStatusBar, kTrue);
    EXPECT_EQ(gStatusMode, 0);
    EXPECT_EQ(gSelMeterNo, 1);
    EXPECT_EQ(gStatusContents, 3);
    EXPECT_EQ(gConnectResult, 0);
    EXPECT_EQ(gMonitorOn, kTrue);
    ASSERT_FALSE(gDataFolder.empty());
    EXPECT_EQ(gDataFolder.back(), '/');
    // With HOME set to /home/u, the expected folder is "/home/u/". If HOME is missing or empty,
    // only the trailing slash is checked.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        std::string expected = home;
        if (expected.back() != '/') expected += '/';
        EXPECT_EQ(gDataFolder, expected);
    }
}

// Captions are user text and must survive, while every other field returns to its default. Index
// 31 shows the number-monitor array reaches at least 32 records.
TEST_F(GlobalDataTest, MonitorRecordsReturnToDefaultsAndKeepTheirCaptions) {
    gMoniNumSet[0].Caption = "Load A";
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[0].Width = 1;
    gMoniNumSet[31].CvalUp = 5;
    gMoniWaveSet[7].Caption = "Wave";
    gMoniWaveSet[7].Full = 2;
    gMoniXYSet[1].Caption = "XY";
    gMoniXYSet[1].Ser[1] = 1234567;
    gMoniBarSet[3].Caption = "Bars";
    gMoniBarSet[3].Fore[2] = 7;
    gMoniCircleSet[2].Caption = "Dial";
    gMoniCircleSet[2].Height = 9;
    InitGlobalData();

    EXPECT_EQ(gMoniNumSet[0].Caption, "Load A");
    EXPECT_EQ(gMoniWaveSet[7].Caption, "Wave");
    EXPECT_EQ(gMoniXYSet[1].Caption, "XY");
    EXPECT_EQ(gMoniBarSet[3].Caption, "Bars");
    EXPECT_EQ(gMoniCircleSet[2].Caption, "Dial");

    const MoniNumSet& num = gMoniNumSet[0];
    EXPECT_EQ(num.OnOff, kFalse);
    EXPECT_EQ(num.Ser, 9999999);
    EXPECT_EQ(num.Ch, 1);
    EXPECT_EQ(num.Fore, 0xFFFFFF);
    EXPECT_EQ(num.Back, 0x2F2F2F);
    EXPECT_EQ(num.CFore, 0xFFFFFF);
    EXPECT_EQ(num.CBack, 0x404040);
    EXPECT_EQ(num.CvalOnOff, kFalse);
    EXPECT_EQ(num.CvalUp, 999999.0f);
    EXPECT_EQ(num.CvalDown, -999999.0f);
    EXPECT_EQ(num.Top, 0);
    EXPECT_EQ(num.Left, 0);
    EXPECT_EQ(num.Height, 2500);
    EXPECT_EQ(num.Width, 6000);
    EXPECT_EQ(num.Speed, 0.0f);
    EXPECT_EQ(num.Point, 0);
    // A record other than 0 is reset too, so the reset covers the whole array and not just the
    // first entry.
    EXPECT_EQ(gMoniNumSet[31].CvalUp, 999999.0f);

    const MoniWaveSet& wav = gMoniWaveSet[7];
    EXPECT_EQ(wav.Full, 1000.0f);
    EXPECT_EQ(wav.Fore, 0xFF);
    EXPECT_EQ(wav.CFore, 0xFF);
    EXPECT_EQ(wav.Gnd, 0x8F8F8F);
    EXPECT_EQ(wav.Grid, 0x4F4F4F);
    EXPECT_EQ(wav.CupOn, kFalse);
    EXPECT_EQ(wav.Height, 2500);
    EXPECT_EQ(wav.Width, 6800);

    const MoniXYSet& xy = gMoniXYSet[1];
    // Each XY record holds two entries per array, and both must be reset.
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(xy.Ser[e], 9999999);
        EXPECT_EQ(xy.Ch[e], 1);
        EXPECT_EQ(xy.Full[e], 1000.0f);
        EXPECT_EQ(xy.Offset[e], 0);
        EXPECT_EQ(xy.CvalUp[e], 999999.0f);
        EXPECT_EQ(xy.CvalDown[e], -999999.0f);
    }
    EXPECT_EQ(xy.Point, 0xFFFF);
    EXPECT_EQ(xy.CPoint, 0xFFFF);
    EXPECT_EQ(xy.Height, 3300);
    EXPECT_EQ(xy.Width, 5300);

    const MoniBarSet& bar = gMoniBarSet[3];
    // Each bar record holds four entries per array, and all four must be reset.
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bar.Ser[b], 9999999);
        EXPECT_EQ(bar.Fore[b], 0xFF);
        EXPECT_EQ(bar.CFore[b], 0xFF);
        EXPECT_EQ(bar.CvalOnOff[b], kFalse);
    }
    EXPECT_EQ(bar.Height, 3500);
    EXPECT_EQ(bar.Width, 6800);

    const MoniCircleSet& crl = gMoniCircleSet[2];
    EXPECT_EQ(crl.Height, 2600);
    EXPECT_EQ(crl.Width, 4200);
    EXPECT_EQ(crl.Gnd, 0x8F8F8F);
}

// Every text is set again, whether a string was changed to another length or kept its length
// (refilled in place), emptied or grown past the short-string room.
TEST_F(GlobalDataTest, BuildsTheStartUpTables) {
    gUnitName[29] = "changed";
    gCfgKeyNames[144] = "DFLT_FOLDEX ";
    gCfgKeyNames[0].clear();
    gRangeText[7] = std::string(100, 'x');
    gSamplingFile[16] = "2se";
    gDataSizeText[23] = "999M";
    gDataSizeFile[23] = "0";
    InitGlobalData();
    // The expected texts are entries of the start-up tables, so this test must change along with
    // any edit to those tables.
    EXPECT_EQ(gUnitName[29], " ");
    EXPECT_EQ(gCfgKeyNames[144], "DFLT_FOLDER ");
    EXPECT_EQ(gCfgKeyNames[0], "NUM_BACK ");
    EXPECT_EQ(gRangeText[7], "30000 ue");
    EXPECT_EQ(gSamplingFile[16], "1sec");
    EXPECT_EQ(gDataSizeText[23], "240M");
    EXPECT_EQ(gDataSizeFile[23], "240M");
}

// Both arrays are indexed by slot number 1..8, so element 0 is filler and is never copied into
// gMeters.
struct SerialCase {
    const char* name;
    std::array<int32_t, 9> serials;  // [1..8]
    std::array<int16_t, 9> types;    // [1..8]
    int32_t serial;
    int16_t expected;
};

// The expected results rest on these rules: slots 1..kMaxMeters are searched, the last match wins,
// and no match gives 0. In the duplicate case, serial 20 sits in slot 2 (type 1) and slot 5 (type
// 3), so the answer is 3. Searching for kNoSerial matches free slots, so slot 8's type 2 is
// returned.
TEST_F(GlobalDataTest, GetMeterTypeBySerialTakesTheLastMatchingSlot) {
    constexpr int32_t N = kNoSerial;
    const SerialCase cases[] = {
        {"no instrument: slot 8 free answers", {0, 11, 12, 13, 14, 15, 16, N, N}, {0, 0, 1, 2, 3, 0, 1, 3, 2}, N, 2},
        {"all slots taken by others", {0, 11, 12, 13, 14, 15, 16, 17, 18}, {0, 1, 1, 1, 1, 1, 1, 1, 1}, N, 0},
        {"unknown serial", {0, 11, 12, 13, 14, 15, 16, 17, 18}, {0, 1, 1, 1, 1, 1, 1, 1, 1}, 99, 0},
        {"single match", {0, 11, 12, 13, 14, 15, 16, 17, 18}, {0, 0, 1, 2, 3, 0, 1, 3, 2}, 14, 3},
        {"serial in two slots: the higher one", {0, 11, 20, 13, 14, 20, 16, 17, 18}, {0, 0, 1, 2, 3, 3, 1, 2, 2}, 20, 3},
        {"first slot", {0, 11, 12, 13, 14, 15, 16, 17, 18}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, 11, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int slot = 1; slot <= kMaxMeters; ++slot) {
            gMeters[slot].SerialNo = c.serials[slot];
            gMeters[slot].MeterType = c.types[slot];
        }
        // The scratch slot never holds an instrument and is never searched.
        gMeters[9].SerialNo = c.serial;
        // Type 1 here would leak into any result if slot 9 were searched. For example, the unknown
        // serial 99 would give 1 instead of 0.
        gMeters[9].MeterType = 1;
        EXPECT_EQ(GetMeterTypeBySerial(c.serial), c.expected);
    }
}

// A plain global, because the library table stores a bare function pointer and the fake cannot
// capture state. Each call's argument is recorded so the test can check both how many calls were
// made and their values.
std::vector<int32_t> gTimeoutCalls;
int32_t FakeSetReadTimeout(int32_t seconds) {
    gTimeoutCalls.push_back(seconds);
    return 0;
}

TEST_F(GlobalDataTest, SetsTheLibraryReadTimeoutToSevenSecondsWhenBound) {
    gTimeoutCalls.clear();
    kmlink::Km5534Api api;
    api.SetReadTimeout = &FakeSetReadTimeout;
    // Binding the fake table makes InitGlobalData call SetReadTimeout, which should happen exactly
    // once, with 7.
    kmlink::SetKm5534Api(api);
    InitGlobalData();
    EXPECT_EQ(gTimeoutCalls, std::vector<int32_t>{7});

    kmlink::UnbindKm5534Library();
    InitGlobalData();  // no library: nothing to call, and no crash
    // The count stays at 1 because the second InitGlobalData ran unbound and made no further call.
    EXPECT_EQ(gTimeoutCalls.size(), 1u);
}

}  // namespace
