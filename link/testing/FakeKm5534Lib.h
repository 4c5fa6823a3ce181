// An in-process stand-in for km5534_lib.so, for tests of the command layer and of everything
// built on it. It installs itself as the library table on construction and removes itself on
// destruction. Every call is recorded (with the busy flag as it stood during the call); reads
// are answered from a script of queued replies, writes with the framed packet size unless a
// result is queued. Only one fake can be installed at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kmlink::testing {

struct FakeCall {
    enum class Kind { WriteA, ReadA, ReadB, WriteB, SetReadTimeout, CountDevices, Close, Status, Other };
    Kind kind = Kind::Other;
    int32_t device = 0;
    std::string data;    // WriteA: the command text as handed over (length bytes); WriteB: the bytes
    int32_t length = 0;  // WriteA/ReadB/WriteB: the byte count; SetReadTimeout: the seconds
    int32_t result = 0;  // what the fake returned
    int16_t busy = 0;    // gUsbBusy during the call
};

// One scripted answer of Km5534ReadA.
struct FakeReply {
    enum class Kind { Line, Packet, Result };
    Kind kind = Kind::Line;
    std::string text;    // Line: the reply line (CR LF is added); Packet: raw bytes, blank-padded to 64
    int32_t result = 0;  // Result: returned as is (for example -1005), the buffer untouched
};

class FakeKm5534Lib {
public:
    // Installs itself and forgets the command layer's marks of links out of step (a fresh link).
    FakeKm5534Lib();
    ~FakeKm5534Lib();
    FakeKm5534Lib(const FakeKm5534Lib&) = delete;
    FakeKm5534Lib& operator=(const FakeKm5534Lib&) = delete;

    // --- script ---
    void replyLine(const std::string& line) { replies.push_back({FakeReply::Kind::Line, line, 0}); }
    void replyPacket(const std::string& bytes) { replies.push_back({FakeReply::Kind::Packet, bytes, 0}); }
    void replyResult(int32_t result) { replies.push_back({FakeReply::Kind::Result, {}, result}); }
    void replyTimeout() { replyResult(-1005); }
    // The next Km5534WriteA returns this instead of the framed size (the text is still recorded).
    void writeResult(int32_t result) { writeResults.push_back(result); }
    // Km5534ReadB answers: bytes copied to the buffer and n returned, or a failure result.
    void readBlock(const std::string& bytes) { blocks.push_back({bytes, 0, true}); }
    void readBlockResult(int32_t result) { blocks.push_back({{}, result, false}); }

    // Called after every WriteA, before its result is returned: lets a test answer by command
    // (queue replies), move a clock, or look at shared state during the exchange.
    std::function<void(const FakeCall&)> onWrite;

    // The command layer's resynchronising request ("STA20", "LST1" or "MET" to a device it marked out of
    // step) is answered outside the script, as an instrument in step does: the write takes no
    // scripted result, and the next Km5534ReadB gets a status line carrying the serial number of
    // the slot of that device ("LST1": "ue,ue,ue,ue", "MET": "02") before any scripted block. Off:
    // it meets the script.
    bool answerResync = true;

    // --- state ---
    int32_t deviceCount = 8;         // indexes outside 1..deviceCount give -1001 without using the script
    int32_t readTimeoutSeconds = 7;  // last value of Km5534SetReadTimeout
    int32_t opened = 0;              // Km5534Status
    std::deque<FakeReply> replies;
    std::deque<int32_t> writeResults;
    struct Block {
        std::string bytes;
        int32_t result;
        bool ok;
    };
    std::deque<Block> blocks;
    std::vector<FakeCall> calls;

    // --- inspection ---
    std::vector<std::string> writtenTexts() const;  // texts of every WriteA, in order
    std::vector<FakeCall> callsOf(FakeCall::Kind kind) const;

    // The size the library reports for a text of `length` bytes: CR LF added, blank-padded to whole
    // 64-byte packets.
    static int32_t FramedSize(int32_t length) { return (length + 2 + 63) / 64 * 64; }
};

}  // namespace kmlink::testing
