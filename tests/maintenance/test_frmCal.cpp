// The calibration-output window against simulated instruments: which models take CAL, the picture
// of the last button pressed, and the switch-off when the window closes.
#include "maintenance/frmCal.h"

#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "core/mdlTexts.h"
#include "maintenance/MaintenanceWindows.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace {

constexpr int kSerial = 3000003;

class Calibration : public mainttest::MaintenanceTest {
protected:
    void Open(int model) {
        Connect({mainttest::Quick(kSerial, model)});
        window = std::make_unique<frmCal>();
        window->lblSer->setText("3000003");
    }
    void TearDown() override {
        window.reset();
        mainttest::MaintenanceTest::TearDown();
    }
    int Output() { return server().Snapshot(handle(0)).cal_output; }
    std::unique_ptr<frmCal> window;
};

}  // namespace

TEST_F(Calibration, ModelsWithoutAnalogOutputsSendNothing) {
    for (int model : {0, 2}) {
        SCOPED_TRACE(model);
        Open(model);
        for (int i = 0; i < 3; ++i) window->cmdCal_Click(i);
        ASSERT_EQ(box.shown.size(), 3u);
        EXPECT_EQ(box.shown[0].text, GetText(684));
        EXPECT_EQ(box.shown[0].title, GetText(679));
        EXPECT_EQ(window->activePicture, (std::array<bool, 3>{false, false, false}));
        window->cmdCancel_Click();
        EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"MET"});
        TearDown();
        SetUp();
    }
}

TEST_F(Calibration, RejectedCalOffStillMarksItsButtonAndTheOutputIsSwitchedOffAtClose) {
    struct Case {
        const char* name;
        int model;
        std::vector<std::string> sent;
    };
    // A KM-5534a answers MET with "01"; a KM-5568a with its own code, and its output must go off too.
    // Each press is confirmed by one status request (after the refusal, as its own).
    const Case cases[] = {
        {"KM-5534a", 1, {"CAL1", "STA20", "CAL0", "STA20", "MET", "CAL0"}},
        {"KM-5568a", 3, {"CAL1", "STA20", "CAL0", "STA20", "MET", "CAL0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.model);
        window->cmdCal_Click(1);
        EXPECT_EQ(Output(), 1);
        Fault(0, "CAL", kmsim::FaultKind::kErr, 20);
        window->cmdCal_Click(0);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_EQ(window->activePicture, (std::array<bool, 3>{true, false, false}));
        EXPECT_EQ(window->calOutputOn, -1);
        EXPECT_EQ(Output(), 1);
        window->cmdCancel_Click();
        EXPECT_EQ(CommandsOf(kSerial), c.sent);
        EXPECT_EQ(Output(), 0);
        TearDown();
        SetUp();
    }
}

// A calibration voltage switched on whose answer comes after the read time-out, or never: the
// instrument has switched it on all the same. The press shows its one box, and the close switches
// the output off, in either edition and on either model.
TEST_F(Calibration, AnOutputWhoseAnswerIsLateOrLostIsSwitchedOffAtClose) {
    struct Case {
        const char* name;
        int langOffset;
        int model;
        int index;  // 1 +CAL, 2 -CAL
        kmsim::FaultKind kind;
        int param;
    };
    const Case cases[] = {
        {"English, +CAL answered past the time-out, KM-5534a", 5000, 1, 1, kmsim::FaultKind::kLate, 1500},
        {"Japanese, +CAL answered past the time-out, KM-5534a", 0, 1, 1, kmsim::FaultKind::kLate, 1500},
        {"English, +CAL not answered, KM-5534a", 5000, 1, 1, kmsim::FaultKind::kNoReply, -1},
        {"Japanese, +CAL answered past the time-out, KM-5568a", 0, 3, 1, kmsim::FaultKind::kLate, 1500},
        {"English, -CAL not answered, KM-5568a", 5000, 3, 2, kmsim::FaultKind::kNoReply, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLangOffset = c.langOffset;
        Open(c.model);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Fault(0, "CAL", c.kind, c.param);
        QTest::mouseClick(window->cmdCal[static_cast<size_t>(c.index)], Qt::LeftButton);
        EXPECT_EQ(Output(), c.index);
        EXPECT_EQ(BoxTitles(), std::vector<std::string>{GetText(619)});
        ClearTranscript();
        QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"MET", "CAL0"}));
        EXPECT_EQ(Output(), 0) << "the calibration voltage stays on the analog outputs";
        EXPECT_EQ(box.shown.size(), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(Calibration, ClosingWithoutAPressAsksTheModelOnly) {
    Open(3);
    window->show();
    window->close();  // the close box
    EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"MET"});
}

TEST_F(Calibration, LostInstrumentAtCloseGetsNoCalAndNoBox) {
    Open(3);
    window->cmdCal_Click(2);
    EXPECT_EQ(Output(), 2);
    server().Unplug(handle(0), -1);
    window->cmdCancel_Click();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"CAL2", "STA20"}));
}

