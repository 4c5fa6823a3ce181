// The monitor framework without windows: which instruments a pass asks, what each window is fed,
// the link-loss path, reopening order, and the reading-to-value rule. The library is the scripted
// fake; the windows are recorders registered as monitor kinds.
#include "monitors/mdlMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "link/mdlUSBCommand.h"
#include "link/testing/FakeKm5534Lib.h"
#include "platform/Services.h"
#include "tests/support/HandOverWait.h"
#include "platform/testing/Doubles.h"

namespace {

using kmlink::testing::FakeCall;

constexpr int32_t kA = 1111111;
constexpr int32_t kB = 2222222;
constexpr int32_t kC = 3333333;

// What the windows of every kind were told, one line per call: "N3 mon +00012", "X0 items *|+00001||".
struct Recorder {
    std::vector<std::string> calls;
    std::map<std::pair<int, int>, bool> loaded;  // (kind, index) -> loaded; missing means loaded

    MonitorKindOps Ops(MonitorKind kind, char tag) {
        MonitorKindOps ops;
        const int k = static_cast<int>(kind);
        ops.open = [this, tag](int i) { calls.push_back(std::string(1, tag) + std::to_string(i) + " open@" +
                                                       std::to_string(gMoniIndex)); };
        ops.loaded = [this, k](int i) {
            auto it = loaded.find({k, i});
            return it == loaded.end() || it->second;
        };
        ops.monitoring = [this, tag](int i, const std::string& f) {
            calls.push_back(std::string(1, tag) + std::to_string(i) + " mon " + f);
        };
        ops.monitoringItems = [this, tag](int i, const std::vector<std::string>& items) {
            std::string s;
            for (size_t n = 0; n < items.size(); ++n) s += (n ? "|" : "") + items[n];
            calls.push_back(std::string(1, tag) + std::to_string(i) + " items " + s);
        };
        ops.moniDisConnect = [this, tag](int i) { calls.push_back(std::string(1, tag) + std::to_string(i) + " disc"); };
        ops.setUnitLabel = [this, tag](int i) { calls.push_back(std::string(1, tag) + std::to_string(i) + " unit"); };
        return ops;
    }
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobalData();
        ClearMonitorKinds();
        gMonitorFrameworkHooks = {};
        gMoniData.fill("");
        gReconnectCount = gSendErrCount = gRecvErrCount = gContentErrCount = 0;
        Put(1, kA);
        Put(2, kB);
        Put(3, kC);
        // Each instrument answers "MON0" with its own line.
        fake.onWrite = [this](const FakeCall& c) {
            auto it = failing.find(c.device);
            if (it != failing.end() && it->second) {
                fake.replyTimeout();
                return;
            }
            fake.replyLine(replyOf[c.device]);
        };
        replyOf[1] = "+00001+00002+00003+00004";
        replyOf[2] = "-00010------+12345------";
        replyOf[3] = "+00100+00200+00300+00400";
        gMonitorFrameworkHooks.showLinkLossBox = [this] { ++boxes; };
        gMonitorFrameworkHooks.autoReconnect = [this] { ++reconnects; };
        gMonitorFrameworkHooks.reconnectGeneration = [this] { return generation; };
    }
    void TearDown() override {
        ClearMonitorKinds();
        gMonitorFrameworkHooks = {};
    }
    void Put(int slot, int32_t serial) {
        gMeters[slot].SerialNo = serial;
        gMeters[slot].DevIndex = slot;
    }
    void RegisterAll() {
        const std::pair<MonitorKind, char> kinds[] = {{MonitorKind::Numeric, 'N'}, {MonitorKind::Wave, 'W'},
                                                      {MonitorKind::XY, 'X'},       {MonitorKind::Bar, 'B'},
                                                      {MonitorKind::Circle, 'C'}};
        for (auto [kind, tag] : kinds) RegisterMonitorKind(kind, rec.Ops(kind, tag));
    }
    std::vector<std::string> Sent() { return fake.writtenTexts(); }
    std::vector<int32_t> SentTo() {
        std::vector<int32_t> out;
        for (const auto& c : fake.callsOf(FakeCall::Kind::WriteA)) out.push_back(c.device);
        return out;
    }

    kmlink::testing::FakeKm5534Lib fake;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock};
    std::map<int32_t, std::string> replyOf;
    std::map<int32_t, bool> failing;
    Recorder rec;
    int boxes = 0;
    int reconnects = 0;
    int32_t generation = 0;
};

