// What the user does through the X server while the program waits on an instrument, under openbox:
// a click on the close button of a window's frame, a click and a key, given at moments swept across
// the exchange up to its last 100 ms, are refused and never carried out afterwards, however late
// the window manager hands its close request over; the progress window of the run shows its texts
// on screen during the exchange. Each exchange lasts until the input has been given, so the input
// lands inside it however loaded the machine is.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <X11/keysym.h>
#include <atomic>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "XProbe.h"
#include "core/frmStatusBar.h"
#include "core/mdlMain.h"
#include "datafiles/DataFileWindows.h"
#include "datafiles/frmRouteDirectory.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/frmStart.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/RunGuard.h"
#include "settings/SettingsWindows.h"
#include "settings/frmSetting.h"
#include "tests/datafiles/CardRecordings.h"
#include "tests/integration/SimFixture.h"
#include "MainWindowUnderWm.h"
#include "tests/support/WhenModal.h"
// Last: Xlib defines names (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>
#include <poll.h>

namespace {

using namespace std::chrono_literals;

using wmtest::kFirst;
using wmtest::kSecond;

// Acts once, as the progress window of a run is hidden (after the program has asked the window
// system to remove it, before that request has been sent), or as it is shown when so asked.
class OnHide : public QObject {
public:
    explicit OnHide(std::function<void()> act, QEvent::Type when = QEvent::Hide) : act_(std::move(act)), when_(when) {
        qApp->installEventFilter(this);
    }
    ~OnHide() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == when_ && act_ && dynamic_cast<frmStatusBar*>(watched))
            std::exchange(act_, {})();
        return false;
    }

private:
    std::function<void()> act_;
    QEvent::Type when_;
};

// Clicks the close button of `target`'s frame as soon as the X server has taken `window` off the
// screen (its owner's unmap), while the window manager is held up (see PauseWindowManager), and
// lets the window manager go on `frameMs` later: the frame of `window` is still on the screen when
// the click reaches the server and leaves it `frameMs` after. Notes whether the frame had gone
// before the click after all. Made as the window shows, so that its removal is seen whenever it
// comes; on connections of its own.
class CloseClickAfterUnmap {
public:
    CloseClickAfterUnmap(xwm::Xid window, xwm::Xid target, int frameMs)
        : d_(XOpenDisplay(nullptr)), at_(probe_.closeBoxOf(target)) {
        XSelectInput(d_, window, StructureNotifyMask);
        XSync(d_, False);
        thread_ = std::thread([this, window, frameMs] {
            Window frame = 0;
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < end) {
                if (!XPending(d_)) {
                    pollfd fd{ConnectionNumber(d_), POLLIN, 0};
                    poll(&fd, 1, 20);
                    continue;
                }
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == ReparentNotify && e.xreparent.window == window && !frame) {
                    frame = e.xreparent.parent;
                    XSelectInput(d_, frame, StructureNotifyMask);
                    XSync(d_, False);
                }
                if (e.type != UnmapNotify || e.xunmap.window != window || e.xunmap.event != window) continue;
                // Whatever the server did before the click is reported before this round trip ends.
                XSync(d_, False);
                while (XPending(d_)) {
                    XNextEvent(d_, &e);
                    if (e.type == UnmapNotify && e.xunmap.window == frame) frameLeftFirst = true;
                }
                probe_.click(at_);
                clicked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(frameMs));
                xwm::ResumeWindowManager();
                return;
            }
        });
    }
    ~CloseClickAfterUnmap() {
        wait();
        XCloseDisplay(d_);
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> clicked{false};
    std::atomic<bool> frameLeftFirst{false};

private:
    Display* d_;
    xwm::XProbe probe_;
    QPoint at_;
    std::thread thread_;
};

