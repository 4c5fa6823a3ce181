// The measurement-settings, clock and settings-list windows against simulated instruments through
// the real library, on the offscreen platform. Handlers are called as the user's actions would call
// them; message boxes and file dialogs are answered by the doubles.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/InstrumentCommand.h"
#include "core/frmStatusBar.h"
#include "core/mdlMain.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/RunGuard.h"
#include "platform/testing/DialogDoubles.h"
#include "settings/SettingsWindows.h"
#include "settings/frmDataTime.h"
#include "settings/frmList.h"
#include "settings/frmSetting.h"
#include "settings/mdlSettingFile.h"
#include "settings/mdlSettingList.h"
#include "tests/core/FileTestSupport.h"
#include "tests/integration/SimFixture.h"
#include "tests/support/CopiedAnswerGrid.h"
#include "tests/support/EscapeFrom.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/WhenModal.h"

namespace {

constexpr int k5568 = 1234567;
constexpr int k5534 = 7654321;

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Items(QComboBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i).toStdString());
    return out;
}

std::string Text(QComboBox* list) { return list->currentText().toStdString(); }
std::string Text(QLabel* label) { return label->text().toStdString(); }
std::string Text(QLineEdit* box) { return box->text().toStdString(); }

void Choose(QComboBox* list, const std::string& text) {
    const int i = list->findText(QString::fromStdString(text));
    ASSERT_GE(i, 0) << text;
    list->setCurrentIndex(i);
}

// The user picks text from a drop-down list: opens it and clicks the item.
void PickWithMouse(QComboBox* list, const std::string& text) {
    const int i = list->findText(QString::fromStdString(text));
    ASSERT_GE(i, 0) << text;
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex index = view->model()->index(i, list->modelColumn(), list->rootModelIndex());
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    ASSERT_FALSE(view->isVisible());
}

// What the window shows, control by control: the text of each list (empty when it shows no
// selection) and of each box.
std::vector<std::string> Shown(const frmSetting& w) {
    std::vector<std::string> out = {Text(w.cmbChannelMode), Text(w.cmbTrigger), Text(w.cmbSampling),
                                    Text(w.cmbDatasize), Text(w.cmbPreArea)};
    for (int ch = 1; ch <= 4; ++ch)
        for (const std::string& t :
             {Text(w.cmbRangeSet[ch]), Text(w.cmbCarrSet[ch]), Text(w.cmbFilterSet[ch]),
              Text(w.cmbBalSet[ch]), Text(w.cmbTrgSlopeSet[ch]), Text(w.txtTriggerLevel[ch]),
              Text(w.cmbUnit[ch]), Text(w.txtCoeff[ch])})
            out.push_back("ch" + std::to_string(ch) + " " + t);
    return out;
}

// Answers the main window's instrument chooser with its entry `position` as soon as it is up.
void ChooseWhenAsked(int position) {
    qttest::WhenModal<frmSelectMeterCh>([position](frmSelectMeterCh& d) {
        d.cmbMeter->setCurrentIndex(position);
        d.cmdRun_Click();
    });
}

class SettingsWindows : public simtest::SimLinkTest {
protected:
    void Open(const std::vector<kmsim::MeterConfig>& meters) {
        Start(meters);
        NoLog log;
        ASSERT_EQ(ConnectMeters(true, log), kConnectDone);
        ClearTranscript();
        folder_ = DataHome() / "files";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gMainWindowHooks = MainWindowHooks{};
        simtest::SimLinkTest::TearDown();
    }
    // The window for `serial` as the main window's Settings command loads it.
    void Load(int32_t serial) {
        gSelSerial = serial;
        window = std::make_unique<frmSetting>();
        window->lblSerNumDmy->setText(QString::number(serial));
        ClearTranscript();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // True when an instrument receives the status request within two seconds from now.
    bool PolledWithinTwoSeconds(int serial) {
        ClearTranscript();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2000) {
            QApplication::processEvents();
            const auto sent = CommandsOf(serial);
            if (std::find(sent.begin(), sent.end(), "STA20") != sent.end()) return true;
            QThread::msleep(10);
        }
        return false;
    }
    // The main window as the program shows it, with the settings windows plugged in.
    std::unique_ptr<mdiMain> MainWindow() {
        RegisterSettingsWindows();
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        auto main = std::make_unique<mdiMain>();
        main->refreshCommandAvailability();
        main->show();
        return main;
    }

    // The first instrument's window shown, set to two channels with the first one's unit mV: a Set
    // sends both channels' settings.
    void ShowTwoChannelsFirstInMillivolts() {
        Open({simtest::Meter(k5568)});
        Load(k5568);
        window->show();
        Choose(window->cmbChannelMode, "2 Channel");
        Choose(window->cmbUnit[1], "mV");
    }
    // The settings window of `serial` as the main window's Settings command shows it, under the
    // program's own pump (posted deletions are carried out, then the events).
    void ShowSettingsUnderTheProgramsPump(int32_t serial, QPointer<frmSetting>& settings) {
        pump.hook = [] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        };
        gSelSerial = serial;
        ShowMeasureSet(serial);
        settings = frmSetting::Instance();
        ASSERT_TRUE(settings);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings.data()));
        ClearTranscript();
    }

    std::unique_ptr<frmSetting> window;
    platform::testing::ScriptedDialogs dialogs;
    std::filesystem::path folder_;
};

// ---------------------------------------------------------------------------------------------
// Loading and the lists.

TEST_F(SettingsWindows, OpensWithTheInstrumentsSettingsAndItsBalanceFlags) {
    Open({simtest::Meter(k5568, 3)});
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.balance = {0, 1, 0, 1}; });
    gSelSerial = k5568;
    window = std::make_unique<frmSetting>();
    EXPECT_EQ(Text(window->lblMeter), "KM-5568a");
    EXPECT_EQ(Text(window->cmbChannelMode), "4 Channel");
    for (int ch = 1; ch <= 4; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(Text(window->cmbRangeSet[ch]), "   5000 ue");
        EXPECT_EQ(Text(window->cmbCarrSet[ch]), "2.0 V");
        EXPECT_EQ(Text(window->cmbFilterSet[ch]), "10 kHz");
        EXPECT_EQ(Text(window->txtCoeff[ch]), "1.000000");
        EXPECT_EQ(Text(window->txtTriggerLevel[ch]), ch == 1 ? "+10.0" : "0.0");
        EXPECT_EQ(window->cmbBalSet[ch]->currentIndex(), ch % 2 == 0 ? 1 : 0);
        EXPECT_EQ(gMeters[1].Balance[ch], ch % 2 == 0 ? 1 : 0);
    }
    EXPECT_EQ(Text(window->cmbSampling), "200 usec");
    EXPECT_EQ(Text(window->cmbDatasize), "128K");
    EXPECT_EQ(Text(window->lblDataSize), "26.2144s");
    EXPECT_EQ(CommandsOf(k5568), (std::vector<std::string>{"STA20"}));
    // The status poll goes on while the window is open.
    EXPECT_EQ(gUsbBusy, 0);
}

TEST_F(SettingsWindows, KM5534WindowOffersItsFamilysLists) {
    Open({simtest::Meter(k5534, 0)});
    Load(k5534);
    EXPECT_EQ(Items(window->cmbRangeSet[1]), (std::vector<std::string>{"   5000 ue", " 10000 ue", " 20000 ue"}));
    EXPECT_EQ(Items(window->cmbFilterSet[1]).size(), 4u);
    EXPECT_EQ(Items(window->cmbCarrSet[1]), (std::vector<std::string>{"2.0 V"}));
    EXPECT_FALSE(window->cmbCarrSet[1]->isEnabled());
    EXPECT_FALSE(window->lblAmp[2]->isEnabled());
}

TEST_F(SettingsWindows, ListsFollowTheChannelModeDataSizeAndSampling) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    Choose(window->cmbChannelMode, "1 Channel");
    Choose(window->cmbDatasize, "64K");
    Choose(window->cmbSampling, "5 usec");
    ASSERT_EQ(Text(window->cmbSampling), "5 usec");
    // To 4 channels: 5 usec is not allowed, so 1 msec and 32K.
    Choose(window->cmbChannelMode, "4 Channel");
    EXPECT_EQ(Text(window->cmbSampling), "1 msec");
    EXPECT_EQ(Text(window->cmbDatasize), "32K");
    EXPECT_EQ(Items(window->cmbSampling).front(), "20 usec");
    // 1 channel, 3M: only "0 %" and "Max"; Max at 1 msec is 262144 samples.
    Choose(window->cmbChannelMode, "1 Channel");
    Choose(window->cmbPreArea, "50 %");
    Choose(window->cmbDatasize, "3M");
    EXPECT_EQ(Items(window->cmbPreArea), (std::vector<std::string>{"0 %", "Max"}));
    EXPECT_EQ(Text(window->cmbPreArea), "0 %");
    Choose(window->cmbPreArea, "Max");
    EXPECT_EQ(Text(window->lblPreArea), "4m 22.144s");
}

TEST_F(SettingsWindows, ExcitationKeepsTheRangePositionAndFreeRunDisablesTheTrigger) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    Choose(window->cmbRangeSet[2], " 10000 ue");
    Choose(window->cmbCarrSet[2], "0.5 V");
    EXPECT_EQ(Text(window->cmbRangeSet[2]), " 40000 ue");
    Choose(window->cmbTrigger, "FREE RUN");
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_FALSE(window->cmbTrgSlopeSet[ch]->isEnabled());
        EXPECT_FALSE(window->txtTriggerLevel[ch]->isEnabled());
    }
    EXPECT_FALSE(window->cmbPreArea->isEnabled());
    EXPECT_FALSE(window->lblTrg[1]->isEnabled());
    EXPECT_FALSE(window->lblTrg[2]->isEnabled());
}

TEST_F(SettingsWindows, TypedCoefficientsAndLevels) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    struct Case {
        const char* name;
        bool coeff;
        const char* typed;
        const char* shown;
        int message;  // 0: none
    };
    const std::vector<Case> cases = {
        {"coefficient 0", true, "0", "1.000000", 311},
        {"coefficient 2", true, "2", "2.000000", 0},
        {"coefficient x", true, "x", "2.000000", 162},
        {"level 150", false, "150", "+10.0", 161},
        {"level -3", false, "-3", "-3.0", 0},
        {"level abc", false, "abc", "-3.0", 162},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        QLineEdit* edit = c.coeff ? window->txtCoeff[1] : window->txtTriggerLevel[1];
        c.coeff ? window->txtCoeff_GotFocus(1) : window->txtTriggerLevel_GotFocus(1);
        edit->setText(c.typed);
        int key = 13;
        c.coeff ? window->txtCoeff_KeyPress(1, key) : window->txtTriggerLevel_KeyPress(1, key);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(Text(edit), c.shown);
        if (c.message == 0) {
            EXPECT_TRUE(box.shown.empty());
        } else {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, GetText(c.message));
            EXPECT_EQ(box.shown[0].title, GetText(c.message == 311 ? 312 : 313));
        }
    }
}

