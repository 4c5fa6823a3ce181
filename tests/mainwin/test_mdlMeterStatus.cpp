// The status panel's decisions and the once-a-second poll, against the scripted library.
#include "mainwin/mdlMeterStatus.h"

#include <gtest/gtest.h>
#include <functional>
#include <algorithm>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/FakeKm5534Lib.h"
#include "platform/Services.h"
#include "tests/support/HandOverWait.h"
#include "platform/testing/Doubles.h"

using kmlink::testing::FakeCall;
using kmlink::testing::FakeKm5534Lib;

namespace {

// A status reply: state, date, time, master/slave, balance flags, serial, ROM versions.
std::string StatusReply(const std::string& state, int32_t serial, const std::string& ms = "00") {
    // The state is the first two characters, which StateFromReply reads. The serial is formatted
    // by SerialText. The ms field "01" makes MasterSlave 1, as the poll test shows.
    return state + " 26/12/14 09:30:00 " + ms + " 0000 " + SerialText(serial) + " 1.00 1.0F";
}

// Slots 1 and 2 are connected, with DevIndex equal to the slot, serials 1230001 and 1230002, State
// 1 and MasterSlave 0. gUsbBusy is cleared so that the poll is not skipped. lib answers each
// written question from its queue of scripted replies in order.
struct TwoMeters : ::testing::Test {
    void SetUp() override {
        InitGlobalData();
        for (int slot = 1; slot <= 2; ++slot) {
            gMeters[slot].DevIndex = slot;
            gMeters[slot].SerialNo = 1230000 + slot;
            gMeters[slot].MasterSlave = 0;
            gMeters[slot].State = 1;
        }
        gUsbBusy = 0;
    }
    FakeKm5534Lib lib;
    platform::testing::ScriptedMessageBox boxes;
};

}  // namespace

// nullopt means the LED keeps its current colour. Codes -1 and 1 to 5 each have their own colour,
// and 10 to 99 share one. The codes 0, 7, 100 and -2 get nullopt.
TEST(LedColor, EachStateCodeHasItsColourAndOtherCodesKeepTheColour) {
    struct Case {
        const char* name;
        int code;
        std::optional<uint32_t> colour;
    } cases[] = {
        {"no instrument", -1, 0xFFFFFF}, {"waiting", 1, 0xFFFFFF},          {"trigger wait", 2, 0x8080FF},
        {"recording", 3, 0x80FF80},      {"writing", 4, 0xFF8080},          {"card full", 5, 0xFFFF},
        {"first error", 10, 0xFFFF},     {"last error", 99, 0xFFFF},        {"zero", 0, std::nullopt},
        {"code 7", 7, std::nullopt},     {"code 100", 100, std::nullopt}, {"code -2", -2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LedColorForCode(c.code), c.colour);
    }
}

// Codes below 1 give text 256. Any higher code, states and errors alike, gives the meter error
// text for that code.
TEST(LedColor, TipIsDisconnectBelowOneAndTheStateTextOtherwise) {
    EXPECT_EQ(LedTipForCode(-1), GetText(256));
    EXPECT_EQ(LedTipForCode(0), GetText(256));
    EXPECT_EQ(LedTipForCode(3), GetMeterErrorText(3));
    EXPECT_EQ(LedTipForCode(12), GetMeterErrorText(12));
}

// A state needs two leading digits from 01 to 98. "00" and "99" are rejected, and so are a single
// character, a leading blank, an error reply and an empty reply.
TEST(StatusReplyState, OnlyTwoDigitsFrom1To98AreAState) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<int16_t> state;
    } cases[] = {
        {"waiting", "01 26/12/14", 1},  {"recording", "03 x", 3},     {"error 98", "98", 98},
        {"zero", "00 26/12/14", {}},    {"99", "99 26/12/14", {}},     {"error reply", "ERR-12", {}},
        {"one character", "3", {}},     {"blank first", " 3 x", {}}, {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StateFromReply(c.reply), c.state);
    }
}

// Layout 0 puts all eight boxes in one row with a spacing of 1740, and the selected slot (3) hides
// none of them. For example, box 8 has left = 1320 + 7*1740 = 13500.
TEST(StatusBoxLayout, RowOfEightInLayoutZero) {
    for (int box = 1; box <= 8; ++box) {
        SCOPED_TRACE(box);
        const auto p = StatusBoxPlace(0, 3, box);
        EXPECT_TRUE(p.visible);
        EXPECT_EQ(p.left, 1320 + (box - 1) * 1740);
        EXPECT_EQ(p.top, 40);
        EXPECT_EQ(p.height, 795);
    }
}

