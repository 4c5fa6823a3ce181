// The program's own exchanges under openbox, with input through the X server and the screen
// grabbed while the instrument works: the status poll, the recovery it runs after a late answer
// and the monitor cycle keep the main window painted and carry out the user's click afterwards;
// the close box and File > Exit during the monitor cycle's retry wait end the program once the
// cycle has returned, with no countdown box and no reconnection, and a Balance clicked in that
// wait runs only after the cycle. Input given during a background exchange (drags, double clicks,
// shortcuts, menu letters) is carried out after it as given, and a click given while an instrument
// is slow on every answer is carried out after the exchange in flight.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QWindow>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

#include "XProbe.h"
#include "core/InstrumentCommand.h"
#include "core/mdlMain.h"
#include "ProgramTakenDown.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "monitors/MonitorWindows.h"
#include "monitors/mdlMonitor.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "settings/SettingsWindows.h"
#include "settings/frmSetting.h"
#include "tests/integration/SimFixture.h"
#include "MainWindowUnderWm.h"
#include "tests/support/WhenModal.h"

namespace {

using namespace std::chrono_literals;

using wmtest::kFirst;
using wmtest::kSecond;
// The colour of the window that covers the main window until the exchange begins.
const QColor kCoverColour(255, 0, 255);

QPoint CentreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Share of the pixels of `img` close to `colour`.
double ShareOf(const QImage& img, const QColor& colour) {
    if (img.isNull()) return 1.0;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    auto near = [](int a, int b) { return std::abs(a - b) < 24; };
    qint64 hits = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (near(qRed(line[x]), colour.red()) && near(qGreen(line[x]), colour.green()) &&
                near(qBlue(line[x]), colour.blue()))
                ++hits;
        }
    }
    return static_cast<double>(hits) / (static_cast<double>(rgb.width()) * rgb.height());
}

