// Open monitors after the measurement-settings window sent new settings to their instrument: the
// units they show and the excitation they convert with come from the new settings.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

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

}  // namespace
