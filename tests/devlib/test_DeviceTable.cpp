// The library's states: enumeration, close, status, index checks and time-outs, as tables of
// steps run against a device root with scripted instruments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "devlib/km5534_lib.h"
#include "platform/usbdriver/testing/TestPeer.h"

namespace {

using usbdriver::testing::TestPeer;

// One call in a state table: a label for the trace, the call made on the case's peer, and the
// value it must return.
struct Step {
    const char* what;
    std::function<int32_t(TestPeer&)> call;
    int32_t expected;
};

// A socket in the device root. A refusing one is added with AddRefusingSocket and takes no
// instrument index.
struct Socket {
    const char* name;
    bool refuses;
};

// A case's steps run in order against the same library state, so each step sees what the earlier
// ones left.
struct StateCase {
    const char* name;
    std::vector<Socket> sockets;  // instruments are numbered in this order, refusing ones skipped
    std::vector<Step> steps;
};

// In these cases WriteA returns 64 on a live index and -1001 on one that is closed or out of
// range.
int32_t WriteRun(int32_t index) { return Km5534WriteA(index, "RUN", 3); }

// Every transfer export on `index`, each expected to report the bad index.
std::vector<Step> EveryTransferFails(int32_t index) {
    // The buffers are static, so lambdas that capture only the index stay valid after this
    // function returns.
    static char text[80];
    static uint8_t bytes[600];
    static char big[kKm5534ReadAsBufferSize];
    // The two descriptor getters return 0 on a dead index, unlike the transfers' -1001.
    return {
        {"WriteA", [=](TestPeer&) { return WriteRun(index); }, -1001},
        {"ReadA", [=](TestPeer&) { return Km5534ReadA(index, text); }, -1001},
        {"ReadA0", [=](TestPeer&) { return Km5534ReadA0(index, text); }, -1001},
        {"ReadAs", [=](TestPeer&) { return Km5534ReadAs(index, big); }, -1001},
        {"ReadB", [=](TestPeer&) { return Km5534ReadB(index, bytes, 64); }, -1001},
        {"WriteB", [=](TestPeer&) { return Km5534WriteB(index, bytes, 600); }, -1001},
        {"GetDeviceDescriptor", [=](TestPeer&) { return Km5534GetDeviceDescriptor(index, bytes); }, 0},
        {"GetConfigDescriptor", [=](TestPeer&) { return Km5534GetConfigDescriptor(index, bytes); }, 0},
    };
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Expects 3, so this step fits only cases with three sockets that are not refusing.
const Step kCount3{"CountDevices", [](TestPeer&) { return Km5534CountDevices(); }, 3};
const Step kClose{"Close", [](TestPeer&) { return Km5534Close(); }, 0};
Step Status(int32_t expected) { return {"Status", [](TestPeer&) { return Km5534Status(); }, expected}; }
Step Count(int32_t expected) { return {"CountDevices", [](TestPeer&) { return Km5534CountDevices(); }, expected}; }

// Closing in TearDown keeps a failed test from leaving the per-process library open for the next
// one.
class DeviceTableTest : public ::testing::Test {
protected:
    void TearDown() override { Km5534Close(); }
};

// Notable cases: counting again while open gives -1011 and keeps the table; Close while closed
// gives -1012; ResetPipe returns -1003 for any index outside 1..count, whatever its pipe argument;
// refusing sockets are skipped, so indexes 1 and 2 go to b and d; CloseDevice ignores indexes 0
// and 5; the time-outs set survive Close.
TEST_F(DeviceTableTest, StateMachine) {
    const StateCase cases[] = {
        {"CountWithNoneAttachedFailsAndEnumeratesAgain",
         {},
         {Count(-1001), Status(0), Count(-1001),
          {"attach one", [](TestPeer& p) { return p.AddInstrument("late"); }, 0}, Count(1), Status(1)}},
        {"CountTwiceKeepsTheTable",
         {{"a", false}, {"b", false}},
         {Count(2), Count(-1011), Status(1), {"WriteA(2)", [](TestPeer&) { return WriteRun(2); }, 64},
          {"WriteA(3)", [](TestPeer&) { return WriteRun(3); }, -1001},
          {"still one connection each", [](TestPeer& p) { return p.Connections(0) + p.Connections(1); }, 2}}},
        {"CloseWhileClosed", {{"a", false}}, {{"Close", [](TestPeer&) { return Km5534Close(); }, -1012}, Status(0)}},
        {"CloseThenEveryTransferOnTheOldIndexesFails",
         {{"a", false}, {"b", false}, {"c", false}},
         Join({{kCount3, kClose, Status(0)},
               {{"all three connections closed",
                 [](TestPeer& p) {
                     return int32_t{p.WaitForDisconnect(0)} + p.WaitForDisconnect(1) + p.WaitForDisconnect(2);
                 },
                 3}},
               EveryTransferFails(1), EveryTransferFails(2), EveryTransferFails(3),
               {{"Close again", [](TestPeer&) { return Km5534Close(); }, -1012}}})},
        {"ReopenAfterCloseConnectsAgain",
         {{"a", false}, {"b", false}, {"c", false}},
         {kCount3, kClose, kCount3, {"WriteA(3)", [](TestPeer&) { return WriteRun(3); }, 64},
          {"second connection", [](TestPeer& p) { return p.Connections(2); }, 2}}},
        {"ResetPipeChecksTheIndexOnly",
         {{"a", false}},
         {{"ResetPipe(1) closed", [](TestPeer&) { return Km5534ResetPipe(1, 0); }, -1003}, Count(1),
          {"ResetPipe(0)", [](TestPeer&) { return Km5534ResetPipe(0, 0); }, -1003},
          {"ResetPipe(1)", [](TestPeer&) { return Km5534ResetPipe(1, 1); }, 0},
          {"ResetPipe(2)", [](TestPeer&) { return Km5534ResetPipe(2, 0); }, -1003},
          {"ResetPipe(-1)", [](TestPeer&) { return Km5534ResetPipe(-1, 0); }, -1003}}},
        {"RefusingDeviceTakesNoIndexAndLaterOnesCloseUp",
         {{"a", true}, {"b", false}, {"c", true}, {"d", false}},
         {Count(2), {"WriteA(1)", [](TestPeer&) { return WriteRun(1); }, 64},
          {"index 1 is b", [](TestPeer& p) { return int32_t{p.WaitForReceived(0, 1)}; }, 1},
          {"WriteA(2)", [](TestPeer&) { return Km5534WriteA(2, "STA20", 5); }, 64},
          {"index 2 is d", [](TestPeer& p) { return int32_t{p.WaitForReceived(1, 1)}; }, 1}}},
        {"OnlyRefusingDevicesCountAsNone", {{"a", true}}, {Count(-1001), Status(0)}},
        {"CloseDeviceLowersTheCountAndIgnoresBadIndexes",
         {{"a", false}, {"b", false}},
         {Count(2), {"CloseDevice(0)", [](TestPeer&) { return Km5534CloseDevice(0); }, 0},
          {"CloseDevice(5)", [](TestPeer&) { return Km5534CloseDevice(5); }, 0},
          {"WriteA(2) still", [](TestPeer&) { return WriteRun(2); }, 64},
          {"CloseDevice(2)", [](TestPeer&) { return Km5534CloseDevice(2); }, 0},
          {"b disconnected", [](TestPeer& p) { return int32_t{p.WaitForDisconnect(1)}; }, 1},
          {"WriteA(2) gone", [](TestPeer&) { return WriteRun(2); }, -1001},
          {"WriteA(1)", [](TestPeer&) { return WriteRun(1); }, 64}, Status(1), kClose}},
        {"TimeoutsSurviveOpenAndClose",
         {{"a", false}},
         {{"SetReadTimeout(7)", [](TestPeer&) { return Km5534SetReadTimeout(7); }, 7}, Count(1), kClose,
          {"GetReadTimeout", [](TestPeer&) { return Km5534GetReadTimeout(); }, 7},
          {"SetWriteTimeout(3)", [](TestPeer&) { return Km5534SetWriteTimeout(3); }, 3},
          {"GetWriteTimeout", [](TestPeer&) { return Km5534GetWriteTimeout(); }, 3},
          {"SetReadTimeout(60)", [](TestPeer&) { return Km5534SetReadTimeout(60); }, 60},
          {"GetReadTimeout", [](TestPeer&) { return Km5534GetReadTimeout(); }, 60}}},
        {"NoOperationExportsReturnTheirArgument",
         {},
         {{"StopControl", [](TestPeer&) { return Km5534StopControl(42); }, 42},
          {"StopRead", [](TestPeer&) { return Km5534StopRead(-7); }, -7},
          {"StopWrite", [](TestPeer&) { return Km5534StopWrite(0); }, 0},
          {"ResetDevice", [](TestPeer&) { return Km5534ResetDevice(1); }, 0}}},
    };
    // Each case gets a fresh peer as its device root and a 1 s read time-out, so a time-out set by
    // an earlier case, such as 60, does not carry over.
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPeer peer;
        peer.UseAsDeviceRoot();
        Km5534SetReadTimeout(1);
        for (const Socket& s : c.sockets) {
            if (s.refuses)
                peer.AddRefusingSocket(s.name);
            else
                peer.AddInstrument(s.name);
        }
        // EXPECT rather than ASSERT, so one wrong step still lets the rest of the case run and
        // report.
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(step.call(peer), step.expected);
        }
        Km5534Close();
    }
}

