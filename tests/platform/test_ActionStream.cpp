// The user's stream of actions without a window system: what is carried out, in which order, as
// input is kept, commands wait and the end is asked.
#include "platform/ActionStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

class ActionStreamTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetStream(); }
    void TearDown() override { platform::ResetStream(); }

public:
    // Input that notes `what` when carried out, then does `then`.
    void Input(const std::string& what, uint32_t givenAt = 0, bool passes = false,
               std::function<void()> then = nullptr) {
        platform::StreamKeptInput(
            [this, what, then] {
                done.push_back(what);
                if (then) then();
            },
            passes, givenAt);
    }
    void Command(const std::string& what, std::function<void()> then = nullptr) {
        platform::StreamWaitingCommand([this, what, then] {
            done.push_back(what);
            if (then) then();
        });
    }
    std::vector<std::string> done;
};

// Input handed over late (a window manager's close request) takes its place by the time it was
// given, never before a command and never before input whose time is not known; the clock wraps.
TEST_F(ActionStreamTest, InputTakesItsPlaceByTheTimeItWasGiven) {
    const struct {
        const char* name;
        std::function<void(ActionStreamTest&)> give;
        std::vector<std::string> expected;
    } cases[] = {
        {"in time order as it came",
         [](ActionStreamTest& t) {
             t.Input("press", 100);
             t.Input("release", 120);
             t.Input("close", 130);
         },
         {"press", "release", "close"}},
        {"a close handed over after a click given later",
         [](ActionStreamTest& t) {
             t.Input("exit click", 100);
             t.Input("monitor setting click", 350);
             t.Input("close", 110);
         },
         {"exit click", "close", "monitor setting click"}},
        {"equal times keep the order they came in",
         [](ActionStreamTest& t) {
             t.Input("first", 200);
             t.Input("second", 200);
         },
         {"first", "second"}},
        {"never before a command",
         [](ActionStreamTest& t) {
             t.Input("click", 300);
             t.Command("balance");
             t.Input("later click", 400);
             t.Input("close", 100);
         },
         {"click", "balance", "close", "later click"}},
        {"never before input of unknown time",
         [](ActionStreamTest& t) {
             t.Input("unknown", 0);
             t.Input("late", 50);
         },
         {"unknown", "late"}},
        {"across the clock's wrap",
         [](ActionStreamTest& t) {
             t.Input("before the wrap", 0xFFFFFF00u);
             t.Input("after the wrap", 0x00000100u);
             t.Input("close just before the wrap", 0xFFFFFFF0u);
         },
         {"before the wrap", "close just before the wrap", "after the wrap"}},
        {"many handed over late between the same two, one of them giving a command",
         [](ActionStreamTest& t) {
             t.Input("first", 100);
             t.Input("last", 10000);
             for (int i = 0; i < 40; ++i)
                 t.Input(i == 30 ? "giver" : "late", static_cast<uint32_t>(200 + i), false,
                         i == 30 ? std::function<void()>([&t] { t.Command("its command"); }) : nullptr);
         },
         [] {
             std::vector<std::string> order{"first"};
             order.insert(order.end(), 30, "late");
             order.insert(order.end(), {"giver", "its command"});
             order.insert(order.end(), 9, "late");
             order.push_back("last");
             return order;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ResetStream();
        done.clear();
        c.give(*this);
        platform::CarryOutStream(true);
        EXPECT_EQ(done, c.expected);
    }
}

// Without the commands' turn, input stops before the first waiting command, but for input that
// closes or cancels; a command the input gives takes that input's place; the commands then run in
// order with the input between them.
TEST_F(ActionStreamTest, CommandsWaitForTheirTurnAndTheInputGivenAfterThemWaitsBehind) {
    Command("set");
    Input("edit");
    Input("cancel", 0, true);
    Input("balance click", 0, false, [this] { Command("balance"); });
    Input("monitor setting");
    platform::CarryOutStream(false);
    EXPECT_EQ(done, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(platform::CommandsWaitInStream());
    platform::CarryOutStream(true);
    EXPECT_EQ(done, (std::vector<std::string>{"cancel", "set", "edit", "balance click", "balance",
                                              "monitor setting"}));
    EXPECT_FALSE(platform::CommandsWaitInStream() || platform::InputWaitsInStream());
}

// Once the end is asked nothing more is carried out or taken, whatever asks for it.
TEST_F(ActionStreamTest, NothingIsCarriedOutOrTakenOnceTheEndIsAsked) {
    Input("exit", 0, false, [] { platform::EndStream(); });
    Input("monitor setting");
    Command("balance");
    platform::CarryOutStream(true);
    Input("open data file");
    Command("start");
    platform::CarryOutStream(true);
    EXPECT_EQ(done, std::vector<std::string>{"exit"});
    EXPECT_TRUE(platform::StreamEnded());
    EXPECT_FALSE(platform::CommandsWaitInStream() || platform::InputWaitsInStream());
}

}  // namespace
