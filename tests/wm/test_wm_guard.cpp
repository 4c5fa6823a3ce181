// What the user does through the X server while the program waits on an instrument, under openbox:
// a close request, a click and a key sent at moments swept across the exchange, up to its last
// 100 ms, are refused and never carried out afterwards; the progress window of the run shows its
// texts on screen during the exchange.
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
#include <mutex>
#include <string>

#include "XProbe.h"
#include "core/frmStatusBar.h"
#include "core/mdlMain.h"
#include "link/frmStart.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/RunGuard.h"
#include "settings/SettingsWindows.h"
#include "settings/frmSetting.h"
#include "tests/integration/SimFixture.h"
#include "tests/support/WhenModal.h"

namespace {

using namespace std::chrono_literals;

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

class GuardUnderWm : public simtest::SimLinkTest {
protected:
    void Open() {
        Start({simtest::Meter(kFirst), simtest::Meter(kSecond)});
        NoLog log;
        ASSERT_EQ(ConnectMeters(true, log), kConnectDone);
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        window = std::make_unique<mdiMain>();
        window->tmrStatus->stop();
        window->show();
        ASSERT_TRUE(xwm::waitManaged(x, *window));
        platform::InstallInstrumentWait();
        ClearTranscript();
    }
    void TearDown() override {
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
    // Schedules `act` `ms` after the instrument takes the first command starting with `word`.
    void AfterCommand(const std::string& word, int ms, xwm::XScheduler::Action act) {
        auto seen = std::make_shared<std::atomic<bool>>(false);
        OnLogLine([this, word, ms, act, seen](const std::string& line) {
            if (line.find(" RX " + word) == std::string::npos || seen->exchange(true)) return;
            input.after(std::chrono::milliseconds(ms), act);
        });
    }

    xwm::XProbe x;
    xwm::XScheduler input;
    std::unique_ptr<mdiMain> window;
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
        {"balance", "BAL",
         [this] {
             qttest::WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) {
                 d.cmbMeter->setCurrentIndex(0);
                 d.cmbChannel->setCurrentIndex(1);
                 d.cmdRun_Click();
             });
             window->mnuCBalance_Click();
         }},
    };
    for (const Run& run : runs) {
        for (int ms : moments) {
            SCOPED_TRACE(std::string(run.name) + ", " + std::to_string(ms) + " ms");
            server().ClearFaults(handle(0));
            server().InjectFault(handle(0), {run.word, kmsim::FaultKind::kSlow, kWorkMs, 1});
            ClearTranscript();
            window->cmdStop[2]->setFocus();
            const xwm::Xid id = window->winId();
            const QPoint start = window->cmdStart[2]->mapToGlobal(window->cmdStart[2]->rect().center());
            AfterCommand(run.word, ms, [id, start](xwm::XProbe& p) {
                p.requestClose(id);
                p.click(start);
                p.key(XK_space);
            });
            run.start();
            OnLogLine(nullptr);
            ASSERT_TRUE(input.waitIdle(5s));
            // Whatever was still on its way has time to arrive and be served.
            QTest::qWait(300);
            EXPECT_TRUE(window->isVisible()) << "the program ended after the run";
            EXPECT_FALSE(ProgramEnding());
            EXPECT_TRUE(CommandsOf(kSecond).empty()) << "the click or key was carried out after the run";
        }
    }
    // Sent outside a run, the same click reaches the instrument.
    input.after(0ms, [this](xwm::XProbe& p) {
        p.click(window->cmdStart[2]->mapToGlobal(window->cmdStart[2]->rect().center()));
    });
    ASSERT_TRUE(input.waitIdle(5s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !CommandsOf(kSecond).empty(); }, 5000));
}