// Layout 1 hides the selected slot's box and places the other seven in two rows of smaller boxes
// (height 375, tops 40 and 440), still with a spacing of 1740. Boxes 1 to 4 fill the first row
// from 6540. Boxes 6 to 8 start the second row at 6540, so the rest close up after the hidden box.
TEST(StatusBoxLayout, LayoutOneWithSlotFiveSelectedPutsSevenSmallBoxesInTwoRows) {
    struct Case {
        int box;
        bool visible;
        int left, top;
    } cases[] = {{1, true, 6540, 40},  {2, true, 8280, 40},  {3, true, 10020, 40}, {4, true, 11760, 40},
                 {5, false, 0, 0},     {6, true, 6540, 440}, {7, true, 8280, 440}, {8, true, 10020, 440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const auto p = StatusBoxPlace(1, 5, c.box);
        EXPECT_EQ(p.visible, c.visible);
        if (!c.visible) continue;
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.height, 375);
    }
}

// Only layouts 0 and 1 are known; any other layout reports that nothing was moved.
TEST(StatusBoxLayout, UnknownLayoutMovesNothing) { EXPECT_FALSE(StatusBoxPlace(2, 1, 1).moved); }

// With analog models, entries 7 to 10 sit 900 further right than without them (6600 against 5700).
// Without analog models, entry 7 takes entry 6's left of 5700 and covers it.
TEST(ShortCutLayout, CheckButtonCoversCalibrationWithoutAnalogModels) {
    const auto with = ShortCutLefts(true);
    EXPECT_EQ((std::array{with[7], with[8], with[9], with[10]}), (std::array{6600, 7500, 8520, 9300}));
    const auto without = ShortCutLefts(false);
    EXPECT_EQ((std::array{without[7], without[8], without[9], without[10]}), (std::array{5700, 6600, 7620, 8400}));
    EXPECT_EQ(without[6], 5700);
}

