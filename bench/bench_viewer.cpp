// The viewer's reduction of a recording to its pixel columns: 10 million rows of 4 channels onto
// 1000 columns, from memory (the column reduction alone) and from a data file (with the reads).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "viewer/WaveColumnData.h"

namespace {

// Times how the viewer reduces 10 million rows of 4 channels to 1000 pixel columns. Samples()
// builds one interleaved table of int16 values, where row r, channel c sits at index r*4+c. Both
// benchmarks share this table. The memory benchmark walks the columns in order: RowsOfColumn says
// how many rows each column takes from the running read position, and ReduceColumn reduces that
// slice. The file benchmark writes the same table to a temporary .DAT file and times
// ReadWaveColumns over it. Both benchmarks report samples per second.
constexpr int32_t kRows = 10'000'000;
constexpr int32_t kChannels = 4;
constexpr int32_t kColumns = 1000;

const std::vector<int16_t>& Samples() {
    // The static lambda builds the 40 million samples (80 MB) once, on the first call, before
    // either timed loop starts.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> v(static_cast<size_t>(kRows) * kChannels);
        for (int32_t r = 0; r < kRows; ++r) {
            for (int32_t c = 0; c < kChannels; ++c) {
                // The amplitude of 20000 stays within the int16 range. Channel c+1 has c+1 times
                // the frequency of channel 1; for example, r=1000, c=0 gives lround(20000·sin 1) =
                // 16829.
                v[static_cast<size_t>(r) * kChannels + c] = static_cast<int16_t>(std::lround(20000 * std::sin(r * 0.001 * (c + 1))));
            }
        }
        return v;
    }();
    return samples;
}

void BM_ReduceColumnsFromMemory(benchmark::State& state) {
    const auto& samples = Samples();
    const std::vector<int32_t> channels{1, 2, 3, 4};
    std::vector<WaveColumnData> records(kChannels, WaveColumnData(kColumns));
    std::vector<WaveColumnData*> ptrs;
    for (auto& r : records) ptrs.push_back(&r);
    for (auto _ : state) {
        int32_t read = 0;
        for (int32_t k = 1; k <= kColumns; ++k) {
            // Columns are numbered from 1 for RowsOfColumn, but ReduceColumn gets the zero-based
            // k-1. Adding n to read makes the slices follow one another with no gap or overlap.
            const int32_t n = RowsOfColumn(k, kColumns, kRows, read);
            ReduceColumn(samples.data() + static_cast<size_t>(read) * kChannels, n, kChannels, channels, k - 1, read, true,
                         ptrs);
            read += n;
        }
        benchmark::DoNotOptimize(records[0].MaxDat.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(kRows) * kChannels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReduceColumnsFromMemory)->Unit(benchmark::kMillisecond);

void BM_ReadWaveColumnsFromFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "bench_viewer_wave";
    {
        std::FILE* f = std::fopen((path.string() + ".DAT").c_str(), "wb");
        const auto& s = Samples();
        // The raw int16 values are written in host byte order, in the same interleaved layout the
        // memory benchmark reads.
        std::fwrite(s.data(), sizeof(int16_t), s.size(), f);
        std::fclose(f);
    }
    WaveViewFileInfo info;
    // The path is given without the .DAT suffix the file was written under.
    info.FilePath[0] = path.string();
    info.ChList[0] = "1,2,3,4";
    info.ChCount[0] = kChannels;
    // Rows are one-based here: 1 through kRows covers the whole file.
    info.FstDatNum = 1;
    info.LstDatNum = kRows;
    std::vector<WaveColumnData> out;
    for (auto _ : state) {
        ReadWaveColumns(info, kColumns, true, out, {});
        benchmark::DoNotOptimize(out[0].MaxDat.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(kRows) * kChannels, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path.string() + ".DAT");
}
BENCHMARK(BM_ReadWaveColumnsFromFile)->Unit(benchmark::kMillisecond);

}  // namespace