// Waits, on a thread other than the UI thread, until `holds` is true of what `seen` has counted, or
// `limit` has passed; false then. Asked on the UI thread, which the filter lives on (an exchange's
// wait turns its events); an answer may come after the loop, dropped with `context` at the latest.
bool SeenFromAnotherThread(QObject& context, xwm::InputSeen& seen,
                           const std::function<bool(const xwm::InputCounts&)>& holds,
                           std::chrono::milliseconds limit) {
    auto answer = std::make_shared<std::atomic<bool>>(false);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!*answer && std::chrono::steady_clock::now() < end) {
        QMetaObject::invokeMethod(
            &context,
            [&seen, holds, answer] {
                if (holds(seen.counts())) *answer = true;
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(5ms);
    }
    return *answer;
}

// One exchange of the program's instrument wait in which `give` gives input through X. The exchange
// lasts until the program has handled a mark sent to `window` after the input (`seen` counts it),
// so the input has reached the program by then.
void GiveInOneExchange(QWidget& window, xwm::InputSeen& seen, const std::function<void(xwm::XProbe&)>& give) {
    const xwm::Xid id = window.winId();
    const int marks = seen.counts().marks;
    platform::instrumentWait().run([&] {
        xwm::XProbe p;
        give(p);
        p.mark(id);
        SeenFromAnotherThread(
            window, seen, [marks](const xwm::InputCounts& c) { return c.marks > marks; }, 24h);
    });
}

class BackgroundUnderWm : public wmtest::MainWindowUnderWm {
protected:
    void Open() {
        gMoniNumSet = {};
        OpenMainWindow([](mdiMain& w) { w.resize(w.width(), 400); });
        if (HasFatalFailure()) return;
        RegisterMonitorWindows();
        platform::InstallInstrumentWait();
        ClearTranscript();
    }
    void TearDown() override {
        wmtest::TakeDownProgram(window);
        simtest::SimLinkTest::TearDown();
    }
    // A numeric monitor (window `index`) on channel 1 of `serial`.
    void OpenMonitor(int index = 0, int serial = kFirst) {
        const auto i = static_cast<size_t>(index);
        gMoniNumSet[i].OnOff = kTrue;
        gMoniNumSet[i].Ser = serial;
        gMoniNumSet[i].Ch = 1;
        gMoniIndex = index;
        gMainWindowHooks.openMonitor(MonitorKind::Numeric, index);
        ASSERT_TRUE(xwm::waitManaged(x, *window));
    }
    // Monitors on both instruments, the second's fetched after the first's, and the program as the
    // user runs it.
    void OpenTwoMonitorsAsTheUserRunsIt() {
        Open();
        OpenMonitor();
        ASSERT_FALSE(HasFatalFailure());
        OpenMonitor(1, kSecond);
        ASSERT_FALSE(HasFatalFailure());
        RegisterSettingsWindows();
        AsTheUserRunsIt();
    }
    // The second instrument's settings window, placed by openbox; null when it did not come.
    QPointer<frmSetting> ShowSecondsSettings() {
        gSelSerial = kSecond;
        ShowMeasureSet(kSecond);
        QPointer<frmSetting> settings = frmSetting::Instance();
        if (!settings || !xwm::waitManaged(x, *settings)) {
            ADD_FAILURE() << "the settings window did not come";
            return nullptr;
        }
        return settings;
    }
    // True once `serial` has been sent any of the settings commands.
    bool SettingsSentTo(int serial) {
        const auto sent = CommandsOf(serial);
        return std::any_of(sent.begin(), sent.end(), [](const std::string& c) {
            return c.starts_with("SET") || c.starts_with("UNT") || c.starts_with("CEF") || c.starts_with("DMC");
        });
    }
    // Eight instruments, a numeric monitor on channel 1 of each; `serials` gets their numbers.
    void OpenEightMonitors(std::vector<int>& serials) {
        for (int i = 1; i <= 8; ++i) serials.push_back(1111111 * i);
        gMoniNumSet = {};
        OpenMainWindow([](mdiMain& w) { w.resize(w.width(), 400); }, serials);
        ASSERT_FALSE(HasFatalFailure());
        RegisterMonitorWindows();
        platform::InstallInstrumentWait();
        for (int i = 0; i < 8; ++i) {
            OpenMonitor(i, serials[static_cast<size_t>(i)]);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    // The program as the user runs it: the real pump and clock, boxes answered by the test, no
    // configuration saved, answers slow but within a 3 s read time-out.
    void AsTheUserRunsIt() {
        platform::qt::InstallQtServices();
        platform::setMessageBox(&box);
        gMainHooks.saveConfigFile = [] {};
        Km5534SetReadTimeout(3);
    }
    // Runs the program's main loop with the status poll until `done` holds (looked at every 50 ms),
    // then File > Exit; the input scheduled meanwhile has been given when it returns.
    void RunTheProgramUntil(const std::function<bool()>& done) {
        QTimer leave;
        QObject::connect(&leave, &QTimer::timeout, [&] {
            if (done() && !ProgramStopping()) window->mnuFEND->trigger();
        });
        leave.start(50);
        window->tmrStatus->start();
        MainLoop();
        leave.stop();
        OnLogLine(nullptr);
        Km5534SetReadTimeout(1);
        EXPECT_TRUE(input.waitIdle(5s));
    }
    xwm::XScheduler input;
};

// A window covering the main window leaves the screen as the instrument takes the command; the
// instrument answers only once the screen shows the main window as it draws itself, or after 20 s
// (the read time-out is longer meanwhile, so however slow the machine the exchange itself never
// fails): then the program painted nothing while it waited. Then a click on the second layout button goes through X while
// the exchange still waits, and is carried out once it is over.
// In both editions (gLangOffset 0 Japanese, 5000 English).
class PaintUnderWm : public BackgroundUnderWm, public ::testing::WithParamInterface<int> {};

TEST_P(PaintUnderWm, MainWindowIsPaintedOnScreenWhileThePollItsRecoveryAndTheMonitorCycleWait) {
    gLangOffset = GetParam();
    Open();
    const struct {
        const char* name;
        const char* word;
        bool strayAnswerBefore;
        bool monitor;
    } cases[] = {{"status poll", "STA20", false, false},
                 {"recovery started by the poll", "STA20", true, false},
                 {"monitor cycle", "MON0", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gStatusMode = 0;
        window->optStaMode[0]->setChecked(true);
        if (c.monitor) OpenMonitor();
        server().ClearFaults(handle(0));
        if (c.strayAnswerBefore) {
            // A copy of an earlier answer waits on the link when the poll comes: the poll brings
            // the link back in step first. That recovery gives the instrument the read time-out in
            // force (30 s below) to fall silent, so however long the answer is held back below,
            // the recovery never gives the instrument up. (One after a failed exchange would give
            // it only that exchange's time-out.)
            // The copy leaves right behind the answer.
            server().InjectFault(handle(0), {"BAL", kmsim::FaultKind::kTwice, 0, 1});
            ASSERT_EQ(SendBAL(kFirst, 1), 0);
        }
        QWidget cover;
        cover.setAutoFillBackground(true);
        QPalette pal = cover.palette();
        pal.setColor(QPalette::Window, kCoverColour);
        cover.setPalette(pal);
        cover.setGeometry(window->frameGeometry());
        cover.show();
        ASSERT_TRUE(xwm::waitManaged(x, cover));
        const QImage drawn = window->grab().toImage();
        const QRect area = x.clientGeometry(window->winId());
        const xwm::Xid coverId = cover.winId();
        const QPoint layout = CentreOf(window->optStaMode[1]);
        std::atomic<bool> held{false}, shown{false};
        QImage onScreen;
        const std::string word = c.word;
        OnLogLine([&, word](const std::string& line) {
            if (line.find(" RX " + word) == std::string::npos || held.exchange(true)) return;
            xwm::XProbe p;
            p.unmap(coverId);
            const auto end = std::chrono::steady_clock::now() + 20s;
            while (!shown && std::chrono::steady_clock::now() < end) {
                onScreen = p.grab(area);
                shown = ShareOf(onScreen, kCoverColour) < 0.001 && xwm::inkShare(onScreen, drawn) > 0.9;
                if (!shown) std::this_thread::sleep_for(10ms);
            }
            p.click(layout);
        });
        const uint64_t recoveries = LinkRecoveries(1);
        Km5534SetReadTimeout(30);
        if (c.monitor) MonitorCycle();
        else window->tmrStatus_Timer();
        Km5534SetReadTimeout(1);
        OnLogLine(nullptr);
        ASSERT_TRUE(held.load()) << "no such exchange";
        EXPECT_EQ(LinkRecoveries(1) > recoveries, c.strayAnswerBefore);
        EXPECT_TRUE(shown.load()) << "the main window was not painted on screen while the program waited; "
                                  << "leftover " << ShareOf(onScreen, kCoverColour) << ", ink "
                                  << xwm::inkShare(onScreen, drawn);
        EXPECT_TRUE(QTest::qWaitFor([] { return gStatusMode == 1; }, 5000))
            << "the click given during the exchange was lost";
        EXPECT_EQ(gMeters[1].DevIndex, 1) << "the instrument was dropped";
        if (c.monitor) {
            gMoniNumSet[0].OnOff = kFalse;
            gMainWindowHooks.hideMonitor(MonitorKind::Numeric, 0);
        }
    }
}

// A click given through X during a background exchange is carried out as soon as the exchange has
// returned, even when nothing else comes from the window system afterwards: the click the program
// held back must not wait for the next event to come along.
TEST(KeptInputUnderWm, AClickGivenDuringABackgroundExchangeIsCarriedOutRightAfterItWithNothingElseComing) {
    xwm::XProbe x;
    QWidget window;
    window.resize(200, 120);
    auto* button = new QToolButton(&window);
    button->setGeometry(40, 40, 80, 30);
    int clicks = 0;
    QObject::connect(button, &QToolButton::clicked, [&clicks] { ++clicks; });
    window.show();
    ASSERT_TRUE(xwm::waitManaged(x, window));
    const QPoint at = CentreOf(button);
    // The window has the focus before the test, so the click itself brings no focus change.
    x.click(CentreOf(&window) + QPoint(0, 45));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000));
    platform::InstallInstrumentWait();
    xwm::InputSeen seen;
    bool heldDuring = false;
    {
        platform::BackgroundExchanges background;
        GiveInOneExchange(window, seen, [&](xwm::XProbe& p) { p.click(at); });
        heldDuring = clicks == 0;
    }
    platform::setInstrumentWait(nullptr);
    EXPECT_TRUE(heldDuring) << "the click was carried out in the middle of the exchange";
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 5000)) << "the click waited for another event";
}

