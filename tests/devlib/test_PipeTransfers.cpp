// Transfers through the built library and the socket stand-in, against a scripted instrument.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LibraryFixture.h"
#include "platform/usbdriver/Frame.h"

namespace {

using usbdriver::testing::PeerFrame;
using usbdriver::testing::TestPeer;
using Clock = std::chrono::steady_clock;

std::string Blanks(size_t n) { return std::string(n, ' '); }
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Milliseconds a call took: tells a failure "at once" from one after the 1 s read time-out.
template <typename F>
long long ElapsedMs(F&& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using TransferTest = LibraryTest;

TEST_F(TransferTest, WriteAFramesTheCommandIntoPackets) {
    struct Case {
        const char* name;
        int32_t length;
        int32_t expected;  // result; the frame is written only when it is positive
    };
    const Case cases[] = {
        {"Empty", 0, 64},          {"Run", 3, 64},           {"OnePacketFull", 62, 64},
        {"SpillsIntoSecond", 63, 128}, {"Maximum", 1086, 1088}, {"TooLongForStaging", 1087, -1009},
        {"MinusTwo", -2, -1009},   {"MinusOne", -1, -1009},  {"Negative", -100, -1009},
    };
    OpenWith(1);
    size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text(c.length > 0 ? static_cast<size_t>(c.length) : 0, 'A');
        if (c.length == 3) text = "RUN";
        // A text that must not be read past its length, even when the call is refused.
        std::string storage = text + std::string(2000, 'Z');
        EXPECT_EQ(Km5534WriteA(1, storage.data(), c.length), c.expected);
        // A marker after each call shows whether the call itself wrote anything.
        ASSERT_EQ(Km5534WriteA(1, "MARK", 4), 64);
        frames += c.expected > 0 ? 2 : 1;
        ASSERT_TRUE(peer().WaitForReceived(0, frames));
        std::vector<PeerFrame> got = peer().Received(0);
        if (c.expected > 0) {
            const PeerFrame& frame = got[frames - 2];
            EXPECT_EQ(frame.kind, usbdriver::kOutData);
            EXPECT_EQ(frame.Text(), text + "\r\n" + Blanks(static_cast<size_t>(c.expected) - text.size() - 2));
        }
        EXPECT_EQ(got[frames - 1].Text().substr(0, 6), "MARK\r\n");
    }
    EXPECT_EQ(Km5534WriteA(2, "RUN", 3), -1001);
    EXPECT_EQ(Km5534WriteA(0, "RUN", 3), -1001);
}

TEST_F(TransferTest, ReadAExtractsTheLineAndLeavesTheCallersLaterBytes) {
    struct Case {
        const char* name;
        std::string transfer;  // one input transfer
        int32_t expected;
        std::string buffer;  // the caller's 80 bytes afterwards
    };
    const std::string x64(64, 'X');
    const Case cases[] = {
        {"NormalLine", "END\r\n" + Blanks(59), 3, std::string("END\0\n", 5) + Blanks(75)},
        {"CrLfAtStart", "\r\nABC" + Blanks(59), 0, std::string("\0\n", 2) + Blanks(78)},
        {"LoneCrIsData", "AB\rCD" + Blanks(59), 64, "AB\rCD" + Blanks(75)},
        {"LeadingLoneLfIsData", "\nAB\r\n" + Blanks(59), 3, std::string("\nAB\0\n", 5) + Blanks(75)},
        {"NoLineEnd", x64, 64, x64 + Blanks(16)},
        {"FirstLineEndOnly", "OK\r\nEND\r\n" + Blanks(55), 2, std::string("OK\0\n", 4) + Blanks(76)},
        {"ShortTransferWithoutLineEndGivesWhatArrived", "ABC", 3, "ABC" + Blanks(77)},
    };
    OpenWith(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer().SendTransfer(0, c.transfer);
        std::string buffer = Blanks(80);
        EXPECT_EQ(Km5534ReadA(1, buffer.data()), c.expected);
        EXPECT_EQ(buffer, c.buffer);
    }
}

TEST_F(TransferTest, ReadA0GivesTheRawPacket) {
    OpenWith(1);
    std::vector<uint8_t> packet = TestPeer::Packet("END\r\n");
    peer().SendTransfer(0, packet);
    char buffer[64];
    ASSERT_EQ(Km5534ReadA0(1, buffer), 64);
    EXPECT_EQ(std::string(buffer, 64), Bytes(packet));
    EXPECT_EQ(Km5534ReadA0(2, buffer), -1001);
}

TEST_F(TransferTest, WriteBSendsChunksOfAtMost512) {
    struct Case {
        const char* name;
        int32_t count;
        std::vector<size_t> chunks;
    };
    const Case cases[] = {
        {"ThreeChunks", 1300, {512, 512, 276}},
        {"ExactlyOne", 512, {512}},
        {"One", 1, {1}},
        {"JustOverOne", 513, {512, 1}},
    };
    OpenWith(1);
    size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(static_cast<size_t>(c.count));
        for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 7 + 3);
        EXPECT_EQ(Km5534WriteB(1, data.data(), c.count), c.count);
        frames += c.chunks.size();
        ASSERT_TRUE(peer().WaitForReceived(0, frames));
        std::vector<PeerFrame> got = peer().Received(0);
        std::vector<uint8_t> joined;
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            const PeerFrame& frame = got[frames - c.chunks.size() + k];
            EXPECT_EQ(frame.payload.size(), c.chunks[k]) << "chunk " << k;
            joined.insert(joined.end(), frame.payload.begin(), frame.payload.end());
        }
        EXPECT_EQ(joined, data);
    }
}