// A message box that is a real modal window, as the program shows it, which the user closes with
// Enter as soon as it is up.
class ModalBox : public platform::MessageBoxService {
public:
    explicit ModalBox(platform::MessageBoxService* after) : after_(after) { platform::setMessageBox(this); }
    ~ModalBox() override { platform::setMessageBox(after_); }
    int show(const std::string& text, const std::string& title, platform::MsgIcon, platform::MsgButtons,
             int) override {
        texts.push_back(text);
        QMessageBox b;
        b.setWindowTitle(QString::fromStdString(title));
        b.setText(QString::fromStdString(text));
        QTimer::singleShot(10, &b, [&b] { QTest::keyClick(&b, Qt::Key_Return); });
        b.exec();
        if (handBackTo) {
            // As a window manager does: the window below gets the activation, and its focus widget
            // its focus, before the program goes on.
            handBackTo->activateWindow();
            QApplication::processEvents();
        }
        return platform::kOk;
    }
    std::vector<std::string> texts;
    QWidget* handBackTo = nullptr;

private:
    platform::MessageBoxService* after_;
};

// After a box's own check has shown its message, leaving a box still runs its check: no box keeps
// a text that is no number.
TEST_F(SettingsWindows, ChecksStillRunAfterACheckShowedItsMessage) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    ModalBox modal(&box);
    struct Step {
        QLineEdit* edit;
        const char* typed;
        const char* shown;
    };
    const std::vector<Step> steps = {
        {window->txtCoeff[1], "abc", "1.000000"},
        {window->txtCoeff[1], "1.000000qq", "1.000000"},
        {window->txtTriggerLevel[1], "abc", "+10.0"},
        {window->txtCoeff[3], "2", "2.000000"},
        {window->txtTriggerLevel[1], "1.5x", "+10.0"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(i);
        modal.texts.clear();
        st.edit->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        st.edit->selectAll();
        QTest::keyClicks(st.edit, st.typed);
        QTest::keyClick(st.edit, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(Text(st.edit), st.shown);
        EXPECT_EQ(modal.texts.size(), std::string(st.shown) == "2.000000" ? 0u : 1u);
    }
}

// A box whose check failed gets back its own last good text, also when the window regains the
// activation while the message is up and another box of its kind takes the focus.
TEST_F(SettingsWindows, AFailedCheckPutsBackItsOwnBoxsTextWhenTheWindowIsActivatedMeanwhile) {
    Open({simtest::Meter(k5568)});
    struct Case {
        const char* name;
        bool coeff;
        const char* other;  // the text of channel 2's box, which takes the focus
        const char* shown;  // channel 1's box afterwards
    };
    const std::vector<Case> cases = {
        {"coefficient", true, "3.000000", "1.000000"},
        {"level", false, "-5.0", "+10.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(k5568);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ModalBox modal(&box);
        modal.handBackTo = window.get();
        QLineEdit* first = c.coeff ? window->txtCoeff[1] : window->txtTriggerLevel[1];
        QLineEdit* second = c.coeff ? window->txtCoeff[2] : window->txtTriggerLevel[2];
        window->cmbTrgSlopeSet[2]->setCurrentIndex(0);  // channel 2 triggers too: its level box is open
        ASSERT_TRUE(second->isEnabled());
        second->setText(c.other);
        first->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        first->selectAll();
        QTest::keyClicks(first, "abc");
        second->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(modal.texts.size(), 1u);
        EXPECT_EQ(Text(first), c.shown);
        EXPECT_EQ(Text(second), c.other);
    }
}

// ---------------------------------------------------------------------------------------------
// Set.

TEST_F(SettingsWindows, SetSendsEverythingStoresItAndCloses) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    Choose(window->cmbChannelMode, "2 Channel");
    Choose(window->cmbUnit[1], "mV");
    Choose(window->cmbBalSet[2], "OFF");
    window->txtCoeff[2]->setText("2.500000");
    window->cmdSet_Click();
    EXPECT_TRUE(box.shown.empty());
    const auto sent = CommandsOf(k5568);
    // SET, UNT, CEF, DMC1, DMC2 and the status request that confirms the send's end.
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[5], "STA20");
    EXPECT_TRUE(sent[0].starts_with("SET2"));
    EXPECT_EQ(sent[0].size(), 3u + 53u);
    EXPECT_EQ(sent[1], "UNTmV,ue,ue,ue");
    EXPECT_EQ(sent[2], "CEF1.000000,2.500000,1.000000,1.000000");
    EXPECT_EQ(sent[3], "DMC1,0");
    EXPECT_EQ(sent[4], "DMC2,1");
    EXPECT_EQ(gMeters[1].ChMode, 1);
    EXPECT_EQ(gMeters[1].Unit[1], 17);
    EXPECT_FLOAT_EQ(gMeters[1].Coeff[2], 2.5f);
    EXPECT_EQ(gMeters[1].SerialNo, k5568);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(server().Snapshot(handle(0)).units, "mV,ue,ue,ue");
}

TEST_F(SettingsWindows, TriggerCautionBeforeSendingWhenNoUsedChannelCanTrigger) {
    Open({simtest::Meter(k5568)});
    struct Case {
        const char* name;
        const char* mode;
        const char* trigger;
        std::vector<int> offChannels;
        bool caution;
    };
    const std::vector<Case> cases = {
        {"1 channel OFF, SINGLE", "1 Channel", "SINGLE", {1}, true},
        {"1 channel OFF, FREE RUN", "1 Channel", "FREE RUN", {1}, false},
        {"4 channels, only channel 3 OFF", "4 Channel", "CONTINUE", {3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(k5568);
        Choose(window->cmbChannelMode, c.mode);
        for (int ch = 1; ch <= 4; ++ch) window->cmbTrgSlopeSet[ch]->setCurrentIndex(0);
        for (int ch : c.offChannels) window->cmbTrgSlopeSet[ch]->setCurrentIndex(2);
        Choose(window->cmbTrigger, c.trigger);
        box.shown.clear();
        ClearTranscript();
        window->cmdSet_Click();
        ASSERT_EQ(box.shown.size(), c.caution ? 1u : 0u);
        if (c.caution) {
            EXPECT_EQ(box.shown[0].text, GetText(308) + "\r\n" + GetText(309));
            EXPECT_EQ(box.shown[0].title, GetText(310));
            EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        }
        EXPECT_FALSE(CommandsOf(k5568).empty());
    }
}

// A level or coefficient box whose own check never ran (text put in while another control had the
// focus) still holds no number at Set: nothing is sent, and no such text ever goes out as 0.
TEST_F(SettingsWindows, SetRefusesANumericBoxThatHoldsNoNumber) {
    Open({simtest::Meter(k5568)});
    struct Case {
        const char* name;
        bool coeff;
        int channel;
        const char* typed;
        int message;
    };
    const std::vector<Case> cases = {
        {"level abc", false, 1, "abc", 320},
        {"level empty", false, 1, "", 320},
        {"coefficient with trailing letters", true, 2, "1.000000qq", 325},
    };
    // The refusal names the channel and what its box holds.
    const auto refusal = [](const Case& c) {
        return GetText(c.message) + "\r\n" + GetText(258 + c.channel) +
               (*c.typed ? std::string(" : ") + c.typed : "");
    };
    const std::string before = server().Snapshot(handle(0)).settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(k5568);
        window->show();
        window->cmbChannelMode->setFocus();
        QApplication::processEvents();
        QLineEdit* edit = c.coeff ? window->txtCoeff[c.channel] : window->txtTriggerLevel[c.channel];
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, c.typed);
        ASSERT_EQ(Text(edit), c.typed);
        box.shown.clear();
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, refusal(c));
        EXPECT_TRUE(CommandsOf(k5568).empty());
        EXPECT_EQ(server().Snapshot(handle(0)).settings, before);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->cmdSet->isEnabled());
        // Save refuses it as well: no file is asked for.
        box.shown.clear();
        dialogs.shown.clear();
        QTest::mouseClick(window->cmdSave, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, refusal(c));
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

TEST_F(SettingsWindows, AnInstrumentErrorOnSetStopsTheSequenceAndKeepsTheSlot) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    kmsim::Fault fault;
    fault.word = "SET";
    fault.kind = kmsim::FaultKind::kErr;
    fault.param = 21;
    server().InjectFault(handle(0), fault);
    Choose(window->cmbChannelMode, "1 Channel");
    window->show();
    window->cmdSet_Click();
    // SET, and the status request that shows the refusal was SET's own.
    EXPECT_EQ(CommandsOf(k5568).size(), 2u);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, GetText(619));
    EXPECT_EQ(gMeters[1].ChMode, 2);
    EXPECT_TRUE(window->cmdSet->isEnabled());
    EXPECT_TRUE(window->isVisible());
}

// A command after SET that fails ends the sequence at once, and the instrument's record keeps what
// it held: the window stays open for another try.
TEST_F(SettingsWindows, AFailureAfterSetStopsTheSequenceThereAndKeepsTheRecord) {
    struct Case {
        const char* word;
        int skip;  // commands of that word that succeed first
        std::vector<std::string> sent;
    };
    // Each refusal is confirmed as its command's own (STA) before it is reported.
    const std::vector<Case> cases = {
        {"UNT", 0, {"SET", "UNT", "STA"}},
        {"CEF", 0, {"SET", "UNT", "CEF", "STA"}},
        {"DMC", 0, {"SET", "UNT", "CEF", "DMC1", "STA"}},
        {"DMC", 1, {"SET", "UNT", "CEF", "DMC1", "DMC2", "STA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " after " + std::to_string(c.skip));
        ShowTwoChannelsFirstInMillivolts();
        Choose(window->cmbBalSet[2], "OFF");
        Choose(window->cmbCarrSet[1], "0.5 V");
        const MeterInfo before = gMeters[1];
        if (c.skip > 0) server().InjectFault(handle(0), {c.word, kmsim::FaultKind::kLate, 0, c.skip});
        server().InjectFault(handle(0), {c.word, kmsim::FaultKind::kErr, 21, 1});
        box.shown.clear();
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        std::vector<std::string> sent;
        for (const std::string& cmd : CommandsOf(k5568))
            sent.push_back(cmd.starts_with("DMC") ? cmd.substr(0, 4) : cmd.substr(0, 3));
        EXPECT_EQ(sent, c.sent);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_EQ(gMeters[1].ChMode, before.ChMode);
        EXPECT_EQ(gMeters[1].Unit, before.Unit);
        EXPECT_EQ(gMeters[1].Balance, before.Balance);
        EXPECT_EQ(gMeters[1].Excitation, before.Excitation);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->cmdSet->isEnabled());
        TearDown();
        SetUp();
    }
}

// Set where one answer of the send comes twice or with an extra END after it: the answer the send
// took next may not have been its own, so the send ends there with exactly one box, saying the
// link was out of step. The link is brought back in step (STA20), and nothing more is sent: not
// the command that found the stray answer, nor any after it. The window stays open and the
// instrument's record keeps what it held.
TEST_F(SettingsWindows, ASendThatFindsItsLinkOutOfStepShowsOneBoxAndSendsNothingMore) {
    struct Case {
        const char* word;
        int skip;  // commands of that word answered normally first
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"SET", 0, {"SET", "STA"}},
        {"UNT", 0, {"SET", "UNT", "STA"}},
        {"CEF", 0, {"SET", "UNT", "CEF", "STA"}},
        {"DMC", 0, {"SET", "UNT", "CEF", "DMC1", "STA"}},
        // The last answer of the send: found by the question that ends the send.
        {"DMC", 1, {"SET", "UNT", "CEF", "DMC1", "DMC2", "STA"}},
    };
    for (const kmsim::FaultKind kind : {kmsim::FaultKind::kTwice, kmsim::FaultKind::kExtraEnd}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.word) + " after " + std::to_string(c.skip) +
                         (kind == kmsim::FaultKind::kTwice ? ", answered twice" : ", an extra END"));
            ShowTwoChannelsFirstInMillivolts();
            const MeterInfo before = gMeters[1];
            if (c.skip > 0) server().InjectFault(handle(0), {c.word, kmsim::FaultKind::kLate, 0, c.skip});
            server().InjectFault(handle(0), {c.word, kind, 0, 1});
            box.shown.clear();
            QTest::mouseClick(window->cmdSet, Qt::LeftButton);
            std::vector<std::string> sent;
            for (const std::string& cmd : CommandsOf(k5568))
                sent.push_back(cmd.starts_with("DMC") ? cmd.substr(0, 4) : cmd.substr(0, 3));
            EXPECT_EQ(sent, c.sent);
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, GetText(381));
            EXPECT_EQ(box.shown[0].title, GetText(619));
            EXPECT_EQ(gMeters[1].ChMode, before.ChMode);
            EXPECT_EQ(gMeters[1].Unit, before.Unit);
            EXPECT_TRUE(window->isVisible());
            TearDown();
            SetUp();
        }
    }
}

