// Balance plans, chooser answers, the viewer slot registry, tiling and monitor geometry capture.
#include <gtest/gtest.h>

#include <set>

#include "core/mdlGlobal.h"
#include "mainwin/mdlMainCommands.h"
#include "tests/mainwin/MonitorChooserPositions.h"

namespace {

// Fixture that calls InitGlobalData before every test, so each test starts from the same gMeters
// contents and sees only the slots it fills.
struct Meters : ::testing::Test {
    void SetUp() override { InitGlobalData(); }
    // Put sets DevIndex to the slot number, as a connected slot has. ChMode 0, 1 and 2 give one,
    // two and four channels; the plan expectations below show this.
    void Put(int slot, int32_t serial, int16_t chMode) {
        gMeters[slot].DevIndex = slot;
        gMeters[slot].SerialNo = serial;
        gMeters[slot].ChMode = chMode;
    }
};

// Reduces a plan to its channel lists in plan order, so a whole plan can be compared in one
// EXPECT_EQ.
std::vector<std::vector<int16_t>> ChannelsOf(const std::vector<BalanceItem>& plan) {
    std::vector<std::vector<int16_t>> out;
    for (const auto& item : plan) out.push_back(item.channels);
    return out;
}

}  // namespace

// Serial -1 (cancelled) and kNoSerial (the disconnect entry) give an empty plan whatever the
// channel. A real serial gives one item for that instrument. Serial 0 means all meters and gives
// one item per filled slot, in slot order. Channel 0 expands to every channel of the instrument's
// mode. For example, 1000002 has ChMode 1, so it gives {1, 2}.
TEST_F(Meters, BalancePlanByChooserAnswer) {
    Put(1, 1000001, 2);
    Put(2, 1000002, 1);
    Put(3, 1000003, 0);
    struct Case {
        const char* name;
        int32_t serial;
        int16_t channel;
        std::vector<int32_t> serials;
        std::vector<std::vector<int16_t>> channels;
    } cases[] = {
        {"cancelled", -1, 0, {}, {}},
        {"disconnect entry", kNoSerial, 2, {}, {}},
        {"one instrument all channels, two-channel mode", 1000002, 0, {1000002}, {{1, 2}}},
        {"one instrument channel 3", 1000001, 3, {1000001}, {{3}}},
        {"all meters channel 1", 0, 1, {1000001, 1000002, 1000003}, {{1}, {1}, {1}}},
        {"all meters all channels", 0, 0, {1000001, 1000002, 1000003}, {{1, 2, 3, 4}, {1, 2}, {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Traced for "all meters all channels": slot 1 (ChMode 2) gives {1,2,3,4}, slot 2 (ChMode
        // 1) gives {1,2} and slot 3 (ChMode 0) gives {1}.
        const auto plan = BuildBalancePlan(c.serial, c.channel);
        std::vector<int32_t> serials;
        for (const auto& item : plan) serials.push_back(item.serial);
        EXPECT_EQ(serials, c.serials);
        EXPECT_EQ(ChannelsOf(plan), c.channels);
    }
}

// Slot 2 keeps its serial but has DevIndex -1, and the plan still has two items. An all-meters
// plan therefore follows the serials and not the connection mark.
TEST_F(Meters, BalanceOfAllMetersListsInstrumentsThePollMarkedLost) {
    Put(1, 1000001, 2);
    Put(2, 1000002, 2);
    gMeters[2].DevIndex = -1;
    EXPECT_EQ(BuildBalancePlan(0, 2).size(), 2u);
}

// channelPos -1 stands for a chooser with no channel list. Meter position p names slot p+1, so
// position 2 gives 1000003. Positions past the filled slots give kNoSerial. Position 8 is the
// all-meters entry, but only in mode 1; in mode 3 it answers like a cancel. A channel the
// instrument does not have is refused with kNoSerial and channel 0.
TEST_F(Meters, ChooserAnswers) {
    Put(1, 1000001, 0);  // one channel
    Put(2, 1000002, 1);  // two channels
    Put(3, 1000003, 2);  // four channels
    struct Case {
        const char* name;
        int16_t mode;
        int meterPos, channelPos;
        int32_t serial;
        int16_t channel;
        bool refused;
    } cases[] = {
        {"mode 3 plain choice", 3, 2, -1, 1000003, -1, false},
        {"mode 4 disconnect entry", 4, 5, -1, kNoSerial, -1, false},
        {"mode 1 four channels, channel 4", 1, 2, 4, 1000003, 4, false},
        {"mode 1 two-channel mode, channel 3 refused", 1, 1, 3, kNoSerial, 0, true},
        {"mode 1 two-channel mode, channel 2", 1, 1, 2, 1000002, 2, false},
        {"mode 1 one-channel mode, channel 2 refused", 1, 0, 2, kNoSerial, 0, true},
        {"mode 1 disconnect entry with channel 3: no check", 1, 6, 3, kNoSerial, 3, false},
        {"mode 1 all meters all channels: no check", 1, 8, 0, 0, 0, false},
        {"mode 1 one instrument all channels", 1, 0, 0, 1000001, 0, false},
        {"all meters offered only in mode 1", 3, 8, -1, -1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = ResolveChooser(c.mode, c.meterPos, c.channelPos);
        EXPECT_EQ(a.serial, c.serial);
        EXPECT_EQ(a.channel, c.channel);
        EXPECT_EQ(a.refused, c.refused);
    }
}

// In the all-meters case the chosen channel must exist on every filled slot. Channel 3 fails on
// slot 2's two channels, while channel 2 passes and keeps serial 0.
TEST_F(Meters, AllMetersWithOneChannelChecksEveryInstrumentToBeBalancedNotOnlyTheFirst) {
    Put(1, 1000001, 2);  // four channels: fine for channel 3
    Put(2, 1000002, 1);  // two channels: channel 3 does not exist
    const auto refused = ResolveChooser(1, 8, 3);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.serial, kNoSerial);
    const auto accepted = ResolveChooser(1, 8, 2);
    EXPECT_FALSE(accepted.refused);
    EXPECT_EQ(accepted.serial, 0);
    EXPECT_EQ(accepted.channel, 2);
}

// After InitGlobalData no slot holds a serial, so every listed entry is a disconnect entry.
// Choosing the first one gives kNoSerial.
TEST_F(Meters, NoInstrumentConnectedGivesEightDisconnectEntries) {
    for (int32_t serial : ChooserSerials()) EXPECT_EQ(serial, kNoSerial);
    const auto a = ResolveChooser(3, 0, -1);
    EXPECT_EQ(a.serial, kNoSerial);
    EXPECT_EQ(a.channel, -1);
}

// This is a plain TEST with no fixture, so the registry is cleared by hand at the start and again
// at the end to leave nothing to later tests. Allocation takes the lowest free slot and gives -1
// when none is free. Freeing slot 77 and getting it back shows the registry has more than 77
// slots.
TEST(ViewerRegistry, FreesASlotWhenItsViewerClosesAndRefusesWhenAllAreTaken) {
    gWaveViewUsed.fill(0);
    EXPECT_EQ(AllocateViewerSlot(), 0);
    EXPECT_EQ(AllocateViewerSlot(), 1);
    ReleaseViewerSlot(0);
    EXPECT_EQ(AllocateViewerSlot(), 0) << "the lowest free slot comes first";
    for (int i = 2; i < kWaveViewSlots; ++i) EXPECT_EQ(AllocateViewerSlot(), i);
    EXPECT_EQ(AllocateViewerSlot(), -1) << "a full registry must not answer with slot 0";
    ReleaseViewerSlot(77);
    EXPECT_EQ(AllocateViewerSlot(), 77);
    gWaveViewUsed.fill(0);
}

TEST(Tiling, HorizontalStacksAndVerticalPlacesSideBySideCoveringTheWholeArea) {
    // Mode 1 stacks three rows in a height of 100. The row height is 100/3 = 33, so row 1 starts
    // at 33. The last row ends exactly at 100, taking the leftover unit.
    const auto h = TileRects(1, 3, 900, 100);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].y, 33);
    EXPECT_EQ(h[2].y + h[2].height, 100);
    EXPECT_EQ(h[0].width, 900);
    // Mode 2 splits a width of 1000 into four columns of 250. Column 3 starts at 750 and ends at
    // 1000. A mode of 0 or a count of 0 gives no rectangles.
    const auto v = TileRects(2, 4, 1000, 300);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].x, 750);
    EXPECT_EQ(v[3].x + v[3].width, 1000);
    EXPECT_EQ(v[0].height, 300);
    EXPECT_TRUE(TileRects(0, 3, 10, 10).empty());
    EXPECT_TRUE(TileRects(1, 0, 10, 10).empty());
}