TEST_F(TransferTest, WriteBRefusesBadLengthsWithoutWriting) {
    OpenWith(1);
    uint8_t data[16] = {};
    EXPECT_EQ(Km5534WriteB(1, data, 0), -1009);
    EXPECT_EQ(Km5534WriteB(1, data, -5), -1009);
    EXPECT_EQ(Km5534WriteB(2, data, 16), -1001);
    ASSERT_EQ(Km5534WriteA(1, "MARK", 4), 64);
    ASSERT_TRUE(peer().WaitForReceived(0, 1));
    EXPECT_EQ(peer().Received(0).size(), 1u);
}

TEST_F(TransferTest, WriteBStopsAtTheFailingChunkAndKeepsTheOnesWritten) {
    OpenWith(1);
    // The instrument goes away as soon as the first chunk arrives; far more data than the socket
    // can buffer makes sure a later chunk meets the closed link.
    peer().SetHandler(0, [](TestPeer& p, int instrument, const PeerFrame&) { p.Unplug(instrument); });
    std::vector<uint8_t> data(8 * 1024 * 1024, 0x5A);
    EXPECT_EQ(Km5534WriteB(1, data.data(), static_cast<int32_t>(data.size())), -1008);
    std::vector<PeerFrame> got = peer().Received(0);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), 512u);
    EXPECT_LT(got.size(), data.size() / 512);
}

TEST_F(TransferTest, ReadBReturnsWhatTheTransferHeld) {
    OpenWith(1);
    std::vector<uint8_t> block(65536);
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(k ^ (k >> 8));
    std::vector<uint8_t> buffer(65536, 0xEE);

    // A complete block.
    peer().SendTransfer(0, block);
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 65536), 65536);
    EXPECT_EQ(buffer, block);

    // The instrument cuts its transfer short mid-block: the read reports what arrived, not 65536.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    peer().SendTransfer(0, std::vector<uint8_t>(block.begin(), block.begin() + 1000));
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 65536), 1000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1000, block.begin()));
    EXPECT_EQ(buffer[1000], 0xEE);

    // The rest of a longer transfer waits for the next read; a new transfer is not joined to it.
    peer().SendTransfer(0, std::vector<uint8_t>(block.begin(), block.begin() + 100));
    peer().SendTransfer(0, std::string("NEXT"));
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 64), 64);
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 64), 36);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 36, block.begin() + 64));
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 64), 4);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "NEXT");

    // A zero-length transfer ends a read with nothing; a read of nothing completes at once.
    peer().SendTransfer(0, std::vector<uint8_t>{});
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 64), 0);
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), 0), 0);
    EXPECT_EQ(Km5534ReadB(1, buffer.data(), -1), -1);
    EXPECT_EQ(Km5534ReadB(2, buffer.data(), 64), -1001);
}