TEST_F(Framework, EachInstrumentIsAskedOncePerPassHoweverManyWindowsShowIt) {
    RegisterAll();
    gMoniNumSet[0] = {};
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[0].Ser = kA;
    gMoniNumSet[0].Ch = 2;
    gMoniNumSet[5].OnOff = kTrue;
    gMoniNumSet[5].Ser = kA;
    gMoniNumSet[5].Ch = 4;
    gMoniXYSet[1].OnOff = kTrue;
    gMoniXYSet[1].Ser = {kA, kA};
    gMoniXYSet[1].Ch = {1, 3};

    MonitorCycle();
    EXPECT_EQ(Sent(), std::vector<std::string>{"MON0"});
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"N0 mon +00002", "N5 mon +00004", "X1 items +00001|+00003||"}));

    // The next pass asks again: the fetched flags belong to one pass.
    fake.calls.clear();
    MonitorCycle();
    EXPECT_EQ(Sent(), std::vector<std::string>{"MON0"});
}

// Numeric windows 0, 1 and 2 on channel 1 of instruments A, B and C.
void OpenNumericOnEachInstrument() {
    const int32_t serials[] = {kA, kB, kC};
    for (int i : {0, 1, 2}) {
        gMoniNumSet[i].OnOff = kTrue;
        gMoniNumSet[i].Ch = 1;
        gMoniNumSet[i].Ser = serials[i];
    }
}

// What the user gave during one fetch is carried out before the next fetch starts, not only once
// the whole pass is over: with two instruments slow on every answer a click waited for both. A
// window the user closed that way is not fetched for.
TEST_F(Framework, InputKeptDuringAFetchIsCarriedOutBeforeTheNextFetchStarts) {
    RegisterAll();
    OpenNumericOnEachInstrument();
    // The commands already sent each time the user's input is carried out; the input carried out
    // after the first fetch closes the third window.
    std::vector<size_t> sentAtHandOver;
    testsupport::HandOverWait wait([&] {
        sentAtHandOver.push_back(Sent().size());
        if (Sent().size() == 1) gMoniNumSet[2].OnOff = kFalse;
    });
    platform::setInstrumentWait(&wait);
    MonitorCycle();
    platform::setInstrumentWait(nullptr);
    EXPECT_NE(std::find(sentAtHandOver.begin(), sentAtHandOver.end(), 1u), sentAtHandOver.end())
        << "the input given during the first fetch waited for the next one";
    EXPECT_EQ(SentTo(), (std::vector<int32_t>{1, 2})) << "the window closed between fetches was fetched for";
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"N0 mon +00001", "N1 mon -00010"}));
}