// What reaches it of the pointer, in order: presses, moves with a button down, releases, double
// clicks, each with its place.
class PointerLog : public QWidget {
public:
    std::vector<std::pair<QEvent::Type, QPoint>> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override { note(e); }
    void mouseMoveEvent(QMouseEvent* e) override { note(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { note(e); }

private:
    void note(QMouseEvent* e) { seen.emplace_back(e->type(), e->position().toPoint()); }
};

// Input given through X during a background exchange is carried out after it as it was given: a
// drag as a press, its moves and a release, in that order; a double click as one; a key with a
// shortcut fires the shortcut once; a menu's letter opens the menu. Nothing of it is carried out in
// the middle of the exchange.
TEST(KeptInputUnderWm,
     DragsDoubleClicksShortcutsAndMenuLettersGivenDuringABackgroundExchangeAreCarriedOutAsGiven) {
    xwm::XProbe x;
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("&File");
    file->addAction("&Open");
    auto* log = new PointerLog;
    window.setCentralWidget(log);
    QAction shortcut(&window);
    shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    window.addAction(&shortcut);
    int fired = 0;
    QObject::connect(&shortcut, &QAction::triggered, [&fired] { ++fired; });
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(xwm::waitManaged(x, window));
    // The window has the focus before the input, so the input itself brings no focus change.
    const QPoint from = log->rect().center() - QPoint(60, 0);
    const QPoint to = log->rect().center() + QPoint(60, 20);
    x.click(log->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.isActiveWindow() && !log->seen.empty() &&
                   log->seen.back().first == QEvent::MouseButtonRelease;
        },
        5000));
    platform::InstallInstrumentWait();
    using Steps = std::vector<QEvent::Type>;
    const struct {
        const char* name;
        std::function<void(xwm::XProbe&)> give;
        std::function<bool()> carriedOut;
    } cases[] = {
        {"drag", [&](xwm::XProbe& p) { p.drag(log->mapToGlobal(from), log->mapToGlobal(to), 4); },
         [&] {
             // Moves queued together reach the program as one.
             const auto& seen = log->seen;
             return seen.size() >= 3 && seen.front() == std::pair(QEvent::MouseButtonPress, from) &&
                    std::all_of(seen.begin() + 1, seen.end() - 1,
                                [](const auto& e) { return e.first == QEvent::MouseMove; }) &&
                    seen[seen.size() - 2].second == to &&
                    seen.back() == std::pair(QEvent::MouseButtonRelease, to);
         }},
        {"double click",
         [&](xwm::XProbe& p) {
             p.click(log->mapToGlobal(from));
             p.click(log->mapToGlobal(from));
         },
         [&] {
             Steps types;
             for (const auto& [type, at] : log->seen) types.push_back(type);
             return types == Steps{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                   QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
         }},
        {"key with a shortcut", [](xwm::XProbe& p) { p.key(XK_k, {XK_Control_L}); },
         [&] { return fired == 1; }},
        {"menu letter", [](xwm::XProbe& p) { p.key(XK_f, {XK_Alt_L}); },
         [&] { return QApplication::activePopupWidget() == file; }},
    };
    xwm::InputSeen seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->seen.clear();
        fired = 0;
        bool duringExchange = true;
        {
            platform::BackgroundExchanges background;
            GiveInOneExchange(window, seen, c.give);
            duringExchange = !log->seen.empty() || fired > 0 || QApplication::activePopupWidget();
        }
        EXPECT_FALSE(duringExchange) << "input was carried out in the middle of the exchange";
        const auto described = [&] {
            std::string out;
            for (const auto& [type, at] : log->seen)
                out +=
                    std::to_string(type) + "@" + std::to_string(at.x()) + "," + std::to_string(at.y()) + " ";
            return out;
        };
        EXPECT_TRUE(QTest::qWaitFor(c.carriedOut, 5000)) << "not carried out as given: " << described();
        QTest::qWait(100);
        EXPECT_TRUE(c.carriedOut()) << "carried out more than once";
        if (QApplication::activePopupWidget()) {
            x.key(XK_Escape);
            EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000));
        }
        // The next double click is not taken as one with this input.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
    platform::setInstrumentWait(nullptr);
}

// Eight instruments, each with a numeric monitor open. While the user gives no input the monitor
// cycles tell the X server nothing: no property of the program's windows changes, so the window
// manager, which hears of every change, has nothing to do whatever the exchange rate. A click
// given through X during a monitor exchange is carried out right after it all the same.
TEST_F(BackgroundUnderWm, MonitoringEightInstrumentsSendsTheWindowManagerNothingAndAClickMeanwhileIsCarriedOut) {
    std::vector<int> serials;
    OpenEightMonitors(serials);
    ASSERT_FALSE(HasFatalFailure());
    gStatusMode = 0;
    window->optStaMode[0]->setChecked(true);
    std::vector<xwm::Xid> ids;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() && w->windowHandle()->handle()) ids.push_back(w->winId());
    xwm::PropertyWatch watch(ids);
    // Whatever showing the windows changed is over before the stretch measured.
    QTest::qWait(200);
    watch.take();
    ClearTranscript();
    // A stretch of monitor cycles as the main loop runs them, one turn of the event loop after each,
    // at least 40 cycles and a second long (the length only makes the rate measured steadier).
    constexpr int kCycles = 40;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCycles || std::chrono::steady_clock::now() - start < 1s; ++i) {
        MonitorCycle();
        QApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<std::string> changed = watch.take();
    int exchanges = 0;
    for (int serial : serials) {
        const auto sent = CommandsOf(serial);
        exchanges += static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                                    [](const std::string& c) { return c.starts_with("MON"); }));
    }
    ASSERT_GE(exchanges, kCycles * 8) << "the monitors did not exchange";
    std::printf("[ measure  ] 8 instruments monitored: %d exchanges in %.2f s, %zu property notifications "
                "(%.0f a second)\n",
                exchanges, seconds, changed.size(), static_cast<double>(changed.size()) / seconds);
    EXPECT_TRUE(changed.empty()) << changed.size() << " property changes, the first "
                                 << (changed.empty() ? "" : changed.front());

    // A click on the second layout button given through X while a monitor exchange waits.
    const QPoint layout = CentreOf(window->optStaMode[1]);
    std::atomic<bool> clicked{false};
    OnLogLine([&](const std::string& line) {
        if (line.find(" RX MON") == std::string::npos || clicked.load()) return;
        xwm::XProbe p;
        p.click(layout);
        clicked = true;
    });
    MonitorCycle();
    OnLogLine(nullptr);
    ASSERT_TRUE(clicked.load());
    // The main loop goes on cycling; the click is carried out at its next turn.
    QElapsedTimer since;
    since.start();
    while (gStatusMode != 1 && since.elapsed() < 1000) {
        QApplication::processEvents();
        MonitorCycle();
    }
    EXPECT_EQ(gStatusMode, 1) << "the click was not carried out within a second";
    for (int i = 0; i < 8; ++i) {
        gMoniNumSet[i].OnOff = kFalse;
        gMainWindowHooks.hideMonitor(MonitorKind::Numeric, i);
    }
}

// The program as the user runs it (its main loop, the status poll every second, a numeric monitor
// open on the first instrument, the default event dispatcher) while one instrument is slow on every
// answer of one kind (or on every answer: "*"): a click on a main window control given through X
// while such an exchange is in flight is carried out once that exchange is over, before the slow
// instrument is asked again; so is an instrument command (the first instrument's Start), which
// waits for the background work, not for the rest of it. It is judged by the exchanges, not the
// clock: the slow instrument has received no further command of that kind when the click takes
// effect.
struct SlowAnswers {
    const char* name;
    int slowSerial;
    const char* word;
    bool command = false;  // the click is the first instrument's Start, not the layout button
};

void PrintTo(const SlowAnswers& s, std::ostream* os) { *os << s.name; }

class SlowAnswersUnderWm : public BackgroundUnderWm, public ::testing::WithParamInterface<SlowAnswers> {};