class GuardUnderWm : public wmtest::MainWindowUnderWm {
protected:
    void Open() {
        // Clear of the screen's top edge, so that the close button on its frame can be clicked.
        OpenMainWindow([](mdiMain& w) { w.move(0, 30); });
        if (HasFatalFailure()) return;
        ASSERT_TRUE(CloseBoxClickable(*window));
        WaitForTheInput();
        ClearTranscript();
    }
    void TearDown() override {
        xwm::ResumeWindowManager();
        seen.reset();
        inside.reset();
        platform::setInstrumentWait(nullptr);
        window.reset();
        gMainWindowHooks = MainWindowHooks{};
        simtest::SimLinkTest::TearDown();
    }
    // Card initialisation of the first instrument, confirmed.
    void InitialiseCard() {
        box.queue(platform::kOk);
        qttest::WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) {
            d.cmbMeter->setCurrentIndex(0);
            d.cmdRun_Click();
        });
        window->mnuCCFinit_Click();
    }
    // Balance of the first instrument's second channel, confirmed.
    void Balance() {
        qttest::WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) {
            d.cmbMeter->setCurrentIndex(0);
            d.cmbChannel->setCurrentIndex(1);
            d.cmdRun_Click();
        });
        window->mnuCBalance_Click();
    }
    // The settings window of the first instrument, on screen and managed.
    void OpenSettingsOfFirst(std::unique_ptr<frmSetting>& settings) {
        gSelSerial = kFirst;
        settings = std::make_unique<frmSetting>();
        settings->lblSerNumDmy->setText(QString::number(kFirst));
        settings->show();
        ASSERT_TRUE(xwm::waitManaged(x, *settings));
    }
    // A settings send to the first instrument: Set clicked in its settings window.
    void SendSettingsOfFirst(std::unique_ptr<frmSetting>& settings) {
        ASSERT_NO_FATAL_FAILURE(OpenSettingsOfFirst(settings));
        QTest::mouseClick(settings->cmdSet, Qt::LeftButton);
    }
    // Waits until the program has received a close request since `before`, lets it carry out whatever
    // it has not refused, and checks that it goes on.
    // A run that ends by hiding its progress window, named, with the last command it gives.
    struct GuardedRun {
        const char* name;
        const char* lastWord;
        std::function<void()> start;
    };
    // Holds the window manager up from the moment the instrument takes `word` (a run's last
    // command) on; the flag says whether it came to that. The caller resumes it.
    std::shared_ptr<std::atomic<bool>> PauseWindowManagerAt(const std::string& word) {
        auto paused = std::make_shared<std::atomic<bool>>(false);
        OnLogLine([paused, word](const std::string& line) {
            if (line.find(word) != std::string::npos && !paused->exchange(true)) xwm::PauseWindowManager();
        });
        return paused;
    }
    void CloseRequestReceivedAndProgramGoesOn(const xwm::InputCounts& before) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return seen->counts().closeRequests > before.closeRequests; }, 30000))
            << "the program never received the close request";
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_TRUE(window->isVisible()) << "the program ended after the run";
        EXPECT_FALSE(ProgramEnding());
    }
    // Waits until the close button on `w`'s frame is on screen and nothing covers it.
    bool CloseBoxClickable(QWidget& w) {
        return QTest::qWaitFor([&] { return xwm::flushQt(), x.closeBoxOf(w.winId()).x() >= 0; }, 10000);
    }
    // What the Start and Stop buttons of an instrument's box send it. The status poll, switched on
    // again at the end of every run, asks the instruments in between; that is none of the user's.
    std::vector<std::string> StartAndStopOf(int serial) {
        std::vector<std::string> out;
        for (const std::string& c : CommandsOf(serial))
            if (c.starts_with("RUN") || c.starts_with("HLT")) out.push_back(c);
        return out;
    }
    // Gives `act` through X `ms` after the instrument takes the first command starting with `word`.
    // The exchange lasts until the act is done (see InputInsideTheExchange).
    void DuringCommand(const std::string& word, int ms, xwm::XScheduler::Action act) {
        auto seen = std::make_shared<std::atomic<bool>>(false);
        OnLogLine([this, word, ms, act, seen](const std::string& line) {
            if (line.find(" RX " + word) == std::string::npos || seen->exchange(true)) return;
            input.after(std::chrono::milliseconds(ms), act);
        });
    }
    // The program's instrument wait with every library call ended by waiting, on the call's own
    // thread, until the input scheduled meanwhile has been given: however late a loaded machine
    // lets the scheduler act, even after the library has given up waiting for the answer, the input
    // lands inside the exchange.
    class InputInsideTheExchange : public platform::InstrumentWait {
    public:
        explicit InputInsideTheExchange(xwm::XScheduler& input) : input_(input), inner_(&platform::instrumentWait()) {
            platform::setInstrumentWait(this);
        }
        ~InputInsideTheExchange() override { platform::setInstrumentWait(inner_); }
        void carryOutKeptInput() override { inner_->carryOutKeptInput(); }
        void run(const std::function<void()>& call) override {
            inner_->run([&] {
                call();
                input_.waitIdle(30s);
            });
        }

    private:
        xwm::XScheduler& input_;
        platform::InstrumentWait* inner_;
    };
    void WaitForTheInput() {
        platform::InstallInstrumentWait();
        inside = std::make_unique<InputInsideTheExchange>(input);
        seen = std::make_unique<xwm::InputSeen>();
    }
    // The close button of `id`'s frame, a click at `at` and Space, as one user's acts; `starved`:
    // the window manager is stopped first (TearDown lets it go on whatever happens).
    static xwm::XScheduler::Action CloseClickAndKey(xwm::Xid id, QPoint at, bool starved = false) {
        return [id, at, starved](xwm::XProbe& p) {
            if (starved) xwm::PauseWindowManager();
            p.clickCloseBox(id);
            p.click(at);
            p.key(XK_space);
        };
    }
    // Waits until the program has received what CloseClickAndKey gave since `before`, then lets it
    // carry out whatever it has not refused.
    void ReceivedCloseClickAndKey(const xwm::InputCounts& before) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const xwm::InputCounts now = seen->counts();
                return now.closeRequests > before.closeRequests && now.buttonReleases > before.buttonReleases &&
                       now.keyReleases > before.keyReleases;
            },
            30000))
            << "the program never received the close request, the click or the key: " << seen->counts().closeRequests
            << " close requests, " << seen->counts().buttonReleases << " button and " << seen->counts().keyReleases
            << " key releases, before " << before.closeRequests << ", " << before.buttonReleases << ", "
            << before.keyReleases;
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    xwm::XScheduler input;
    // Installed after the program's own filters, so that it sees what they refuse.
    std::unique_ptr<xwm::InputSeen> seen;
    std::unique_ptr<InputInsideTheExchange> inside;
};