// Every setting Set sends lands in the instrument's record, balance and excitation among them (the
// monitors convert readings with the record's excitation).
TEST_F(SettingsWindows, SetStoresBalanceAndExcitationInTheRecord) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    window->show();
    Choose(window->cmbCarrSet[1], "0.5 V");
    Choose(window->cmbCarrSet[3], "0.5 V");
    Choose(window->cmbBalSet[2], "OFF");
    Choose(window->cmbBalSet[4], "OFF");
    QTest::mouseClick(window->cmdSet, Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
    EXPECT_EQ(gMeters[1].Excitation, (ChannelArray<int16_t>{gMeters[1].Excitation[0], 1, 2, 1, 2}));
    EXPECT_EQ(gMeters[1].Balance, (ChannelArray<int16_t>{gMeters[1].Balance[0], 0, 1, 0, 1}));
    EXPECT_EQ(server().Snapshot(handle(0)).balance, (std::array<int, 4>{0, 1, 0, 1}));
}

TEST_F(SettingsWindows, ARangeTheListsDoNotOfferIsRefusedBeforeSending) {
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    gMeters[1].Range[3] = 15;  // a voltage range, which no list offers
    Load(k5568);
    EXPECT_EQ(window->cmbRangeSet[3]->currentIndex(), -1);
    window->cmdSet_Click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(316) + "\r\n" + GetText(261) + " : 2000 mV");
    EXPECT_TRUE(CommandsOf(k5568).empty());
    EXPECT_TRUE(window->cmdSet->isEnabled());
}

TEST_F(SettingsWindows, OfflineWindowShowsTheScratchRecordAndSendsNothing) {
    Open({simtest::Meter(k5568)});
    Load(kNoSerial);
    EXPECT_EQ(Text(window->lblMeter), "KM-5568");
    EXPECT_EQ(Text(window->lblSerNum), "---");
    EXPECT_EQ(gUsbBusy, 0);
    const MeterInfo before = gMeters[1];
    window->cmdSet_Click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(330));
    EXPECT_TRUE(CommandsOf(k5568).empty());
    EXPECT_EQ(gMeters[1].ChMode, before.ChMode);
}

// ---------------------------------------------------------------------------------------------
// Setting files.

TEST_F(SettingsWindows, SaveWritesTheFileAndOpenShowsItAgain) {
    Open({simtest::Meter(k5568)});
    Load(kNoSerial);
    dialogs.queueFile(Path("default.set"));
    window->cmdSave_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, platform::testing::DialogKind::Save);
    EXPECT_EQ(dialogs.shown[0].state.title, GetText(630));
    EXPECT_EQ(FileBytes(Path("default.set")),
              "KM-5568 Setting Data\r\nNumber of Channels :4\r\nRange :5000ue,5000ue,5000ue,5000ue\r\n"
              "Carrier :2.0V,2.0V,2.0V,2.0V\r\nFilter :10kHz,10kHz,10kHz,10kHz\r\nBalance :ON,ON,ON,ON\r\n"
              "Trigger Mode :CONTINUE\r\nTrigger Slope :UP,OFF,OFF,OFF\r\n"
              "Trigger Level :+10.0,+10.0,+10.0,+10.0\r\nSampling :20usec\r\nPre Area :0%\r\n"
              "Data Size :128K\r\nUnit :ue,ue,ue,ue\r\n"
              "Coeff :1.000000E+00,1.000000E+00,1.000000E+00,1.000000E+00\r\n");

    // Changed and opened again: the file's choices come back.
    Choose(window->cmbChannelMode, "1 Channel");
    Choose(window->cmbUnit[4], "kPa");
    dialogs.queueFile(Path("default.set"));
    window->cmdLoad_Click();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(Text(window->cmbChannelMode), "4 Channel");
    EXPECT_EQ(Text(window->cmbUnit[4]), "ue");
    EXPECT_TRUE(window->cmbRangeSet[4]->isEnabled());
}

// Save asks about the setting file it replaces, in whatever letter case it lies in the folder, and
// writes that very file: never a second file beside it that differs only in case.
TEST_F(SettingsWindows, SaveAsksAboutAndReplacesTheFileInAnyLetterCase) {
    const std::string longName(240, 's');
    const std::string longUpper(240, 'S');
    struct Case {
        const char* name;
        std::string present;  // "" for none
        std::string chosen;
        int answer;
    } cases[] = {
        {"nothing there", "", "new.set", platform::kYes},
        {"exact case, Yes", "a.set", "a.set", platform::kYes},
        {"exact case, No", "a.set", "a.set", platform::kNo},
        {"upper case, Yes", "A.SET", "a.set", platform::kYes},
        {"upper case, No", "A.SET", "a.set", platform::kNo},
        {"mixed case, Yes", "Mixed.Set", "MIXED.set", platform::kYes},
        {"without extension, No", "NOEXT", "noext", platform::kNo},
        {"long name, Yes", longUpper + ".SET", longName + ".set", platform::kYes},
    };
    Open({simtest::Meter(k5568)});
    Load(kNoSerial);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : std::filesystem::directory_iterator(Path(""))) {
            if (e.path().filename().string().ends_with(".set") || e.path().filename().string().ends_with(".SET") ||
                e.path().filename() == "NOEXT" || e.path().filename().string().ends_with(".Set")) {
                std::filesystem::remove(e.path());
            }
        }
        if (!c.present.empty()) std::ofstream(Path(c.present)) << "old";
        box.shown.clear();
        if (!c.present.empty()) box.queue(c.answer);
        dialogs.queueFile(Path(c.chosen));
        window->cmdSave_Click();
        const std::string written = c.present.empty() ? c.chosen : c.present;
        if (c.present.empty()) {
            EXPECT_TRUE(box.shown.empty());
        } else {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, Path(c.present) + "\r\n" + GetText(664));
        }
        if (written != c.chosen) EXPECT_FALSE(std::filesystem::exists(Path(c.chosen))) << "no second spelling";
        EXPECT_EQ(FileBytes(Path(written)).starts_with("KM-5568 Setting Data\r\n"), c.answer == platform::kYes);
    }
}

// A setting file that another program puts under the chosen name after the question (or after
// the name was found free) is never replaced unasked: the same question comes again about it, No
// keeps it, Yes replaces it.
TEST_F(SettingsWindows, SaveAsksAgainAboutAFileThatTookTheNameMeanwhile) {
    struct Case {
        const char* name;
        bool presentBefore;
        std::vector<int> answers;
        bool saved;
    } cases[] = {
        {"a free name, then No", false, {platform::kNo}, false},
        {"a free name, then Yes", false, {platform::kYes}, true},
        {"Yes to the old file, then No", true, {platform::kYes, platform::kNo}, false},
    };
    Open({simtest::Meter(k5568)});
    Load(kNoSerial);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("race.set"));
        if (c.presentBefore) std::ofstream(Path("race.set")) << "old";
        box.shown.clear();
        for (const int answer : c.answers) box.queue(answer);
        kmtest::NameTakenMeanwhile other("race.set", "another program's");
        dialogs.queueFile(Path("race.set"));
        window->cmdSave_Click();
        EXPECT_TRUE(other.taken);
        ASSERT_EQ(box.shown.size(), c.answers.size());
        for (const auto& shown : box.shown) EXPECT_EQ(shown.text, Path("race.set") + "\r\n" + GetText(664));
        EXPECT_EQ(FileBytes(Path("race.set")).starts_with("KM-5568 Setting Data\r\n"), c.saved);
        if (!c.saved) EXPECT_EQ(FileBytes(Path("race.set")), "another program's");
    }
}

TEST_F(SettingsWindows, AFailedSaveIsReportedNotPassedOverInSilence) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    const std::string path = Path("missing-folder/x.set");
    dialogs.queueFile(path);
    window->cmdSave_Click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_TRUE(box.shown[0].text.starts_with(path + "\r\n"));
    EXPECT_EQ(box.shown[0].title, GetText(183));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SettingsWindows, AKM5534WindowRefusesAKM5568File) {
    Open({simtest::Meter(k5534, 0)});
    {
        std::ofstream out(Path("a.set"), std::ios::binary);
        out << "KM-5568 Setting Data\r\nNumber of Channels :1\r\nRange :5000ue,5000ue,5000ue,5000ue\r\n"
               "Carrier :2.0V,2.0V,2.0V,2.0V\r\nFilter :30Hz,30Hz,30Hz,30Hz\r\nBalance :ON,ON,ON,ON\r\n"
               "Trigger Mode :CONTINUE\r\nTrigger Slope :UP,OFF,OFF,OFF\r\nTrigger Level :+10.0,0,0,0\r\n"
               "Sampling :1msec\r\nPre Area :0%\r\nData Size :128K\r\nUnit :ue,ue,ue,ue\r\nCoeff :1,1,1,1\r\n";
    }
    Load(k5534);
    dialogs.queueFile(Path("a.set"));
    window->cmdLoad_Click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, Path("a.set") + "\r\nKM-5534にKM-5568の設定ﾌｧｲﾙは反映できません。");
    EXPECT_EQ(box.shown[0].title, "ﾌｧｲﾙｴﾗｰ");
    EXPECT_EQ(Text(window->cmbChannelMode), "4 Channel");
    EXPECT_EQ(Text(window->lblMeter), "KM-5534");
}