TEST_P(SlowAnswersUnderWm, ClickWhileAnInstrumentIsSlowOnEveryAnswerIsCarriedOutAfterTheExchangeInFlight) {
    const int slow = GetParam().slowSerial;
    const std::string word = GetParam().word;
    Open();
    OpenMonitor();
    ASSERT_FALSE(HasFatalFailure());
    AsTheUserRunsIt();
    int linkLost = 0;
    gMonitorFrameworkHooks.showLinkLossBox = [&linkLost] { ++linkLost; };
    gMonitorFrameworkHooks.autoReconnect = [&linkLost] { ++linkLost; };
    server().InjectFault(handle(slow == kFirst ? 0 : 1), {word, kmsim::FaultKind::kSlow, 1500, -1});
    const bool everyAnswer = word == "*";
    // What the slow instrument was asked (of the slow kind) in the log lines seen so far; counted
    // on the simulator's thread as each line is written.
    std::atomic<int> askedSoFar{0};
    auto asked = [&askedSoFar] { return askedSoFar.load(); };
    ClearTranscript();
    QAbstractButton* target = GetParam().command ? static_cast<QAbstractButton*>(window->cmdStart[1])
                                                 : static_cast<QAbstractButton*>(window->optStaMode[1]);
    const QPoint at = CentreOf(target);
    // The click comes 300 ms into a slow exchange from the second on, once the loop and the poll
    // are going.
    std::atomic<int> askedAtClick{-1};
    std::atomic<bool> clickGiven{false};
    std::atomic<int> askedAtCarryOut{-1};
    const std::string tag = std::to_string(slow) + " RX " + (everyAnswer ? "" : word);
    const std::string started = std::to_string(kFirst) + " RX RUN";
    OnLogLine([&, tag, started](const std::string& line) {
        if (GetParam().command && line.find(started) != std::string::npos && askedAtCarryOut < 0)
            askedAtCarryOut = askedSoFar.load();
        if (line.find(tag) == std::string::npos || line.find(" RX <") != std::string::npos ||
            line.find(" RX control") != std::string::npos)
            return;
        const int seen = ++askedSoFar;
        // With every answer slow, the click comes during a status question, which the poll follows
        // with a card question to the same instrument.
        if (askedAtClick.load() >= 0 || seen < 2 || (everyAnswer && line.find(" RX STA") == std::string::npos))
            return;
        askedAtClick = seen;
        input.after(300ms, [&clickGiven, at](xwm::XProbe& p) {
            p.click(at);
            clickGiven = true;
        });
    });
    if (!GetParam().command)
        QObject::connect(window->optStaMode[1], &QAbstractButton::toggled, [&](bool on) {
            if (on && askedAtCarryOut < 0) askedAtCarryOut = asked();
        });
    // The user leaves once the click is carried out, or when the slow instrument has been asked
    // three more times without it.
    RunTheProgramUntil(
        [&] { return askedAtCarryOut >= 0 || (askedAtClick >= 0 && asked() >= askedAtClick + 3); });
    ASSERT_TRUE(clickGiven.load()) << "the click was never given";
    EXPECT_GE(askedAtCarryOut.load(), 0) << "the click was not carried out while the instrument stayed slow";
    EXPECT_EQ(askedAtCarryOut.load(), askedAtClick.load())
        << "the slow instrument was asked again before the click was carried out";
    EXPECT_EQ(linkLost, 0) << "the slow instrument was taken for lost";
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowAnswersUnderWm,
                         ::testing::Values(SlowAnswers{"MonitoredInstrumentAnswersEveryMonLate", kFirst,
                                                       "MON"},
                                           SlowAnswers{"OtherInstrumentAnswersEveryStaLate", kSecond, "STA"},
                                           SlowAnswers{"OtherInstrumentSlowOnEveryAnswerAndAnInstrumentCommand",
                                                       kSecond, "*", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight instruments, each with a numeric monitor, all answering every MON 1.5 s late: a whole cycle
// takes twelve seconds. A Start clicked through X during the third MON of a cycle waits for that MON
// only, not for the five after it: the RUN is the next command any instrument gets. It is judged by
// the exchanges, not the clock.
TEST_F(BackgroundUnderWm, AStartClickedWhileEightSlowInstrumentsAreMonitoredWaitsForTheMonInFlightOnly) {
    std::vector<int> serials;
    OpenEightMonitors(serials);
    ASSERT_FALSE(HasFatalFailure());
    AsTheUserRunsIt();
    int linkLost = 0;
    gMonitorFrameworkHooks.showLinkLossBox = [&linkLost] { ++linkLost; };
    gMonitorFrameworkHooks.autoReconnect = [&linkLost] { ++linkLost; };
    for (size_t meter = 0; meter < serials.size(); ++meter)
        server().InjectFault(handle(meter), {"MON", kmsim::FaultKind::kSlow, 1500, -1});
    ClearTranscript();
    const QPoint start = CentreOf(window->cmdStart[1]);
    // The MONs asked so far (of any instrument), counted on the simulator's thread.
    std::atomic<int> mons{0};
    std::atomic<int> monsAtRun{-1};
    std::atomic<bool> clickGiven{false};
    constexpr int kClickInMon = 3;
    const std::string run = std::to_string(kFirst) + " RX RUN";
    OnLogLine([&, run](const std::string& line) {
        if (line.find(run) != std::string::npos && monsAtRun < 0) monsAtRun = mons.load();
        if (line.find(" RX MON") == std::string::npos || ++mons != kClickInMon) return;
        input.after(300ms, [&clickGiven, start](xwm::XProbe& p) {
            p.click(start);
            clickGiven = true;
        });
    });
    RunTheProgramUntil([&] { return monsAtRun >= 0 || mons >= 2 * 8; });
    ASSERT_TRUE(clickGiven.load()) << "the click was never given";
    EXPECT_EQ(monsAtRun.load(), kClickInMon) << "the Start waited for more of the cycle than the MON in flight";
    EXPECT_EQ(linkLost, 0);
}

// The countdown box ("Communication Error ... It is reconnected.") counts its 10 s down and closes
// by itself while the status poll keeps the link busy: every STA of the first instrument is answered
// 1.5 s late, so the polls run back to back and nearly every tick of the box falls inside one. The
// box's pace is judged by the polls it lasted, not by the clock.
TEST_F(BackgroundUnderWm, CountdownBoxClosesOnTimeWhileASlowStatusAnswerKeepsThePollBusy) {
    Open();
    Km5534SetReadTimeout(3);
    server().InjectFault(handle(0), {"STA", kmsim::FaultKind::kLate, 1500, -1});
    // Ends a box that never ends by itself; its call is posted, which the wait serves meanwhile.
    std::atomic<bool> closed{false};
    std::atomic<bool> forced{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + 40s;
        while (!closed && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        while (!closed) {
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                        forced = true;
                        box->done(QDialog::Rejected);
                    }
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(500ms);
        }
    });
    ClearTranscript();
    window->tmrStatus->start();
    QElapsedTimer shown;
    shown.start();
    gMonitorFrameworkHooks.showLinkLossBox();
    closed = true;
    const double seconds = shown.elapsed() / 1000.0;
    window->tmrStatus->stop();
    watchdog.join();
    Km5534SetReadTimeout(1);
    const auto sent = CommandsOf(kFirst);
    const auto polls = std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("STA"); });
    std::printf("[ measure  ] countdown box open %.1f s over %d slow status polls\n", seconds, static_cast<int>(polls));
    EXPECT_FALSE(forced.load()) << "the box did not close by itself";
    EXPECT_GE(polls, 4) << "the poll was not kept busy while the box counted down";
    // Its 51 ticks of 0.2 s after the first second take about 7 polls of 1.5 s; a box that took one
    // tick per poll would need 50.
    EXPECT_LE(polls, 12) << "the box counted down at the pace of the polls, not its own";
}