// A command given during a fetch (handed over before the next one) waits for that fetch only: the
// pass ends after it, and the next pass begins with the next fetch in the order of the pass, not with
// the first window of some instrument: B is shown twice (numeric and wave), and the passes still go
// A, B, C, A. A window over several instruments is fed as soon as each of them has an answer it was
// not given yet, whichever passes fetched them; a window whose instrument the pass did not fetch
// gets nothing (its last drawing stays, the earlier answer is not drawn again as a new sample).
TEST_F(Framework, ACommandGivenDuringAFetchEndsThePassAfterItAndTheNextPassGoesOnWhereItStopped) {
    RegisterAll();
    OpenNumericOnEachInstrument();
    gMoniWaveSet[0].OnOff = kTrue;
    gMoniWaveSet[0].Ser = kB;
    gMoniWaveSet[0].Ch = 3;
    gMoniXYSet[0].OnOff = kTrue;
    gMoniXYSet[0].Ser = {kA, kC};
    gMoniXYSet[0].Ch = {1, 2};
    // The command is given during the n-th fetch of a pass (0: none).
    size_t givenInFetch = 0;
    int commandsRun = 0;
    testsupport::HandOverWait wait([&] {
        if (givenInFetch == 0 || Sent().size() != givenInFetch) return;
        givenInFetch = 0;
        RunOutsideMonitorCycle([&] { ++commandsRun; });
    });
    platform::setInstrumentWait(&wait);
    const std::string a = "N0 mon +00001", b = "N1 mon -00010", c = "N2 mon +00100", bWave = "W0 mon +12345",
                      xy = "X0 items +00001|+00200||";
    const std::vector<std::string> whole = {a, b, c, bWave, xy};
    const struct {
        const char* name;
        size_t givenInFetch;
        std::vector<int32_t> asked;
        std::vector<std::string> fed;
    } passes[] = {
        {"a whole pass", 0, {1, 2, 3}, whole},
        {"a command during the first fetch", 1, {1}, {a}},
        {"the next pass begins with the second instrument", 1, {2}, {b, bWave}},
        {"then with the third: the X-Y now has a new answer of both its instruments", 1, {3}, {c, xy}},
        {"then with the first again, though the second is shown twice", 1, {1}, {a}},
        {"a command during the second fetch", 2, {2, 3}, {b, c, bWave, xy}},
        {"the next pass begins with the first", 1, {1}, {a}},
        {"a whole pass begins where that one stopped", 0, {2, 3, 1}, whole},
        {"and so does the one after: the first is not fetched twice in a row", 0, {2, 3, 1}, whole},
        {"a command during the last fetch, every instrument fetched", 3, {2, 3, 1}, whole},
        {"the pass after it keeps that start", 0, {2, 3, 1}, whole},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        fake.calls.clear();
        rec.calls.clear();
        givenInFetch = pass.givenInFetch;
        const int runBefore = commandsRun;
        MonitorCycle();
        EXPECT_EQ(SentTo(), pass.asked);
        EXPECT_EQ(rec.calls, pass.fed);
        EXPECT_EQ(commandsRun, runBefore) << "the command ran inside the pass";
        RunActionsAfterMonitorCycle();
        EXPECT_EQ(commandsRun, runBefore + (pass.givenInFetch > 0 ? 1 : 0));
    }
    platform::setInstrumentWait(nullptr);
}

// A window on the screen and the instruments it shows: slot 1..8, 0 for an item with no instrument.
struct Shown {
    MonitorKind kind;
    int index;
    std::vector<int> slots;
};

// The instrument the test puts into slot 1..8; 0 stands for no instrument.
int32_t SerialOfSlot(int slot) {
    return slot == 0 ? kNoSerial : 1000000 * slot + slot;
}

template <class Rec>
Rec& OpenRecord(Rec& record) {
    record = {};
    record.OnOff = kTrue;
    return record;
}

// The windows of a layout open, each item on channel item + 1.
void OpenLayout(const std::vector<Shown>& windows) {
    for (const Shown& w : windows) {
        const auto i = static_cast<size_t>(w.index);
        switch (w.kind) {
            case MonitorKind::Numeric:
                OpenRecord(gMoniNumSet[i]).Ser = SerialOfSlot(w.slots[0]);
                break;
            case MonitorKind::Wave:
                OpenRecord(gMoniWaveSet[i]).Ser = SerialOfSlot(w.slots[0]);
                break;
            case MonitorKind::Circle:
                OpenRecord(gMoniCircleSet[i]).Ser = SerialOfSlot(w.slots[0]);
                break;
            case MonitorKind::XY: {
                MoniXYSet& r = OpenRecord(gMoniXYSet[i]);
                r.Ser = {SerialOfSlot(w.slots[0]), SerialOfSlot(w.slots[1])};
                r.Ch = {1, 2};
                break;
            }
            case MonitorKind::Bar: {
                MoniBarSet& r = OpenRecord(gMoniBarSet[i]);
                for (size_t n = 0; n < 4; ++n) {
                    r.Ser[n] = SerialOfSlot(w.slots[n]);
                    r.Ch[n] = static_cast<int32_t>(n + 1);
                }
                break;
            }
        }
    }
}

// Every channel of answer k of the instrument in slot s reads "+" s kkkk.
std::string AnswerField(int slot, int k) {
    std::string digits = std::to_string(k);
    return "+" + std::to_string(slot) + std::string(4 - digits.size(), '0') + digits;
}

// The recorder's tag of a window ("N3", "X0").
std::string Tag(const Shown& w) {
    static const char tags[] = {'N', 'W', 'X', 'B', 'C'};
    return std::string(1, tags[static_cast<int>(w.kind)]) + std::to_string(w.index);
}