TEST_F(GuardUnderWm, ProgressWindowShowsItsTextsOnScreenWhileTheInstrumentWorks) {
    Open();
    server().InjectFault(handle(0), {"FMT", kmsim::FaultKind::kSlow, 1500, 1});
    // During the exchange: the screen where the progress window (the window in front) is, and the
    // window as it draws itself, asked of the UI thread while it waits.
    std::mutex m;
    QImage onScreen, drawn;
    std::atomic<bool> taken{false}, referenceTaken{false};
    AfterCommand("FMT", 700, [&](xwm::XProbe& p) {
        const std::vector<xwm::Xid> order = p.stacking();
        if (order.empty()) return;
        QImage shot = p.grab(p.clientGeometry(order.back()));
        {
            std::lock_guard lock(m);
            onScreen = shot;
        }
        taken = true;
        QMetaObject::invokeMethod(qApp, [&] {
            if (frmStatusBar::IsLoaded()) drawn = frmStatusBar::Get().grab().toImage();
            referenceTaken = true;
        }, Qt::QueuedConnection);
    });
    InitialiseCard();
    OnLogLine(nullptr);
    ASSERT_TRUE(input.waitIdle(5s));
    ASSERT_TRUE(taken.load());
    ASSERT_FALSE(onScreen.isNull());
    EXPECT_LT(xwm::flatShare(onScreen), 0.95) << "the progress window was black or empty on screen";
    ASSERT_TRUE(referenceTaken.load()) << "the program served nothing while the instrument worked";
    ASSERT_EQ(drawn.size(), onScreen.size()) << "the window in front was not the progress window";
    EXPECT_GT(xwm::inkShare(onScreen, drawn), 0.8) << "its texts were not on screen";
}

// A settings send to the first instrument: the main window's close request (the way File > Exit
// ends the program), a click on the second instrument's Start button and Space on its Stop button,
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
        gSelSerial = kFirst;
        auto settings = std::make_unique<frmSetting>();
        settings->lblSerNumDmy->setText(QString::number(kFirst));
        settings->show();
        ASSERT_TRUE(xwm::waitManaged(x, *settings));
        ClearTranscript();
        window->cmdStop[2]->setFocus();
        const xwm::Xid id = window->winId();
        const QPoint start = window->cmdStart[2]->mapToGlobal(window->cmdStart[2]->rect().center());
        AfterCommand(word, ms, [id, start](xwm::XProbe& p) {
            p.requestClose(id);
            p.click(start);
            p.key(XK_space);
        });
        QTest::mouseClick(settings->cmdSet, Qt::LeftButton);
        OnLogLine(nullptr);
        ASSERT_TRUE(input.waitIdle(5s));
        QTest::qWait(300);
        const auto sent = CommandsOf(kFirst);
        ASSERT_GE(sent.size(), 4u) << "the send was cut";
        EXPECT_TRUE(sent[0].starts_with("SET"));
        EXPECT_TRUE(sent.back().starts_with("DMC"));
        EXPECT_TRUE(CommandsOf(kSecond).empty()) << "the click or key was carried out after the send";
        EXPECT_TRUE(window->isVisible()) << "the program ended after the send";
        EXPECT_FALSE(ProgramEnding());
        settings.reset();
    }
}

// Time Setup in the start dialog with a slow instrument: the dialog's close request, a click on
// OK and Space on OK sent through X at moments of the clock setting are refused: the dialog stays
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
    platform::InstallInstrumentWait();
    constexpr int kWorkMs = 600;
    for (int ms : {0, kWorkMs / 2, kWorkMs - 60, kWorkMs - 30}) {
        SCOPED_TRACE(ms);
        server().ClearFaults(handle(0));
        server().InjectFault(handle(0), {"RTM", kmsim::FaultKind::kSlow, kWorkMs, 1});
        ok->setFocus();
        const xwm::Xid id = dialog.winId();
        const QPoint okAt = ok->mapToGlobal(ok->rect().center());
        AfterCommand("RTM", ms, [id, okAt](xwm::XProbe& p) {
            p.requestClose(id);
            p.click(okAt);
            p.key(XK_space);
        });
        QTest::mouseClick(setup, Qt::LeftButton);
        OnLogLine(nullptr);
        ASSERT_TRUE(input.waitIdle(5s));
        QTest::qWait(300);
        EXPECT_TRUE(dialog.isVisible()) << "the close request was carried out after the clock setting";
        EXPECT_EQ(gStartOK, 0) << "OK was carried out after the clock setting";
    }
}

}  // namespace