INSTANTIATE_TEST_SUITE_P(Editions, PaintUnderWm, ::testing::Values(0, 5000),
                         [](const auto& info) { return info.param == 0 ? "Japanese" : "English"; });

// The monitor cycle gets a bad answer and waits before its retry (15 s after a garbled answer, 1 s
// after none), serving the user; `act` is what the user does through X 300 ms after the command
// arrived. Runs the main loop until the program ends.
struct RetryWaitRun {
    bool asked = false;       // the user's action was given
    QImage onScreen, drawn;   // the main window on screen as the user acted, and as it draws itself
    int saves = 0;
    bool savedInsideCycle = false;
    int boxes = 0;
    int reconnects = 0;
};

class RetryWaitUnderWm : public BackgroundUnderWm {
protected:
    RetryWaitRun Run(kmsim::FaultKind fault, xwm::XScheduler::Action act) {
        RetryWaitRun r;
        OpenMonitor();
        platform::qt::InstallQtServices();  // the real pump and clock: the wait serves X meanwhile
        platform::setMessageBox(&box);
        gMainHooks.saveConfigFile = [&r] {
            ++r.saves;
            r.savedInsideCycle = MonitorCycleUnfinished();
        };
        gMonitorFrameworkHooks.showLinkLossBox = [&r] { ++r.boxes; };
        gMonitorFrameworkHooks.autoReconnect = [&r] { ++r.reconnects; };
        server().InjectFault(handle(0), {"MON", fault, -1, 1});
        r.drawn = window->grab().toImage();
        const QRect area = x.clientGeometry(window->winId());
        auto seen = std::make_shared<std::atomic<bool>>(false);
        OnLogLine([&, seen, area, act](const std::string& line) {
            if (line.find(" RX MON0") == std::string::npos || seen->exchange(true)) return;
            input.after(300ms, [&r, area, act](xwm::XProbe& p) {
                r.onScreen = p.grab(area);
                act(p);
                r.asked = true;
            });
        });
        ClearTranscript();
        MainLoop();
        OnLogLine(nullptr);
        EXPECT_TRUE(input.waitIdle(5s));
        return r;
    }
    void ExpectEndedOutsideTheCycle(const RetryWaitRun& r) {
        ASSERT_TRUE(r.asked);
        EXPECT_GT(xwm::inkShare(r.onScreen, r.drawn), 0.8)
            << "the main window was not on screen during the wait";
        EXPECT_TRUE(ProgramEnding());
        EXPECT_EQ(r.saves, 1);
        EXPECT_FALSE(r.savedInsideCycle) << "the program ended inside the unfinished cycle";
        EXPECT_EQ(r.boxes, 0) << "a countdown box came after the end";
        EXPECT_EQ(r.reconnects, 0) << "the program reconnected after the end";
        EXPECT_EQ(CommandsOf(kFirst), std::vector<std::string>{"MON0"}) << "an ending program retried";
    }
};

TEST_F(RetryWaitUnderWm, CloseBoxDuringTheRetryWaitShowsNoBoxAndReconnectsNothing) {
    Open();
    const xwm::Xid id = window->winId();
    ExpectEndedOutsideTheCycle(Run(kmsim::FaultKind::kGarbage, [id](xwm::XProbe& p) { p.requestClose(id); }));
}

TEST_F(RetryWaitUnderWm, FileExitDuringTheRetryWaitShowsNoBoxAndReconnectsNothing) {
    Open();
    ExpectEndedOutsideTheCycle(Run(kmsim::FaultKind::kGarbage, [](xwm::XProbe& p) {
        p.key(XK_f, {XK_Alt_L});
        p.key(XK_x);
    }));
}

// The Balance button clicked while the cycle waits for its retry: the balance runs once the cycle
// has returned, after the retry; then the user leaves.
TEST_F(RetryWaitUnderWm, BalanceClickedDuringTheRetryWaitRunsAfterTheCycle) {
    Open();
    bool chooserInsideCycle = true;
    qttest::WhenModal<frmSelectMeterCh>([&](frmSelectMeterCh& d) {
        chooserInsideCycle = MonitorCycleUnfinished();
        d.cmbMeter->setCurrentIndex(0);
        d.cmbChannel->setCurrentIndex(1);
        d.cmdRun_Click();
    });
    const QPoint balance = CentreOf(window->cmdShtCut[5]);
    // Once the balance is over, the user leaves.
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, [this] {
        const auto sent = CommandsOf(kFirst);
        const bool balanced =
            std::any_of(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("BAL"); });
        if (balanced && !platform::InstrumentRunActive() && !MonitorCycleUnfinished() && !ProgramEnding())
            window->mnuFEND->trigger();
    });
    leave.start(50);
    const RetryWaitRun r = Run(kmsim::FaultKind::kNoReply, [balance](xwm::XProbe& p) { p.click(balance); });
    ASSERT_TRUE(r.asked);
    EXPECT_FALSE(chooserInsideCycle);
    const auto sent = CommandsOf(kFirst);
    const auto bal =
        std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("BAL"); });
    ASSERT_NE(bal, sent.end()) << "the balance never ran";
    EXPECT_GE(std::count(sent.begin(), bal, std::string("MON0")), 2) << "the balance ran inside the cycle";
    EXPECT_EQ(r.boxes, 0);
    EXPECT_TRUE(ProgramEnding());
}

// The program as the user runs it, monitors on both instruments, the first answering every MON
// 1.5 s late, the second instrument's settings window open: Set clicked through X while the slow
// MON is in flight, then Escape (or the window's Cancel) 150 ms later; both are carried out before
// the second instrument's fetch, inside the unfinished cycle. The Set waits for the cycle;
// the window is closed by then, so nothing of it is sent, nothing crashes (the window used to be
// deleted under the running send), and the status poll runs again. A click on Monitor setting given
// 150 ms after the close, in the same MON, is carried out once after it.
TEST_F(BackgroundUnderWm, SetThenEscapeOrCancelWhileTheMonitorCycleWaitsSendsNothingForTheClosedWindow) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        // The second instrument fetched after the first: the input given during the slow fetch is
        // carried out between the two, inside the unfinished cycle.
        OpenTwoMonitorsAsTheUserRunsIt();
        ASSERT_FALSE(HasFatalFailure());
        server().InjectFault(handle(0), {"MON", kmsim::FaultKind::kSlow, 1500, -1});
        int monitorSettings = 0;
        gMainWindowHooks.showMonitorChooser = [&monitorSettings] { ++monitorSettings; };
        window->refreshCommandAvailability();
        QPointer<frmSetting> settings = ShowSecondsSettings();
        ASSERT_TRUE(settings);
        const QPoint set = CentreOf(settings->cmdSet);
        const QPoint cancel = CentreOf(settings->cmdCancel);
        const QPoint monitorSetting = CentreOf(window->cmdShtCut[4]);
        ASSERT_FALSE(settings->frameGeometry().contains(monitorSetting))
            << "the settings window covers Monitor setting";
        ClearTranscript();
        std::atomic<int> mons{0};
        std::atomic<bool> given{false};
        const std::string tag = std::to_string(kFirst) + " RX MON";
        OnLogLine([&, tag](const std::string& line) {
            if (line.find(tag) == std::string::npos || ++mons != 2) return;
            input.after(300ms, [&given, set, cancel, monitorSetting, escape](xwm::XProbe& p) {
                p.click(set);
                std::this_thread::sleep_for(150ms);
                if (escape)
                    p.key(XK_Escape);
                else
                    p.click(cancel);
                std::this_thread::sleep_for(150ms);
                p.click(monitorSetting);
                given = true;
            });
        });
        // The user leaves once the window has gone and two more MONs have been asked after it.
        int monsAtClose = -1;
        RunTheProgramUntil([&] {
            if (given && monsAtClose < 0 && (!settings || !settings->isVisible())) monsAtClose = mons;
            return (monsAtClose >= 0 && mons >= monsAtClose + 2) || mons >= 20;
        });
        ASSERT_TRUE(given.load()) << "the clicks were never given";
        EXPECT_GE(monsAtClose, 0) << "the settings window never closed";
        EXPECT_FALSE(SettingsSentTo(kSecond))
            << "the closed window's settings went out";
        EXPECT_EQ(monitorSettings, 1) << "the click given after the close was not carried out once";
        EXPECT_TRUE(box.shown.empty());
        TearDown();
        SetUp();
    }
}