TEST_F(GuardUnderWm, CloseClickAndKeySentThroughXDuringCardInitialisationOrBalanceAreNeverCarriedOut) {
    Open();
    constexpr int kWorkMs = 800;
    const int moments[] = {0, kWorkMs / 2, kWorkMs - 80, kWorkMs - 30};  // the last two: its last 100 ms
    struct Run {
        const char* name;
        const char* word;
        std::function<void()> start;
    } runs[] = {
        {"card initialisation", "FMT", [this] { InitialiseCard(); }},
        {"balance", "BAL", [this] { Balance(); }},
    };
    // The window manager keeps up, or (as on a loaded machine) hands the close and the click over
    // only after the run has ended.
    for (const bool starved : {false, true}) {
    for (const Run& run : runs) {
        for (int ms : moments) {
            SCOPED_TRACE(std::string(run.name) + ", " + std::to_string(ms) + " ms" +
                         (starved ? ", window manager starved" : ""));
            server().ClearFaults(handle(0));
            server().InjectFault(handle(0), {run.word, kmsim::FaultKind::kSlow, kWorkMs, 1});
            ClearTranscript();
            window->cmdStop[2]->setFocus();
            const xwm::Xid id = window->winId();
            ASSERT_TRUE(CloseBoxClickable(*window)) << "the close button of the main window's frame cannot be clicked";
            const QPoint start = window->cmdStart[2]->mapToGlobal(window->cmdStart[2]->rect().center());
            const xwm::InputCounts before = seen->counts();
            DuringCommand(run.word, ms, CloseClickAndKey(id, start, starved));
            run.start();
            OnLogLine(nullptr);
            ASSERT_TRUE(input.waitIdle(30s));
            xwm::ResumeWindowManager();
            ReceivedCloseClickAndKey(before);
            EXPECT_TRUE(window->isVisible()) << "the program ended after the run";
            EXPECT_FALSE(ProgramEnding());
            EXPECT_TRUE(StartAndStopOf(kSecond).empty()) << "the click or key was carried out after the run";
        }
    }
    }
    // Sent outside a run, the same click reaches the instrument.
    input.after(0ms, [this](xwm::XProbe& p) {
        p.click(window->cmdStart[2]->mapToGlobal(window->cmdStart[2]->rect().center()));
    });
    ASSERT_TRUE(input.waitIdle(30s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !StartAndStopOf(kSecond).empty(); }, 30000));
}