// Store order groups the open records by kind (Numeric, Wave, Bar, Circle here), and each kind in
// ascending index. The focus order runs the other way round, from Circle 7 to Numeric 0.
TEST(MonitorCapture, OrdersFollowTheOpenRecordsAndGeometryLandsInTheRightRecord) {
    InitGlobalData();
    EXPECT_TRUE(MonitorStoreOrder().empty());
    gMoniNumSet[3].OnOff = kTrue;
    gMoniNumSet[0].OnOff = kTrue;
    gMoniWaveSet[0].OnOff = kTrue;
    gMoniCircleSet[7].OnOff = kTrue;
    gMoniBarSet[2].OnOff = kTrue;
    const std::vector<MonitorRef> store{{MonitorKind::Numeric, 0},
                                        {MonitorKind::Numeric, 3},
                                        {MonitorKind::Wave, 0},
                                        {MonitorKind::Bar, 2},
                                        {MonitorKind::Circle, 7}};
    EXPECT_EQ(MonitorStoreOrder(), store);
    const auto focus = MonitorFocusOrder();
    ASSERT_EQ(focus.size(), 5u);
    EXPECT_EQ(focus.front(), (MonitorRef{MonitorKind::Circle, 7}));
    EXPECT_EQ(focus.back(), (MonitorRef{MonitorKind::Numeric, 0}));

    // The arguments go in the order Top, Left, Height, Width. Only the named record changes.
    StoreMonitorGeometry({MonitorKind::Wave, 0}, 150, 300, 4500, 6000);
    EXPECT_EQ(gMoniWaveSet[0].Top, 150);
    EXPECT_EQ(gMoniWaveSet[0].Left, 300);
    EXPECT_EQ(gMoniWaveSet[0].Height, 4500);
    EXPECT_EQ(gMoniWaveSet[0].Width, 6000);
    EXPECT_EQ(gMoniNumSet[0].Top, 0) << "other records untouched";
    // XY record 3 was never opened, yet its geometry is still stored, so storing does not check
    // OnOff.
    StoreMonitorGeometry({MonitorKind::XY, 3}, 1, 2, 3, 4);
    EXPECT_EQ(gMoniXYSet[3].Width, 4);
}