// The window of a KM-5568 refuses a KM-5534 file as a KM-5534 window refuses a KM-5568 file: the
// other family's codes mean other settings (its PASS filter would show, save and go out as 1 kHz).
// The window keeps what it showed and sends nothing. The offline window, with no instrument, takes
// the file's family with its lists.
TEST_F(SettingsWindows, AKM5568InstrumentsWindowRefusesAKM5534FileAndTheOfflineWindowTakesItsFamily) {
    Open({simtest::Meter(k5568)});
    {
        std::ofstream out(Path("b.set"), std::ios::binary);
        out << "KM-5534 Setting Data\r\nNumber of Channels :2\r\nRange :10000,20000,5000,5000\r\n"
               "Filter :30,100,300,PASS\r\nBalance :ON,OFF,ON,ON\r\nTrigger Mode :SINGLE\r\n"
               "Trigger Slope :UP,DOWN,OFF,OFF\r\nTrigger Level :+10.0,-5.0,0,0\r\nSampling :1msec\r\n"
               "Pre Area :0%\r\nData Size :128K\r\nUnit :ue,ue,ue,ue\r\nCoeff :1,1,1,1\r\n";
    }
    for (const int offset : {0, 5000}) {
        SCOPED_TRACE(offset == 0 ? "Japanese" : "English");
        gLangOffset = offset;
        Load(k5568);
        window->show();
        const std::vector<std::string> shown = Shown(*window);
        box.shown.clear();
        dialogs.queueFile(Path("b.set"));
        QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text,
                  Path("b.set") + "\r\n" +
                      (offset == 0 ? "KM-5568にKM-5534の設定ﾌｧｲﾙは反映できません。"
                                   : "A KM-5534 setting file cannot be applied to a KM-5568."));
        EXPECT_EQ(box.shown[0].title, GetText(183));
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        EXPECT_EQ(Shown(*window), shown);
        EXPECT_EQ(Text(window->lblMeter), "KM-5568");
        // Set sends the window's own choices, not the file's: 4 channels, 10 kHz filters.
        box.shown.clear();
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        const std::string sent = server().Snapshot(handle(0)).settings;
        EXPECT_EQ(sent.substr(0, 1), "4");
        EXPECT_EQ(sent.substr(9, 8), "07070707");
    }
    // The offline window takes the file's family with its lists.
    Load(kNoSerial);
    dialogs.queueFile(Path("b.set"));
    window->cmdLoad_Click();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(Text(window->lblMeter), "KM-5534");
    EXPECT_EQ(Items(window->cmbFilterSet[1]).size(), 4u);
    EXPECT_EQ(Items(window->cmbCarrSet[1]), (std::vector<std::string>{"2.0 V"}));
    EXPECT_EQ(Text(window->cmbRangeSet[1]), " 10000 ue");
}

// A file shows and sends exactly its own ranges and excitations, whatever excitation each channel
// of the window held before.
TEST_F(SettingsWindows, AnOpenedFileShowsAndSendsItsOwnRangeAndExcitation) {
    Open({simtest::Meter(k5568)});
    const std::string tail =
        "Filter :30Hz,30Hz,30Hz,30Hz\r\nBalance :ON,ON,ON,ON\r\nTrigger Mode :CONTINUE\r\n"
        "Trigger Slope :UP,OFF,OFF,OFF\r\nTrigger Level :+10.0,0,0,0\r\nSampling :1msec\r\nPre Area :0%\r\n"
        "Data Size :128K\r\nUnit :ue,ue,ue,ue\r\nCoeff :1,1,1,1\r\n";
    {
        std::ofstream out(Path("new.set"), std::ios::binary);
        out << "KM-5568 Setting Data\r\nNumber of Channels :4\r\nRange :5000ue,10000ue,2000ue,20000ue\r\n"
               "Carrier :0.5V,2.0V,2.0V,0.5V\r\n" << tail;
    }
    struct Expected {
        int range;  // index into the range tables
        int excitation;
    };
    struct Case {
        const char* file;
        std::array<Expected, 5> channels;
    };
    const std::vector<Case> files = {
        {"new.set", {{{}, {4, 1}, {5, 2}, {3, 2}, {6, 1}}}},
    };
    for (const char* before : {"0.5 V", "2.0 V"}) {
        for (const auto& c : files) {
            SCOPED_TRACE(std::string(c.file) + " over " + before);
            Load(k5568);
            window->show();
            for (int ch = 1; ch <= 4; ++ch) Choose(window->cmbCarrSet[ch], before);
            dialogs.queueFile(Path(c.file));
            QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
            ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
            for (int ch = 1; ch <= 4; ++ch) {
                SCOPED_TRACE(ch);
                const Expected& e = c.channels[static_cast<size_t>(ch)];
                EXPECT_EQ(Text(window->cmbCarrSet[ch]), gExcitText[static_cast<size_t>(e.excitation)]);
                EXPECT_EQ(Text(window->cmbRangeSet[ch]),
                          (e.excitation == 1 ? gRangeText05 : gRangeText)[static_cast<size_t>(e.range)]);
            }
            QTest::mouseClick(window->cmdSet, Qt::LeftButton);
            ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
            const std::string sent = server().Snapshot(handle(0)).settings;
            for (int ch = 1; ch <= 4; ++ch) {
                SCOPED_TRACE(ch);
                const Expected& e = c.channels[static_cast<size_t>(ch)];
                EXPECT_EQ(sent.substr(static_cast<size_t>(2 * ch - 1), 2), gRangeCode[static_cast<size_t>(e.range)]);
                EXPECT_EQ(sent.substr(static_cast<size_t>(48 + ch), 1), gExcitCode[static_cast<size_t>(e.excitation)]);
            }
        }
    }
}