// A run (a card initialisation, a settings send) ends once its progress window has left the screen,
// which the window manager decides. The window manager is held up just as the program hides the
// progress window, so its frame stays on screen; a click on the main window's close button given
// then is given during the run, and refused however late the window manager hands it over (it
// hands it over only after it has taken the progress window off the screen).
TEST_F(GuardUnderWm, CloseClickWhileTheProgressWindowIsStillOnScreenIsRefused) {
    Open();
    RegisterSettingsWindows();
    std::unique_ptr<frmSetting> settings;
    const GuardedRun runs[] = {
        {"card initialisation", " RX FMT", [this] { InitialiseCard(); }},
        {"settings send", " RX DMC", [&] { SendSettingsOfFirst(settings); }},
    };
    const xwm::Xid id = window->winId();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        ASSERT_TRUE(CloseBoxClickable(*window))
            << "the close button of the main window's frame cannot be clicked";
        // Held up while the instrument works on the run's last command, so that it cannot take the
        // progress window away before the click; the click comes well after the program has hidden it.
        const auto paused = PauseWindowManagerAt(run.lastWord);
        OnHide hide([this, id] {
            input.after(300ms, [id](xwm::XProbe& p) {
                p.clickCloseBox(id);
                xwm::ResumeWindowManager();
            });
        });
        const xwm::InputCounts before = seen->counts();
        run.start();
        OnLogLine(nullptr);
        ASSERT_TRUE(paused->load());
        ASSERT_TRUE(input.waitIdle(30s));
        xwm::ResumeWindowManager();
        ASSERT_NO_FATAL_FAILURE(CloseRequestReceivedAndProgramGoesOn(before));
        settings.reset();
    }
}

// A click on the main window's close button given in the last moment of a run, just before its
// progress window leaves: the program has hidden the window, but its removal has not yet reached
// the X server when the click does (given on a connection of its own while the UI thread is held
// in the hide). The click is given during the run, and refused however soon or late the window
// manager hands it over, in every run that shows the progress window, the card reader's opening
// load of the headers included.
TEST_F(GuardUnderWm, CloseClickJustBeforeTheProgressWindowLeavesIsRefused) {
    Open();
    RegisterSettingsWindows();
    RegisterDataFileWindows();
    std::unique_ptr<frmSetting> settings;
    std::unique_ptr<frmRouteDirectory> reader;
    const struct {
        const char* name;
        std::function<void()> start;
    } runs[] = {
        {"card initialisation", [this] { InitialiseCard(); }},
        {"balance", [this] { Balance(); }},
        {"settings send", [&] { SendSettingsOfFirst(settings); }},
        // The card reader reads every recording's header as it opens, before it is shown (the card
        // initialisation above has emptied the card).
        {"card reader's load",
         [&] {
             server().Modify(handle(0), [](kmsim::MeterState& s) {
                 s.card = {cardtest::Rec("DATA0001", 2, 1000, 100, 300), cardtest::Rec("DATA0002", 1, 2000, 10, 250)};
             });
             ASSERT_EQ(gMainWindowHooks.readDirectory(kFirst), 0);
             ASSERT_EQ(gDirDatCount, 2);
             gDialogResult = kFirst;
             reader = std::make_unique<frmRouteDirectory>(window.get());
         }},
    };
    const xwm::Xid id = window->winId();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        ASSERT_TRUE(CloseBoxClickable(*window))
            << "the close button of the main window's frame cannot be clicked";
        ClearTranscript();
        bool clicked = false;
        OnHide hide([&] {
            xwm::XProbe p;
            p.clickCloseBox(id);
            clicked = true;
        });
        const xwm::InputCounts before = seen->counts();
        run.start();
        ASSERT_TRUE(clicked) << "the progress window was never hidden";
        ASSERT_NO_FATAL_FAILURE(CloseRequestReceivedAndProgramGoesOn(before));
        settings.reset();
        reader.reset();
    }
}