// The items of every hand-out the recorder saw for a window, in order.
std::vector<std::vector<std::string>> HandOuts(const std::vector<std::string>& calls, const Shown& w) {
    std::vector<std::vector<std::string>> out;
    const std::string tag = Tag(w) + " ";
    for (const std::string& call : calls) {
        if (!call.starts_with(tag)) continue;
        const std::string rest = call.substr(tag.size());
        if (rest.starts_with("mon ")) {
            out.push_back({rest.substr(4)});
        } else if (rest.starts_with("items ")) {
            std::vector<std::string> items{""};
            for (char ch : rest.substr(6)) {
                if (ch == '|')
                    items.emplace_back();
                else
                    items.back() += ch;
            }
            out.push_back(items);
        } else {
            out.push_back({rest});
        }
    }
    return out;
}

class FetchTurns : public Framework {
  protected:
    // Runs `passes` passes over the windows of a layout, a command given during every fetch for
    // which `during`(fetch in the pass from 1, its slot) holds, and checks the hand-outs after each.
    void RunPasses(const std::vector<Shown>& windows, const std::vector<int>& instruments,
                   const std::function<bool(int, int)>& during, int passes) {
        gMoniNumSet = {};
        gMoniWaveSet = {};
        gMoniXYSet = {};
        gMoniBarSet = {};
        gMoniCircleSet = {};
        ClearMonitorKinds();
        RegisterAll();
        for (int slot = 1; slot <= kMaxMeters; ++slot) Put(slot, SerialOfSlot(slot));
        OpenLayout(windows);
        std::map<int32_t, int> answers;  // by slot
        std::vector<int32_t> sentTo;     // the slot of every fetch, in order
        fake.onWrite = [&](const FakeCall& c) {
            sentTo.push_back(c.device);
            const std::string field = AnswerField(c.device, ++answers[c.device]);
            fake.replyLine(field + field + field + field);
        };
        size_t sentAtPassStart = 0;
        size_t sentAtLastHandOver = 0;
        int given = 0;
        int ran = 0;
        testsupport::HandOverWait wait([&] {
            if (sentTo.size() == sentAtLastHandOver) return;
            sentAtLastHandOver = sentTo.size();
            if (!during(static_cast<int>(sentTo.size() - sentAtPassStart), sentTo.back())) return;
            ++given;
            RunOutsideMonitorCycle([&] { ++ran; });
        });
        platform::setInstrumentWait(&wait);
        std::map<std::string, size_t> handedOut;  // by window tag
        for (int pass = 0; pass < passes; ++pass) {
            fake.calls.clear();
            rec.calls.clear();
            sentAtPassStart = sentAtLastHandOver = sentTo.size();
            const int ranBefore = ran;
            MonitorCycle();
            ASSERT_EQ(ran, ranBefore) << "a command ran inside the pass";
            RunActionsAfterMonitorCycle();
            ASSERT_EQ(ran, given);
            // Every window has had answers 1..k of each of its instruments, k the fewest any of them
            // has had so far.
            for (const Shown& w : windows) {
                int k = std::numeric_limits<int>::max();
                for (int slot : w.slots)
                    if (slot != 0) k = std::min(k, answers[slot]);
                size_t& j = handedOut[Tag(w)];
                for (const auto& items : HandOuts(rec.calls, w)) {
                    ++j;
                    std::vector<std::string> want;
                    for (int slot : w.slots)
                        want.push_back(slot == 0 ? "*" : AnswerField(slot, static_cast<int>(j)));
                    if (w.kind == MonitorKind::XY) want.resize(4);
                    ASSERT_EQ(items, want) << Tag(w) << " hand-out " << j;
                }
                ASSERT_EQ(j, static_cast<size_t>(k)) << Tag(w) << " after pass " << pass + 1;
            }
        }
        EXPECT_GT(given, 0);
        // Any two instruments take turns.
        for (int x : instruments) {
            for (int y : instruments) {
                if (x >= y) continue;
                std::vector<int32_t> pair;
                std::copy_if(sentTo.begin(), sentTo.end(), std::back_inserter(pair),
                             [&](int32_t d) { return d == x || d == y; });
                ASSERT_GE(pair.size(), 2u) << x << " and " << y << " not both fetched";
                for (size_t n = 1; n < pair.size(); ++n)
                    ASSERT_NE(pair[n], pair[n - 1])
                        << pair[n] << " fetched twice in a row while " << (pair[n] == x ? y : x) << " waited";
            }
        }
    }
};

