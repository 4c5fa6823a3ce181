// The start dialog, driven on the offscreen platform against simulated instruments through the
// real library.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <QTreeWidget>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>

#include "core/mdlGlobal.h"
#include "link/frmStart.h"
#include "link/mdlConnect.h"
#include "platform/qt/RunGuard.h"
#include "tests/integration/SimFixture.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"

namespace {

using simtest::Meter;

const std::regex kClockColumn(R"(20\d\d/\d\d/\d\d  \d\d:\d\d:\d\d)");

class StartDialog : public simtest::SimLinkTest {
protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        gStartOK = 0;
        gConnectResult = -1;
    }
    void TearDown() override {
        dialog.reset();
        SimLinkTest::TearDown();
    }
    // Two instruments, 1234 and 1235, connected by the dialog's activation.
    void OpenWithTwo() {
        Start({Meter(1234), Meter(1235)});
        Open();
    }
    void Open() {
        dialog = std::make_unique<frmStart>();
        dialog->Form_Activate();
        ClearTranscript();
    }
    QTreeWidget* list() { return dialog->findChild<QTreeWidget*>("lvwCnnt5534"); }
    QPushButton* button(const char* name) { return dialog->findChild<QPushButton*>(name); }
    QTimer* timer() { return dialog->findChild<QTimer*>("tmrDateTime"); }
    QString logText() { return dialog->findChild<QPlainTextEdit*>("txtComment")->toPlainText(); }
    QString cell(int row, int column) { return list()->topLevelItem(row)->text(column); }

    std::unique_ptr<frmStart> dialog;
};

TEST_F(StartDialog, ListsTheConnectedInstrumentsAndStartsTheClock) {
    OpenWithTwo();
    EXPECT_EQ(gConnectResult, kConnectDone);
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_EQ(cell(0, 0), "0001234");
    EXPECT_EQ(cell(1, 0), "0001235");
    EXPECT_EQ(cell(0, 1), "");
    EXPECT_EQ(list()->headerItem()->text(0), "Ser.No");
    EXPECT_EQ(list()->headerItem()->text(1), "KM-5568  Date-Time Setting");
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 1000);
    EXPECT_TRUE(button("cmdOK")->isEnabled());
    EXPECT_TRUE(button("cmdSet")->isEnabled());
    EXPECT_EQ(button("cmdSet")->text(), "Time Setup");
    EXPECT_TRUE(logText().contains("Connected = 2Unit"));
    EXPECT_FALSE(logText().contains('\r'));
}

TEST_F(StartDialog, ClockTickShowsEachInstrumentsClock) {
    OpenWithTwo();
    dialog->tmrDateTime_Timer();
    EXPECT_EQ(CommandsOf(1234), std::vector<std::string>{"STA20"});
    EXPECT_EQ(CommandsOf(1235), std::vector<std::string>{"STA20"});
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(std::regex_match(cell(row, 1).toStdString(), kClockColumn)) << cell(row, 1).toStdString();
    }
}

TEST_F(StartDialog, ClockTickSkipsWhileAnExchangeIsInProgress) {
    OpenWithTwo();
    gUsbBusy = 1;
    dialog->tmrDateTime_Timer();
    gUsbBusy = 0;
    EXPECT_TRUE(Transcript().empty());
    EXPECT_EQ(cell(0, 1), "");
}