// A click on the main window's close button given once the program has taken its progress window
// off the screen but before the window manager has taken the window's frame away (2 to 13 ms
// later): the progress window is still on the screen, so the click is the run's, and is refused
// however late the window manager hands it over.
TEST_F(GuardUnderWm, CloseClickBetweenTheProgressWindowsUnmapAndItsFramesRemovalIsRefused) {
    Open();
    RegisterSettingsWindows();
    std::unique_ptr<frmSetting> settings;
    const GuardedRun runs[] = {
        {"card initialisation", " RX FMT", [this] { InitialiseCard(); }},
        {"balance", " RX BAL", [this] { Balance(); }},
        {"settings send", " RX DMC", [&] { SendSettingsOfFirst(settings); }},
    };
    const xwm::Xid id = window->winId();
    for (const int frameMs : {2, 5, 13}) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(run.name) + ", the frame leaving " + std::to_string(frameMs) +
                         " ms after the click");
            ASSERT_TRUE(CloseBoxClickable(*window))
                << "the close button of the main window's frame cannot be clicked";
            ClearTranscript();
            // Held up from the run's last command on, so that the frame stays until after the click.
            const auto paused = PauseWindowManagerAt(run.lastWord);
            std::unique_ptr<CloseClickAfterUnmap> click;
            OnHide shown(
                [&] { click = std::make_unique<CloseClickAfterUnmap>(frmStatusBar::Get().winId(), id, frameMs); },
                QEvent::Show);
            const xwm::InputCounts before = seen->counts();
            run.start();
            OnLogLine(nullptr);
            ASSERT_TRUE(paused->load());
            ASSERT_TRUE(click) << "the progress window was never shown";
            click->wait();
            xwm::ResumeWindowManager();
            ASSERT_TRUE(click->clicked) << "the progress window never left";
            ASSERT_FALSE(click->frameLeftFirst) << "the frame went before the click";
            ASSERT_NO_FATAL_FAILURE(CloseRequestReceivedAndProgramGoesOn(before));
            settings.reset();
        }
    }
}

TEST_F(GuardUnderWm, ProgressWindowShowsItsTextsOnScreenWhileTheInstrumentWorks) {
    Open();
    server().InjectFault(handle(0), {"FMT", kmsim::FaultKind::kSlow, 300, 1});
    // While the instrument works (the exchange lasts until this is done): the window as it draws itself,
    // asked of the UI thread while it waits, then the screen where the window in front is, looked
    // at until it shows that drawing.
    std::atomic<bool> referenceTaken{false};
    QImage drawn;
    bool shown = false;
    std::string last = "nothing on screen";
    DuringCommand("FMT", 0, [&](xwm::XProbe& p) {
        QMetaObject::invokeMethod(qApp, [&] {
            if (frmStatusBar::IsLoaded()) drawn = frmStatusBar::Get().grab().toImage();
            referenceTaken = true;
        }, Qt::QueuedConnection);
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!referenceTaken && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
        if (!referenceTaken || drawn.isNull()) return;
        while (!shown && std::chrono::steady_clock::now() < limit) {
            const std::vector<xwm::Xid> order = p.stacking();
            const QImage shot = order.empty() ? QImage() : p.grab(p.clientGeometry(order.back()));
            if (shot.size() != drawn.size()) {
                last = "the window in front was not the progress window";
            } else {
                const double flat = xwm::flatShare(shot), ink = xwm::inkShare(shot, drawn);
                last = "flat " + std::to_string(flat) + ", ink " + std::to_string(ink);
                shown = flat < 0.95 && ink > 0.8;
            }
            if (!shown) std::this_thread::sleep_for(10ms);
        }
    });
    InitialiseCard();
    OnLogLine(nullptr);
    ASSERT_TRUE(input.waitIdle(30s));
    ASSERT_TRUE(referenceTaken.load()) << "the program served nothing while the instrument worked";
    ASSERT_FALSE(drawn.isNull()) << "no progress window during the exchange";
    EXPECT_TRUE(shown) << "its texts were not on screen while the instrument worked: " << last;
}