TEST_F(TransferTest, ReadsTimeOutWithTheirOwnCodesAndLeaveTheBufferAlone) {
    struct Case {
        const char* name;
        int32_t (*read)(char* buffer);
        int32_t expected;
    };
    const Case cases[] = {
        {"ReadA", [](char* b) { return Km5534ReadA(1, b); }, -1005},
        {"ReadA0", [](char* b) { return Km5534ReadA0(1, b); }, -1005},
        {"ReadB", [](char* b) { return Km5534ReadB(1, reinterpret_cast<uint8_t*>(b), 64); }, -1},
        {"ReadAs", [](char* b) { return Km5534ReadAs(1, b); }, -1013},
    };
    OpenWith(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(kKm5534ReadAsBufferSize, ' ');
        long long ms = ElapsedMs([&] { EXPECT_EQ(c.read(buffer.data()), c.expected); });
        EXPECT_GE(ms, 900);  // it waited for the 1 s read time-out
        if (c.expected != -1013) {
            EXPECT_EQ(buffer, std::string(kKm5534ReadAsBufferSize, ' '));
        }
    }
}

// Guards against the crash on a null reply buffer: every read refuses it before it takes anything,
// with something waiting on the link and with nothing waiting, and the waiting reply stays for
// the next read.
TEST_F(TransferTest, ReadsRefuseANullBufferAndLeaveTheReplyWaiting) {
    struct Case {
        const char* name;
        int32_t (*read)(char* buffer);
        int32_t refused;
    };
    const Case cases[] = {
        {"ReadA", [](char* b) { return Km5534ReadA(1, b); }, -1009},
        {"ReadA0", [](char* b) { return Km5534ReadA0(1, b); }, -1009},
        {"ReadAs", [](char* b) { return Km5534ReadAs(1, b); }, -1009},
        {"ReadB", [](char* b) { return Km5534ReadB(1, reinterpret_cast<uint8_t*>(b), 64); }, -1},
    };
    OpenWith(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long long ms = ElapsedMs([&] { EXPECT_EQ(c.read(nullptr), c.refused); });
        EXPECT_LT(ms, 500);  // refused at once, not after the read time-out
        peer().SendTransfer(0, TestPeer::Packet("END\r\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(c.read(nullptr), c.refused);
        std::string buffer(kKm5534ReadAsBufferSize, ' ');
        EXPECT_EQ(Km5534ReadA(1, buffer.data()), 3);
    }
}

// Guards against the use-after-free of closing the library while another thread reads: the close
// waits for the read to end, the read ends with its own result, and the library is closed after.
TEST_F(TransferTest, CloseFromAnotherThreadWaitsForARunningRead) {
    OpenWith(1);
    std::atomic<bool> reading{false};
    std::atomic<int32_t> result{0};
    Clock::time_point readStart;
    std::thread reader([&] {
        std::string buffer(80, ' ');
        readStart = Clock::now();
        reading = true;
        result = Km5534ReadA(1, buffer.data());  // nothing comes: the 1 s time-out
    });
    while (!reading) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the read is waiting
    EXPECT_EQ(Km5534Close(), 0);
    const auto closed = Clock::now();
    reader.join();
    // Normally the read was waiting and timed out; on a loaded machine the close may have come
    // first, and the read then finds no instrument. Either way it never touched a closed device.
    EXPECT_TRUE(result.load() == -1005 || result.load() == -1001) << result.load();
    // A read that ran to its time-out held the library for that second: the close returned only
    // after it (a lower bound only, which load never breaks).
    if (result.load() == -1005)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(closed - readStart).count(), 900);
    EXPECT_EQ(Km5534Status(), 0);
    std::string buffer(80, ' ');
    EXPECT_EQ(Km5534ReadA(1, buffer.data()), -1001);
}

TEST_F(TransferTest, LateReplyLandsInTheNextRead) {
    OpenWith(1);
    ASSERT_EQ(Km5534WriteA(1, "STA20", 5), 64);
    std::string buffer = Blanks(80);
    EXPECT_EQ(Km5534ReadA(1, buffer.data()), -1005);
    // The reply comes after the time-out: it waits for the next read, as on the real link.
    peer().SendTransfer(0, TestPeer::Packet("01,M,END\r\n"));
    EXPECT_EQ(Km5534ReadA(1, buffer.data()), 8);
    EXPECT_EQ(buffer.substr(0, 10), std::string("01,M,END\0\n", 10));
}

TEST_F(TransferTest, LostLinkFailsEveryTransferAtOnce) {
    struct Case {
        const char* name;
        void (*lose)(TestPeer& peer);
    };
    const Case cases[] = {
        {"UnpluggedBetweenTransfers", [](TestPeer& p) { p.Unplug(0); }},
        {"UnpluggedMidTransfer",
         [](TestPeer& p) {
             std::vector<uint8_t> partial(usbdriver::kFrameHeaderSize + 10, 'P');
             usbdriver::PutFrameHeader(partial.data(), usbdriver::kInTransfer, 128);
             p.SendRaw(0, partial);
             p.Unplug(0);
         }},
        {"UnknownFrameKind", [](TestPeer& p) { p.SendRaw(0, {9, 0, 0, 0, 0}); }},
        {"OutDataFromTheInstrument", [](TestPeer& p) { p.SendRaw(0, {1, 1, 0, 0, 0, 'x'}); }},
        {"OversizedFrame", [](TestPeer& p) { p.SendRaw(0, {2, 0xFF, 0xFF, 0xFF, 0xFF}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OpenWith(1);
        c.lose(peer());
        std::vector<uint8_t> buffer(128, 0xEE);
        // The first read finds the link gone; every transfer after it fails without waiting.
        EXPECT_LT(ElapsedMs([&] { EXPECT_EQ(Km5534ReadB(1, buffer.data(), 128), -1); }), 500);
        EXPECT_LT(ElapsedMs([&] {
                      EXPECT_EQ(Km5534ReadA(1, reinterpret_cast<char*>(buffer.data())), -1005);
                      EXPECT_EQ(Km5534ReadAs(1, std::string(kKm5534ReadAsBufferSize, ' ').data()), -1013);
                      EXPECT_EQ(Km5534WriteA(1, "RUN", 3), -1007);
                      EXPECT_EQ(Km5534WriteB(1, buffer.data(), 16), -1008);
                      EXPECT_EQ(Km5534GetDeviceDescriptor(1, buffer.data()), 0);
                  }),
                  500);
        EXPECT_EQ(Km5534Status(), 1);  // a lost instrument is found again only by a new enumeration
    }
}

TEST_F(TransferTest, WriteToAnUnpluggedInstrumentFailsWithoutSignal) {
    OpenWith(1);
    peer().Unplug(0);
    ASSERT_TRUE(peer().WaitForDisconnect(0));
    // Without MSG_NOSIGNAL this would raise SIGPIPE and end the test process.
    EXPECT_EQ(Km5534WriteA(1, "RUN", 3), -1007);
    uint8_t data[600] = {};
    EXPECT_EQ(Km5534WriteB(1, data, 600), -1008);
}

TEST_F(TransferTest, ReadAsGathersUpToTheTerminatingLine) {
    struct Case {
        const char* name;
        std::vector<std::string> packets;
        int32_t expected;
        std::string text;
    };
    const std::string x64(64, 'X');
    const Case cases[] = {
        {"TerminatorOpensSecondPacketCutsPadding",
         {"ABCDE\r\n" + Blanks(57), "END       \r\n" + Blanks(52)},
         19,
         "ABCDE\r\nEND       \r\n"},
        {"FirstPacketWithoutLineEndIsKept", {x64, "END       \r\n" + Blanks(52)}, 76, x64 + "END       \r\n"},
        {"TerminatorInsideOnePacket", {"12345END       \r\n" + Blanks(47)}, 17, "12345END       \r\n"},
        {"ErrorTerminator", {"ERR-12    \r\n" + Blanks(52)}, 12, "ERR-12    \r\n"},
        {"TerminatorSplitOverTwoPackets",
         {std::string(58, 'D') + "END   ", "    \r\n" + Blanks(58)},
         70,
         std::string(58, 'D') + "END       \r\n"},
        {"EndWithoutLineEndIsData",
         {"END" + Blanks(61), "END       \r\n" + Blanks(52)},
         76,
         "END" + Blanks(61) + "END       \r\n"},
        {"TerminatorSplitAfterSeveralPackets",
         {x64, x64, std::string(58, 'D') + "END   ", "    \r\n" + Blanks(58)},
         198,
         x64 + x64 + std::string(58, 'D') + "END       \r\n"},
        {"NulInsideTheReplyIsKept", {std::string("AB\0CD", 5) + "END       \r\n" + Blanks(47)}, 17, "AB"},
        {"ThreePacketsOfLines",
         {"L1\r\n" + Blanks(60), "L2\r\n" + Blanks(60), "END       \r\n" + Blanks(52)},
         64 + 4 + 12,
         "L1\r\n" + Blanks(60) + "L2\r\nEND       \r\n"},
    };
    OpenWith(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& packet : c.packets) peer().SendTransfer(0, packet);
        std::string buffer(kKm5534ReadAsBufferSize, '#');
        ASSERT_EQ(Km5534ReadAs(1, buffer.data()), c.expected);
        EXPECT_EQ(std::string(buffer.c_str()), c.text);
    }
}

TEST_F(TransferTest, ReadAsNeverWritesPastItsBuffer) {
    OpenWith(1);
    const int packets = kKm5534ReadAsBufferSize / 64 + 10;
    for (int k = 0; k < packets; ++k) peer().SendTransfer(0, std::string(64, 'X'));
    // The buffer of the documented size, followed by a guard the call must not touch.
    std::vector<char> buffer(kKm5534ReadAsBufferSize + 256, '#');
    EXPECT_EQ(Km5534ReadAs(1, buffer.data()), -1013);
    EXPECT_EQ(std::string(buffer.begin() + kKm5534ReadAsBufferSize, buffer.end()), std::string(256, '#'));
}

TEST_F(TransferTest, DescriptorQueriesSendTheirControlAndReturnTheFlag) {
    struct Case {
        const char* name;
        int32_t (*query)(int32_t, uint8_t*);
        uint32_t code;
        bool success;
    };
    const Case cases[] = {
        {"Device", &Km5534GetDeviceDescriptor, usbdriver::kIoctlDeviceDescriptor, true},
        {"Config", &Km5534GetConfigDescriptor, usbdriver::kIoctlConfigDescriptor, true},
        {"DeviceRefused", &Km5534GetDeviceDescriptor, usbdriver::kIoctlDeviceDescriptor, false},
    };
    OpenWith(1);
    std::atomic<bool> success = true;
    peer().SetHandler(0, [&success](TestPeer& p, int instrument, const PeerFrame& frame) {
        if (frame.kind != usbdriver::kControlReq) return;
        // An input transfer that overtakes the reply stays for the next read.
        p.SendTransfer(instrument, std::string("BEFORE"));
        std::vector<uint8_t> reply(32);
        for (size_t k = 0; k < reply.size(); ++k) reply[k] = static_cast<uint8_t>(0x80 + k);
        p.SendControlReply(instrument, success, reply);
    });
    size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        success = c.success;
        uint8_t buffer[32];
        std::memset(buffer, 0x11, sizeof(buffer));
        EXPECT_EQ(c.query(1, buffer) != 0, c.success);
        ASSERT_TRUE(peer().WaitForReceived(0, ++frames));
        const PeerFrame request = peer().Received(0)[frames - 1];
        ASSERT_EQ(request.kind, usbdriver::kControlReq);
        ASSERT_EQ(request.payload.size(), 36u);
        EXPECT_EQ(usbdriver::GetLe32(request.payload.data()), c.code);
        EXPECT_EQ(request.payload[4], 0x11);
        if (c.success) {
            EXPECT_EQ(buffer[31], 0x80 + 31);
        }
        uint8_t read[64];
        EXPECT_EQ(Km5534ReadB(1, read, 64), 6);
        EXPECT_EQ(std::string(read, read + 6), "BEFORE");
    }
    uint8_t buffer[32];
    EXPECT_EQ(Km5534GetDeviceDescriptor(0, buffer), 0);
    EXPECT_EQ(Km5534GetConfigDescriptor(2, buffer), 0);
}

}  // namespace