// A failed status request leaves the reply of the previous row in the buffer: showing it would
// give the row another instrument's clock.
TEST_F(StartDialog, ClockTickKeepsARowWhoseStatusRequestFailed) {
    OpenWithTwo();
    list()->topLevelItem(1)->setText(1, "unchanged");
    server().InjectFault(handle(1), {"STA", kmsim::FaultKind::kNoReply, -1, 1});
    dialog->tmrDateTime_Timer();
    EXPECT_TRUE(std::regex_match(cell(0, 1).toStdString(), kClockColumn));
    EXPECT_EQ(cell(1, 1), "unchanged");
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(StartDialog, TimeSetupSetsTheTickedInstrumentsFromThePcClock) {
    OpenWithTwo();
    clock.date = {2026, 1, 5, 9, 3, 7};

    button("cmdSet")->click();
    EXPECT_TRUE(Transcript().empty()) << "no row ticked";

    list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    button("cmdSet")->click();
    EXPECT_TRUE(CommandsOf(1234).empty());
    // The clock's answer is confirmed by a status request, then the new clock is read.
    EXPECT_EQ(CommandsOf(1235), (std::vector<std::string>{"RTM26/1/5/9:3:7", "STA20", "STA20"}));
    // The row shows the instrument's new clock at once.
    EXPECT_TRUE(cell(1, 1).startsWith("2026/01/05  09:03:0")) << cell(1, 1).toStdString();
    EXPECT_EQ(cell(0, 1), "");
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(StartDialog, TimeSetupRefusedShowsTheErrorAndGoesOn) {
    OpenWithTwo();
    clock.date = {2031, 12, 24, 23, 59, 58};
    list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    server().InjectFault(handle(0), {"RTM", kmsim::FaultKind::kErr, 10, 1});
    dialog->cmdSet_Click();
    EXPECT_EQ(CommandsOf(1234), (std::vector<std::string>{"RTM31/12/24/23:59:58", "STA20", "STA20"}));
    EXPECT_EQ(CommandsOf(1235), (std::vector<std::string>{"RTM31/12/24/23:59:58", "STA20", "STA20"}));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, "USB Error");
    EXPECT_TRUE(cell(1, 1).startsWith("2031/12/24  23:59:5")) << cell(1, 1).toStdString();
}

TEST_F(StartDialog, OkConfirmsTheStart) {
    OpenWithTwo();
    button("cmdOK")->click();
    EXPECT_EQ(gStartOK, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(StartDialog, CloseBoxLeavesWithoutConfirming) {
    OpenWithTwo();
    dialog->show();
    dialog->close();
    EXPECT_EQ(gStartOK, 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(timer()->isActive());
}

// Nothing may leave the dialog while the sequence still runs: the close box, OK and Time Setup wait.
TEST_F(StartDialog, NothingLeavesWhileConnecting) {
    Start({Meter(1234)});
    dialog = std::make_unique<frmStart>();
    dialog->show();
    int checks = 0;
    pump.hook = [&] {
        ++checks;
        EXPECT_TRUE(dialog->connecting());
        EXPECT_FALSE(button("cmdOK")->isEnabled());
        EXPECT_FALSE(button("cmdSet")->isEnabled());
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
    };
    dialog->Form_Activate();
    pump.hook = nullptr;
    EXPECT_GT(checks, 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gConnectResult, kConnectDone);
    EXPECT_TRUE(button("cmdOK")->isEnabled());
}

// The log's last line counts the instruments connected: those adopted, not those found. One
// without a usable status is reported not connected and is not counted.
TEST_F(StartDialog, TheLogCountsTheInstrumentsConnected) {
    struct Case {
        const char* name;
        int instruments;
        int withoutStatus;  // the index of an instrument whose status request is refused; -1 none
        const char* count;
        int rows;
    };
    const Case cases[] = {
        {"one instrument", 1, -1, "Connected = 1Unit", 1},
        {"three instruments", 3, -1, "Connected = 3Unit", 3},
        {"three, the second without a status", 3, 1, "Connected = 2Unit", 2},
        {"one, without a status", 1, 0, "Connected = 0Unit", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kmsim::MeterConfig> meters;
        for (int i = 0; i < c.instruments; ++i) meters.push_back(Meter(1234 + i));
        Start(meters);
        if (c.withoutStatus >= 0) server().InjectFault(handle(c.withoutStatus), {"STA", kmsim::FaultKind::kErr, 20, -1});
        Open();
        const QStringList lines = logText().split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back().toStdString(), c.count);
        EXPECT_EQ(lines.count("KM-5568 is not connected."), c.withoutStatus >= 0 ? 1 : 0);
        EXPECT_EQ(list()->topLevelItemCount(), c.rows);
        TearDown();
        SetUp();
    }
}

TEST_F(StartDialog, NineInstrumentsListNothing) {
    std::vector<kmsim::MeterConfig> meters;
    for (int i = 0; i < 9; ++i) meters.push_back(Meter(3000 + i));
    Start(meters);
    Open();
    EXPECT_EQ(gConnectResult, kConnectTooMany);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_TRUE(logText().startsWith("Maximum number of connection is 8.\nConfirm the connection."));
    button("cmdOK")->click();
    EXPECT_EQ(gStartOK, 1);
}

// Eight instruments are the most there may be: every one is connected and listed, none refused.
TEST_F(StartDialog, EightInstrumentsAreAllConnected) {
    std::vector<kmsim::MeterConfig> meters;
    for (int i = 0; i < 8; ++i) meters.push_back(Meter(3000 + i));
    Start(meters);
    Open();
    EXPECT_EQ(gConnectResult, kConnectDone);
    ASSERT_EQ(list()->topLevelItemCount(), 8);
    EXPECT_EQ(cell(7, 0), "0003007");
    EXPECT_EQ(gMeters[8].SerialNo, 3007);
    EXPECT_TRUE(logText().contains("Connected = 8Unit"));
    EXPECT_FALSE(logText().contains("Maximum number of connection is 8."));
}

// An instrument whose settings do not read back gets the factory settings of its own family: the
// two KM-5534 models the short string, the two KM-5568 models the long one.
TEST_F(StartDialog, UnreadableSettingsAreReplacedByTheDefaultsOfTheInstrumentsFamily) {
    const std::string k5534 = "SET405050505PSPSPSPSCUUUU+010N000N000N000200U000128K";
    const std::string k5568 = "SET40505050507070707CUUUU+010N000N000N000200U000128K2222";
    const struct {
        const char* name;
        int model;
        const std::string& set;
    } cases[] = {{"KM-5534", 0, k5534}, {"KM-5534a", 1, k5534}, {"KM-5568", 2, k5568}, {"KM-5568a", 3, k5568}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({Meter(4321, c.model)});
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.settings = "not settings"; });
        dialog = std::make_unique<frmStart>();
        dialog->Form_Activate();
        EXPECT_EQ(gConnectResult, kConnectDone);
        std::vector<std::string> sets;
        for (const auto& r : Transcript())
            if (r.text.starts_with("SET")) sets.push_back(r.text);
        EXPECT_EQ(sets, std::vector<std::string>{c.set});
        EXPECT_TRUE(logText().contains("The set contents are made default."));
        TearDown();
        SetUp();
    }
}

// A device folder the driver refuses (others may write into it, or it is another user's) yields
// no instruments; the log in the dialog says which folder and why, in the edition's words.
TEST_F(StartDialog, RefusedDeviceFolderIsExplainedInTheLog) {
    const struct {
        const char* name;
        int32_t offset;
        std::function<bool(const std::string&)> spoil;
        const char* said;
    } cases[] = {
        {"writable by others", 5000, [](const std::string& root) { return chmod(root.c_str(), 0777) == 0; },
         "Instrument folder %1 is not used: other users can write into it"},
        {"writable by others, Japanese", 0, [](const std::string& root) { return chmod(root.c_str(), 0770) == 0; },
         "機器フォルダ %1 は使用しません: other users can write into it"},
        {"another owner", 5000,
         [](const std::string& root) { return geteuid() == 0 && chown(root.c_str(), 4321, 4321) == 0; },
         "Instrument folder %1 is not used: it is owned by another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({Meter(1234)});
        gLangOffset = c.offset;
        const std::string root = std::getenv("KM5534_DEVICE_ROOT");
        if (!c.spoil(root)) {
            std::cout << "[ SKIPPED ROW ] " << c.name << ": the folder cannot be given away here\n";
        } else {
            Open();
            EXPECT_EQ(list()->topLevelItemCount(), 0);
            EXPECT_TRUE(logText().contains(QString::fromUtf8(c.said).arg(QString::fromStdString(root))))
                << logText().toStdString();
            dialog->show();
            QCoreApplication::processEvents();
            QDir().mkpath(KM_SCREENSHOT_DIR);
            dialog->grab().save(QString(KM_SCREENSHOT_DIR) + "/frmStart_refused_folder_" +
                                (c.offset == 0 ? "jp" : "en") + ".png");
            chmod(root.c_str(), 0700);
            if (geteuid() == 0) chown(root.c_str(), 0, 0);
        }
        TearDown();
        SetUp();
    }
}

// Showing the dialog runs the sequence once, after the window is up; showing it again does not.
TEST_F(StartDialog, ShowingRunsTheSequenceOnce) {
    Start({Meter(1234)});
    dialog = std::make_unique<frmStart>();
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(gConnectResult, kConnectDone);
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_EQ(CommandsOf(1234).size(), 10u);
    ClearTranscript();
    dialog->hide();
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Transcript().empty());
    EXPECT_EQ(list()->topLevelItemCount(), 1);
}

// Renders the dialog of each edition for a look at its layout.
TEST_F(StartDialog, RendersBothEditions) {
    const struct {
        const char* file;
        int32_t offset;
        const char* timeSetup;
    } editions[] = {{"frmStart_en.png", 5000, "Time Setup"}, {"frmStart_jp.png", 0, "時刻設定"}};
    for (const auto& e : editions) {
        SCOPED_TRACE(e.file);
        Start({Meter(1234), Meter(1235)});
        gLangOffset = e.offset;
        // As start-up shows it: on screen first, then the sequence writes the log.
        dialog = std::make_unique<frmStart>();
        dialog->show();
        dialog->Form_Activate();
        list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        dialog->tmrDateTime_Timer();
        EXPECT_EQ(button("cmdSet")->text(), QString::fromUtf8(e.timeSetup));
        QCoreApplication::processEvents();  // let the window lay itself out as the event loop would
        QDir().mkpath(KM_SCREENSHOT_DIR);
        const QPixmap shot = dialog->grab();
        EXPECT_TRUE(shot.save(QString(KM_SCREENSHOT_DIR) + "/" + e.file));
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

// Time Setup with a slow instrument: a close request, a click on OK and the Space key on OK given
// at any moment of the clock setting are refused; the dialog stays, and the start is not confirmed.
TEST_F(StartDialog, InputGivenDuringTimeSetupIsNeverCarriedOut) {
    OpenWithTwo();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    testsupport::WaitInstalled wait;
    constexpr int kWorkMs = 400;
    for (const auto& moment : testsupport::MomentsOf(kWorkMs)) {
        SCOPED_TRACE(moment.name);
        server().InjectFault(handle(0), {"RTM", kmsim::FaultKind::kSlow, kWorkMs, 1});
        ClearTranscript();
        ASSERT_TRUE(testsupport::GiveDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, "RTM", moment,
            testsupport::UserInput::CloseRequest(dialog.get()) + testsupport::UserInput::Click(button("cmdOK")) +
                testsupport::UserInput::Key(button("cmdOK"), Qt::Key_Space, " "),
            [&] { QTest::mouseClick(button("cmdSet"), Qt::LeftButton); }));
        const auto sent = CommandsOf(1234);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("RTM"); }), 1);
        EXPECT_TRUE(dialog->isVisible()) << "the close request was carried out after the run";
        EXPECT_EQ(gStartOK, 0) << "the OK given meanwhile was carried out after the run";
    }
}

