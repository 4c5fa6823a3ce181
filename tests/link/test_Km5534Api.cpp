#include <cstring>
#include <gtest/gtest.h>

#include "link/Km5534Api.h"

#include <functional>
#include <string>
#include <vector>

#include "core/mdlMain.h"
#include "platform/Services.h"

namespace {

int32_t FakeStatus() { return 1; }

TEST(Km5534Binding, InstalledTableIsUsedByTheShortCalls) {
    kmlink::Km5534Api api{};
    api.Status = &FakeStatus;
    kmlink::SetKm5534Api(api);
    EXPECT_EQ(Km5534Status(), 1);
    kmlink::UnbindKm5534Library();
    EXPECT_EQ(kmlink::Km().Status, nullptr);
}

// Stands for the windowed program's wait: while the instrument works, something else gets to run
// (a timer of another window) and tries the library too.
class MeanwhileWait : public platform::InstrumentWait {
public:
    MeanwhileWait() { platform::setInstrumentWait(this); }
    ~MeanwhileWait() override { platform::setInstrumentWait(nullptr); }
    void run(const std::function<void()>& call) override {
        ++waits;
        if (meanwhile) meanwhile();
        call();
    }
    std::function<void()> meanwhile;
    int waits = 0;
};

std::vector<std::string> gCalls;
int32_t RecordWrite(int32_t, const char* text, int32_t n) {
    gCalls.emplace_back(text, static_cast<size_t>(n));
    return 64;
}
int32_t RecordRead(int32_t, char*) {
    gCalls.emplace_back("read");
    return 5;
}
int32_t RecordTimeout(int32_t s) {
    gCalls.push_back("timeout " + std::to_string(s));
    return 0;
}

// Blocking calls go through the wait; a call made while one is in progress reaches no instrument
// and is refused, whatever it is, so another exchange can never slip in between a command and its
// answer.
TEST(Km5534Binding, BlockingCallsGoThroughTheWaitAndACallMadeMeanwhileIsRefused) {
    kmlink::Km5534Api api{};
    api.WriteA = &RecordWrite;
    api.ReadA = &RecordRead;
    api.SetReadTimeout = &RecordTimeout;
    api.Status = &FakeStatus;
    kmlink::SetKm5534Api(api);
    gCalls.clear();
    MeanwhileWait wait;
    std::vector<int32_t> refused;
    wait.meanwhile = [&] {
        char buffer[80];
        refused.push_back(Km5534WriteA(1, "STA20", 5));
        refused.push_back(Km5534ReadA(1, buffer));
        refused.push_back(Km5534SetReadTimeout(0));
        refused.push_back(Km5534Status());
        EXPECT_TRUE(kmlink::LibraryCallInProgress());
    };
    EXPECT_EQ(Km5534WriteA(1, "BAL1", 4), 64);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"BAL1"}));
    EXPECT_EQ(refused, (std::vector<int32_t>{-1001, -1001, -1001, -1001}));
    EXPECT_EQ(wait.waits, 1) << "only the blocking call waits";
    wait.meanwhile = nullptr;
    EXPECT_EQ(Km5534SetReadTimeout(7), 0);
    EXPECT_EQ(wait.waits, 1) << "a quick call runs in place";
    EXPECT_FALSE(kmlink::LibraryCallInProgress());
    kmlink::UnbindKm5534Library();
}

// The status poll and the monitors look at the instruments in the background: their blocking
// calls go through the wait like every other, so the windows stay painted while the instrument
// works (what the wait does with the user's input meanwhile is its own affair).
TEST(Km5534Binding, BackgroundExchangesGoThroughTheWaitToo) {
    kmlink::Km5534Api api{};
    api.ReadA = &RecordRead;
    kmlink::SetKm5534Api(api);
    MeanwhileWait wait;
    char buffer[80];
    {
        platform::BackgroundExchanges background;
        EXPECT_EQ(Km5534ReadA(1, buffer), 5);
    }
    EXPECT_EQ(wait.waits, 1);
    EXPECT_EQ(Km5534ReadA(1, buffer), 5);
    EXPECT_EQ(wait.waits, 2);
    kmlink::UnbindKm5534Library();
}

// Background work whose instrument commands wait for it (the monitor cycle, the status poll) hands
// the user's kept input over before each call that starts an exchange (a write), whichever step of
// it makes the call (a fetch, a recovery's question, a retry), never inside a call and never
// between a question and the reads of its answer: so a recovery of several exchanges does not keep
// a click for all of them, and nothing the click does comes between a question and its answer.
// Other background work (the start dialog's poll, whose commands run at once) and the calls of a
// command leave it to the event loop.
TEST(Km5534Binding, CommandsWaitingBackgroundWorkHandsTheUsersInputOverBeforeEachQuestion) {
    kmlink::Km5534Api api{};
    api.ReadA = &RecordRead;
    api.WriteA = &RecordWrite;
    kmlink::SetKm5534Api(api);
    gCalls.clear();
    struct Counting : MeanwhileWait {
        void carryOutKeptInput() override {
            ++handOvers;
            callsAtHandOver.push_back(gCalls.size());
            insideACall = insideACall || kmlink::LibraryCallInProgress();
        }
        int handOvers = 0;
        std::vector<size_t> callsAtHandOver;
        bool insideACall = false;
    } wait;
    char buffer[80];
    {
        platform::BackgroundExchanges background;
        MonitorCycleScope commandsWait;
        for (const char* question : {"MON0", "STA20"}) {
            EXPECT_EQ(Km5534WriteA(1, question, static_cast<int32_t>(std::strlen(question))), 64);
            EXPECT_EQ(Km5534ReadA(1, buffer), 5);
            EXPECT_EQ(Km5534ReadA(1, buffer), 5);
        }
        // A question and its two reads are three calls.
        EXPECT_EQ(wait.callsAtHandOver, (std::vector<size_t>{0, 3})) << "not once before each question";
        EXPECT_FALSE(wait.insideACall);
    }
    {
        platform::BackgroundExchanges startDialogsPoll;
        EXPECT_EQ(Km5534WriteA(1, "STA20", 5), 64);
    }
    EXPECT_EQ(Km5534WriteA(1, "BAL1", 4), 64);
    EXPECT_EQ(wait.handOvers, 2) << "input was handed over where commands run at once";
    kmlink::UnbindKm5534Library();
}

}  // namespace