// The program as the user runs it, monitors on both instruments, each answering every MON 1.5 s
// late, the second instrument's settings window open. The second instrument leaves its first MON
// unanswered; the user clicks Set during it, and the Set, handed over in the second's wait before
// the retry, waits for the cycle. During the retried MON, the pass's last exchange, the user closes
// the window (Escape, its Cancel, openbox's close box); the instrument answers only once the
// program has received the close, so the close falls inside the exchange however slow the
// machine. The close was given before the Set's turn came: it is carried out first, the window
// closes and nothing of the Set is sent.
enum class Close { Escape, Cancel, CloseBox };
struct CloseKind {
    const char* name;
    Close how;
};
void PrintTo(const CloseKind& c, std::ostream* os) {
    *os << c.name;
}

class CloseWhileASetWaits : public BackgroundUnderWm, public ::testing::WithParamInterface<CloseKind> {};

TEST_P(CloseWhileASetWaits, ACloseGivenWhileASetWaitsDropsTheSet) {
    const Close how = GetParam().how;
    OpenTwoMonitorsAsTheUserRunsIt();
    ASSERT_FALSE(HasFatalFailure());
    // Long enough for the held answer below to wait for the close on a loaded machine.
    Km5534SetReadTimeout(6);
    int linkLost = 0;
    gMonitorFrameworkHooks.showLinkLossBox = [&linkLost] { ++linkLost; };
    gMonitorFrameworkHooks.autoReconnect = [&linkLost] { ++linkLost; };
    server().InjectFault(handle(1), {"MON", kmsim::FaultKind::kNoReply, -1, 1});
    for (size_t meter : {0u, 1u})
        server().InjectFault(handle(meter), {"MON", kmsim::FaultKind::kSlow, 1500, -1});
    QPointer<frmSetting> settings = ShowSecondsSettings();
    ASSERT_TRUE(settings);
    const QPoint set = CentreOf(settings->cmdSet);
    const QPoint cancel = CentreOf(settings->cmdCancel);
    const xwm::Xid id = settings->winId();
    xwm::InputSeen seen;
    QObject asker;  // gone before `seen`: no late question reaches it
    ClearTranscript();
    // The second instrument's MONs so far, counted on the simulator's thread.
    std::atomic<int> mons{0};
    std::atomic<bool> closeGiven{false}, closeSeen{false};
    const std::string tag = std::to_string(kSecond) + " RX MON";
    OnLogLine([&, tag, set, cancel, id, how](const std::string& line) {
        if (line.find(tag) == std::string::npos) return;
        const int n = ++mons;
        if (n > 2) return;
        xwm::XProbe p;
        // Set, during the unanswered MON: kept, it is handed over as the wait begins.
        if (n == 1) {
            p.click(set);
            return;
        }
        // The retry: the close, and its answer held back until the program has the close (the Set
        // was a button release too).
        if (how == Close::Escape)
            p.key(XK_Escape);
        else if (how == Close::Cancel)
            p.click(cancel);
        else
            p.clickCloseBox(id);
        closeGiven = true;
        closeSeen = SeenFromAnotherThread(
            asker, seen,
            [how](const xwm::InputCounts& c) {
                return how == Close::Escape   ? c.keyReleases >= 1
                       : how == Close::Cancel ? c.buttonReleases >= 2
                                              : c.closeRequests >= 1;
            },
            4500ms);
    });
    // The test notes that the Set waits for the cycle in the wait before the retry (the cycle is
    // unfinished, no exchange going).
    bool setWaited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (mons == 1 && MonitorCycleUnfinished() && !platform::InstrumentWaitActive() && settings &&
            InstrumentCommandWaits(settings))
            setWaited = true;
    });
    watch.start(10);
    // The user leaves once the window has gone and the second instrument has been asked again, or
    // after it has been asked ten times.
    int monsAtClose = -1;
    RunTheProgramUntil([&] {
        if (closeGiven && monsAtClose < 0 && (!settings || !settings->isVisible())) monsAtClose = mons;
        return (monsAtClose >= 0 && mons > monsAtClose) || mons >= 10;
    });
    watch.stop();
    ASSERT_TRUE(closeGiven.load()) << "the close was never given";
    EXPECT_TRUE(closeSeen.load()) << "the close did not reach the program within the retried MON";
    EXPECT_TRUE(setWaited) << "the Set did not wait for the cycle in the wait before the retry";
    EXPECT_GE(monsAtClose, 0) << "the settings window never closed";
    EXPECT_FALSE(SettingsSentTo(kSecond))
        << "the settings of the window closed while its Set waited went out";
    EXPECT_EQ(linkLost, 0);
    EXPECT_TRUE(box.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Closes, CloseWhileASetWaits,
                         ::testing::Values(CloseKind{"Escape", Close::Escape},
                                           CloseKind{"Cancel", Close::Cancel},
                                           CloseKind{"CloseBox", Close::CloseBox}),
                         [](const auto& info) { return std::string(info.param.name); });

// The monitor's MON comes garbled once: the cycle waits 15 s before its retry, serving the user,
// who clicks Balance and 0.9 s later the settings list (or Re-connect); both wait for the cycle.
// Once it has returned Balance's chooser comes alone: the status poll ticking while it is open runs
// nothing that waited, so neither List's chooser nor the reconnect question comes over it (the
// Return meant for the chooser would reconnect every instrument). The second command's window
// comes once the user has closed the chooser (Escape, after two ticks of the poll).
struct SecondCommand {
    const char* name;
    int button;         // its shortcut button
    const char* comes;  // what it shows
};

