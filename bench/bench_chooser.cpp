// The data file chooser opening a folder of program-saved recordings (name.dat beside name.hed, in
// lower case as the card reader and the viewer save them), with 300 recordings and with 3000, in
// one run: from the window's creation until its tabs are laid out and painted. Printed at the end:
// the ratio of the two times (goal: at most 12 x, work that grows with the recordings and not with
// their square) and the longest time the program let no window events run meanwhile (goal: at most
// 200 ms). Runs on the offscreen platform; the folders are made in a temporary folder and removed.
//
//   bench_chooser [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "viewer/frmSetWavFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kRecordings = 300;

// A folder of `recordings` pairs of one channel and 20 samples, removed with the object.
class RecordingFolder {
  public:
    explicit RecordingFolder(int64_t recordings) {
        char pattern[] = "/tmp/km-bench-chooser-XXXXXX";
        path_ = ::mkdtemp(pattern);
        const std::string header =
            "DATASET bench\r\nVERSION 1\r\nSERIES c\r\nDATE 12-16-2026\r\nTIME 09:30:00\r\nRATE 1000\r\n"
            "VERT_UNITS ue\r\nHORZ_UNITS SEC\r\nNUM_SERIES 1\r\nSTORAGE_MODE INTERLACED\r\nFILE_TYPE "
            "INTEGER\r\n"
            "SLOPE 1\r\nX_OFFSET 0\r\nY_OFFSET 0\r\nNUM_SAMPS 20\r\n";
        for (int64_t i = 0; i < recordings; ++i) {
            const std::string name = "run" + std::to_string(i);
            std::ofstream(path_ / (name + ".dat"), std::ios::binary) << std::string(40, '\0');
            std::ofstream(path_ / (name + ".hed"), std::ios::binary) << header;
        }
    }
    ~RecordingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string path() const { return path_.string() + "/"; }

  private:
    fs::path path_;
};

// The program's pump, noting the longest time between two turns of the event loop.
class TimingPump : public platform::EventPump {
  public:
    explicit TimingPump(platform::EventPump& inner) : inner_(inner) {}
    void doEvents() override {
        note();
        inner_.doEvents();
    }
    void waitForEvents(int maxWaitMs) override {
        note();
        inner_.waitForEvents(maxWaitMs);
    }
    bool quitRequested() override { return inner_.quitRequested(); }
    void showWindowsNow() override {
        note();
        inner_.showWindowsNow();
    }
    void start() { lastMs_ = platform::clock().monotonicMs(); }
    void note() {
        const int64_t now = platform::clock().monotonicMs();
        longestMs = std::max(longestMs, now - lastMs_);
        lastMs_ = now;
    }
    int64_t longestMs = 0;

  private:
    platform::EventPump& inner_;
    int64_t lastMs_ = 0;
};

TimingPump* gTiming = nullptr;
std::map<int64_t, int64_t> gLongestMs;  // by recordings

void OpenChooser(benchmark::State& state, int64_t recordings) {
    RecordingFolder folder(recordings);
    for (auto _ : state) {
        gDataFolder = folder.path();
        gTiming->start();
        frmSetWavFile chooser;
        chooser.show();
        chooser.tbsWavFile->repaint();
        gTiming->note();
        if (chooser.tbsWavFile->count() != recordings)
            state.SkipWithError("the chooser did not list every recording");
        state.PauseTiming();
        chooser.hide();
        state.ResumeTiming();
    }
    gLongestMs[recordings] = std::max(gLongestMs[recordings], gTiming->longestMs);
}

// Keeps the real and CPU time of every run by its name, for the ratio.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real, cpu;
    };
    std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::qt::InstallQtServices();
    InitTables();
    gLangOffset = 5000;
    TimingPump timing(platform::pump());
    platform::setPump(&timing);
    gTiming = &timing;
    benchmark::Initialize(&argc, argv);

    benchmark::RegisterBenchmark("chooser/1x", OpenChooser, kRecordings)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("chooser/10x", OpenChooser, 10 * kRecordings)->Unit(benchmark::kMillisecond);

    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    platform::setPump(nullptr);

    const auto one = reporter.times.find("chooser/1x"), ten = reporter.times.find("chooser/10x");
    if (one != reporter.times.end() && ten != reporter.times.end() && one->second.real > 0 &&
        one->second.cpu > 0) {
        const double real = ten->second.real / one->second.real, cpu = ten->second.cpu / one->second.cpu;
        std::printf(
            "\nchooser opening %lld / %lld recordings: %7.2f x wall, %7.2f x CPU   (goal: at most 12 x) %s\n",
            static_cast<long long>(10 * kRecordings), static_cast<long long>(kRecordings), real, cpu,
            real <= 12 && cpu <= 12 ? "met" : "NOT MET");
    }
    int64_t longest = 0;
    for (const auto& [name, ms] : gLongestMs) longest = std::max(longest, ms);
    std::printf("longest time without window events run: %lld ms   (goal: at most 200 ms) %s\n",
                static_cast<long long>(longest), longest <= 200 ? "met" : "NOT MET");
    return 0;
}