// A value the window's lists do not offer (a 30 kHz filter, a voltage range), from a setting file or
// from the instrument itself, is shown as no selection, never as the item shown before. Set and Save
// then refuse with that setting's message and send or write nothing, also when an earlier command
// had read valid choices into the working record. Once the user picks a value, what is saved reads
// back as shown, and what Set sends is what the window shows when it opens again.
TEST_F(SettingsWindows, AValueTheListsDoNotOfferIsNeitherReplacedNorSentNorSaved) {
    Open({simtest::Meter(k5568)});
    const std::string defaults = server().Snapshot(handle(0)).settings;
    const std::string tail =
        "Balance :ON,OFF,ON,ON\r\nTrigger Mode :SINGLE\r\nTrigger Slope :UP,DOWN,OFF,OFF\r\n"
        "Trigger Level :+10.0,-5.5,0,0\r\nSampling :1msec\r\nPre Area :10%\r\nData Size :128K\r\n"
        "Unit :ue,mV,ue,ue\r\nCoeff :1,2.5,1,1\r\n";
    {
        std::ofstream out(Path("filter30k.set"), std::ios::binary);
        out << "KM-5568 Setting Data\r\nNumber of Channels :4\r\nRange :5000ue,5000ue,5000ue,5000ue\r\n"
               "Carrier :2.0V,2.0V,2.0V,2.0V\r\nFilter :30kHz,10kHz,10kHz,10kHz\r\n" << tail;
    }
    {
        std::ofstream out(Path("voltage.set"), std::ios::binary);
        out << "KM-5568 Setting Data\r\nNumber of Channels :4\r\nRange :5000ue,2000mV,5000ue,10000ue\r\n"
               "Carrier :2.0V,2.0V,2.0V,2.0V\r\nFilter :10kHz,10kHz,10kHz,10kHz\r\n" << tail;
    }
    // Set on the instrument's own panel: channel 1 filtered at 30 kHz.
    const std::string at30k = "40505050508070707CUUUU+010N000N000N000200U000128K2222";
    enum class Command { Set, Save };
    struct Case {
        const char* name;
        std::string instrument;  // the instrument's settings string
        const char* file;        // opened before the command; nullptr: none
        bool earlierSave;        // an earlier Save read the window's valid choices before the file was opened
        Command command;
        bool filter;  // the list without a selection is the filter list, else the range list
        int channel;
        int message;
        const char* value;  // the value the refusal names
        const char* pick;   // what the user then chooses in that list
    };
    const std::vector<Case> cases = {
        {"30 kHz file, then Set", defaults, "filter30k.set", false, Command::Set, true, 1, 317, "30 kHz",
         "  3 kHz"},
        {"30 kHz file, then Save", defaults, "filter30k.set", false, Command::Save, true, 1, 317, "30 kHz",
         "  3 kHz"},
        {"voltage ranges file after an earlier Save, then Set", defaults, "voltage.set", true, Command::Set,
         false, 2, 316, "2000 mV", " 10000 ue"},
        {"voltage ranges file after an earlier Save, then Save", defaults, "voltage.set", true, Command::Save,
         false, 2, 316, "2000 mV", " 10000 ue"},
        {"instrument at 30 kHz, then Save", at30k, nullptr, false, Command::Save, true, 1, 317, "30 kHz",
         "100 Hz"},
        {"instrument at 30 kHz, then Set", at30k, nullptr, false, Command::Set, true, 1, 317, "30 kHz",
         "100 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.settings = c.instrument; });
        ASSERT_EQ(ReadMeterSettings(k5568), 0);
        Load(k5568);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        box.shown.clear();
        dialogs.shown.clear();
        if (c.earlierSave) {
            dialogs.queueCancel();
            QTest::mouseClick(window->cmdSave, Qt::LeftButton);
            ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        }
        if (c.file) {
            dialogs.queueFile(Path(c.file));
            QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
            ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        }
        QComboBox* list = (c.filter ? window->cmbFilterSet : window->cmbRangeSet)[static_cast<size_t>(c.channel)];
        EXPECT_EQ(list->currentIndex(), -1) << Text(list);
        const std::vector<std::string> shown = Shown(*window);

        box.shown.clear();
        dialogs.shown.clear();
        ClearTranscript();
        // Nothing is scripted for a save dialog: refused, the command asks for no file.
        QTest::mouseClick(c.command == Command::Save ? window->cmdSave : window->cmdSet, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text,
                  GetText(c.message) + "\r\n" + GetText(258 + c.channel) + " : " + c.value);
        EXPECT_EQ(box.shown[0].title, GetText(314));
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_TRUE(CommandsOf(k5568).empty());
        EXPECT_EQ(server().Snapshot(handle(0)).settings, c.instrument);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->cmdSet->isEnabled());
        EXPECT_EQ(Shown(*window), shown);

        // The user picks a value: Save writes what is shown, and the file shows it all again.
        Choose(list, c.pick);
        const std::vector<std::string> chosen = Shown(*window);
        box.shown.clear();
        std::filesystem::remove(Path("chosen.set"));  // an earlier case's file would be asked about
        dialogs.queueFile(Path("chosen.set"));
        QTest::mouseClick(window->cmdSave, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        Load(k5568);
        window->show();
        dialogs.queueFile(Path("chosen.set"));
        QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        EXPECT_EQ(Shown(*window), chosen);
        // Set sends it, and the window opened afresh shows the instrument's settings as they were shown.
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        EXPECT_FALSE(window->isVisible());
        ASSERT_EQ(ReadMeterSettings(k5568), 0);
        Load(k5568);
        EXPECT_EQ(Shown(*window), chosen);
    }
}

// A sampling, data size or pre-trigger area that the window's lists do not offer for the model and
// channel mode (the instrument's own, or a file's) shows no selection and no time, never the first
// item of its list. Set and Save refuse it naming the value (the one the settings list shows), and
// send or write nothing; the list stays open to the user even in FREE RUN, and once the user picks
// a value Set sends what the window shows.
TEST_F(SettingsWindows, ASamplingDataSizeOrPreAreaTheListsDoNotOfferIsShownBlankAndRefused) {
    const std::string common =
        "Range :5000ue,5000ue,5000ue,5000ue\r\nCarrier :2.0V,2.0V,2.0V,2.0V\r\nFilter "
        ":10kHz,10kHz,10kHz,10kHz\r\n"
        "Balance :ON,ON,ON,ON\r\nTrigger Slope :UP,OFF,OFF,OFF\r\nTrigger Level :+10.0,0,0,0\r\n"
        "Unit :ue,ue,ue,ue\r\nCoeff :1,1,1,1\r\n";
    enum class List { Sampling, DataSize, PreArea };
    struct Case {
        const char* name;
        int serial;
        int model;
        const char* instrument;  // the instrument's settings string; nullptr: its default
        std::string file;        // the lines of a KM-5568 setting file opened then; empty: none
        List list;
        int message;
        const char* value;  // named by the refusal and shown by the settings list
        const char* pick;   // what the user then chooses
        size_t at;          // where Set then sends it in the settings string
        const char* sent;
        List neighbour;              // a list the user changes first: the blank list stays blank
        const char* neighbourPick;
    };
    const std::vector<Case> cases = {
        {"KM-5534 at 50 usec on 4 channels", k5534, 0, "405050505PSPSPSPSCUUUU+010N000N000N000050U000128K",
         "", List::Sampling, 321, "50 usec", "200 usec", 38, "200U", List::DataSize, "32K"},
        {"KM-5534a at 240M on 4 channels", k5534, 1, "405050505PSPSPSPSCUUUU+010N000N000N000001S000240M", "",
         List::DataSize, 323, "240M", "60M", 45, "060M", List::Sampling, "500 usec"},
        {"KM-5568 file of 240M on 4 channels", k5568, 2, nullptr,
         "Number of Channels :4\r\nTrigger Mode :CONTINUE\r\nSampling :1sec\r\nPre Area :0%\r\nData Size "
         ":240M\r\n",
         List::DataSize, 323, "240M", "60M", 45, "060M", List::Sampling, "500 usec"},
        {"KM-5568 file of 3M at 50 % on 1 channel in FREE RUN", k5568, 2, nullptr,
         "Number of Channels :1\r\nTrigger Mode :FREE RUN\r\nSampling :1msec\r\nPre Area :50%\r\nData Size "
         ":3M\r\n",
         List::PreArea, 322, "50 %", "Max", 42, "100", List::DataSize, "4M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({simtest::Meter(c.serial, c.model)});
        if (c.instrument) {
            server().Modify(handle(0), [&](kmsim::MeterState& st) { st.settings = c.instrument; });
            ASSERT_EQ(ReadMeterSettings(c.serial), 0);
        }
        if (!c.file.empty()) {
            std::ofstream out(Path("f.set"), std::ios::binary);
            out << "KM-5568 Setting Data\r\n" << c.file << common;
        }
        Load(c.serial);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (!c.file.empty()) {
            dialogs.queueFile(Path("f.set"));
            QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
            ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        }
        auto listOf = [&](List which) {
            return which == List::Sampling   ? window->cmbSampling
                   : which == List::DataSize ? window->cmbDatasize
                                             : window->cmbPreArea;
        };
        QComboBox* list = listOf(c.list);
        EXPECT_EQ(list->currentIndex(), -1) << Text(list);
        // Another list changed by the user rebuilds this one but never picks its value.
        PickWithMouse(listOf(c.neighbour), c.neighbourPick);
        EXPECT_EQ(Text(listOf(c.neighbour)), c.neighbourPick);
        EXPECT_EQ(list->currentIndex(), -1) << Text(list);
        EXPECT_TRUE(list->isEnabled());
        EXPECT_EQ(Text(window->lblPreArea), "");
        if (c.list != List::PreArea) {
            EXPECT_EQ(Text(window->lblDataSize), "");
        }
        const std::vector<std::string> shown = Shown(*window);
        const std::string before = server().Snapshot(handle(0)).settings;
        for (QPushButton* command : {window->cmdSet, window->cmdSave}) {
            box.shown.clear();
            dialogs.shown.clear();
            ClearTranscript();
            QTest::mouseClick(command, Qt::LeftButton);
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, GetText(c.message) + "\r\n" + c.value);
            EXPECT_EQ(box.shown[0].title, GetText(314));
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_TRUE(CommandsOf(c.serial).empty());
            EXPECT_EQ(server().Snapshot(handle(0)).settings, before);
            EXPECT_EQ(Shown(*window), shown);
        }
        if (c.instrument) {
            const SettingsListColumns columns = BuildSettingsList(c.serial);
            EXPECT_NE(columns.values.find(std::string("\r\n") + c.value + "\r\n"), std::string::npos);
        }
        // The user picks a value: it is what Set sends.
        Choose(list, c.pick);
        box.shown.clear();
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        EXPECT_EQ(server().Snapshot(handle(0)).settings.substr(c.at, std::string(c.sent).size()), c.sent);
        TearDown();
        SetUp();
    }
}

// Excitation OFF, from the instrument or from a file, is shown as OFF (offered beside 0.5 V and
// 2.0 V on that channel only), saved as OFF and sent as OFF: the bridge supply is never switched on
// by a value the user did not see. Switching it on is the user's choice.
TEST_F(SettingsWindows, ExcitationOffIsShownSavedAndSentAsOff) {
    Open({simtest::Meter(k5568)});
    std::string instrumentOff = server().Snapshot(handle(0)).settings;
    instrumentOff.replace(49, 4, "0202");
    {
        std::ofstream out(Path("off.set"), std::ios::binary);
        out << "KM-5568 Setting Data\r\nNumber of Channels :4\r\nRange :5000ue,5000ue,5000ue,5000ue\r\n"
               "Carrier :OFF,2.0V,0.5V,OFF\r\nFilter :10kHz,10kHz,10kHz,10kHz\r\nBalance :ON,ON,ON,ON\r\n"
               "Trigger Mode :CONTINUE\r\nTrigger Slope :UP,OFF,OFF,OFF\r\nTrigger Level :+10.0,0,0,0\r\n"
               "Sampling :1msec\r\nPre Area :0%\r\nData Size :128K\r\nUnit :ue,ue,ue,ue\r\nCoeff "
               ":1,1,1,1\r\n";
    }
    struct Case {
        const char* name;
        const char* file;  // opened after loading; nullptr: the instrument's own settings
        std::array<int, 5> excitation;
        const char* carrierLine;
    };
    const std::vector<Case> cases = {
        {"instrument", nullptr, {0, 0, 2, 0, 2}, "Carrier :OFF,2.0V,OFF,2.0V"},
        {"file", "off.set", {0, 0, 2, 1, 0}, "Carrier :OFF,2.0V,0.5V,OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().Modify(handle(0), [&](kmsim::MeterState& st) { st.settings = instrumentOff; });
        ASSERT_EQ(ReadMeterSettings(k5568), 0);
        Load(k5568);
        window->show();
        box.shown.clear();
        if (c.file) {
            dialogs.queueFile(Path(c.file));
            QTest::mouseClick(window->cmdLoad, Qt::LeftButton);
            ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        }
        std::string codes;
        for (int ch = 1; ch <= 4; ++ch) {
            SCOPED_TRACE(ch);
            const int e = c.excitation[static_cast<size_t>(ch)];
            EXPECT_EQ(Text(window->cmbCarrSet[ch]), gExcitText[static_cast<size_t>(e)]);
            EXPECT_EQ(Items(window->cmbCarrSet[ch]), e == 0
                                                         ? (std::vector<std::string>{"OFF", "0.5 V", "2.0 V"})
                                                         : (std::vector<std::string>{"0.5 V", "2.0 V"}));
            EXPECT_EQ(Text(window->cmbRangeSet[ch]), (e == 1 ? gRangeText05 : gRangeText)[4]);
            codes += gExcitCode[static_cast<size_t>(e)];
        }
        std::filesystem::remove(Path("saved.set"));  // an earlier case's file would be asked about
        dialogs.queueFile(Path("saved.set"));
        QTest::mouseClick(window->cmdSave, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        EXPECT_NE(FileBytes(Path("saved.set")).find(std::string("\r\n") + c.carrierLine + "\r\n"),
                  std::string::npos);
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        EXPECT_EQ(server().Snapshot(handle(0)).settings.substr(49), codes);
        for (int ch = 1; ch <= 4; ++ch)
            EXPECT_EQ(gMeters[1].Excitation[ch], c.excitation[static_cast<size_t>(ch)]);
    }
    // The user switches channel 1's supply on: that is sent.
    Load(k5568);
    window->show();
    Choose(window->cmbCarrSet[1], "2.0 V");
    QTest::mouseClick(window->cmdSet, Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
    EXPECT_EQ(server().Snapshot(handle(0)).settings.substr(49, 1), "2");
}

// One channel measured, channel 4 filtered at 30 kHz on the instrument's panel: channel 4's filter
// list shows no selection and stays open to the user although the mode greys the channel, Set names
// channel 4 and the value, and once the user picks a filter there the list greys again and Set sends.
TEST_F(SettingsWindows, AValueToChooseOnAChannelTheModeDisablesCanBeChosen) {
    Open({simtest::Meter(k5568)});
    server().Modify(handle(0), [](kmsim::MeterState& st) {
        st.settings = "10505050507070708CUUUU+010N000N000N000200U000128K2222";
    });
    ASSERT_EQ(ReadMeterSettings(k5568), 0);
    Load(k5568);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->cmbFilterSet[4]->currentIndex(), -1);
    EXPECT_TRUE(window->cmbFilterSet[4]->isEnabled());
    EXPECT_FALSE(window->cmbRangeSet[4]->isEnabled());
    EXPECT_FALSE(window->cmbFilterSet[3]->isEnabled());
    QTest::mouseClick(window->cmdSet, Qt::LeftButton);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(317) + "\r\n" + GetText(262) + " : 30 kHz");
    EXPECT_TRUE(CommandsOf(k5568).empty());

    Choose(window->cmbFilterSet[4], "  10 Hz");
    EXPECT_FALSE(window->cmbFilterSet[4]->isEnabled());
    box.shown.clear();
    QTest::mouseClick(window->cmdSet, Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
    EXPECT_EQ(server().Snapshot(handle(0)).settings.substr(15, 2), "01");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsWindows, AFileThatCannotBeReadShowsItsPathAndError) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    dialogs.queueFile(Path("absent.set"));
    window->cmdLoad_Click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, Path("absent.set") + "\r\n" + GetFileErrorText(53));
    EXPECT_EQ(box.shown[0].title, GetText(183));
}

// ---------------------------------------------------------------------------------------------
// Through the main window's menu.

TEST_F(SettingsWindows, MainWindowMenusOpenTheWindows) {
    Open({simtest::Meter(k5568)});
    RegisterSettingsWindows();
    gStatusMode = 0;
    gSelMeterNo = 1;
    gStatusContents = 0;
    mdiMain main;
    main.tmrStatus->stop();
    main.refreshCommandAvailability();
    EXPECT_TRUE(main.mnuEMeasureSet->isEnabled());
    EXPECT_TRUE(main.mnuETimeSet->isEnabled());
    EXPECT_TRUE(main.mnuCSetList->isEnabled());

    auto chooseFirst = [] {
        auto* poll = new QTimer;
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (auto* d = dynamic_cast<frmSelectMeterCh*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                d->cmbMeter->setCurrentIndex(0);
                d->cmdRun_Click();
            }
        });
        poll->start();
    };
    chooseFirst();
    main.mnuEMeasureSet_Click();
    ASSERT_NE(frmSetting::Instance(), nullptr);
    EXPECT_EQ(Text(frmSetting::Instance()->lblSerNum), "1234567");
    EXPECT_TRUE(main.tmrStatus->isActive());
    frmSetting::Instance()->cmdCancel_Click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmSetting::Instance(), nullptr);

    // Date-Time: Set at once sends the PC's clock and closes.
    clock.date = {2026, 3, 7, 9, 5, 0};
    ClearTranscript();
    chooseFirst();
    auto* press = new QTimer;
    press->setInterval(1);
    QObject::connect(press, &QTimer::timeout, [press] {
        if (auto* d = dynamic_cast<frmDataTime*>(QApplication::activeModalWidget())) {
            press->stop();
            press->deleteLater();
            d->cmdSet_Click();
        }
    });
    press->start();
    main.mnuETimeSet_Click();
    // The clock's answer stands once a status request shows the link in step after it.
    EXPECT_EQ(CommandsOf(k5568), (std::vector<std::string>{"RTM26/3/7/9:5:0", "STA20"}));
    EXPECT_TRUE(main.tmrStatus->isActive());
}

