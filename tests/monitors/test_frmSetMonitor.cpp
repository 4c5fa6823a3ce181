// The monitor chooser: it shows the records' state and hands back the user's choice.
#include "monitors/frmSetMonitor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "monitors/mdlMonitor.h"

namespace {

// Each test starts from five open records over four kinds, with all five kinds registered so every
// group box is enabled.
class Chooser : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobalData();
        gLangOffset = 5000;
        // Clearing first keeps registrations from an earlier test out; TearDown clears again and
        // resets gLangOffset so later tests see neither.
        ClearMonitorKinds();
        for (MonitorKind k : {MonitorKind::Numeric, MonitorKind::Wave, MonitorKind::XY, MonitorKind::Bar,
                              MonitorKind::Circle})
            RegisterMonitorKind(k, MonitorKindOps{});
        gMoniNumSet[0].OnOff = kTrue;
        gMoniNumSet[31].OnOff = kTrue;
        gMoniWaveSet[2].OnOff = kTrue;
        gMoniBarSet[3].OnOff = kTrue;
        gMoniCircleSet[7].OnOff = kTrue;
    }
    void TearDown() override {
        ClearMonitorKinds();
        gLangOffset = 0;
    }
    // Boxes share one flat numbering: numeric 0-31, wave from 32, X-Y from 40, bar from 44, circle
    // from 48. So wave record 2 is position 34 and circle record 7 is 55.
    static std::vector<int> Ticked(const frmSetMonitor& d) {
        std::vector<int> out;
        for (int p = 0; p < kMoniTotal; ++p)
            if (d.checkAt(p)->isChecked()) out.push_back(p);
        return out;
    }
    // Reads back what the dialog handed over in gMoniSelect, using the same flat positions as the
    // boxes.
    static std::vector<int> Selected() {
        std::vector<int> out;
        for (int p = 0; p < kMoniTotal; ++p)
            if (gMoniSelect[static_cast<size_t>(p)] != kFalse) out.push_back(p);
        return out;
    }
};

TEST_F(Chooser, TicksTheOpenRecordsAndLabelsEveryBox) {
    frmSetMonitor d;
    EXPECT_EQ(Ticked(d), (std::vector<int>{0, 31, 34, 47, 55}));
    EXPECT_EQ(d.windowTitle().toStdString(), GetText(753));
    EXPECT_EQ(d.lblCap->text().toStdString(), GetText(752));
    EXPECT_EQ(d.chkNumMoni[31]->text().toStdString(), GetText(737) + " 32");
    EXPECT_EQ(d.chkX_YMoni[0]->text().toStdString(), GetText(737) + " 1");
    EXPECT_EQ(d.lblNumCap->text().toStdString(), GetText(432) + "  ");
    EXPECT_EQ(d.lblCircleCap->text().toStdString(), GetText(739) + "  ");
    // The wave frame's title is sixteen blanks, not a text from GetText.
    EXPECT_EQ(d.fraWave->title(), QString(16, ' '));
    EXPECT_EQ(d.cmdSet->text().toStdString(), GetText(137));
}

TEST_F(Chooser, SetHandsBackTheTicksCancelAndCloseBoxHandBackNothing) {
    {
        frmSetMonitor d;
        d.cmdSet->click();
        EXPECT_EQ(gMoniSelectOK, kTrue);
        EXPECT_EQ(Selected(), (std::vector<int>{0, 31, 34, 47, 55})) << "unchanged: the current state";
    }
    {
        frmSetMonitor d;
        d.chkNumMoni[0]->setChecked(false);
        d.chkX_YMoni[1]->setChecked(true);
        d.cmdSet->click();
        EXPECT_EQ(Selected(), (std::vector<int>{31, 34, 41, 47, 55}));
    }
    struct Case {
        const char* name;
        std::function<void(frmSetMonitor&)> leave;
    } cases[] = {
        {"Cancel", [](frmSetMonitor& d) { d.cmdCancel->click(); }},
        {"close box", [](frmSetMonitor& d) {
             d.show();
             d.close();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset so the check proves that leaving without Set writes kFalse, rather than leaving
        // the flag alone.
        gMoniSelectOK = kTrue;  // the answer of an earlier use
        frmSetMonitor d;
        d.chkWaveMoni[0]->setChecked(true);
        c.leave(d);
        EXPECT_EQ(gMoniSelectOK, kFalse);
        // gMoniSelect is not reset between blocks, so the choice from the second block must
        // survive. The wave 0 tick (position 32) must not appear.
        EXPECT_EQ(Selected(), (std::vector<int>{31, 34, 41, 47, 55})) << "the earlier selection stays";
    }
}

TEST_F(Chooser, KindsWithoutWindowsCannotBeChosenAndKeepTheirState) {
    // Only Numeric stays registered. The other frames are disabled and a tick in them is not
    // taken. Their open records (34, 47, 55) still come back as chosen alongside numeric 0 and 5.
    ClearMonitorKinds();
    RegisterMonitorKind(MonitorKind::Numeric, MonitorKindOps{});
    frmSetMonitor d;
    EXPECT_TRUE(d.fraNumber->isEnabled());
    EXPECT_FALSE(d.fraWave->isEnabled());
    EXPECT_FALSE(d.fraCircle->isEnabled());
    d.chkCircleMoni[0]->setChecked(true);
    d.chkNumMoni[5]->setChecked(true);
    d.cmdSet->click();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 5, 31, 34, 47, 55}));
}

}  // namespace