// The monitor chooser lists 56 entries; each position names one record of one kind, the kinds in
// blocks of their record counts. Both ends of every block, and the positions between them.
TEST(MonitorChooser, EveryPositionNamesItsKindAndRecord) {
    // Each table row gives a position and the kind and index expected there.
    for (const mainwintest::ChooserPosition& c : mainwintest::kChooserBlockEnds) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(MonitorAtChooserPosition(c.position), (MonitorRef{c.kind, c.index}));
    }
    // Every record of every kind has exactly one position.
    std::set<std::pair<int, int>> seen;
    // No two of the 56 positions may name the same (kind, index) pair.
    for (int p = 0; p < 56; ++p) {
        const MonitorRef r = MonitorAtChooserPosition(p);
        EXPECT_TRUE(seen.insert({static_cast<int>(r.kind), r.index}).second) << p;
    }
    const std::pair<MonitorKind, int> counts[] = {{MonitorKind::Numeric, kMoniNumCount},
                                                  {MonitorKind::Wave, kMoniWaveCount},
                                                  {MonitorKind::XY, kMoniXYCount},
                                                  {MonitorKind::Bar, kMoniBarCount},
                                                  {MonitorKind::Circle, kMoniCircleCount}};
    // Every index below each kind's count must have been reached by some position.
    for (const auto& [kind, count] : counts)
        for (int i = 0; i < count; ++i) EXPECT_TRUE(seen.count({static_cast<int>(kind), i})) << i;
}
