// The simulator's control protocol on arbitrary lines, against a running simulator with two
// instruments: every answer is lines ending in "OK" or a single "ERR <reason>" line, a fault spec
// is taken only with a value in its range, and the instruments keep serving whatever was asked.
//
// Input: control lines separated by line feeds (at most 16).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzScratch.h"
#include "sim/SimServer.h"

namespace {

bool WellFormed(const std::string& answer) {
    if (answer.empty() || answer.back() != '\n') return false;
    if (answer.starts_with("ERR ")) return answer.find('\n') == answer.size() - 1;
    return answer.ends_with("OK\n");
}

kmsim::MeterHandle gMeters[2];

kmsim::SimServer& Server() {
    static std::unique_ptr<kmsim::SimServer> server = [] {
        auto s = std::make_unique<kmsim::SimServer>(FuzzScratchFolder("km-fuzz-sim") + "/root");
        kmsim::MeterConfig a;
        a.serial = 1234;
        a.model = 2;
        gMeters[0] = s->AddMeter(a);
        kmsim::MeterConfig b;
        b.serial = 1235;
        b.model = 1;
        gMeters[1] = s->AddMeter(b);
        std::string error;
        if (!s->Start(&error)) std::abort();
        return s;
    }();
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    kmsim::SimServer& server = Server();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int lines = 0; lines < 16 && start <= input.size(); ++lines) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string line(input.substr(start, end - start));
        start = end + 1;

        FUZZ_CHECK(WellFormed(server.HandleControlLine(line)));

        // The fault spec reader by itself: a spec taken has a kind and a value in range.
        kmsim::Fault fault;
        std::string error;
        if (kmsim::ParseFault(line, &fault, &error)) {
            FUZZ_CHECK(fault.param >= -1 && fault.param <= 3600000);
            if (fault.kind == kmsim::FaultKind::kErr) FUZZ_CHECK(fault.param >= 0 && fault.param <= 99);
        } else {
            FUZZ_CHECK(!error.empty());
        }
    }
    // Whatever was asked, the instruments are put back as they were for the next input.
    for (const kmsim::MeterHandle m : gMeters) {
        server.ClearFaults(m);
        server.Replug(m);
    }
    FUZZ_CHECK(WellFormed(server.HandleControlLine("list")));
    return 0;
}
