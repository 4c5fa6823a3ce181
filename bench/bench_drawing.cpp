// The cost of drawing, each figure against the simplest work for the same result, measured side by
// side in one run on the offscreen platform:
//  - a viewer's first draw through the main window's own open-and-draw path (every repaint it asks
//    for included), against a tight scan of the same samples: one vectorised pass over them in
//    memory for the smallest and largest sample of every channel in every pixel column; a channel
//    that grows steadily through the file (its scale grows at every column) against a sine; at
//    each recording size asked for (128 MB and 1 GB unless told otherwise);
//  - the redraw of one channel after its settings changed, a cursor drag step and the opening of a
//    cut of 4000 samples (the whole of a shorter recording), in milliseconds of the program's time;
//  - one monitor pass with every monitor window open (56) on 8 simulated instruments, less the time
//    of the readings' link exchanges measured in the same run, made the way the pass makes them (in
//    place, as background exchanges); the same readings through the instrument wait of a blocking
//    call are printed beside it.
// Every time is taken twice: as wall time and as the process's CPU time, which counts every thread
// the process runs (the viewer reads its files on threads beside the drawing one). The first draw
// and the scan are measured 15 times each, interleaved, and their medians compared, in wall time
// and in CPU time; the monitor pass is the median of its passes. Their goals are those of a quiet
// machine (load below 3: first draw 3 x the scan in wall time and 4 x in CPU time, monitor pass
// 1.6 ms) or of a loaded one (4 x, 5 x, 2 ms), by the load seen around the measurement.
// The recordings are written to a temporary folder and removed at the end. Each is put on the disk
// and dropped from the page cache once written, so the draws find it cached as the kernel's
// read-ahead leaves a recording opened from the disk. (Still cached from being written by a stream
// in 512 KB pieces, a 128 MB file cost the kernel 2-3 ms more to copy out on the machine this was
// measured on: the cache then holds it in many small pages instead of a few large ones.)
//
//   bench_drawing [rows per recording, one or more separated by commas (default 16777216,134217728)]
//                 [monitor passes (default 200)]
// scripts/bench-drawing builds and runs it.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTables.h"
#include "link/Km5534Api.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniBar.h"
#include "monitors/frmMoniCircle.h"
#include "monitors/frmMoniNum.h"
#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "monitors/mdlMonitor.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "platform/testing/Doubles.h"
#include "sim/SimServer.h"
#include "tests/monitors/PlainChannels.h"
#include "viewer/RegisterViewerWindows.h"
#include "viewer/WaveViewLayout.h"
#include "viewer/frmWaveDataView.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecordChannels = 4;