// With the device root pointing at a directory that does not exist, counting fails with -1001 and
// the status stays 0.
TEST_F(DeviceTableTest, DeviceRootWithoutInstrumentsOrMissingCountsNone) {
    setenv("KM5534_DEVICE_ROOT", "/nonexistent/km5534-root", 1);
    EXPECT_EQ(Km5534CountDevices(), -1001);
    EXPECT_EQ(Km5534Status(), 0);
}

}  // namespace

namespace {

// How often the refusal of `root` was said in the captured standard error.
int Refusals(const std::string& err, const std::string& root) {
    // Counts every occurrence, resuming the search one character past each match.
    int n = 0;
    for (size_t at = err.find("no instruments from " + root + ":"); at != std::string::npos;
         at = err.find("no instruments from " + root + ":", at + 1))
        ++n;
    return n;
}

}  // namespace

// Whoever can write into the device root can put an instrument of their own there: a root others
// may write into finds no instrument, and says why once.
TEST_F(DeviceTableTest, DeviceRootOthersCanWriteIntoFindsNoInstrument) {
    // 0700 and 0755 find the instrument. Any group or other write bit (0770, 0702, 0777, and 01777
    // with the sticky bit) gives -1001.
    struct Case {
        mode_t mode;
        int32_t count;
    } cases[] = {{0700, 1}, {0755, 1}, {0777, -1001}, {0770, -1001}, {0702, -1001}, {01777, -1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestPeer peer;
        peer.UseAsDeviceRoot();
        peer.AddInstrument("dev0");
        // The mode is changed after the instrument was added, so only the root's permissions
        // decide the count.
        ASSERT_EQ(chmod(peer.Root().c_str(), c.mode), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Km5534CountDevices(), c.count);
        Km5534Close();
        // Counting twice with a Close in between must still log the refusal only once in total.
        EXPECT_EQ(Km5534CountDevices(), c.count);
        Km5534Close();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Refusals(err, peer.Root()), c.count < 0 ? 1 : 0) << err;
        if (c.count < 0) {
            EXPECT_NE(err.find("other users can write into it"), std::string::npos) << err;
        }
        // Puts the root back to 0700 before the peer goes out of scope.
        chmod(peer.Root().c_str(), 0700);
    }
}
