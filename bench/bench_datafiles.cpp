// Throughput of the CSV writing: a four-channel recording of 65000 rows converted to one CSV file,
// with raw values and with the coefficients applied, and divided into numbered files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafiles/mdlCsvWrite.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 65000;
constexpr int kChannels = 4;

// Makes a temporary folder holding one interleaved four-channel recording, and fills in a write
// request aimed back at that folder; the folder goes with the object.
class Recording {
public:
    Recording() {
        char pattern[] = "/tmp/km-bench-csv-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir_ = pattern;
        std::string bytes;
        bytes.reserve(static_cast<size_t>(kRows) * kChannels * 2);
        for (int k = 0; k < kRows; ++k) {
            for (int c = 0; c < kChannels; ++c) {
                // Each sample is (k·37 + c·9001) mod 65536 shifted into −32768..32767. For
                // example, row 1 of channel 0 gives 37 − 32768 = −32731. k·37 stays below 2.5
                // million, so the int never overflows.
                const auto v = static_cast<uint16_t>(static_cast<int16_t>((k * 37 + c * 9001) % 65536 - 32768));
                // The low byte is written first, so the file is little-endian 16-bit samples, row
                // after row.
                bytes += static_cast<char>(v & 0xFF);
                bytes += static_cast<char>(v >> 8);
            }
        }
        std::ofstream(dir_ / "REC.dat", std::ios::binary) << bytes;
        // The slopes 0.5, 1.25, −2 and 0.001 give each channel a different coefficient for the
        // physical runs. The sample count is kRows.
        request.source = {"REC", "1", "CH1,CH2,CH3,CH4", "03/15/2007", "14:05:30", "1000", "ue,ue,ue,ue", "sec",
                          "4", "INTERLACED", "INTEGER", "0.5,1.25,-2,0.001", "0,0,0,0", "0", std::to_string(kRows)};
        request.dataPath = (dir_ / "REC.dat").string();
        request.name = "REC";
        request.targetFolder = dir_.string();
    }
    ~Recording() { fs::remove_all(dir_); }
    CsvWriteRequest request;

private:
    fs::path dir_;
};

void Convert(benchmark::State& state, bool physical, bool divided) {
    Recording recording;
    recording.request.physical = physical;
    recording.request.divided = divided;
    // The division size only takes effect in the divided run.
    recording.request.divisionSize = 5000;
    int64_t bytes = 0;
    for (auto _ : state) {
        const CsvWriteOutcome outcome = WriteRecordingCsv(recording.request);
        if (outcome.result != CsvWriteResult::Done) state.SkipWithError("conversion failed");
        // Bytes accumulate over every iteration, so SetBytesProcessed reports CSV bytes per second
        // across the whole run.
        for (const std::string& path : outcome.written) bytes += static_cast<int64_t>(fs::file_size(path));
    }
    state.SetItemsProcessed(state.iterations() * kRows);  // rows per second
    state.SetBytesProcessed(bytes);                       // CSV bytes written per second
}

void BM_CsvRaw(benchmark::State& state) { Convert(state, false, false); }
void BM_CsvPhysical(benchmark::State& state) { Convert(state, true, false); }
void BM_CsvPhysicalDivided(benchmark::State& state) { Convert(state, true, true); }

BENCHMARK(BM_CsvRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvPhysical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvPhysicalDivided)->Unit(benchmark::kMillisecond);

}  // namespace