// The main window's Settings command for a second instrument while the window is open for the
// first: the window now shows the second one's settings and sends to it.
TEST_F(SettingsWindows, SettingsCommandForAnotherInstrumentReloadsTheWindow) {
    Open({simtest::Meter(k5568), simtest::Meter(k5534, 0)});
    gMeters[2].Unit[1] = static_cast<int16_t>(TableIndex(gUnitName, "mV"));
    auto main = MainWindow();
    ChooseWhenAsked(0);
    main->mnuEMeasureSet_Click();
    frmSetting* first = frmSetting::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(first->lblSerNum), "1234567");
    EXPECT_EQ(Text(first->cmbUnit[1]), "ue");
    ChooseWhenAsked(1);
    main->mnuEMeasureSet_Click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmSetting* second = frmSetting::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Text(second->lblSerNum), "7654321");
    EXPECT_EQ(Text(second->lblMeter), "KM-5534");
    EXPECT_EQ(Items(second->cmbRangeSet[1]).size(), 3u);
    EXPECT_EQ(Text(second->cmbUnit[1]), "mV");
    ClearTranscript();
    QTest::mouseClick(second->cmdSet, Qt::LeftButton);
    EXPECT_TRUE(CommandsOf(k5568).empty());
    EXPECT_FALSE(CommandsOf(k5534).empty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// However the settings or clock window is closed, after a failed Set too, the status panel is
// polled again within two seconds.
TEST_F(SettingsWindows, ClosingTheSettingsOrClockWindowRestartsTheStatusPolling) {
    enum class Way { Cancel, Escape, CloseBox };
    struct Case {
        const char* name;
        bool clockWindow;
        bool failedSet;
        Way way;
    };
    const std::vector<Case> cases = {
        {"settings, Cancel", false, false, Way::Cancel},
        {"settings, failed Set, Escape", false, true, Way::Escape},
        {"settings, failed Set, close box", false, true, Way::CloseBox},
        {"clock, failed Set, Close", true, true, Way::Cancel},
        {"clock, failed Set, Escape", true, true, Way::Escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({simtest::Meter(k5568)});
        auto main = MainWindow();
        const Way way = c.way;
        auto closeIt = [way](QDialog& d, QPushButton* cancel) {
            if (way == Way::Cancel) QTest::mouseClick(cancel, Qt::LeftButton);
            else if (way == Way::Escape) QTest::keyClick(&d, Qt::Key_Escape);
            else d.close();
        };
        if (c.failedSet) server().InjectFault(handle(0), {c.clockWindow ? "RTM" : "SET", kmsim::FaultKind::kErr, 21, 1});
        ChooseWhenAsked(0);
        if (c.clockWindow) {
            const bool failed = c.failedSet;
            qttest::WhenModal<frmDataTime>([&, failed](frmDataTime& d) {
                EXPECT_FALSE(main->tmrStatus->isActive());
                if (failed) QTest::mouseClick(d.cmdSet, Qt::LeftButton);
                EXPECT_TRUE(d.isVisible());
                closeIt(d, d.cmdCancel);
            });
            main->mnuETimeSet_Click();
        } else {
            main->mnuEMeasureSet_Click();
            frmSetting* w = frmSetting::Instance();
            ASSERT_NE(w, nullptr);
            if (c.failedSet) {
                QTest::mouseClick(w->cmdSet, Qt::LeftButton);
                ASSERT_TRUE(w->isVisible());
                EXPECT_FALSE(main->tmrStatus->isActive());
            }
            closeIt(*w, w->cmdCancel);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(frmSetting::Instance(), nullptr);
        }
        EXPECT_EQ(box.shown.size(), c.failedSet ? 1u : 0u);
        EXPECT_TRUE(main->tmrStatus->isActive());
        EXPECT_TRUE(PolledWithinTwoSeconds(k5568));
        main.reset();
        TearDown();
        SetUp();
    }
}

// Each settings window has a button that closes it (Cancel, Close), and Escape does what that
// button does, wherever the focus is; the close box keeps closing it too.
TEST_F(SettingsWindows, EscapeClosesEachSettingsWindowAsItsCancelOrCloseButtonDoes) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<std::vector<QWidget*>(QDialog&)> focus;
    };
    const Case cases[] = {
        {"settings (Cancel)", [] { return std::unique_ptr<QDialog>(std::make_unique<frmSetting>()); },
         [](QDialog& d) {
             auto& w = static_cast<frmSetting&>(d);
             return std::vector<QWidget*>{w.txtCoeff[1], w.cmbChannelMode, w.cmdSet, w.cmdCancel};
         }},
        {"clock (Close)", [] { return std::unique_ptr<QDialog>(std::make_unique<frmDataTime>()); },
         [](QDialog& d) {
             auto& w = static_cast<frmDataTime&>(d);
             return std::vector<QWidget*>{w.txtDate[0], w.cmdSet, w.cmdCancel};
         }},
        {"settings list (Close)",
         [] {
             gDialogResult = 1;
             return std::unique_ptr<QDialog>(std::make_unique<frmList>());
         },
         [](QDialog& d) { return std::vector<QWidget*>{static_cast<frmList&>(d).cmdClose}; }},
    };
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> window = c.open();
        ASSERT_NO_FATAL_FAILURE(testsupport::EscapeFromEach(*window, c.focus(*window), c.name,
                                                            [&] { EXPECT_FALSE(window->isVisible()); }));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->close();
        EXPECT_FALSE(window->isVisible()) << c.name << ": the close box";
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(box.shown.empty());
}

// ---------------------------------------------------------------------------------------------
// Clock window.

// The clock window's Set refused while an extra "END" arrives 20 to 300 ms after the status poll's
// card answer: the stray line comes before the refusal. The window must not close as if the clock
// had been set: a box says why (the refusal, or the one out-of-step box) and the window stays open.
TEST_F(SettingsWindows, ClockSetRefusedBehindAStrayEndAfterThePollKeepsTheWindowOpenWithABox) {
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    clock.date = {2026, 3, 7, 9, 5, 0};
    for (const int strayMs : {20, 150, 300}) {
        SCOPED_TRACE("stray END " + std::to_string(strayMs) + " ms after the card answer");
        frmDataTime w;
        w.show();
        server().ClearFaults(handle(0));
        server().InjectFault(handle(0), {"RTM", kmsim::FaultKind::kErr, 11, 1});
        server().InjectFault(handle(0), {"FLN", kmsim::FaultKind::kExtraEnd, strayMs, 1});
        box.shown.clear();
        // The status poll's two questions, as the main window's tick asks them.
        ASSERT_EQ(SendSTA(GetDeviceIndex(k5568)), 0);
        ASSERT_EQ(SendFLN(k5568), 0);
        QTest::mouseClick(w.cmdSet, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u) << "the refused clock passed for set";
        EXPECT_TRUE(box.shown[0].text == GetText(381) || box.shown[0].text == GetMeterErrorText(11))
            << box.shown[0].text;
        EXPECT_TRUE(w.isVisible());
    }
}

TEST_F(SettingsWindows, ClockWindowChecksItsFieldsAndStaysOpenWhenTheSendFails) {
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    clock.date = {2026, 3, 7, 9, 5, 0};
    frmDataTime w;
    w.show();  // activation fills the fields
    EXPECT_EQ(w.txtDate[0]->text(), "2026");
    EXPECT_EQ(w.txtDate[5]->text(), "0");
    struct Case {
        const char* name;
        int field;
        const char* typed;
        const char* shown;
        int message;
    };
    const std::vector<Case> cases = {
        {"month 13", 1, "13", "3", 161},
        {"month x", 1, "x", "3", 162},
        {"too large for 16 bits", 4, "99999", "5", 0},
        {"year 2005", 0, "2005", "2005", 0},
        {"month 04", 1, "04", "04", 0},
        {"day 31 in April", 2, "31", "7", 161},
        {"day 30 in April", 2, "30", "30", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        w.txtDate_GotFocus(c.field);
        w.txtDate[static_cast<size_t>(c.field)]->setText(c.typed);
        int key = 13;
        w.txtDate_KeyPress(c.field, key);
        EXPECT_EQ(w.txtDate[static_cast<size_t>(c.field)]->text().toStdString(), c.shown);
        ASSERT_EQ(box.shown.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(box.shown[0].text, GetText(c.message));
            EXPECT_EQ(box.shown[0].title, GetText(156));
            EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Information);
        }
    }
    kmsim::Fault fault;
    fault.word = "RTM";
    fault.kind = kmsim::FaultKind::kErr;
    fault.param = 11;
    server().InjectFault(handle(0), fault);
    box.shown.clear();
    w.cmdSet_Click();
    // The refusal is the clock's own once a status request shows the link in step after it.
    EXPECT_EQ(CommandsOf(k5568), (std::vector<std::string>{"RTM05/4/30/9:5:0", "STA20"}));
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.txtDate[2]->text(), "30");
    w.cmdSet_Click();
    EXPECT_FALSE(w.isVisible());
}

// Set clicked while the monitor cycle has not returned waits for it; the clock window's Cancel
// clicked meanwhile still closes the window, and the waiting Set is dropped: no clock goes out.
TEST_F(SettingsWindows, ClockCancelWhileItsSetWaitsForTheMonitorCycleClosesAndSendsNothing) {
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    frmDataTime w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ClearTranscript();
    {
        MonitorCycleScope unfinished;
        QTest::mouseClick(w.cmdSet, Qt::LeftButton);
        ASSERT_TRUE(InstrumentCommandWaits(&w));
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << "Cancel did nothing while the Set waited";
    }
    RunActionsAfterMonitorCycle();
    EXPECT_TRUE(CommandsOf(k5568).empty());
    EXPECT_TRUE(box.shown.empty());
}

// The same for the clock window's fields: a message from one field's check does not stop the next
// field's check.
TEST_F(SettingsWindows, ClockFieldChecksStillRunAfterACheckShowedItsMessage) {
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    clock.date = {2026, 3, 7, 9, 5, 0};
    frmDataTime w;
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    ModalBox modal(&box);
    struct Step {
        int field;
        const char* typed;
        const char* shown;
    };
    const std::vector<Step> steps = {{1, "13", "3"}, {1, "x", "3"}, {4, "abc", "5"}, {2, "9", "9"}, {3, "1.5q", "9"}};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(i);
        modal.texts.clear();
        QLineEdit* field = w.txtDate[static_cast<size_t>(st.field)];
        field->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        field->selectAll();
        QTest::keyClicks(field, st.typed);
        QTest::keyClick(field, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(field->text().toStdString(), st.shown);
        EXPECT_EQ(modal.texts.size(), std::string(st.typed) == st.shown ? 0u : 1u);
    }
}