// The main window's open command: a viewer in a free slot, then its drawing.
void OpenViewer(mdiMain& main) {
    const int32_t slot = main.viewFrmWaveView();
    if (slot >= 0) gMainWindowHooks.drawViewer(slot, gWaveViewForms[static_cast<size_t>(slot)]);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A measurement: wall time, and the CPU time of every thread of the process (the program's own
// work, wherever it runs, which other work on the machine does not lengthen).
struct Cost {
    double wallMs = 0, cpuMs = 0;
};

double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <typename F>
Cost Measure(F&& f) {
    const auto t0 = Clock::now();
    const double c0 = ProcessCpuMs();
    f();
    const double cpu = ProcessCpuMs() - c0;
    return {Ms(Clock::now() - t0), cpu};
}

// The medians of a series of measurements, each time on its own.
struct Costs {
    std::vector<double> wall, cpu;
    void add(const Cost& c) {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
    }
    Cost median() const { return {Median(wall), Median(cpu)}; }
};

// Runs every pending event, paints included, until nothing is left.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Report(const char* what, double value, const char* unit, const std::string& goal, bool met) {
    std::printf("%-66s %10.3f %-10s goal %-8s %s\n", what, value, unit, goal.c_str(),
                met ? "met" : "NOT MET");
}

// A time against its goal: the process's CPU time is what the goal is for; the wall time is printed
// beside it.
void ReportMs(const char* what, const Costs& costs, double below) {
    const Cost m = costs.median();
    char text[128];
    std::snprintf(text, sizeof text, "%s (wall %.3f ms)", what, m.wallMs);
    char goal[32];
    std::snprintf(goal, sizeof goal, "< %g", below);
    Report(text, m.cpuMs, "ms CPU", goal, m.cpuMs < below);
}

// The machine's load over the last minute (-1 when it cannot be read).
double LoadAverage() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// The goals of the first draw and the monitor pass depend on how busy the machine is: tighter on a
// quiet machine (load below 3) than on a loaded one. The load taken is the higher of the loads at
// the start and at the end of the measurement.
struct LoadGoals {
    double load;
    bool quiet;
    double drawWall, drawCpu, passMs;  // first draw / tight scan in wall and CPU time; monitor pass
};

LoadGoals GoalsAt(double load) {
    const bool quiet = load >= 0 && load < 3;
    return quiet ? LoadGoals{load, true, 3.0, 4.0, 1.6} : LoadGoals{load, false, 4.0, 5.0, 2.0};
}

std::string AtMost(double goal) {
    char text[32];
    std::snprintf(text, sizeof text, "<= %g", goal);
    return text;
}

void PrintLoad(const LoadGoals& g) {
    std::printf(
        "load %.2f: %s goals (first draw %s x the tight scan in wall time and %s x in CPU time, monitor pass "
        "%s ms)\n",
        g.load, g.quiet ? "quiet-machine" : "loaded-machine", AtMost(g.drawWall).c_str(),
        AtMost(g.drawCpu).c_str(), AtMost(g.passMs).c_str());
}

// ---------------------------------------------------------------- recordings

using Sample = std::function<int16_t(int64_t row, int ch)>;

void WriteRecording(const fs::path& base, const std::string& dataset, int64_t rows, const Sample& sample) {
    std::FILE* f = std::fopen((base.string() + ".DAT").c_str(), "wb");
    if (!f) {
        std::perror("recording");
        std::exit(1);
    }
    std::vector<int16_t> chunk;
    constexpr int64_t kChunkRows = 1 << 16;
    for (int64_t r0 = 0; r0 < rows; r0 += kChunkRows) {
        const int64_t n = std::min(kChunkRows, rows - r0);
        chunk.resize(static_cast<size_t>(n * kRecordChannels));
        for (int64_t r = 0; r < n; ++r)
            for (int c = 0; c < kRecordChannels; ++c) chunk[static_cast<size_t>(r * kRecordChannels + c)] = sample(r0 + r, c);
        std::fwrite(chunk.data(), sizeof(int16_t), chunk.size(), f);
    }
    // On the disk and out of the page cache, as a recording made earlier lies when it is opened.
    std::fflush(f);
    ::fdatasync(::fileno(f));
    ::posix_fadvise(::fileno(f), 0, 0, POSIX_FADV_DONTNEED);
    std::fclose(f);
    const std::string hed = "DATASET " + dataset +
                            "\r\nVERSION 1\r\nSERIES a,b,c,d\r\nDATE 12-14-2026\r\nTIME 09:30:00\r\nRATE 1000"
                            "\r\nVERT_UNITS ue,ue,ue,ue\r\nHORZ_UNITS SEC\r\nNUM_SERIES 4\r\nSTORAGE_MODE INTERLACED"
                            "\r\nFILE_TYPE INTEGER\r\nSLOPE 1,1,1,1\r\nX_OFFSET 0\r\nY_OFFSET 0,0,0,0\r\nNUM_SAMPS " +
                            std::to_string(rows) + "\r\n";
    std::FILE* h = std::fopen((base.string() + ".HED").c_str(), "wb");
    std::fwrite(hed.data(), 1, hed.size(), h);
    std::fclose(h);
}

std::vector<int16_t> LoadSamples(const fs::path& base) {
    std::vector<int16_t> v(static_cast<size_t>(fs::file_size(base.string() + ".DAT") / 2));
    std::FILE* f = std::fopen((base.string() + ".DAT").c_str(), "rb");
    if (std::fread(v.data(), 2, v.size(), f) != v.size()) std::exit(1);
    std::fclose(f);
    return v;
}

// The tight work for the same result: the smallest and largest sample of every channel in every
// pixel column, in one pass over samples already in memory. The interleaved values are taken 32 at a
// time in four vectors of 8 (value l of a vector is always channel l mod 4), so the loop is vector
// instructions only; each column's vectors are then folded into its channels.
using ScanLanes = int16_t __attribute__((vector_size(16)));
constexpr int kLaneValues = 8, kScanVectors = 4, kScanStep = kLaneValues * kScanVectors;
static_assert(kLaneValues % kRecordChannels == 0);

void ScanColumn(const int16_t* p, int64_t values, int16_t* hi, int16_t* lo) {
    ScanLanes mx[kScanVectors], mn[kScanVectors];
    for (int v = 0; v < kScanVectors; ++v) {
        mx[v] = ScanLanes{} + INT16_MIN;
        mn[v] = ScanLanes{} + INT16_MAX;
    }
    int64_t i = 0;
    for (; i + kScanStep <= values; i += kScanStep) {
        for (int v = 0; v < kScanVectors; ++v) {
            ScanLanes x;
            std::memcpy(&x, p + i + v * kLaneValues, sizeof x);
            mx[v] = mx[v] > x ? mx[v] : x;
            mn[v] = mn[v] < x ? mn[v] : x;
        }
    }
    for (int c = 0; c < kRecordChannels; ++c) {
        hi[c] = INT16_MIN;
        lo[c] = INT16_MAX;
        for (int v = 0; v < kScanVectors; ++v)
            for (int l = c; l < kLaneValues; l += kRecordChannels) {
                hi[c] = std::max(hi[c], mx[v][l]);
                lo[c] = std::min(lo[c], mn[v][l]);
            }
    }
    for (; i < values; ++i) {  // the column's last few rows
        const int c = static_cast<int>(i % kRecordChannels);
        hi[c] = std::max(hi[c], p[i]);
        lo[c] = std::min(lo[c], p[i]);
    }
}

Cost TightScan(const std::vector<int16_t>& s, int32_t columns) {
    const int64_t rows = static_cast<int64_t>(s.size()) / kRecordChannels;
    std::vector<int16_t> mx(static_cast<size_t>(columns) * kRecordChannels), mn(mx.size());
    const Cost cost = Measure([&] {
        for (int32_t k = 0; k < columns; ++k) {
            const int64_t from = rows * k / columns, to = rows * (k + 1) / columns;
            const auto at = static_cast<size_t>(k) * kRecordChannels;
            ScanColumn(s.data() + from * kRecordChannels, (to - from) * kRecordChannels, &mx[at], &mn[at]);
        }
    });
    volatile int16_t keep = mx[0] + mn.back();
    (void)keep;
    return cost;
}

void Select(const fs::path& base, int64_t first, int64_t last) {
    gWaveViewFileInfo = WaveViewFileInfo{};
    gWaveViewFileInfo.FilePath[0] = base.string();
    gWaveViewFileInfo.ChList[0] = "1,2,3,4";
    gWaveViewFileInfo.ChCount[0] = kRecordChannels;
    gWaveViewFileInfo.FstDatNum = static_cast<int32_t>(first);
    gWaveViewFileInfo.LstDatNum = static_cast<int32_t>(last);
    gWaveViewFileInfo.SampleRate = 1000;
    gWaveViewFileInfo.DateTime = "12-14-2026,09:30:00";
}

frmWaveDataView* Viewer(int32_t slot) {
    return slot < 0 ? nullptr : dynamic_cast<frmWaveDataView*>(gWaveViewForms[static_cast<size_t>(slot)]);
}

void CloseViewers() {
    for (QWidget* w : gWaveViewForms) {
        if (!w) continue;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->close();
        else w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
}

// Opens and draws a viewer as the main window's open command does; the time includes the paints.
Cost FirstDraw(mdiMain& main, const fs::path& base, int64_t rows, int32_t* columns) {
    Select(base, 1, rows);
    const Cost cost = Measure([&] {
        OpenViewer(main);
        Settle();
    });
    for (QWidget* w : gWaveViewForms)
        if (auto* v = dynamic_cast<frmWaveDataView*>(w)) *columns = v->geometry().graphWidth;
    CloseViewers();
    return cost;
}

const char* SizeText(int64_t rows, char (&text)[32]) {
    const double mb = static_cast<double>(rows) * kRecordChannels * 2 / 1048576.0;
    if (mb >= 1024)
        std::snprintf(text, sizeof text, "%g GB", mb / 1024);
    else
        std::snprintf(text, sizeof text, "%g MB", mb);
    return text;
}

// Enough rounds that the medians hold still while the machine's pace drifts by a tenth or more from
// one second to the next.
constexpr int kDrawRounds = 15;

// The first draw of each recording against the tight scan of its samples, kDrawRounds times each,
// interleaved (after one draw of each, which reads the files from the disk into the page cache and
// brings the fonts in).
void FirstDrawAgainstScan(mdiMain& main, const fs::path& dir, int64_t rows) {
    struct Recording {
        const char* name;
        Costs draw, scan;
    };
    std::array<Recording, 2> recordings{Recording{"SINE", {}, {}}, Recording{"RAMP", {}, {}}};
    int32_t columns = 0;
    const double loadBefore = LoadAverage();
    for (Recording& r : recordings) FirstDraw(main, dir / r.name, rows, &columns);
    std::array<std::vector<int16_t>, 2> samples;
    for (size_t i = 0; i < recordings.size(); ++i) samples[i] = LoadSamples(dir / recordings[i].name);
    // Round by round, so a drift of the machine's pace falls on both recordings alike.
    for (int round = 0; round < kDrawRounds; ++round) {
        for (size_t i = 0; i < recordings.size(); ++i) {
            recordings[i].scan.add(TightScan(samples[i], columns));
            recordings[i].draw.add(FirstDraw(main, dir / recordings[i].name, rows, &columns));
        }
    }
    const LoadGoals goals = GoalsAt(std::max(loadBefore, LoadAverage()));
    char size[32];
    SizeText(rows, size);
    PrintLoad(goals);
    for (const Recording& r : recordings) {
        const Cost scan = r.scan.median(), draw = r.draw.median();
        std::printf(
            "viewer, %s %s: %d columns; tight scan %.1f ms wall, %.1f ms CPU; first draw %.1f ms wall, "
            "%.1f ms CPU; medians of %d\n",
            r.name, size, columns, scan.wallMs, scan.cpuMs, draw.wallMs, draw.cpuMs, kDrawRounds);
        char what[80];
        std::snprintf(what, sizeof what, "first draw / tight scan, wall time (%s %s)", r.name, size);
        Report(what, draw.wallMs / scan.wallMs, "x", AtMost(goals.drawWall).c_str(),
               draw.wallMs / scan.wallMs <= goals.drawWall);
        std::snprintf(what, sizeof what, "first draw / tight scan, process CPU time (%s %s)", r.name, size);
        Report(what, draw.cpuMs / scan.cpuMs, "x", AtMost(goals.drawCpu).c_str(),
               draw.cpuMs / scan.cpuMs <= goals.drawCpu);
    }
    // Each round's two draws follow each other, so the median of the rounds' ratios leaves out the
    // drift of the machine's pace between rounds. Within 5 % counts as no slower: two draws made one
    // after the other still vary by a few percent.
    std::vector<double> roundRatios;
    for (size_t i = 0; i < recordings[0].draw.cpu.size(); ++i)
        roundRatios.push_back(recordings[1].draw.cpu[i] / recordings[0].draw.cpu[i]);
    const double rampBySine = Median(roundRatios);
    char what[80];
    std::snprintf(what, sizeof what, "first draw, ramp / sine, process CPU time (%s)", size);
    Report(what, rampBySine, "x", "<= 1", rampBySine <= 1.05);
}

void SendMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
    const QPointF at(x, y);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// ---------------------------------------------------------------- monitors

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

template <typename W>
void OpenMonitor(platform::testing::ManualClock& clock, MonitorKind kind, int index) {
    gMainWindowHooks.openMonitor(kind, index);
    if (W* w = MonitorForm<W>(kind, index)) {
        clock.advance(300);
        w->tmrResize_Timer();
    }
}

// Fills in every record of one kind with `set` and opens its window.
template <typename W, typename Records, typename Set>
void OpenAll(platform::testing::ManualClock& clock, MonitorKind kind, Records& records, Set set) {
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        set(records[static_cast<size_t>(i)], i);
        OpenMonitor<W>(clock, kind, i);
    }
}

// One viewer kept open: redraws after a settings change, cursor drag steps, the opening of cuts.
bool OneViewerKeptOpen(mdiMain& main, const fs::path& dir, int64_t rows) {
    Select(dir / "SINE", 1, rows);
    OpenViewer(main);
    Settle();
    int32_t slot = -1;
    for (size_t s = 0; s < gWaveViewForms.size(); ++s)
        if (gWaveViewForms[s]) slot = static_cast<int32_t>(s);
    QPointer<frmWaveDataView> v = Viewer(slot);
    if (!v) return false;
    Costs redraw;
    for (int i = 0; i < 30; ++i) {
        const float fs = i % 2 ? 10000.0f : 25000.0f;
        redraw.add(Measure([&] {
            v->chFullScale[0] = fs;
            v->chOffSet[0] = i % 3 ? 0.0f : 5000.0f;
            v->chForeColor[0] = i % 2 ? 0x00FF00 : 0x0000FF;
            v->chPixelFactor[0] = PixelFactorFor(v->geometry().stripHeight, fs);
            v->redrawChannel(0);
            Settle();
        }));
    }
    ReportMs("redraw of a channel after a settings change", redraw, 16);

    v->chkCur->setChecked(true);
    Settle();
    const int y = v->geometry().ChCenter(0);
    Costs drag;
    SendMouse(v->picWaveGraph, QEvent::MouseButtonPress, 5, y, Qt::LeftButton);
    for (int i = 0; i < 60; ++i) {
        const int x = 6 + (i * 37) % (v->geometry().graphWidth - 10);
        drag.add(Measure([&] {
            SendMouse(v->picWaveGraph, QEvent::MouseMove, x, y, Qt::LeftButton);
            Settle();
        }));
    }
    SendMouse(v->picWaveGraph, QEvent::MouseButtonRelease, 100, y, Qt::NoButton);
    ReportMs("cursor drag step (every strip's cursor)", drag, 16);

    // A cut opens a new viewer on the cut range with the channels' settings carried over, as
    // the cut command does: 4000 samples, or the whole of a shorter recording.
    Costs cut;
    const int64_t cutRows = std::min<int64_t>(4000, rows);
    for (int i = 0; i < 10; ++i) {
        const int64_t first = 1 + (rows - cutRows) / 10 * i;
        int32_t s = -1;
        cut.add(Measure([&] {
            Select(dir / "SINE", first, first + cutRows - 1);
            s = main.viewFrmWaveView();
            frmWaveDataView* c = Viewer(s);
            if (!c) std::exit(1);
            c->setWaveFileInfo();
            c->initWaveViewWork();
            for (int16_t ch = 0; ch < kRecordChannels; ++ch) {
                gWaveSetPara.FullScale = v->chFullScale[static_cast<size_t>(ch)];
                gWaveSetPara.OffSet = 0;
                gWaveSetPara.BackColor = 0x404040;
                gWaveSetPara.ForeColor = 0xFF;
                gWaveSetPara.BaseColor = 0x808080;
                gWaveSetPara.GridColor = 0x808080;
                c->setWaveParaData(ch);
            }
            c->waveViewWork(false);
            Settle();
        }));
        if (frmWaveDataView* c = Viewer(s)) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(c->parentWidget())) sub->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    char what[64];
    std::snprintf(what, sizeof what, "opening a cut of %lld samples", static_cast<long long>(cutRows));
    ReportMs(what, cut, 16);
    CloseViewers();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int64_t> sizes;
    {
        const std::string list = argc > 1 ? argv[1] : "16777216,134217728";
        for (size_t at = 0; at < list.size();) {
            const size_t comma = std::min(list.find(',', at), list.size());
            if (const long long rows = std::atoll(list.substr(at, comma - at).c_str()); rows > 0)
                sizes.push_back(rows);
            at = comma + 1;
        }
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 200;
    static std::string pattern = (fs::temp_directory_path() / "bench-drawing-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    // The recordings take hundreds of megabytes: they go however the benchmark ends (an early
    // exit on a failure included), not only after the last measurement.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(pattern, ec);
    });
    const fs::path dir = pattern;
    setenv("KM5534_DEVICE_ROOT", (dir / "dev").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "dev");

    QApplication app(argc, argv);
    InitTables();
    gLangOffset = 5000;
    platform::qt::InstallQtServices();
    // The program's own style, font and window icon, as users see the windows.
    platform::qt::InstallProgramLook();

    std::printf(
        "KM5568 drawing benchmark: %d channels per recording, offscreen platform; times are wall time and "
        "the "
        "CPU time of every thread of the process\n",
        kRecordChannels);

    // No recording size (0): the monitors alone.
    if (!sizes.empty()) {
        InitGlobalData();
        mdiMain main;
        main.tmrStatus->stop();
        main.resize(1290, 1000);  // a graph of 1056 columns
        main.show();
        RegisterViewerWindows();
        Settle();

        const double pi = std::acos(-1.0);
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int64_t rows = sizes[i];
            // Four sines of different periods; four channels growing steadily.
            WriteRecording(dir / "SINE", "SINE1", rows, [pi](int64_t r, int c) {
                return static_cast<int16_t>(std::lround(
                    20000 * std::sin(2 * pi * static_cast<double>(r) / (250.0 * (c + 1) * (c + 1)))));
            });
            WriteRecording(dir / "RAMP", "RAMP1", rows, [rows](int64_t r, int c) {
                return static_cast<int16_t>(r * (32000 - 1000 * c) / rows);
            });
            char size[32];
            std::printf("---- recordings of %lld rows (%s each)\n", static_cast<long long>(rows),
                        SizeText(rows, size));
            FirstDrawAgainstScan(main, dir, rows);
            if (i == 0 && !OneViewerKeptOpen(main, dir, rows)) return 1;
            for (const char* name : {"SINE", "RAMP"}) {
                fs::remove(dir / (std::string(name) + ".DAT"));
                fs::remove(dir / (std::string(name) + ".HED"));
            }
        }
    }

    // ---- monitors: 56 windows on 8 simulated instruments
    {
        platform::testing::ManualClock clock;
        kmsim::SimServer server((dir / "dev").string());
        std::vector<int32_t> serials;
        for (int m = 0; m < 8; ++m) {
            kmsim::MeterConfig c;
            c.serial = 1000001 + m * 1111;
            serials.push_back(c.serial);
            server.AddMeter(c);
        }
        std::string error;
        if (!server.Start(&error) || !kmlink::BindKm5534Library(error)) {
            std::fprintf(stderr, "simulated instruments: %s\n", error.c_str());
            return 1;
        }
        InitGlobalData();
        Km5534SetReadTimeout(1);
        NoLog log;
        if (ConnectMeters(true, log) != kConnectDone) {
            std::fprintf(stderr, "the simulated instruments did not connect\n");
            return 1;
        }
        montest::SetPlainChannels();
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        {
            mdiMain main;
            main.tmrStatus->stop();
            main.resize(1600, 1000);
            main.show();
            RegisterMonitorWindows();
            int opened = 0;
            auto place = [&](auto& r) {
                r.OnOff = kTrue;
                r.Left = (opened % 8) * 1400;
                r.Top = (opened / 8) * 1500;
                ++opened;
            };
            auto serial = [&](int k) { return serials[static_cast<size_t>(k % 8)]; };
            OpenAll<frmMoniNum>(clock, MonitorKind::Numeric, gMoniNumSet, [&](auto& r, int i) {
                place(r);
                r.Ser = serial(i);
                r.Ch = i / 8 % 4 + 1;
            });
            OpenAll<frmMoniWave>(clock, MonitorKind::Wave, gMoniWaveSet, [&](auto& r, int i) {
                place(r);
                r.Ser = serial(i);
                r.Ch = i % 4 + 1;
            });
            OpenAll<frmMoniX_Y>(clock, MonitorKind::XY, gMoniXYSet, [&](auto& r, int i) {
                place(r);
                r.Ser = {serial(2 * i), serial(2 * i + 1)};
                r.Ch = {1, 2};
            });
            OpenAll<frmMoniBar>(clock, MonitorKind::Bar, gMoniBarSet, [&](auto& r, int i) {
                place(r);
                r.Ser = {serial(2 * i), serial(2 * i), serial(2 * i + 1), serial(2 * i + 1)};
                r.Ch = {1, 2, 3, 4};
            });
            OpenAll<frmMoniCircle>(clock, MonitorKind::Circle, gMoniCircleSet, [&](auto& r, int i) {
                place(r);
                r.Ser = serial(i);
                r.Ch = i % 4 + 1;
            });
            Settle();
            for (int i = 0; i < 20; ++i) {
                clock.advance(20);
                MonitorCycle();
                Settle();
            }
            std::vector<double> pass, exchange, waited, paint, wall;
            int failed = 0;
            const double loadBefore = LoadAverage();
            for (int i = 0; i < passes; ++i) {
                gMoniFetched.fill(kFalse);
                waited.push_back(Measure([&] {
                                     for (int32_t s : serials) failed += FetchMonitorData(s) != kFetchOk;
                                 }).cpuMs);
                gMoniFetched.fill(kFalse);
                exchange.push_back(Measure([&] {
                                       platform::BackgroundExchanges asThePassMakesThem;
                                       for (int32_t s : serials) failed += FetchMonitorData(s) != kFetchOk;
                                   }).cpuMs);
                clock.advance(20);
                double cycle = 0;
                // One turn of the main loop: the pass, then the events it left (the paints), served
                // as the loop serves them.
                const Cost turn = Measure([&] {
                    cycle = Measure([] { MonitorCycle(); }).cpuMs;
                    platform::pump().doEvents();
                });
                pass.push_back(turn.cpuMs);
                wall.push_back(turn.wallMs);
                paint.push_back(pass.back() - cycle);
            }
            if (failed > 0) std::printf("monitors: %d readings failed\n", failed);
            const double own = Median(pass) - Median(exchange);
            std::printf("monitors: %d windows on %zu instruments; pass %.3f ms (of which painting the windows %.3f ms), "
                        "link exchanges %.3f ms (through the instrument wait %.3f ms), pass wall time %.3f ms; "
                        "medians of %d\n",
                        opened, serials.size(), Median(pass), Median(paint), Median(exchange), Median(waited),
                        Median(wall), passes);
            const LoadGoals goals = GoalsAt(std::max(loadBefore, LoadAverage()));
            PrintLoad(goals);
            Report("monitor pass, program's own CPU time (56 windows, 8 instruments)", own, "ms",
                   AtMost(goals.passMs), own <= goals.passMs);
        }
        if (Km5534Status() == 1) Km5534Close();
        kmlink::UnbindKm5534Library();
        server.Stop();
    }
    return 0;
}
