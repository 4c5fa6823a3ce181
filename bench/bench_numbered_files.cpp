// Work that grows with the number of numbered files, measured at one size and at ten times that
// size in one run, with the ratio of the two times printed at the end (goal: at most 12 x, work
// that grows with its input and not with its square):
//  - the CSV export dialog's divided preview: ticking Division for a view of 4000 files of 5000
//    rows, and of 40000 files, until the dialog has painted the preview (the time for the largest
//    view a viewer shows, 2^31 rows, is printed beside it);
//  - a divided save into a folder that already holds many files: 100 numbered files into a folder
//    of 2000 files, and 1000 into one of 20000, by the converter's writer and by the viewer's
//    export.
// Runs on the offscreen platform; the folders are made in a temporary folder and removed.
//
//   bench_numbered_files [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "datafiles/mdlCsvWrite.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/mdlWaveExport.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kRowsPerFile = 5000;
constexpr int64_t kPreviewFiles = 4000;
constexpr int64_t kSavedFiles = 100;
constexpr int64_t kFolderFiles = 2000;

// ---------------------------------------------------------------- the divided preview

// Ticks Division in a dialog over a view of `rows` rows and waits until the preview is painted.
void TickDivision(frmWaveDataCSV& dialog) {
    dialog.chkDivision->setChecked(true);
    dialog.chkDivision_Click();
    dialog.lvwFileName->viewport()->repaint();
}

void DividedPreview(benchmark::State& state, int64_t rows) {
    frmWaveDataCSV dialog;
    dialog.initSet(0, static_cast<int32_t>(rows - 1));
    dialog.lblFileName->setText(QStringLiteral("/measurements/bridge_span_07.csv"));
    dialog.show();
    QApplication::processEvents();
    for (auto _ : state) {
        TickDivision(dialog);
        state.PauseTiming();
        dialog.chkDivision->setChecked(false);
        dialog.chkDivision_Click();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------- saves into a full folder

class CrowdedFolder {
  public:
    // A folder of `others` files and a one-channel recording of `rows` rows beside it.
    CrowdedFolder(int64_t others, int64_t rows) {
        char pattern[] = "/tmp/km-bench-numbered-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root_ = pattern;
        out_ = root_ / "out";
        fs::create_directories(out_);
        for (int64_t i = 0; i < others; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "Other_%06lld.CSV", static_cast<long long>(i));
            const int fd = ::open((out_ / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
        std::string bytes;
        for (int64_t k = 0; k < rows; ++k) {
            bytes += static_cast<char>(k & 0xFF);
            bytes += static_cast<char>((k >> 8) & 0x7F);
        }
        std::ofstream(root_ / "REC.DAT", std::ios::binary) << bytes;
        header = {"REC",     "1",   "CH1", "03/15/2007", "14:05:30",
                  "1000",    "ue",  "sec", "1",          "INTERLACED",
                  "INTEGER", "0.5", "0",   "0",          std::to_string(rows)};
    }
    ~CrowdedFolder() { fs::remove_all(root_); }

    // Removes what the last save wrote, so that every save finds only the folder's own files.
    void removeWritten(const std::vector<std::string>& written) {
        for (const std::string& path : written) fs::remove(path);
    }
    fs::path root_, out_;
    HedInfo header;
};

void ConverterSave(benchmark::State& state, int64_t others, int64_t files) {
    CrowdedFolder folder(others, files);
    CsvWriteRequest request;
    request.source = folder.header;
    request.dataPath = (folder.root_ / "REC.DAT").string();
    request.name = "REC";
    request.targetFolder = folder.out_.string();
    request.divided = true;
    request.divisionSize = 1;  // one row a file: the files' number, not their bytes, is measured
    request.physical = false;
    request.divideRule = CsvDivideRule::OnlyWhenLonger;
    request.overwriteAsk = CsvOverwriteAsk::EveryFile;
    for (auto _ : state) {
        const CsvWriteOutcome outcome = WriteRecordingCsv(request);
        state.PauseTiming();
        if (outcome.result != CsvWriteResult::Done || static_cast<int64_t>(outcome.written.size()) != files)
            state.SkipWithError("the save failed");
        folder.removeWritten(outcome.written);
        state.ResumeTiming();
    }
}

void ViewerExport(benchmark::State& state, int64_t others, int64_t files) {
    CrowdedFolder folder(others, files);
    WaveViewFileInfo info;
    info.FilePath[0] = (folder.root_ / "REC").string();
    info.ChList[0] = "1";
    info.ChCount[0] = 1;
    info.FstDatNum = 1;
    info.LstDatNum = static_cast<int32_t>(files);
    info.SampleRate = 1000;
    const ViewCsvRequest request{(folder.out_ / "view.csv").string(), true, 1, false};
    for (auto _ : state) {
        const ViewWriteOutcome outcome = ExportViewCsv(info, folder.header, request);
        state.PauseTiming();
        if (outcome.fileError != 0 || static_cast<int64_t>(outcome.written.size()) != files)
            state.SkipWithError("the export failed");
        folder.removeWritten(outcome.written);
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------- the ratios

// Keeps the real time of every run by its name, for the ratios.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};  // in ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real, cpu;
    };
    std::map<std::string, Times> times;
};

void PrintRatio(const KeepingReporter& reporter, const std::string& what, const std::string& one,
                const std::string& ten) {
    const auto a = reporter.times.find(one), b = reporter.times.find(ten);
    if (a == reporter.times.end() || b == reporter.times.end() || a->second.real <= 0 || a->second.cpu <= 0)
        return;
    const double real = b->second.real / a->second.real, cpu = b->second.cpu / a->second.cpu;
    std::printf("%-56s %7.2f x wall, %7.2f x CPU   (goal: at most 12 x) %s\n", what.c_str(), real, cpu,
                real <= 12 && cpu <= 12 ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gLangOffset = 5000;
    benchmark::Initialize(&argc, argv);

    const int64_t previewRows = kPreviewFiles * kRowsPerFile;
    benchmark::RegisterBenchmark("preview/1x", DividedPreview, previewRows)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("preview/10x", DividedPreview, 10 * previewRows)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("preview/2^31 rows", DividedPreview, int64_t{2147483647})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("converter save/1x", ConverterSave, kFolderFiles, kSavedFiles)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("converter save/10x", ConverterSave, 10 * kFolderFiles, 10 * kSavedFiles)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("viewer export/1x", ViewerExport, kFolderFiles, kSavedFiles)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("viewer export/10x", ViewerExport, 10 * kFolderFiles, 10 * kSavedFiles)
        ->Unit(benchmark::kMillisecond);

    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nTime for 10 x the files / time for 1 x:\n");
    PrintRatio(reporter, "divided preview, 40000 / 4000 files", "preview/1x", "preview/10x");
    PrintRatio(reporter, "converter save, 1000 files into 20000 / 100 into 2000", "converter save/1x",
               "converter save/10x");
    PrintRatio(reporter, "viewer export, 1000 files into 20000 / 100 into 2000", "viewer export/1x",
               "viewer export/10x");
    return 0;
}