// Set checks the whole date again: a day that fitted the month when it was typed, or a field whose
// own check never ran, is refused with the window's message and nothing is sent.
TEST_F(SettingsWindows, ClockSetRefusesADateNoCalendarHas) {
    Open({simtest::Meter(k5568)});
    gSelSerial = k5568;
    struct Edit {
        int field;
        const char* typed;
        bool leave;  // typed in the focused field and left with Shift+Tab; else typed without its check
    };
    struct Case {
        const char* name;
        platform::DateTime opened;
        std::vector<Edit> edits;
        int message;  // 0: sent
        const char* sent;
    };
    const std::vector<Case> cases = {
        {"31 March, then April", {2026, 3, 31, 9, 5, 0}, {{1, "4", true}}, 161, nullptr},
        {"29 February 2028, then 2027", {2028, 2, 29, 9, 5, 0}, {{0, "2027", true}}, 161, nullptr},
        {"a day that is no number", {2026, 3, 7, 9, 5, 0}, {{2, "x", false}}, 162, nullptr},
        {"a minute that is no number", {2026, 3, 7, 9, 5, 0}, {{4, "", false}}, 162, nullptr},
        {"30 March, then April", {2026, 3, 30, 9, 5, 0}, {{1, "4", true}}, 0, "RTM26/4/30/9:5:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.date = c.opened;
        ClearTranscript();
        box.shown.clear();
        frmDataTime w;
        w.show();
        QApplication::processEvents();
        for (const Edit& e : c.edits) {
            QLineEdit* field = w.txtDate[static_cast<size_t>(e.field)];
            if (e.leave) {
                field->setFocus();
                QApplication::processEvents();
                field->selectAll();
                QTest::keyClicks(field, e.typed);
                QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
            } else {
                field->setText(e.typed);
            }
        }
        ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
        QTest::mouseClick(w.cmdSet, Qt::LeftButton);
        if (c.message == 0) {
            EXPECT_TRUE(box.shown.empty());
            // The clock's answer is confirmed by a status request.
            EXPECT_EQ(CommandsOf(k5568), (std::vector<std::string>{c.sent, "STA20"}));
            EXPECT_FALSE(w.isVisible());
            continue;
        }
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetText(c.message));
        EXPECT_EQ(box.shown[0].title, GetText(156));
        EXPECT_TRUE(CommandsOf(k5568).empty());
        EXPECT_TRUE(w.isVisible());
        // The user mends the day and sends.
        w.txtDate[2]->setText("1");
        w.txtDate[4]->setText("5");
        QTest::mouseClick(w.cmdSet, Qt::LeftButton);
        ASSERT_EQ(CommandsOf(k5568).size(), 2u);
        EXPECT_TRUE(CommandsOf(k5568)[0].starts_with("RTM")) << CommandsOf(k5568)[0];
        EXPECT_EQ(CommandsOf(k5568)[1], "STA20");
        EXPECT_FALSE(w.isVisible());
    }
}

// ---------------------------------------------------------------------------------------------
// Settings list window.

// The settings list's value of the name with text id; "<missing>" when no line has that name.
struct ListColumns {
    QStringList names, values;
    explicit ListColumns(const frmList& w)
        : names(w.lblList->text().split('\n')), values(w.lblData->text().split('\n')) {}
    std::string value(const std::string& name) const {
        const int i = names.indexOf(QString::fromStdString(name));
        return i < 0 || i >= values.size() ? std::string("<missing>") : values[i].toStdString();
    }
    std::string value(int id) const { return value(GetText(id)); }
    bool hasName(const std::string& name) const { return names.contains(QString::fromStdString(name)); }
};

TEST_F(SettingsWindows, SettingsListShowsWhatTheInstrumentReports) {
    kmsim::MeterConfig c = simtest::Meter(k5568, 2);
    c.card = kmsim::CardKind::kNone;
    Open({c});
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.balance = {0, 1, 0, 1}; });
    gSelSerial = k5568;
    gDialogResult = 1;
    frmList w;
    const ListColumns list(w);
    ASSERT_EQ(list.names.size(), list.values.size());
    EXPECT_EQ(list.value(749), "KM-5568");
    EXPECT_EQ(list.value(210), "1234567");
    EXPECT_EQ(list.value(213), "4");
    EXPECT_EQ(list.value(214), "5000 ue, 5000 ue, 5000 ue, 5000 ue");
    EXPECT_EQ(list.value(215), "10 kHz, 10 kHz, 10 kHz, 10 kHz");
    EXPECT_EQ(list.value(219), "UP, OFF, OFF, OFF");
    EXPECT_EQ(list.value(220), "+10 %,  ---,  ---,  ---");
    EXPECT_EQ(list.value(221), "200 usec");
    EXPECT_EQ(list.value(224), "ue, ue, ue, ue");
    EXPECT_EQ(list.value(225), "1.000000, 1.000000, 1.000000, 1.000000");
    EXPECT_EQ(list.value(230), "ON, OFF, ON, OFF");
    EXPECT_EQ(list.value(233), GetText(234));
    EXPECT_EQ(list.names.back().toStdString(), GetText(659));
    EXPECT_EQ(w.windowTitle().toStdString(), GetText(209));
    // The coefficients were taken off the reply itself.
    EXPECT_EQ(gRecvText.find("1.000000,"), std::string::npos);
}

TEST_F(SettingsWindows, SettingsListKeepsItsColumnsInLineWhenAQueryFails) {
    Open({simtest::Meter(k5568)});
    kmsim::Fault fault;
    fault.word = "LST";
    fault.kind = kmsim::FaultKind::kNoReply;
    server().InjectFault(handle(0), fault);
    gSelSerial = k5568;
    gDialogResult = 1;
    frmList w;
    const QStringList names = w.lblList->text().split('\n');
    const QStringList values = w.lblData->text().split('\n');
    ASSERT_EQ(names.size(), values.size());
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names[2].toStdString(), "USB ERROR (MEASURE SETTING)");
    EXPECT_EQ(values[2].toStdString(), "");
    EXPECT_EQ(names[3].toStdString(), GetText(224));
}

// Master/slave, the card's file counts (recorded files first, then the room left), the clock and
// both ROM versions, as the instrument reports them.
TEST_F(SettingsWindows, SettingsListShowsStatusRowsAndCardCountsInOrder) {
    kmsim::MeterConfig c = simtest::Meter(k5568, 2);
    c.slave = true;
    c.boot_rom = "1.23";
    c.main_rom = "4.56";
    c.card_capacity = 250;
    Open({c});
    const size_t files = server().Snapshot(handle(0)).card.size();
    ASSERT_LT(files, 250u);
    gSelSerial = k5568;
    gDialogResult = 1;
    const QDateTime before = QDateTime::currentDateTime();
    frmList w;
    w.show();
    const QDateTime after = QDateTime::currentDateTime();
    const ListColumns list(w);
    ASSERT_EQ(list.names.size(), list.values.size());
    EXPECT_EQ(list.value(227), GetText(229));
    char counts[16];
    std::snprintf(counts, sizeof counts, "%03zu/%03zu", files, 250 - files);
    EXPECT_EQ(list.value(233), counts);
    EXPECT_EQ(list.value(231), "1.23");
    EXPECT_EQ(list.value(232), "4.56");
    // The instrument's clock, read while the window opened, however long that took.
    const std::string shown = list.value(226);
    const QString format = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    ASSERT_TRUE(QDateTime::fromString(QString::fromStdString(shown), format).isValid()) << shown;
    // The texts run from the year down to the second in fixed widths: they compare as the times do.
    EXPECT_LE(before.toString(format).toStdString(), shown);
    EXPECT_LE(shown, after.toString(format).toStdString());

    // A master says so.
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.config.slave = false; });
    frmList master;
    EXPECT_EQ(ListColumns(master).value(227), GetText(228));
}

// An instrument that refuses one of the reads: that read's error line with an empty value, no value
// taken from the error text, and the other reads shown as ever.
TEST_F(SettingsWindows, SettingsListShowsARefusedReadAsItsErrorLine) {
    struct Case {
        const char* name;
        const char* word;
        int skip;  // requests of that word answered normally before the refused one
        std::string errorLine;  // the read's error line, with an empty value ("" for the card)
        std::vector<int> absent;  // names that must not appear
    };
    const std::vector<Case> cases = {
        {"settings refused", "LST", 0, "USB ERROR (MEASURE SETTING)", {213, 214, 751, 215, 221}},
        {"units refused", "LST", 1, "USB ERROR (UNIT SETTING)", {224}},
        {"coefficients refused", "LST", 2, "USB ERROR (COEFF SETTING)", {225}},
        {"status refused", "STA", 0, "USB ERROR (STATUS)", {226, 227, 230, 231, 232}},
        {"card refused", "FLN", 0, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({simtest::Meter(k5568)});
        const size_t files = server().Snapshot(handle(0)).card.size();
        if (c.skip > 0) server().InjectFault(handle(0), {c.word, kmsim::FaultKind::kLate, 0, c.skip});
        server().InjectFault(handle(0), {c.word, kmsim::FaultKind::kErr, 22, 1});
        gSelSerial = k5568;
        gDialogResult = 1;
        frmList w;
        w.show();
        const ListColumns list(w);
        ASSERT_EQ(list.names.size(), list.values.size());
        if (!c.errorLine.empty()) {
            EXPECT_EQ(list.value(c.errorLine), "");
        }
        for (int id : c.absent) EXPECT_FALSE(list.hasName(GetText(id))) << GetText(id);
        for (const QString& v : list.values) EXPECT_FALSE(v.contains("ERR-")) << v.toStdString();
        // The reads after a refused one still show.
        char counts[16];
        std::snprintf(counts, sizeof counts, "%03zu/%03zu", files, 100 - files);
        EXPECT_EQ(list.value(233), c.errorLine.empty() ? std::string("USB ERROR (FILE)") : std::string(counts));
        if (c.errorLine != "USB ERROR (UNIT SETTING)") {
            EXPECT_EQ(list.value(224), "ue, ue, ue, ue");
        }
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

// A close request on the main window (File > Exit's way out), a click on its Start button and the
// Space key on its Stop button, given at moments of a settings send from its first command to its
// last answer, are refused: the instrument gets the whole send and nothing else, and the program
// goes on.
TEST_F(SettingsWindows, InputGivenDuringASettingsSendIsNeverCarriedOut) {
    Open({simtest::Meter(k5568)});
    auto main = MainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    testsupport::WaitInstalled wait;
    constexpr int kWorkMs = 400;
    std::vector<std::pair<std::string, testsupport::ExchangeMoment>> sweep;
    for (const auto& m : testsupport::MomentsOf(kWorkMs)) sweep.emplace_back("SET", m);
    sweep.emplace_back("DMC", testsupport::ExchangeMoment{"as a balance setting's answer arrives", testsupport::kAtAnswer});
    for (const auto& [word, moment] : sweep) {
        SCOPED_TRACE(word + ", " + moment.name);
        Load(k5568);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        server().ClearFaults(handle(0));
        kmsim::Fault slow;
        slow.word = word.substr(0, 3);
        slow.kind = kmsim::FaultKind::kSlow;
        slow.param = kWorkMs;
        server().InjectFault(handle(0), slow);
        ClearTranscript();
        ASSERT_TRUE(testsupport::GiveDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, word, moment,
            testsupport::UserInput::CloseRequest(main.get()) + testsupport::UserInput::Click(main->cmdStart[0]) +
                testsupport::UserInput::Key(main->cmdStop[0], Qt::Key_Space, " "),
            [&] { QTest::mouseClick(window->cmdSet, Qt::LeftButton); }));
        const auto sent = CommandsOf(k5568);
        ASSERT_GE(sent.size(), 4u) << "the send was cut";
        EXPECT_TRUE(sent[0].starts_with("SET"));
        EXPECT_TRUE(sent[1].starts_with("UNT"));
        EXPECT_TRUE(sent[2].starts_with("CEF"));
        // Then the balance settings, and the status request that confirms the send's end.
        EXPECT_EQ(sent.back(), "STA20");
        for (size_t i = 3; i + 1 < sent.size(); ++i)
            EXPECT_TRUE(sent[i].starts_with("DMC")) << "the user's command was carried out: " << sent[i];
        EXPECT_TRUE(main->isVisible()) << "the program ended after the send";
        EXPECT_FALSE(ProgramEnding());
        EXPECT_TRUE(box.shown.empty());
    }
}

}  // namespace

namespace {

// The Set progress window is on screen with its text before the first command and stays painted
// while the instrument works on it (it used to be an empty frame until the error box came).
TEST_F(SettingsWindows, SetProgressWindowIsPaintedWhileTheInstrumentWorks) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    testsupport::WaitInstalled wait;
    kmsim::Fault slow;
    slow.word = "SET";
    slow.kind = kmsim::FaultKind::kSlow;
    slow.param = 600;
    server().InjectFault(handle(0), slow);
    testsupport::PaintCount count;
    frmStatusBar::Get().installEventFilter(&count);
    std::atomic<int> atCommand{-1}, atAnswer{-1};
    OnLogLine([&](const std::string& line) {
        if (atCommand < 0 && line.find(" RX SET") != std::string::npos) {
            atCommand = count.paints.load();
            // Something asks for a repaint while the instrument works (a window uncovered).
            QMetaObject::invokeMethod(qApp, [] {
                if (frmStatusBar::IsLoaded()) frmStatusBar::Get().update();
            }, Qt::QueuedConnection);
        } else if (atCommand >= 0 && atAnswer < 0 && line.find(" RX ") != std::string::npos) {
            atAnswer = count.paints.load();  // the next command leaves once the answer is in
        }
    });
    QTest::mouseClick(window->cmdSet, Qt::LeftButton);
    OnLogLine(nullptr);
    ASSERT_GE(atCommand.load(), 0);
    EXPECT_GT(atCommand.load(), 0) << "the progress window was not painted before the first command";
    EXPECT_GT(atAnswer.load(), atCommand.load()) << "the progress window was not painted while the instrument worked";
}

}  // namespace