// Commands come at every place of the pass, in every layout: while one instrument or every
// instrument is slow, a command given during a fetch ends the pass after it. However they come,
// the instruments are fetched in turn (between two fetches of one instrument every other one is
// fetched exactly once: no instrument waits more than one round of the others), and after every
// pass each window has been given answer 1, 2, ... k of each of its instruments, together, k the
// fewest answers any of them has had: none repeated, none skipped, and none held back once every
// one of its instruments has a new one.
TEST_F(FetchTurns, InstrumentsAreFetchedInTurnAndWindowsGetEachAnswerOnceWhereverCommandsCome) {
    const struct {
        const char* name;
        std::vector<Shown> windows;
    } layouts[] = {
        {"an instrument shown twice",
         {{MonitorKind::Numeric, 0, {1}},
          {MonitorKind::Numeric, 1, {2}},
          {MonitorKind::Numeric, 2, {3}},
          {MonitorKind::Wave, 0, {2}}}},
        {"a bar over four instruments",
         {{MonitorKind::Numeric, 0, {3}}, {MonitorKind::Bar, 0, {1, 2, 3, 4}}}},
        {"eight instruments, a wave and an X-Y over two of them",
         {{MonitorKind::Numeric, 0, {1}},
          {MonitorKind::Numeric, 1, {2}},
          {MonitorKind::Numeric, 2, {3}},
          {MonitorKind::Numeric, 3, {4}},
          {MonitorKind::Numeric, 4, {5}},
          {MonitorKind::Numeric, 5, {6}},
          {MonitorKind::Numeric, 6, {7}},
          {MonitorKind::Numeric, 7, {8}},
          {MonitorKind::Wave, 0, {5}},
          {MonitorKind::XY, 0, {8, 2}},
          {MonitorKind::Circle, 0, {1}}}},
        {"items with no instrument and an X-Y with one instrument on both axes",
         {{MonitorKind::Bar, 0, {1, 0, 2, 2}}, {MonitorKind::XY, 0, {3, 3}}, {MonitorKind::Numeric, 0, {2}}}},
    };
    for (const auto& layout : layouts) {
        std::vector<int> instruments;
        for (const Shown& w : layout.windows)
            for (int slot : w.slots)
                if (slot != 0 && std::find(instruments.begin(), instruments.end(), slot) == instruments.end())
                    instruments.push_back(slot);
        const int fetchesInAPass = static_cast<int>(instruments.size());
        // When a command is given: during the p-th fetch of every pass (every instrument slow), or
        // during every fetch of one slow instrument.
        struct Commands {
            std::string name;
            std::function<bool(int fetchInPass, int slot)> during;
        };
        std::vector<Commands> patterns;
        for (int p = 1; p <= fetchesInAPass; ++p)
            patterns.push_back({"all slow, a command during fetch " + std::to_string(p) + " of every pass",
                                [p](int fetch, int) { return fetch == p; }});
        for (int slow : instruments)
            patterns.push_back(
                {"instrument " + std::to_string(slow) + " slow, a command during each of its fetches",
                 [slow](int, int slot) { return slot == slow; }});
        for (const Commands& commands : patterns) {
            SCOPED_TRACE(std::string(layout.name) + ": " + commands.name);
            RunPasses(layout.windows, instruments, commands.during, 12 * fetchesInAPass);
            platform::setInstrumentWait(nullptr);
        }
    }
}

TEST_F(Framework, KindsAreFetchedAndFedInKindOrderThenIndexOrder) {
    RegisterAll();
    gMoniCircleSet[0].OnOff = kTrue;
    gMoniCircleSet[0].Ser = kA;
    gMoniBarSet[0].OnOff = kTrue;
    gMoniBarSet[0].Ser = {kC, kB, kNoSerial, 7777777};
    gMoniBarSet[0].Ch = {1, 3, 1, 1};
    gMoniWaveSet[7].OnOff = kTrue;
    gMoniWaveSet[7].Ser = kB;
    gMoniWaveSet[7].Ch = 2;
    gMoniNumSet[31].OnOff = kTrue;
    gMoniNumSet[31].Ser = kC;
    gMoniNumSet[31].Ch = 4;

    MonitorCycle();
    // Numeric asks C, wave B; the bar's C and B were fetched already; circle asks A.
    EXPECT_EQ(SentTo(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"N31 mon +00400", "W7 mon ------", "B0 items +00100|+12345|*|*",
                                                   "C0 mon +00001"}));
}