// The layout must be 0 or 1, or it becomes 0. The main slot must be 1 to 8, or it becomes 1. A
// contents value of 3 or -1 becomes 0, while 1 and 2 are kept. Each field is checked on its own.
TEST(StatusSettings, ValuesThatNameNoControlFallBackToDefaults) {
    struct Case {
        const char* name;
        int32_t mode, main, contents;
        int32_t wantMode, wantMain, wantContents;
    } cases[] = {
        {"valid kept", 1, 8, 2, 1, 8, 2},        {"layout 2", 2, 3, 1, 0, 3, 1},
        {"main slot 0", 0, 0, 0, 0, 1, 0},       {"main slot 9", 1, 9, 0, 1, 1, 0},
        {"contents 3", 0, 2, 3, 0, 2, 0},        {"negative everything", -1, -1, -1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gStatusMode = c.mode;
        gSelMeterNo = c.main;
        gStatusContents = c.contents;
        NormaliseStatusSettings();
        EXPECT_EQ(gStatusMode, c.wantMode);
        EXPECT_EQ(gSelMeterNo, c.wantMain);
        EXPECT_EQ(gStatusContents, c.wantContents);
    }
}

// Each connected slot is asked "STA20" and then "FLN" before the next slot. The third write goes
// to device 2. The card answer "003,125" is shown as "003/125".
TEST_F(TwoMeters, PollSendsStatusThenCardPerConnectedSlotAndRepaintsOnlyWhatChanged) {
    lib.replyLine(StatusReply("02", 1230001));
    lib.replyLine("003,125");
    lib.replyLine(StatusReply("01", 1230002, "01"));
    lib.replyLine("000,128");
    ASSERT_TRUE(PollMeterStatus());
    EXPECT_EQ(lib.writtenTexts(), (std::vector<std::string>{"STA20", "FLN", "STA20", "FLN"}));
    EXPECT_EQ(lib.callsOf(FakeCall::Kind::WriteA)[2].device, 2);
    EXPECT_EQ(gMeters[1].State, 2);
    EXPECT_EQ(gMeters[1].CardText, "003/125");
    EXPECT_EQ(gMeters[2].MasterSlave, 1);

    // The first comparison after start repaints every box (the snapshot holds a device index of 0).
    EXPECT_EQ(CollectChangedStatusRows(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(CollectChangedStatusRows().empty());

    // Only a change of slot 2's state repaints, and only its box.
    lib.replyLine(StatusReply("02", 1230001));
    lib.replyLine("003,125");
    lib.replyLine(StatusReply("03", 1230002, "01"));
    lib.replyLine("000,128");
    ASSERT_TRUE(PollMeterStatus());
    EXPECT_EQ(CollectChangedStatusRows(), (std::vector<int>{2}));
}

// The user's input given during the poll is carried out after the question it was given in, not
// once the whole poll is over. An instrument command given then waits for that question only, not
// for the rest of the poll (with every answer slow the rest took seconds): the poll ends there, no
// other exchange comes between its questions, and its next tick asks every instrument again.
TEST_F(TwoMeters, ACommandGivenDuringThePollWaitsOnlyForTheQuestionInFlight) {
    const std::vector<std::string> whole = {"STA20", "FLN", "STA20", "FLN"};
    const struct {
        const char* name;
        size_t givenAfter;  // questions written when the command is given
    } cases[] = {{"during the first status question", 1},
                 {"during the first card question", 2},
                 {"during the second status question", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers of the questions asked before the command, then of a whole poll.
        const std::string answers[] = {StatusReply("02", 1230001), "003,125", StatusReply("01", 1230002, "01"),
                                       "000,128"};
        // The queue first holds the answers the interrupted poll consumes, then a full set for the
        // next tick.
        for (size_t i = 0; i < c.givenAfter; ++i) lib.replyLine(answers[i]);
        for (const std::string& a : answers) lib.replyLine(a);
        const size_t before = lib.writtenTexts().size();
        const auto writtenSince = [&](size_t from) {
            const auto all = lib.writtenTexts();
            return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
        };
        bool given = false;
        std::vector<size_t> ranAfter;
        // The wait callback runs while the poll waits for an answer. It gives the command once, at
        // the moment exactly givenAfter questions have been written. The command must not run
        // until RunActionsAfterMonitorCycle.
        testsupport::HandOverWait wait([&] {
            if (given || lib.writtenTexts().size() - before != c.givenAfter) return;
            given = true;
            RunOutsideMonitorCycle([&] { ranAfter.push_back(lib.writtenTexts().size() - before); });
        });
        platform::setInstrumentWait(&wait);
        // Stopping early for a command still counts as a successful poll, and no slot is marked
        // lost.
        EXPECT_TRUE(PollMeterStatus()) << "a command given during the poll counted as a failed instrument";
        EXPECT_TRUE(ranAfter.empty()) << "the command ran inside the poll";
        EXPECT_EQ(writtenSince(before),
                  std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(c.givenAfter)))
            << "the poll went on asking while the command waited";
        RunActionsAfterMonitorCycle();
        // The command ran once and saw exactly givenAfter writes, so the poll asked nothing after
        // it.
        EXPECT_EQ(ranAfter, std::vector<size_t>{c.givenAfter});
        // The next tick asks every instrument again.
        ASSERT_TRUE(PollMeterStatus());
        platform::setInstrumentWait(nullptr);
        EXPECT_EQ(writtenSince(before + c.givenAfter), whole);
        EXPECT_EQ(gMeters[2].CardText, "000/128");
    }
}

// The first call takes "abc" into the snapshot. The change to "ABC" is then ignored, because card
// text is compared without regard to case.
TEST_F(TwoMeters, CardTextDifferingOnlyInLetterCaseIsNotRepainted) {
    gMeters[1].CardText = "abc";
    CollectChangedStatusRows();
    gMeters[1].CardText = "ABC";
    EXPECT_TRUE(CollectChangedStatusRows().empty());
}

// While gUsbBusy is set the poll returns false and writes nothing.
TEST_F(TwoMeters, PollSkipsWhileACommandIsExchanging) {
    gUsbBusy = 1;
    EXPECT_FALSE(PollMeterStatus());
    EXPECT_TRUE(lib.writtenTexts().empty());
}

TEST_F(TwoMeters, FailedPollMarksTheSlotLostAndLeavesLaterSlotsForTheNextTick) {
    struct Case {
        const char* name;
        std::function<void(FakeKm5534Lib&)> script;
        size_t writes;  // exchanges made before the tick ended
    } cases[] = {
        {"status time-out", [](FakeKm5534Lib& l) { l.replyTimeout(); }, 1},
        {"status error reply", [](FakeKm5534Lib& l) { l.replyLine("ERR-12"); }, 1},
        {"status 99", [](FakeKm5534Lib& l) { l.replyLine(StatusReply("99", 1230001)); }, 1},
        {"status 00", [](FakeKm5534Lib& l) { l.replyLine(StatusReply("00", 1230001)); }, 1},
        {"card time-out",
         [](FakeKm5534Lib& l) {
             l.replyLine(StatusReply("01", 1230001));
             l.replyTimeout();
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TEST_F runs SetUp only once, so each case calls it again and clears the fake's calls and
        // replies itself.
        SetUp();
        lib.calls.clear();
        lib.replies.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        c.script(lib);
        // A command given during the failing question is handed over before the poll ends (a close
        // given after it would then drop it) and waits for the main loop.
        bool given = false;
        bool ran = false;
        // The command is given while the failing question is in flight, that is, once c.writes
        // questions have been written.
        testsupport::HandOverWait wait([&] {
            if (given || lib.writtenTexts().size() != c.writes) return;
            given = true;
            RunOutsideMonitorCycle([&ran] { ran = true; });
        });
        platform::setInstrumentWait(&wait);
        EXPECT_FALSE(PollMeterStatus());
        platform::setInstrumentWait(nullptr);
        EXPECT_TRUE(given) << "what was given during the failing question was not handed over in the poll";
        EXPECT_FALSE(ran) << "the command ran inside the poll";
        RunActionsAfterMonitorCycle();
        // The command runs exactly once, after the poll, in RunActionsAfterMonitorCycle.
        EXPECT_EQ(ran, given);
        // Only the failing slot 1 is marked lost. Slot 2 keeps its DevIndex and is not asked on
        // this tick, so no writes are made beyond c.writes.
        EXPECT_EQ(gMeters[1].DevIndex, -1);
        EXPECT_EQ(gMeters[2].DevIndex, 2);
        EXPECT_EQ(lib.writtenTexts().size(), c.writes);
        EXPECT_EQ(gMeters[1].State, 1) << "a failed reply must not become the slot's state";
    }
}

TEST_F(TwoMeters, StatusReplyOfAnotherInstrumentIsNeverTakenForAFailedOne) {
    // Slot 1 answers; slot 2's read fails: slot 2 must not show slot 1's recording state.
    lib.replyLine(StatusReply("03", 1230001));
    lib.replyLine("001,100");
    lib.replyTimeout();
    // Slot 2's status question times out after slot 1 has answered with state 03. Slot 2 keeps
    // State 1 and is marked lost, and the snapshot takes the same values.
    EXPECT_FALSE(PollMeterStatus());
    EXPECT_EQ(gMeters[2].State, 1);
    EXPECT_EQ(gMeters[2].DevIndex, -1);
    CollectChangedStatusRows();
    EXPECT_EQ(gMeterDisp[2].DevIndex, -1);
    EXPECT_EQ(gMeterDisp[2].State, 1);
}

// A slot with DevIndex -1 is not asked at all. Only two questions are written, both to device 2.
TEST_F(TwoMeters, LostSlotIsSkippedByLaterPolls) {
    gMeters[1].DevIndex = -1;
    lib.replyLine(StatusReply("01", 1230002));
    lib.replyLine("000,128");
    EXPECT_TRUE(PollMeterStatus());
    ASSERT_EQ(lib.callsOf(FakeCall::Kind::WriteA).size(), 2u);
    EXPECT_EQ(lib.callsOf(FakeCall::Kind::WriteA)[0].device, 2);
}

TEST_F(TwoMeters, SlotMarkedLostByTheMonitorCycleIsStillPolledAndThenMarkedDisconnected) {
    // A DevIndex of -1001 is not skipped the way -1 is. The slot is asked, the poll ends false,
    // and the slot then holds -1.
    gMeters[1].DevIndex = -1001;
    lib.replyLine(StatusReply("01", 1230001));
    EXPECT_FALSE(PollMeterStatus());
    EXPECT_EQ(gMeters[1].DevIndex, -1);
}

// Contents 0 to 3 show the serial, the card text, text 228 and the model name for MeterType 3.
// Contents 4 shows nothing. Master/slave value 1 gives text 229, and 2 gives an empty string.
TEST_F(TwoMeters, BoxTextFollowsTheContentsChoice) {
    gMeters[1].CardText = "004/120";
    gMeters[1].MeterType = 3;
    EXPECT_EQ(StatusBoxText(gMeters[1], 0), "1230001");
    EXPECT_EQ(StatusBoxText(gMeters[1], 1), "004/120");
    EXPECT_EQ(StatusBoxText(gMeters[1], 2), GetText(228));
    EXPECT_EQ(StatusBoxText(gMeters[1], 3), "KM-5568a");
    EXPECT_EQ(StatusBoxText(gMeters[1], 4), std::nullopt);
    EXPECT_EQ(MasterSlaveText(1), GetText(229));
    EXPECT_EQ(MasterSlaveText(2), "");
}
