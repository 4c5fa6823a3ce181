// CSV conversion throughput through the converter's own run (ConvertCheckedFiles, as the window's
// Save CSV calls it) on one recording of N rows x 4 channels, physical and raw values.
//
//   bench_csv_convert FOLDER [ROWS]
//
// Makes FOLDER/in/REC.hed + REC.dat (a sine, a ramp, uniform noise and a square wave), converts it
// three times each way into FOLDER/physical and FOLDER/raw, and prints one line per way:
//   <way> bytes=<CSV bytes> cpu_s=<median CPU seconds> wall_s=<median wall seconds> mb_per_cpu_s=<...>
// The CSV files are left for the caller to compare with other writers; the caller removes FOLDER.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/frmBin_CSVFiles.h"
#include "datafiles/mdlHedDataWork.h"

namespace {

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int16_t Sample(int64_t row, int channel, uint32_t& noise) {
    switch (channel) {
        case 0: return static_cast<int16_t>(std::lround(20000.0 * std::sin(static_cast<double>(row) * 0.00125)));
        case 1: return static_cast<int16_t>(row % 65536 - 32768);
        case 2:
            noise = noise * 1664525u + 1013904223u;
            return static_cast<int16_t>(noise >> 16);
        default: return static_cast<int16_t>((row / 1000) % 2 == 0 ? 12000 : -12000);
    }
}

bool MakeRecording(const std::string& folder, int64_t rows) {
    std::vector<char> bytes(static_cast<size_t>(rows) * 8);
    uint32_t noise = 12345;
    for (int64_t r = 0; r < rows; ++r) {
        for (int c = 0; c < 4; ++c) {
            const auto v = static_cast<uint16_t>(Sample(r, c, noise));
            bytes[static_cast<size_t>(r * 8 + c * 2)] = static_cast<char>(v & 0xFF);
            bytes[static_cast<size_t>(r * 8 + c * 2 + 1)] = static_cast<char>(v >> 8);
        }
    }
    std::ofstream(folder + "/REC.dat", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const HedInfo hed{"REC",        "1",          "CH1,CH2,CH3,CH4", "03/15/2007", "14:05:30",
                      "1000",       "ue,ue,V,mm", "sec",            "4",          "INTERLACED",
                      "INTEGER",    "0.5,0.00123,-2,3.3333333", "0,0,0,0", "0", std::to_string(rows)};
    std::string text;
    if (MakeHedText(hed, text, folder + "/REC.hed") != 0) return false;
    return WriteTextFile(folder + "/REC.hed", text) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_csv_convert FOLDER [ROWS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int64_t rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
    ::mkdir((folder + "/in").c_str(), 0700);
    if (!MakeRecording(folder + "/in", rows)) {
        std::fprintf(stderr, "could not write the recording\n");
        return 1;
    }
    for (const bool raw : {false, true}) {
        const std::string way = raw ? "raw" : "physical";
        CsvConvertSettings settings;
        settings.readFolder = folder + "/in";
        settings.saveFolder = folder + "/" + way;
        settings.raw = raw;
        ::mkdir(settings.saveFolder.c_str(), 0700);
        std::vector<double> cpu, wall;
        for (int run = 0; run < 3; ++run) {
            const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
            const double wall0 = Seconds(CLOCK_MONOTONIC);
            ConvertCheckedFiles({"REC.dat"}, {true}, settings, {});
            cpu.push_back(Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
            wall.push_back(Seconds(CLOCK_MONOTONIC) - wall0);
        }
        std::sort(cpu.begin(), cpu.end());
        std::sort(wall.begin(), wall.end());
        struct stat info {};
        if (::stat((settings.saveFolder + "/REC.csv").c_str(), &info) != 0) {
            std::fprintf(stderr, "no CSV written for %s\n", way.c_str());
            return 1;
        }
        const double bytes = static_cast<double>(info.st_size);
        std::printf("%s bytes=%.0f cpu_s=%.4f wall_s=%.4f mb_per_cpu_s=%.1f\n", way.c_str(), bytes, cpu[1], wall[1],
                    bytes / 1e6 / cpu[1]);
    }
    return 0;
}