TEST_F(Framework, WindowsWithoutAConnectedInstrumentAreToldSoAndCauseNoCommand) {
    RegisterAll();
    gMeters[3].DevIndex = -1;  // the status poll lost it
    struct Case {
        const char* name;
        int32_t serial;
    } cases[] = {{"no instrument chosen", kNoSerial}, {"serial held by no slot", 7654321}, {"slot disconnected", kC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gMoniNumSet = {};
        gMoniXYSet = {};
        gMoniNumSet[2].OnOff = kTrue;
        gMoniNumSet[2].Ser = c.serial;
        gMoniXYSet[0].OnOff = kTrue;
        gMoniXYSet[0].Ser = {c.serial, c.serial};
        rec.calls.clear();
        fake.calls.clear();
        MonitorCycle();
        MonitorCycle();
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"N2 disc", "X0 items *|*||", "N2 disc", "X0 items *|*||"}));
        EXPECT_EQ(boxes, 0);
    }
}

TEST_F(Framework, FailedFetchEndsThePassFeedsNobodyAndReconnectsEverything) {
    RegisterAll();
    std::array<std::string, 4> shownCounts{};
    SetCommErrDisplay([&](const std::array<std::string, 4>& t) { shownCounts = t; });
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[0].Ser = kA;
    gMoniNumSet[1].OnOff = kTrue;
    gMoniNumSet[1].Ser = kB;
    gMoniNumSet[2].OnOff = kTrue;
    gMoniNumSet[2].Ser = kC;
    failing[2] = true;

    MonitorCycle();
    SetCommErrDisplay(nullptr);

    // A answered; B failed twice (SendMON retries once, after bringing the link back in step);
    // C was never asked.
    EXPECT_EQ(SentTo(), (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(fake.writtenTexts(), (std::vector<std::string>{"MON0", "MON0", "STA20", "MON0"}));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(gReconnectCount, 1);
    EXPECT_EQ(gMoniData[1], "*");
    EXPECT_EQ(gMeters[2].DevIndex, -1001);
    EXPECT_EQ(gMeters[1].DevIndex, 1);
    EXPECT_EQ(shownCounts[0], "Reconnect = 1");
    EXPECT_EQ(shownCounts[2], "Recive = 1");  // the retry is counted, not the final failure
}

TEST_F(Framework, PassInterruptedByAManualReconnectAbandonsItself) {
    RegisterAll();
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[0].Ser = kA;
    gMoniNumSet[1].OnOff = kTrue;
    gMoniNumSet[1].Ser = kB;
    // The reconnect runs in the events served while A's command is under way.
    fake.onWrite = [this](const FakeCall& c) {
        fake.replyLine(replyOf[c.device]);
        if (c.device == 1) ++generation;
    };
    MonitorCycle();
    EXPECT_EQ(SentTo(), std::vector<int32_t>{1});
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(reconnects, 0);
}

// A reconnect may give the instruments other slots. An answer kept in a slot from before is its
// former instrument's, never the reading of the one that holds the slot now.
TEST_F(Framework, AReconnectThatSwapsSlotsNeverFeedsAWindowAnotherInstrumentsReading) {
    RegisterAll();
    const int32_t serials[] = {kC, kA, kB};
    for (int i : {0, 1, 2}) {
        gMoniNumSet[i].OnOff = kTrue;
        gMoniNumSet[i].Ch = 1;
        gMoniNumSet[i].Ser = serials[i];
    }
    MonitorCycle();
    ASSERT_EQ(rec.calls, (std::vector<std::string>{"N0 mon +00100", "N1 mon +00001", "N2 mon -00010"}));

    // A and B come back the other way round, with new readings.
    Put(1, kB);
    Put(2, kA);
    replyOf[1] = "-00020------+12345------";
    replyOf[2] = "+00005+00002+00003+00004";
    bool commandGiven = false;
    testsupport::HandOverWait wait([&] {
        if (commandGiven || Sent().size() != 1) return;
        commandGiven = true;
        RunOutsideMonitorCycle([] {});
    });
    platform::setInstrumentWait(&wait);
    rec.calls.clear();
    fake.calls.clear();
    MonitorCycle();  // ends after C's fetch: A and B are not asked in this pass
    platform::setInstrumentWait(nullptr);
    RunActionsAfterMonitorCycle();
    EXPECT_EQ(SentTo(), std::vector<int32_t>{3});
    EXPECT_EQ(rec.calls, std::vector<std::string>{"N0 mon +00100"});

    rec.calls.clear();
    MonitorCycle();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"N0 mon +00100", "N1 mon +00005", "N2 mon -00020"}));
}

