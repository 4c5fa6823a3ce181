// Open monitors after the measurement-settings window sent new settings to their instrument: the
// units they show and the excitation they convert with come from the new settings.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <algorithm>

#include "core/mdlMain.h"
#include "platform/qt/RunGuard.h"

#include "settings/SettingsWindows.h"
#include "settings/frmSetting.h"
#include "tests/monitors/MonitorFixture.h"

namespace {

using montest::MonitorTest;
using montest::Steady;

constexpr int kFirst = 1111111;

void Choose(QComboBox* list, const char* text) {
    const int i = list->findText(QString::fromUtf8(text));
    ASSERT_GE(i, 0) << text;
    list->setCurrentIndex(i);
}

class MonitorsAfterSet : public MonitorTest {
protected:
    void TearDown() override {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MonitorTest::TearDown();
    }
};

TEST_F(MonitorsAfterSet, SetRefreshesEveryOpenMonitorsUnitAndItsReadingsFollowTheNewExcitation) {
    Open({Steady(kFirst)});
    RegisterSettingsWindows();
    frmMoniNum* first = OpenNum(0, kFirst, 1);
    frmMoniNum* second = OpenNum(1, kFirst, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Cycles(1);
    EXPECT_EQ(first->lblMaxMoni->text(), "+1234");
    EXPECT_EQ(first->lblUnitNum->text(), "ue");

    // The main window's Settings command, as the user reaches it.
    gMainWindowHooks.showMeasureSet(kFirst);
    frmSetting* w = frmSetting::Instance();
    ASSERT_NE(w, nullptr);
    Choose(w->cmbUnit[1], "mV");
    Choose(w->cmbUnit[2], "kPa");
    Choose(w->cmbCarrSet[1], "0.5 V");
    QTest::mouseClick(w->cmdSet, Qt::LeftButton);
    ASSERT_TRUE(box.shown.empty()) << box.shown[0].text;
    EXPECT_TRUE(w->isHidden());

    EXPECT_EQ(first->lblUnitNum->text(), "mV");
    EXPECT_EQ(second->lblUnitNum->text(), "kPa");
    // At 0.5 V a reading stands for four times the strain.
    Cycles(1);
    EXPECT_EQ(first->lblMaxMoni->text(), "+4936");
}

// The monitor cycle waits 15 s to retry a garbled answer, serving the user meanwhile. Set in the
// open settings window, clicked twice in that wait, sends nothing inside the unfinished cycle: the
// cycle retries first, and then the settings go out, once.
TEST_F(MonitorsAfterSet, SetGivenDuringTheCyclesRetryWaitRunsOnceTheCycleHasReturned) {
    Open({Steady(kFirst)});
    RegisterSettingsWindows();
    OpenNum(0, kFirst);
    gMainWindowHooks.showMeasureSet(kFirst);
    QPointer<frmSetting> w = frmSetting::Instance();
    ASSERT_NE(w, nullptr);
    server().InjectFault(handle(0), {"MON", kmsim::FaultKind::kGarbage, -1, 1});
    ClearTranscript();
    bool clicked = false;
    bool ranInsideCycle = false;
    std::vector<std::string> sentInWait;
    pump.waitHook = [&] {
        if (clicked) return;
        clicked = true;
        QTest::mouseClick(w->cmdSet, Qt::LeftButton);
        QTest::mouseClick(w->cmdSet, Qt::LeftButton);
        sentInWait = CommandsOf(kFirst);
    };
    pump.hook = [&] {
        if (w && w->isVisible() && CommandsOf(kFirst).size() > sentInWait.size() && MonitorCycleUnfinished())
            ranInsideCycle = true;
        // Once the settings have gone out and the window has closed, the user leaves.
        if (clicked && (!w || w->isHidden()) && !MonitorCycleUnfinished() && !platform::InstrumentRunActive())
            main->mnuFEND->trigger();
    };
    MainLoop();
    ASSERT_TRUE(clicked) << "the cycle did not wait";
    EXPECT_EQ(sentInWait, std::vector<std::string>{"MON0"}) << "settings were sent inside the retry wait";
    EXPECT_FALSE(ranInsideCycle);
    const auto sent = CommandsOf(kFirst);
    const auto set = std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("SET"); });
    ASSERT_NE(set, sent.end()) << "the settings never went out";
    EXPECT_EQ(std::count(sent.begin(), set, std::string("MON0")), 2) << "the settings went out before the retry";
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("SET"); }), 1);
    ASSERT_GE(sent.end() - set, 4);
    EXPECT_TRUE(set[1].starts_with("UNT"));
    EXPECT_TRUE(set[2].starts_with("CEF"));
    EXPECT_TRUE(set[3].starts_with("DMC1"));
    EXPECT_TRUE(box.shown.empty());
}

}  // namespace