void PrintTo(const SecondCommand& c, std::ostream* os) { *os << c.name; }

class SecondCommandUnderWm : public RetryWaitUnderWm, public ::testing::WithParamInterface<SecondCommand> {};

TEST_P(SecondCommandUnderWm, ASecondCommandGivenInTheRetryWaitComesOnlyOnceTheFirstOnesChooserHasClosed) {
    gMainWindowHooks.showSettingsList = [] {};
    Open();
    window->refreshCommandAvailability();
    const std::string second = GetParam().comes;
    // What came, in order, and whether Balance's chooser was still open under it.
    std::vector<std::string> came;
    QPointer<frmSelectMeterCh> balance;
    const auto note = [&](const std::string& what) {
        came.push_back(balance && balance->isVisible() ? what + " over the balance chooser" : what);
    };
    box.queue(platform::kCancel);
    box.onShow = [&](const std::string&) { note("reconnect question"); };
    // Balance's chooser: closed by Escape through X once the status poll has ticked twice while it
    // was open. Any other chooser is noted and cancelled by a timer of its own (one may open inside
    // a tick in the first's event loop).
    int ticksWhileOpen = 0;
    QObject::connect(window->tmrStatus, &QTimer::timeout, [&] {
        if (balance && balance->isVisible()) ++ticksWhileOpen;
    });
    bool escapeGiven = false;
    QTimer balanceUser;
    QObject::connect(&balanceUser, &QTimer::timeout, [&] {
        auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
        if (d && d->isVisible() && gSelectMode == 1 && balance != d) {
            note("balance chooser");
            balance = d;
        }
        if (balance && balance->isVisible() && ticksWhileOpen >= 2 && !escapeGiven) {
            escapeGiven = true;
            input.after(0ms, [](xwm::XProbe& p) { p.key(XK_Escape); });
        }
    });
    QTimer otherUser;
    QObject::connect(&otherUser, &QTimer::timeout, [&] {
        auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || gSelectMode == 1) return;
        note("list chooser");
        d->cmdCancel_Click();
    });
    // The user leaves once the second command's window has come and gone.
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, [&] {
        const bool secondCame = std::any_of(came.begin(), came.end(),
                                            [&](const std::string& c) { return c.starts_with(second); });
        if (secondCame && !QApplication::activeModalWidget() && !MonitorCycleUnfinished() && !ProgramStopping())
            window->mnuFEND->trigger();
    });
    for (QTimer* t : {&balanceUser, &otherUser, &leave}) t->start(10);
    window->tmrStatus->start();
    const QPoint balanceButton = CentreOf(window->cmdShtCut[5]);
    const QPoint secondButton = CentreOf(window->cmdShtCut[static_cast<size_t>(GetParam().button)]);
    const RetryWaitRun r = Run(kmsim::FaultKind::kGarbage, [balanceButton, secondButton](xwm::XProbe& p) {
        p.click(balanceButton);
        std::this_thread::sleep_for(900ms);
        p.click(secondButton);
    });
    box.onShow = nullptr;
    ASSERT_TRUE(r.asked);
    EXPECT_TRUE(escapeGiven) << "Balance's chooser was not open for two ticks of the status poll";
    EXPECT_EQ(came, (std::vector<std::string>{"balance chooser", second}));
    EXPECT_EQ(r.boxes, 0);
    EXPECT_EQ(r.reconnects, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondCommandUnderWm,
                         ::testing::Values(SecondCommand{"SettingsList", 8, "list chooser"},
                                           SecondCommand{"Reconnect", 10, "reconnect question"}),
                         [](const auto& info) { return std::string(info.param.name); });


// The program as the user runs it, a numeric monitor on the first instrument, which answers every
// MON 1.5 s late: the user acts through X 300 ms into the second MON (`act`, given in one go) and the
// main loop runs until the program has ended. What the program opened meanwhile, in order, is in
// `came`: the instrument chooser of a Balance (cancelled at once), the Monitor setting and Open
// Data File windows (only noted: they never open, so a program that failed to end would not wait
// for them).
class StreamUnderWm : public BackgroundUnderWm {
protected:
  // Monitor setting and Open Data File only note that they came.
  void NoteTheWindowsThatCome() {
      gMainWindowHooks.showMonitorChooser = [this] { Note("monitor setting"); };
      gMainWindowHooks.showDataFileChooser = [this] {
          Note("open data file");
          gDialogResult = -1;
      };
      gMainWindowHooks.createViewer = [](int) -> QWidget* { return nullptr; };
      gMainWindowHooks.drawViewer = [](int, QWidget*) {};
      window->refreshCommandAvailability();
  }
  void RunWithASlowMon(const std::function<void(xwm::XProbe&)>& act) {
      NoteTheWindowsThatCome();
      OpenMonitor();
      ASSERT_FALSE(HasFatalFailure());
      AsTheUserRunsIt();
      server().InjectFault(handle(0), {"MON", kmsim::FaultKind::kSlow, 1500, -1});
      QTimer chooser;
      QObject::connect(&chooser, &QTimer::timeout, [this] {
          auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
          if (!d || !d->isVisible()) return;
          Note("balance chooser");
          d->cmdCancel_Click();
      });
      chooser.start(10);
      // The user leaves once something came and went, or after ten MONs (nothing came).
      QTimer leave;
      QObject::connect(&leave, &QTimer::timeout, [this] {
          if (ProgramStopping() || QApplication::activeModalWidget() || !given) return;
          if (!came.empty() || mons >= 10) window->mnuFEND->trigger();
      });
      leave.start(50);
      const std::string tag = std::to_string(kFirst) + " RX MON";
      OnLogLine([this, tag, act](const std::string& line) {
          if (line.find(tag) == std::string::npos || ++mons != 2) return;
          input.after(300ms, [this, act](xwm::XProbe& p) {
              act(p);
              given = true;
          });
      });
      ClearTranscript();
      MainLoop();
      OnLogLine(nullptr);
      Km5534SetReadTimeout(1);
      EXPECT_TRUE(input.waitIdle(5s));
      ASSERT_TRUE(given.load()) << "the input was never given";
      EXPECT_TRUE(ProgramEnding());
  }
    void Note(const std::string& what) { came.push_back(ProgramEnding() ? what + " after the end" : what); }
    std::vector<std::string> came;
    std::atomic<int> mons{0};
    std::atomic<bool> given{false};
};