// A settings send to the first instrument: a click on the main window's close button (the way
// File > Exit ends the program), a click on the second instrument's Start button and Space on its Stop button,
// sent through X at moments of the send's first and last commands, are refused: the instrument
// gets the whole send, the program goes on, the second instrument gets nothing.
TEST_F(GuardUnderWm, CloseClickAndKeySentThroughXDuringASettingsSendAreNeverCarriedOut) {
    Open();
    RegisterSettingsWindows();
    constexpr int kWorkMs = 600;
    const std::pair<const char*, int> moments[] = {{"SET", 0}, {"SET", kWorkMs / 2}, {"SET", kWorkMs - 60},
                                                   {"DMC", kWorkMs - 30}};
    for (const auto& [word, ms] : moments) {
        SCOPED_TRACE(std::string(word) + ", " + std::to_string(ms) + " ms");
        server().ClearFaults(handle(0));
        server().InjectFault(handle(0), {word, kmsim::FaultKind::kSlow, kWorkMs, 1});
        std::unique_ptr<frmSetting> settings;
        ASSERT_NO_FATAL_FAILURE(OpenSettingsOfFirst(settings));
        ClearTranscript();
        window->cmdStop[2]->setFocus();
        const xwm::Xid id = window->winId();
        ASSERT_TRUE(CloseBoxClickable(*window)) << "the close button of the main window's frame cannot be clicked";
        const QPoint start = window->cmdStart[2]->mapToGlobal(window->cmdStart[2]->rect().center());
        const xwm::InputCounts before = seen->counts();
        DuringCommand(word, ms, CloseClickAndKey(id, start));
        QTest::mouseClick(settings->cmdSet, Qt::LeftButton);
        OnLogLine(nullptr);
        ASSERT_TRUE(input.waitIdle(30s));
        ReceivedCloseClickAndKey(before);
        // The status poll (STA, FLN) may ask in between once the window has switched it on again.
        auto sent = CommandsOf(kFirst);
        std::erase_if(sent, [](const std::string& c) { return c.starts_with("STA") || c.starts_with("FLN"); });
        ASSERT_GE(sent.size(), 4u) << "the send was cut";
        EXPECT_TRUE(sent[0].starts_with("SET"));
        EXPECT_TRUE(sent.back().starts_with("DMC"));
        EXPECT_TRUE(StartAndStopOf(kSecond).empty()) << "the click or key was carried out after the send";
        EXPECT_TRUE(window->isVisible()) << "the program ended after the send";
        EXPECT_FALSE(ProgramEnding());
        settings.reset();
    }
}

// Time Setup in the start dialog with a slow instrument: a click on the dialog's close button, a
// click on OK and Space on OK given through X at moments of the clock setting are refused: the dialog stays
// and the start is not confirmed.
TEST_F(GuardUnderWm, CloseClickAndKeySentThroughXDuringTimeSetupAreNeverCarriedOut) {
    Start({simtest::Meter(kFirst), simtest::Meter(kSecond)});
    gStartOK = 0;
    frmStart dialog;
    dialog.show();
    ASSERT_TRUE(xwm::waitManaged(x, dialog));
    auto* rows = dialog.findChild<QTreeWidget*>("lvwCnnt5534");
    auto* ok = dialog.findChild<QPushButton*>("cmdOK");
    auto* setup = dialog.findChild<QPushButton*>("cmdSet");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->topLevelItemCount() == 2 && ok->isEnabled(); }, 5000));
    rows->topLevelItem(0)->setCheckState(0, Qt::Checked);
    WaitForTheInput();
    constexpr int kWorkMs = 600;
    for (int ms : {0, kWorkMs / 2, kWorkMs - 60, kWorkMs - 30}) {
        SCOPED_TRACE(ms);
        server().ClearFaults(handle(0));
        server().InjectFault(handle(0), {"RTM", kmsim::FaultKind::kSlow, kWorkMs, 1});
        ok->setFocus();
        const xwm::Xid id = dialog.winId();
        ASSERT_TRUE(CloseBoxClickable(dialog)) << "the close button of the dialog's frame cannot be clicked";
        const QPoint okAt = ok->mapToGlobal(ok->rect().center());
        const xwm::InputCounts before = seen->counts();
        DuringCommand("RTM", ms, CloseClickAndKey(id, okAt));
        QTest::mouseClick(setup, Qt::LeftButton);
        OnLogLine(nullptr);
        ASSERT_TRUE(input.waitIdle(30s));
        ReceivedCloseClickAndKey(before);
        EXPECT_TRUE(dialog.isVisible()) << "the close request was carried out after the clock setting";
        EXPECT_EQ(gStartOK, 0) << "OK was carried out after the clock setting";
    }
}

}  // namespace