TEST_F(Framework, UnregisteredKindsAreSkippedEverywhere) {
    RegisterMonitorKind(MonitorKind::Numeric, rec.Ops(MonitorKind::Numeric, 'N'));
    gMoniWaveSet[0].OnOff = kTrue;
    gMoniWaveSet[0].Ser = kA;
    EXPECT_FALSE(AnyMonitorOpen());
    MonitorCycle();
    OpenSavedMonitors();
    RefreshMonitorUnits();
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(rec.calls.empty());

    gMoniNumSet[3].OnOff = kTrue;
    EXPECT_TRUE(AnyMonitorOpen());
}

TEST_F(Framework, SavedWindowsOpenInKindOrderWithTheirIndexSet) {
    RegisterAll();
    for (auto& r : gMoniNumSet) r.OnOff = kTrue;
    for (auto& r : gMoniWaveSet) r.OnOff = kTrue;
    for (auto& r : gMoniXYSet) r.OnOff = kTrue;
    for (auto& r : gMoniBarSet) r.OnOff = kTrue;
    for (auto& r : gMoniCircleSet) r.OnOff = kTrue;
    gMoniWaveSet[3].OnOff = kFalse;

    OpenSavedMonitors();
    ASSERT_EQ(rec.calls.size(), static_cast<size_t>(kMoniTotal - 1));
    EXPECT_EQ(rec.calls.front(), "N0 open@0");
    EXPECT_EQ(rec.calls[31], "N31 open@31");
    EXPECT_EQ(rec.calls[32], "W0 open@0");
    EXPECT_EQ(rec.calls[35], "W4 open@4");
    EXPECT_EQ(rec.calls[39], "X0 open@0");
    EXPECT_EQ(rec.calls.back(), "C7 open@7");
}

TEST_F(Framework, UnitRefreshReachesOpenLoadedWindowsOnly) {
    RegisterAll();
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[1].OnOff = kTrue;
    gMoniBarSet[2].OnOff = kTrue;
    rec.loaded[{0, 1}] = false;
    RefreshMonitorUnits();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"N0 unit", "B2 unit"}));
}

TEST_F(Framework, ShortOrMalformedReplyGivesFieldsThatAreNoReading) {
    RegisterAll();
    gMoniNumSet[0].OnOff = kTrue;
    gMoniNumSet[0].Ser = kA;
    gMoniNumSet[0].Ch = 3;
    replyOf[1] = "+00001+00";
    MonitorCycle();
    EXPECT_EQ(rec.calls, std::vector<std::string>{"N0 mon "});
}

TEST(MonitorField, CutsTheFieldOfAChannelFromTheReplyLine) {
    // The reply buffer as the command layer keeps it: the line, NUL, LF and blanks.
    const std::string buffer = std::string("+00001-00002+00003") + '\0' + "\n" + std::string(61, ' ');
    struct Case {
        const char* name;
        std::string reply;
        int32_t ch;
        std::string field;
    } cases[] = {
        {"channel 1", "+00001-00002------+00004", 1, "+00001"},
        {"channel 2", "+00001-00002------+00004", 2, "-00002"},
        {"unused channel", "+00001-00002------+00004", 3, "------"},
        {"channel 4", "+00001-00002------+00004", 4, "+00004"},
        {"past the line end of the buffer", buffer, 4, ""},
        {"padding is not part of a field", buffer, 3, "+00003"},
        {"cut short", "+00001+00", 2, "+00"},
        {"channel 0", "+00001", 0, ""},
        {"channel 5", "+00001+00002+00003+00004+00005", 5, ""},
        {"failed fetch", "*", 1, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MonitorField(c.reply, c.ch), c.field);
    }
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobalData();
        gMeters[2].SerialNo = kB;
        gMeters[2].DevIndex = 2;
    }
};

