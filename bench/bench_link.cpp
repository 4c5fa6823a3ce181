// Command round trips and block throughput through km5534_lib.so and the socket stand-in,
// against a minimal in-process instrument that answers every command at once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "devlib/km5534_lib.h"
#include "platform/usbdriver/Frame.h"
#include "platform/usbdriver/testing/TestPeer.h"

namespace {

using usbdriver::testing::PeerFrame;
using usbdriver::testing::TestPeer;

// Benchmarks the Km5534 library's command round trip and its block read against an in-process
// TestPeer that acts as the device root and answers every outgoing data frame at once. Each
// benchmark builds an Instrument. The Instrument registers the answering handler, sets the read
// timeout, and records whether exactly one device is counted. Its destructor closes the library.
// Each loop writes a command and then reads the answer, and stops with an error at the first step
// that fails. Results are reported per second of wall-clock time.
constexpr int32_t kBlockSize = 65536;

// One instrument: a status command gets one 64-byte reply, any other command one block.
class Instrument {
public:
    Instrument() : block_(kBlockSize) {
        // Each byte is k truncated to uint8_t, so the block repeats 0, 1, …, 255 every 256 bytes.
        for (size_t k = 0; k < block_.size(); ++k) block_[k] = static_cast<uint8_t>(k);
        peer_.UseAsDeviceRoot();
        peer_.AddInstrument("bench", [this](TestPeer& p, int instrument, const PeerFrame& frame) {
            // Only frames of kind kOutData get an answer; frames of any other kind are ignored.
            if (frame.kind != usbdriver::kOutData) return;
            // A payload of at least three bytes that starts with "ST" gets reply_, so "STA20" gets
            // the reply and "DAT" gets the 65536-byte block.
            if (frame.payload.size() >= 3 && frame.payload[0] == 'S' && frame.payload[1] == 'T')
                p.SendTransfer(instrument, reply_);
            else
                p.SendTransfer(instrument, block_);
        });
        Km5534SetReadTimeout(7);
        // The benchmarks run only when exactly one device is counted; zero devices or several
        // devices make both benchmarks skip.
        opened_ = Km5534CountDevices() == 1;
    }
    // The library is closed however the benchmark ended, including after a skip.
    ~Instrument() { Km5534Close(); }
    bool opened() const { return opened_; }

private:
    TestPeer peer_;
    // The handler captures this and reads reply_ and block_ when a frame arrives, not when the
    // handler is registered.
    std::vector<uint8_t> reply_ = TestPeer::Packet("01,M,1,0000000,END\r\n");
    std::vector<uint8_t> block_;
    bool opened_ = false;
};

void BM_CommandRoundTrip(benchmark::State& state) {
    Instrument instrument;
    if (!instrument.opened()) {
        state.SkipWithError("no instrument");
        return;
    }
    char reply[80];
    for (auto _ : state) {
        // The write must return exactly 64 and the read must not be negative; any other result
        // ends the loop.
        if (Km5534WriteA(1, "STA20", 5) != 64 || Km5534ReadA(1, reply) < 0) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    // kIsRate divides the iteration count by the elapsed time, giving round trips per second.
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

void BM_BlockRead(benchmark::State& state) {
    Instrument instrument;
    if (!instrument.opened()) {
        state.SkipWithError("no instrument");
        return;
    }
    std::vector<uint8_t> buffer(kBlockSize);
    for (auto _ : state) {
        // A read shorter than the full 65536 bytes counts as a failure.
        if (Km5534WriteA(1, "DAT", 3) != 64 || Km5534ReadB(1, buffer.data(), kBlockSize) != kBlockSize) {
            state.SkipWithError("block read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
    // For example, 100 iterations in one second report 100 × 65536 / 1e6 = 6.55 MB_per_s.
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSize / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockRead)->UseRealTime();

}  // namespace