// File > Exit, the close box or a close request, then 0.25 s later a click on Monitor setting or
// Open Data File, all during one slow MON: the program ends, and nothing given after the end opens,
// even when the window manager hands the close over after the click (it is placed by its time).
TEST_F(StreamUnderWm, InputGivenAfterTheEndIsAskedIsNeverCarriedOut) {
    enum class End { FileExit, CloseBox, CloseRequest, CloseHandedOverLate };
    const struct {
        const char* name;
        End end;
        int button;  // the shortcut button clicked after it
    } cases[] = {{"File > Exit, then Monitor setting", End::FileExit, 4},
                 {"close box, then Open Data File", End::CloseBox, 0},
                 {"close request, then Monitor setting", End::CloseRequest, 4},
                 // A loaded window manager hands the close over after the click has come.
                 {"close handed over late, then Monitor setting", End::CloseHandedOverLate, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const xwm::Xid id = window->winId();
        const QPoint after = CentreOf(window->cmdShtCut[static_cast<size_t>(c.button)]);
        // The click's release as the program's connection received it, read on the UI thread.
        xwm::InputSeen seen;
        auto clickReceived = [&seen] {
            auto released = std::make_shared<std::atomic<bool>>(false);
            for (int i = 0; i < 1000 && !*released; ++i) {
                QMetaObject::invokeMethod(
                    qApp, [&seen, released] { *released = seen.counts().buttonReleases > 0; },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(5ms);
            }
        };
        RunWithASlowMon([&c, id, after, clickReceived](xwm::XProbe& p) {
            if (c.end == End::FileExit) {
                p.key(XK_f, {XK_Alt_L});
                p.key(XK_x);
            } else if (c.end == End::CloseRequest) {
                p.requestClose(id);
            } else if (c.end == End::CloseBox) {
                p.clickCloseBox(id);
            }
            const unsigned long endGiven = p.serverTime();
            std::this_thread::sleep_for(250ms);
            p.click(after);
            if (c.end != End::CloseHandedOverLate) return;
            clickReceived();
            p.deliverCloseRequest(id, endGiven);
        });
        EXPECT_EQ(came, std::vector<std::string>{}) << "input given after the end was carried out";
        TearDown();
        SetUp();
        came.clear();
        mons = 0;
        given = false;
    }
}

// Balance, then 0.25 s later Monitor setting, in one slow MON: they come in the order given, Balance's
// instrument chooser first (an instrument command waits for the background work; the click given
// after it waits behind it, and meets the chooser's modality as it would have without the wait).
TEST_F(StreamUnderWm, ABalanceAndAClickAfterItInOneSlowMonComeInTheOrderGiven) {
    Open();
    const QPoint balance = CentreOf(window->cmdShtCut[5]);
    const QPoint monitorSetting = CentreOf(window->cmdShtCut[4]);
    RunWithASlowMon([balance, monitorSetting](xwm::XProbe& p) {
        p.click(balance);
        std::this_thread::sleep_for(250ms);
        p.click(monitorSetting);
    });
    ASSERT_FALSE(came.empty()) << "neither came";
    EXPECT_EQ(came.front(), "balance chooser") << "the click given after Balance came before it";
}

}  // namespace

// Balance's instrument chooser is open and the status poll asks the first instrument for its state:
// the answer is held until the user, through X, has clicked the chooser's Cancel and then another
// command of the main window (the main window still under the chooser's modality when the click
// comes). Once the poll's exchange is over the Cancel closes the chooser and the other click is
// carried out after it, as it would have been with the instrument quick: Start sends RUN, Monitor
// setting and Open Data File open their windows. Without the Cancel the click still meets the
// chooser's modality and is refused.
class ClickAfterACancelUnderWm : public StreamUnderWm {};

TEST_F(ClickAfterACancelUnderWm, AClickGivenAfterACancelInOneSlowPollIsCarriedOutAfterTheChooserHasClosed) {
    enum class Then { Start, MonitorSetting, OpenDataFile };
    const struct {
        const char* name;
        bool cancel;
        Then then;
        bool carriedOut;
    } cases[] = {{"Cancel, then Start", true, Then::Start, true},
                 {"Cancel, then Monitor setting", true, Then::MonitorSetting, true},
                 {"Cancel, then Open Data File", true, Then::OpenDataFile, true},
                 {"Start with the chooser kept open", false, Then::Start, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_FALSE(HasFatalFailure());
        NoteTheWindowsThatCome();
        AsTheUserRunsIt();
        QWidget* then = c.then == Then::Start            ? static_cast<QWidget*>(window->cmdStart[1])
                        : c.then == Then::MonitorSetting ? static_cast<QWidget*>(window->cmdShtCut[4])
                                                         : static_cast<QWidget*>(window->cmdShtCut[0]);
        // Armed once the chooser is on screen: the poll's next STA is held until the clicks are in.
        xwm::InputSeen seen;
        QPointer<frmSelectMeterCh> chooser;
        std::atomic<bool> armed{false}, given{false}, covered{false};
        QPoint cancelAt, thenAt;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget());
            if (!chooser && d && d->isVisible() && xwm::waitManaged(x, *d)) {
                chooser = d;
                cancelAt = CentreOf(d->cmdCancel);
                thenAt = CentreOf(then);
                covered = d->frameGeometry().contains(thenAt);
                armed = !covered;
            }
            // Without a Cancel the user closes the chooser once the poll is over.
            if (given && chooser && chooser->isVisible() && !c.cancel && !MonitorCycleUnfinished())
                chooser->cmdCancel_Click();
        });
        user.start(10);
        const xwm::Xid id = window->winId();
        const std::string tag = std::to_string(kFirst) + " RX STA";
        OnLogLine([&, tag](const std::string& line) {
            if (line.find(tag) == std::string::npos || !armed || given) return;
            xwm::XProbe p;
            if (c.cancel) p.click(cancelAt);
            std::this_thread::sleep_for(200ms);
            p.click(thenAt);
            const int marks = seen.counts().marks;
            p.mark(id);
            SeenFromAnotherThread(
                *window, seen, [marks](const xwm::InputCounts& n) { return n.marks > marks; }, 20s);
            given = true;
        });
        // The user leaves once the chooser has gone and the poll has asked again (what was carried
        // out has then been carried out), or after ten STAs.
        int stas = 0;
        QTimer leave;
        QObject::connect(&leave, &QTimer::timeout, [&] {
            stas = 0;
            for (const auto& sent : CommandsOf(kFirst)) stas += sent.starts_with("STA") ? 1 : 0;
            if (ProgramStopping() || QApplication::activeModalWidget()) return;
            if ((given && stas >= 3) || stas >= 10) window->mnuFEND->trigger();
        });
        leave.start(50);
        window->tmrStatus->start();
        QTimer::singleShot(0, window.get(), [this] { window->cmdShtCut[5]->click(); });
        ClearTranscript();
        MainLoop();
        OnLogLine(nullptr);
        Km5534SetReadTimeout(1);
        ASSERT_FALSE(covered.load()) << "the chooser covers the button clicked after it";
        ASSERT_TRUE(given.load()) << "the clicks were never given";
        const auto sent = CommandsOf(kFirst);
        const auto runs = std::count(sent.begin(), sent.end(), "RUN");
        std::vector<std::string> expected;
        if (c.carriedOut && c.then == Then::MonitorSetting) expected = {"monitor setting"};
        if (c.carriedOut && c.then == Then::OpenDataFile) expected = {"open data file"};
        EXPECT_EQ(runs, c.carriedOut && c.then == Then::Start ? 1 : 0)
            << "Start not carried out once as given";
        EXPECT_EQ(came, expected);
        EXPECT_TRUE(box.shown.empty());
        TearDown();
        SetUp();
        came.clear();
    }
}