TEST_F(Conversion, ReadingTimesCoefficientScaledByRangeAndExcitation) {
    struct Case {
        const char* name;
        std::string field;
        float coeff;
        int16_t range;
        int16_t excitation;
        float value;
    } cases[] = {
        {"plain", "+01234", 1.0f, 4, 2, 1234.0f},
        {"range 8 a tenth", "+01234", 1.0f, 8, 2, 123.4f},
        {"range 8 at 0.5 V four times", "+01234", 1.0f, 8, 1, 493.6f},
        {"range 11", "+01234", 1.0f, 11, 2, 123.4f},
        {"range 12 unscaled", "+01234", 1.0f, 12, 2, 1234.0f},
        {"range 19 unscaled", "+01234", 1.0f, 19, 2, 1234.0f},
        {"range 20", "+01234", 1.0f, 20, 2, 123.4f},
        {"range 23", "+01234", 1.0f, 23, 2, 123.4f},
        {"excitation off", "+01234", 1.0f, 0, 0, 1234.0f},
        {"negative with coefficient", "-00500", 0.5f, 0, 2, -250.0f},
        {"zero", "+00000", 3.0f, 9, 1, 0.0f},
        {"largest", "+99999", 2.0f, 0, 1, 799992.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gMeters[2].Coeff[3] = c.coeff;
        gMeters[2].Range[3] = c.range;
        gMeters[2].Excitation[3] = c.excitation;
        const auto v = ReadingToValue(c.field, 2, 3);
        ASSERT_TRUE(v.has_value());
        EXPECT_FLOAT_EQ(*v, c.value);
    }
}

TEST_F(Conversion, FieldsThatAreNoReadingAndBadSlotsGiveNoValue) {
    gMeters[2].Coeff[1] = 1.0f;
    struct Case {
        const char* name;
        std::string field;
        int32_t slot;
        int32_t ch;
    } cases[] = {
        {"unused channel", "------", 2, 1},      {"empty", "", 2, 1},
        {"no sign", "012345", 2, 1},             {"letters in it", "+12a45", 2, 1},
        {"failed fetch", "*", 2, 1},             {"exponent", "+1E+30", 2, 1},
        {"blanks", "+  123", 2, 1},              {"sign alone", "+", 2, 1},
        {"slot -1", "+00001", -1, 1},            {"slot 9 (scratch)", "+00001", 9, 1},
        {"channel 0", "+00001", 2, 0},           {"channel 5", "+00001", 2, 5},
        {"cut short", "+123", 2, 1},             {"one digit short", "-0036", 2, 1},
        {"seven characters", "+000123", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadingToValue(c.field, c.slot, c.ch).has_value());
    }
    EXPECT_EQ(ReadingToValue("+00123", 2, 1), std::optional<float>(123.0f));
}

TEST_F(Conversion, AReplyCutShortInsideAFieldGivesNoReadingForThatChannel) {
    gMeters[2].Coeff[1] = gMeters[2].Coeff[2] = 1.0f;
    const std::string reply = "-00364+007\r";
    EXPECT_EQ(ReadingToValue(MonitorField(reply, 1), 2, 1), std::optional<float>(-364.0f));
    EXPECT_EQ(MonitorField(reply, 2), "+007");
    EXPECT_EQ(ParseReadingField(MonitorField(reply, 2)), std::nullopt);
    EXPECT_FALSE(ReadingToValue(MonitorField(reply, 2), 2, 2).has_value());
    EXPECT_FALSE(ReadingToValue(MonitorField(reply, 3), 2, 3).has_value());
}

TEST(MonitorTitles, PrefixIsStrippedByTheDigitsOfTheWindowNumber) {
    struct Case {
        const char* name;
        int32_t moniNum;
        std::string caption;
        std::string title;
    } cases[] = {
        {"instance 0, empty caption", 0, "", "[1] "},
        {"instance 8", 8, "Load", "[9] Load"},
        {"instance 9 has two digits", 9, "Load", "[10] Load"},
        {"instance 11 loses five characters", 11, "Tank 2", "[12] Tank 2"},
        {"caption of wide characters", 31, "荷重 1", "[32] 荷重 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MonitorTitle(c.moniNum, c.caption), c.title);
        EXPECT_EQ(CaptionFromTitle(c.moniNum, c.title), c.caption);
    }
}

TEST(SerialCheck, NumericWholeNumbersFromOneToTheNoneValue) {
    struct Case {
        const char* text;
        std::optional<int32_t> serial;
    } cases[] = {
        {"1234567", 1234567}, {"0000001", 1},  {"9999999", 9999999}, {"10000000", std::nullopt},
        {"0", std::nullopt},  {"-5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"12.5", 12},         {"1e3", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckSerialText(c.text), c.serial);
    }
}

}  // namespace
