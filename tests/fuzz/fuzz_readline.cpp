// The library's reply readers fed arbitrary input transfers through the driver stand-in: a peer
// thread in this process answers over the instrument socket, the library reads with the real
// exports. Each input gets a fresh connection; the peer sends everything, then unplugs, so every
// read ends at once (data, or the unplug) and no input waits for the read time-out.
//
// Input: byte 0 picks the reader (ReadA, ReadAs, ReadB, raw frames), byte 1 a parameter (ReadAs:
// how often the transfers are repeated, to reach the reply limit; ReadB: the byte count), the rest
// is cut at 0xFF bytes into the transfers (raw frames: sent as they stand).
//
// ReadA and ReadB are checked against a model of the transfers (a read takes at most its count of
// the current transfer; a line ends at the first CR LF; the caller's bytes after the LF stay
// untouched); ReadAs against the shape of its result (a terminating line at its end, inside the
// buffer).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "devlib/km5534_lib.h"
#include "platform/usbdriver/Frame.h"
#include "platform/usbdriver/testing/TestPeer.h"

namespace {

constexpr int32_t kReadAscii = -1005;
constexpr int32_t kReadMulti = -1013;
constexpr size_t kPacket = 64;
constexpr size_t kReplyBuffer = 80;  // what the program hands to Km5534ReadA
constexpr uint8_t kCanary = 0xA5;
// Everything is sent before the host reads; stay well inside the socket's send buffer.
constexpr size_t kMaxWire = 96 * 1024;

usbdriver::testing::TestPeer* gPeer = nullptr;


void Connect() {
    const int before = gPeer->Connections(0);
    FUZZ_CHECK(Km5534CountDevices() == 1);
    // The peer accepts on its own thread; send nothing before it holds the new connection.
    while (gPeer->Connections(0) == before) std::this_thread::yield();
}

void AppendFrame(std::vector<uint8_t>& wire, std::string_view payload) {
    const size_t at = wire.size();
    wire.resize(at + usbdriver::kFrameHeaderSize + payload.size());
    usbdriver::PutFrameHeader(wire.data() + at, usbdriver::kInTransfer,
                              static_cast<uint32_t>(payload.size()));
    if (!payload.empty())
        std::memcpy(wire.data() + at + usbdriver::kFrameHeaderSize, payload.data(), payload.size());
}

// Reads of `count` bytes through the transfers, as the driver stand-in gives them.
// The transfers are views into the input, which outlives the model.
class TransferModel {
public:
    explicit TransferModel(std::vector<std::string_view> transfers) : transfers_(std::move(transfers)) {}
    bool Done() const { return index_ >= transfers_.size(); }
    std::string_view Next(size_t count) {
        const std::string_view t = transfers_[index_];
        const std::string_view chunk = t.substr(offset_, std::min(count, t.size() - offset_));
        offset_ += chunk.size();
        if (offset_ == t.size()) {
            ++index_;
            offset_ = 0;
        }
        return chunk;
    }

private:
    std::vector<std::string_view> transfers_;
    size_t index_ = 0;
    size_t offset_ = 0;
};

void CheckReadA(TransferModel& model) {
    // Exactly the buffer the program owns, so a write past it is caught.
    auto buffer = std::make_unique<uint8_t[]>(kReplyBuffer);
    for (;;) {
        std::memset(buffer.get(), kCanary, kReplyBuffer);
        const int32_t got = Km5534ReadA(1, reinterpret_cast<char*>(buffer.get()));
        if (model.Done()) {
            FUZZ_CHECK(got == kReadAscii);
            for (size_t i = 0; i < kReplyBuffer; ++i) FUZZ_CHECK(buffer[i] == kCanary);  // untouched
            return;
        }
        const std::string_view chunk = model.Next(kPacket);
        if (got < 0) std::fprintf(stderr, "ReadA gave %d where %zu bytes were due\n", got, chunk.size());
        size_t line_end = std::string::npos;
        for (size_t p = 1; p < chunk.size(); ++p)
            if (chunk[p] == '\n' && chunk[p - 1] == '\r') {
                line_end = p - 1;
                break;
            }
        if (line_end == std::string::npos) {
            FUZZ_CHECK(got == static_cast<int32_t>(chunk.size()));
            FUZZ_CHECK(std::memcmp(buffer.get(), chunk.data(), chunk.size()) == 0);
            for (size_t i = chunk.size(); i < kReplyBuffer; ++i) FUZZ_CHECK(buffer[i] == kCanary);
        } else {
            FUZZ_CHECK(got == static_cast<int32_t>(line_end));
            FUZZ_CHECK(std::memcmp(buffer.get(), chunk.data(), line_end) == 0);
            FUZZ_CHECK(buffer[line_end] == 0 && buffer[line_end + 1] == '\n');
            for (size_t i = line_end + 2; i < kReplyBuffer; ++i) FUZZ_CHECK(buffer[i] == kCanary);
        }
    }
}

void CheckReadB(TransferModel& model, int32_t count) {
    auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
    for (;;) {
        std::memset(buffer.get(), kCanary, static_cast<size_t>(count));
        const int32_t got = Km5534ReadB(1, buffer.get(), count);
        if (model.Done()) {
            FUZZ_CHECK(got == -1);
            return;
        }
        const std::string_view chunk = model.Next(static_cast<size_t>(count));
        if (got < 0) std::fprintf(stderr, "ReadB gave %d where %zu bytes were due\n", got, chunk.size());
        FUZZ_CHECK(got == static_cast<int32_t>(chunk.size()));
        FUZZ_CHECK(std::memcmp(buffer.get(), chunk.data(), chunk.size()) == 0);
    }
}

void CheckReadAs() {
    auto buffer = std::make_unique<char[]>(kKm5534ReadAsBufferSize);
    const int32_t got = Km5534ReadAs(1, buffer.get());
    if (got == kReadMulti) return;
    FUZZ_CHECK(got >= 12 && got < kKm5534ReadAsBufferSize);
    FUZZ_CHECK(buffer[got] == '\0');
    FUZZ_CHECK(buffer[got - 2] == '\r' && buffer[got - 1] == '\n');
    const char* line = buffer.get() + got - 12;
    FUZZ_CHECK(std::memcmp(line, "END", 3) == 0 || std::memcmp(line, "ERR-", 4) == 0);
}

void CheckRawFrames() {
    auto buffer = std::make_unique<uint8_t[]>(kReplyBuffer);
    // Every read takes at least a frame header or ends the connection, so this many reads always
    // reach the end.
    for (int reads = 0; reads < 100000; ++reads) {
        std::memset(buffer.get(), kCanary, kReplyBuffer);
        const int32_t got = Km5534ReadA(1, reinterpret_cast<char*>(buffer.get()));
        if (got == kReadAscii) return;
        FUZZ_CHECK(got >= 0 && got <= static_cast<int32_t>(kPacket));
        for (size_t i = kPacket; i < kReplyBuffer; ++i) FUZZ_CHECK(buffer[i] == kCanary);
    }
    std::abort();  // the reader never reached the end of a finite stream
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gPeer = new usbdriver::testing::TestPeer();  // lives as long as the process
    gPeer->AddInstrument("meter00");
    gPeer->UseAsDeviceRoot();
    // A read that waits at all is a fault of the harness or the code: keep the wait short.
    Km5534SetReadTimeout(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    const int mode = data[0] % 4;
    const uint8_t parameter = data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<uint8_t> wire;
    std::vector<std::string_view> transfers;  // in the order they are sent, for the model
    if (mode == 3) {
        wire.assign(rest.begin(), rest.end());
    } else {
        std::vector<std::string_view> cut;
        for (size_t start = 0;;) {
            size_t end = rest.find('\xff', start);
            if (end == std::string_view::npos) end = rest.size();
            cut.push_back(rest.substr(start, end - start));
            if (end == rest.size()) break;
            start = end + 1;
        }
        // One round of frames is made once; the repeats copy it whole while it fits.
        std::vector<uint8_t> round;
        round.reserve(rest.size() + 1 - cut.size() + cut.size() * usbdriver::kFrameHeaderSize);
        for (const std::string_view t : cut) AppendFrame(round, t);
        const int repeats = mode == 1 ? 1 + parameter : 1;
        wire.reserve(std::min(kMaxWire, round.size() * static_cast<size_t>(repeats)));
        for (int r = 0; r < repeats; ++r) {
            if (wire.size() + round.size() <= kMaxWire) {
                wire.insert(wire.end(), round.begin(), round.end());
                // ReadAs is checked by the shape of its result: only the other readers need the model.
                if (mode != 1) transfers.insert(transfers.end(), cut.begin(), cut.end());
                continue;
            }
            for (const std::string_view t : cut) {
                if (wire.size() + usbdriver::kFrameHeaderSize + t.size() > kMaxWire) break;
                AppendFrame(wire, t);
                if (mode != 1) transfers.push_back(t);
            }
        }
    }

    Connect();
    gPeer->SendRaw(0, wire);
    gPeer->Unplug(0);
    TransferModel model(std::move(transfers));
    switch (mode) {
        case 0: CheckReadA(model); break;
        case 1: CheckReadAs(); break;
        case 2: CheckReadB(model, 1 + parameter * 37); break;
        case 3: CheckRawFrames(); break;
    }
    FUZZ_CHECK(Km5534Close() == 0);
    return 0;
}