// The dialog stays painted while a slow instrument is being connected, from its first exchange on.
TEST_F(StartDialog, DialogIsPaintedWhileASlowInstrumentConnects) {
    Start({Meter(1234)});
    server().InjectFault(handle(0), {"STA", kmsim::FaultKind::kSlow, 600, 1});
    dialog = std::make_unique<frmStart>();
    testsupport::PaintCount count;
    dialog->installEventFilter(&count);
    testsupport::WaitInstalled wait;
    std::atomic<int> atCommand{-1}, atAnswer{-1};
    QPointer<frmStart> target = dialog.get();
    OnLogLine([&](const std::string& line) {
        if (atCommand < 0 && line.find(" RX STA") != std::string::npos) {
            atCommand = count.paints.load();
            // Something asks for a repaint while the instrument works (a window uncovered).
            QMetaObject::invokeMethod(target, [target] { target->update(); }, Qt::QueuedConnection);
        } else if (atCommand >= 0 && atAnswer < 0 && line.find(" RX ") != std::string::npos) {
            // The next command goes out only once the slow answer has been read.
            atAnswer = count.paints.load();
        }
    });
    // Showing the dialog starts the connection once it is on screen.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->topLevelItemCount() == 1; }, 5000));
    OnLogLine(nullptr);
    ASSERT_GE(atCommand.load(), 0);
    EXPECT_GT(atAnswer.load(), atCommand.load()) << "the dialog was not painted while the instrument worked";
    EXPECT_EQ(gConnectResult, kConnectDone);
}

}  // namespace