// An instrument lost while the window is open has one box: a button whose CAL finds it silent
// shows its box and gives it up at once; the close then asks it nothing. A model question at the
// close that loses the instrument (a garbled MET, then silence) switches nothing off and shows no
// box, also for the model whose output goes off whatever MET answers.
TEST_F(Calibration, AnInstrumentLostWhileTheWindowIsOpenGetsOneBoxAndNothingAtTheClose) {
    struct Case {
        const char* name;
        bool pressAfterLoss;  // -CAL is clicked once the instrument has gone silent
        std::vector<std::string> sentAfterPlusCal;
        size_t boxes;
    };
    const Case cases[] = {
        {"silent on a button", true, {"CAL2", "STA20"}, 1},
        {"garbled MET at the close, then silent", false, {"MET", "STA20"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(3);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->cmdCal[1], Qt::LeftButton);
        ASSERT_EQ(Output(), 1);
        ClearTranscript();
        if (!c.pressAfterLoss) Fault(0, "MET", kmsim::FaultKind::kGarbage);
        Fault(0, "*", kmsim::FaultKind::kNoReply, -1, -1);
        if (c.pressAfterLoss) QTest::mouseClick(window->cmdCal[2], Qt::LeftButton);
        QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(box.shown.size(), c.boxes);
        EXPECT_EQ(CommandsOf(kSerial), c.sentAfterPlusCal);
        TearDown();
        SetUp();
    }
}

// The main window's calibration command stops the status polling while the window is open; once
// the user has closed it the lights are polled again, whichever way it was closed.
TEST_F(Calibration, StatusPollingRunsAgainAfterTheWindowCloses) {
    struct Case {
        const char* name;
        std::function<void(frmCal&)> close;
    } cases[] = {
        {"Cancel", [](frmCal& w) { QTest::mouseClick(w.cmdCancel, Qt::LeftButton); }},
        {"a button, then Cancel",
         [](frmCal& w) {
             QTest::mouseClick(w.cmdCal[1], Qt::LeftButton);
             QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
         }},
        {"Escape", [](frmCal& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    Connect({mainttest::Quick(kSerial, 3)});
    RegisterMaintenanceWindows();
    gStatusMode = 0;
    gSelMeterNo = 1;
    auto main = std::make_unique<mdiMain>();
    main->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->tmrStatus->start();
        bool pollingWhileOpen = true;
        mainttest::WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) {
            d.cmbMeter->setCurrentIndex(0);
            d.cmdRun_Click();
        });
        mainttest::WhenModal<frmCal>([&](frmCal& w) {
            pollingWhileOpen = main->tmrStatus->isActive();
            c.close(w);
        });
        main->mnuCCAL_Click();
        EXPECT_FALSE(pollingWhileOpen);
        EXPECT_TRUE(main->tmrStatus->isActive()) << "the status lights are never polled again";
        EXPECT_EQ(main->tmrStatus->interval(), 1000);
    }
    main.reset();
    gMainWindowHooks = MainWindowHooks{};
}