// Set and the settings list where one answer leaves twice and the next command is refused after the
// copy (the send's last balance setting; the list's card counts, which would read the copied status
// line as "01,/6/1"): the send stores nothing and ends with the one out-of-step box; the list's rows
// say the error instead of showing what the doubted answers held.
TEST_F(SettingsWindows, SetAndListOnALateCopyEndOutOfStepAndShowNothingDoubted) {
    for (const testsupport::CopiedAnswer& c : testsupport::CopiedAnswerGrid()) {
        SCOPED_TRACE(c.name());
        {
            SCOPED_TRACE("Set");
            ShowTwoChannelsFirstInMillivolts();
            const MeterInfo before = gMeters[1];
            for (const auto& f : testsupport::CopyThenRefusal("DMC", 0, "DMC", c)) server().InjectFault(handle(0), f);
            box.shown.clear();
            QTest::mouseClick(window->cmdSet, Qt::LeftButton);
            ASSERT_EQ(box.shown.size(), 1u) << "the send ended as if the instrument had taken it";
            EXPECT_EQ(box.shown[0].text, GetText(381));
            EXPECT_EQ(CommandsOf(k5568).back(), "STA20");
            EXPECT_EQ(gMeters[1].ChMode, before.ChMode);
            EXPECT_EQ(gMeters[1].Unit, before.Unit);
            EXPECT_TRUE(window->isVisible());
            TearDown();
            SetUp();
        }
        {
            SCOPED_TRACE("settings list");
            Open({simtest::Meter(k5568)});
            for (const auto& f : testsupport::CopyThenRefusal("STA", 0, "FLN", c)) server().InjectFault(handle(0), f);
            box.shown.clear();
            gSelSerial = k5568;
            gDialogResult = 1;
            frmList w;
            // On a slow machine the copy may already be waiting when the card counts would be asked:
            // then FLN is not sent.
            const auto sent = CommandsOf(k5568);
            EXPECT_TRUE(sent == (std::vector<std::string>{"LST0", "LST1", "LST2", "STA20", "FLN", "STA20"}) ||
                        sent == (std::vector<std::string>{"LST0", "LST1", "LST2", "STA20", "STA20"}))
                << sent.size();
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, GetText(381));
            const ListColumns list(w);
            EXPECT_EQ(list.value(233), "USB ERROR (FILE)");
            EXPECT_TRUE(list.hasName("USB ERROR (UNIT SETTING)"));
            EXPECT_FALSE(list.hasName(GetText(224))) << "a unit row from an answer in doubt";
            EXPECT_FALSE(list.hasName(GetText(226))) << "a clock row from an answer in doubt";
            TearDown();
            SetUp();
        }
    }
}

// The settings list's reads are one run: an instrument that falls silent gives one box, and the
// reads left are not sent; their rows say they could not be read. One that answers twice makes
// every answer after it doubtful: the run stops asking and says the link was out of step, once.
TEST_F(SettingsWindows, SettingsListThatLosesItsInstrumentOrItsStepShowsOneBoxAndAsksNothingMore) {
    struct Case {
        const char* name;
        kmsim::FaultKind kind;
        int count;
        std::vector<std::string> sent;
        std::string text;  // the one box
    };
    const std::vector<Case> cases = {
        // LST0 times out; the recovery's STA20 is not answered either: the instrument is lost.
        {"silent", kmsim::FaultKind::kNoReply, -1, {"LST0", "STA20"}, GetMeterErrorText(kReadTimedOut)},
        // LST0 answered twice, the copy 50 ms later: the instrument answers in order, so the copy is
        // taken as LST1's answer, and LST1's own is found waiting before LST2.
        {"answered twice", kmsim::FaultKind::kTwice, 1, {"LST0", "LST1", "STA20"}, GetText(381)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({simtest::Meter(k5568)});
        kmsim::Fault fault;
        fault.word = c.kind == kmsim::FaultKind::kNoReply ? "*" : "LST";
        fault.kind = c.kind;
        fault.count = c.count;
        if (c.kind == kmsim::FaultKind::kTwice) fault.param = 50;
        server().InjectFault(handle(0), fault);
        box.shown.clear();
        gSelSerial = k5568;
        gDialogResult = 1;
        frmList w;
        EXPECT_EQ(CommandsOf(k5568), c.sent);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, c.text);
        const ListColumns list(w);
        EXPECT_EQ(list.value(233), "USB ERROR (FILE)");
        TearDown();
        SetUp();
    }
}

namespace {

// The settings the window sent: every command but the status poll's.
std::vector<std::string> SettingsSent(const std::vector<std::string>& sent) {
    std::vector<std::string> out;
    for (const std::string& s : sent)
        if (!s.starts_with("STA")) out.push_back(s);
    return out;
}

// Set clicked while the monitor cycle waits (its retry wait serves the user), and the window closed
// at once by Escape or Cancel, as the program's own main loop runs it: once the cycle has returned
// nothing is sent for the closed window, the program goes on (no crash, under AddressSanitizer
// too) and the status panel is polled again.
TEST_F(SettingsWindows, SetGivenDuringTheMonitorCycleForAWindowClosedMeanwhileSendsNothingAndCrashesNothing) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        Open({simtest::Meter(k5568)});
        auto main = MainWindow();
        QPointer<frmSetting> settings;
        ASSERT_NO_FATAL_FAILURE(ShowSettingsUnderTheProgramsPump(k5568, settings));

        gMainHooks.anyMonitorOpen = [] { return true; };
        int cycles = 0;
        gMainHooks.monitorCycle = [&] {
            MonitorCycleScope unfinished;
            if (++cycles == 1) {
                QTest::mouseClick(settings->cmdSet, Qt::LeftButton);
                if (escape)
                    QTest::keyClick(settings->cmbChannelMode, Qt::Key_Escape);
                else
                    QTest::mouseClick(settings->cmdCancel, Qt::LeftButton);
                EXPECT_TRUE(SettingsSent(CommandsOf(k5568)).empty()) << "sent inside the cycle";
            } else if (cycles >= 3) {
                RunShutdownSequence();
            }
        };
        MainLoop();
        gMainHooks = MainHooks{};
        ResetProgramState();
        pump.hook = nullptr;

        EXPECT_EQ(cycles, 3);
        EXPECT_TRUE(SettingsSent(CommandsOf(k5568)).empty()) << "the closed window's settings went out";
        EXPECT_FALSE(settings) << "the closed window was not deleted";
        EXPECT_FALSE(frmStatusBar::IsLoaded());
        EXPECT_TRUE(main->tmrStatus->isActive()) << "the status poll stayed off";
        EXPECT_TRUE(box.shown.empty());
        main.reset();
        TearDown();
        SetUp();
    }
}

// The close box clicked just after Set, handed to the program while the send's progress window
// comes up (before its first command): the close is refused, the send goes out whole and the
// window closes as after any send. The window used to close there, and the send's own event pass
// deleted it under the running handler.
TEST_F(SettingsWindows, ACloseGivenAsTheSendsProgressWindowComesUpIsRefusedAndCrashesNothing) {
    Open({simtest::Meter(k5568)});
    auto main = MainWindow();
    QPointer<frmSetting> settings;
    ASSERT_NO_FATAL_FAILURE(ShowSettingsUnderTheProgramsPump(k5568, settings));
    testsupport::UserInput::CloseRequest(settings.data()).post();
    settings->cmdSet_Click();
    pump.hook = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto sent = SettingsSent(CommandsOf(k5568));
    ASSERT_GE(sent.size(), 3u) << "the send was cut by the close";
    EXPECT_TRUE(sent[0].starts_with("SET"));
    EXPECT_TRUE(sent[1].starts_with("UNT"));
    EXPECT_TRUE(sent[2].starts_with("CEF"));
    EXPECT_FALSE(settings && settings->isVisible()) << "the window stayed open after its send";
    EXPECT_TRUE(box.shown.empty());
}

// While its Set waits for the monitor cycle, the window shows the busy pointer and takes no edits:
// a unit chosen with the keyboard and a coefficient typed meanwhile do not change what goes out,
// which is what the window showed at the click.
TEST_F(SettingsWindows, ASetWaitingForTheMonitorCycleSendsTheValuesShownAtTheClick) {
    Open({simtest::Meter(k5568)});
    Load(k5568);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::string unit = Text(window->cmbUnit[1]);
    const std::string coeff = Text(window->txtCoeff[2]);
    {
        MonitorCycleScope unfinished;
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "nothing shows that the Set waits";
        window->cmbUnit[1]->setFocus();
        QTest::keyClick(window->cmbUnit[1], Qt::Key_Down);
        QTest::mouseDClick(window->txtCoeff[2], Qt::LeftButton);
        QTest::keyClicks(window->txtCoeff[2], "9");
        EXPECT_EQ(Text(window->cmbUnit[1]), unit);
        EXPECT_EQ(Text(window->txtCoeff[2]), coeff);
        EXPECT_TRUE(CommandsOf(k5568).empty());
    }
    RunActionsAfterMonitorCycle();
    const auto sent = CommandsOf(k5568);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], "UNT" + unit + ",ue,ue,ue");
    EXPECT_EQ(sent[2], "CEF1.000000,1.000000,1.000000,1.000000");
    EXPECT_TRUE(window->isHidden()) << "the Set did not end";
}

}  // namespace
