// The circle monitor settings dialog: filling, checks, the equal-scale refusal, colours written at
// once, Enter, re-targeting, and "Set" writing the record and applying the window.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/mdlTexts.h"
#include "monitors/MonitorDialogParts.h"
#include "tests/monitors/DialogKeys.h"
#include "tests/monitors/test_barcircle_fixture.h"

namespace {

using montest::BarCircleTest;
using montest::Steady;
using namespace dialogkeys;

// Serials of the two simulated instruments used by most tests.
constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;
// The refusal text has to match the message box byte for byte.
const std::string kEqualScales = "+ｽｹｰﾙと-ｽｹｰﾙは同じ値に設定できません。";

class CircleSettings : public BarCircleTest {
protected:
    // Opens circle window `index` on channel 1 and presses its Set button; the dialog is found
    // only through Current(). The window is kept for checks after the dialog has closed.
    frmMoniCircleSet* OpenDialog(int index, int32_t serial = kFirst) {
        window = OpenCircle(index, serial, 1);
        window->cmdSet->click();
        return frmMoniCircleSet::Current();
    }
    frmMoniCircle* window = nullptr;
};

// The dialog fills from record 3: the end box lists 18 choices and the start box 27, each with the
// record's value selected. Set closes the dialog and writes serial, channel, scales and caption.
// It leaves the caution fields and frame position alone and reapplies the window. Index 3 appears
// as "[4]" in the frame title.
TEST_F(CircleSettings, FillsFromTheRecordAndSetWritesAndApplies) {
    Open({Steady(kFirst), Steady(kSecond)});
    MoniCircleSet& r = gMoniCircleSet[3];
    r.Caption = "Torque";
    r.Full = 2.5f;
    r.Offset = -5;
    r.CvalOnOff = kTrue;
    r.CvalUp = 12;
    frmMoniCircleSet* d = OpenDialog(3, kSecond);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), GetText(767));
    EXPECT_EQ(d->lblPScale->text().toStdString(), "+" + GetText(774));
    EXPECT_EQ(d->lblMScale->text().toStdString(), "-" + GetText(774));
    EXPECT_EQ(d->lblForeColor->text().toStdString(), GetText(780));
    EXPECT_EQ(d->cmbScale[0]->count(), 18);
    EXPECT_EQ(d->cmbScale[1]->count(), 27);
    EXPECT_EQ(d->cmbScale[0]->currentText(), "2.5");
    EXPECT_EQ(d->cmbScale[1]->currentText(), "-5");
    EXPECT_EQ(d->cmbSerNum->currentText(), "2222222");
    EXPECT_EQ(d->txtCaption->text(), "Torque");

    const int32_t top = r.Top, width = r.Width;
    d->cmbSerNum->setEditText("1111111");
    // List index 1 is channel 2.
    d->cmbChNum->setCurrentIndex(1);
    d->cmbScale[0]->setEditText("0");
    d->cmbScale[1]->setEditText("-1000");
    d->txtCaption->setText("Torque 2");
    d->cmdSet_Click();
    EXPECT_EQ(frmMoniCircleSet::Current(), nullptr);
    EXPECT_EQ(r.Ser, kFirst);
    EXPECT_EQ(r.Ch, 2);
    EXPECT_EQ(r.Full, 0.0f);
    EXPECT_EQ(r.Offset, -1000);
    EXPECT_EQ(r.Caption, "Torque 2");
    EXPECT_EQ(r.CvalOnOff, kTrue) << "the caution fields are left alone";
    EXPECT_EQ(r.CvalUp, 12.0f);
    EXPECT_EQ(std::tie(r.Top, r.Width), std::tie(top, width));
    EXPECT_EQ(CircleFrame(3)->windowTitle(), "[4] Torque 2");
    EXPECT_EQ(window->lblOffSet->text(), "-1000") << "the dial runs from -1000 at 6 o'clock to 0 at 3";
    EXPECT_EQ(window->lblFullScale->text(), "0");
    EXPECT_EQ(window->lblChNum->text(), "Ch: 2");
}

// The start is stored whole before being compared, so 10.4 and 10.5 both become 10 and clash with
// an end of 10. Each case resets the record to 0 to 1000 and reopens the dialog if the previous
// case closed it. A refusal keeps the dialog open, shows exactly one exclamation box and writes
// nothing.
TEST_F(CircleSettings, EqualEndsAreRefusedWithTheFixedMessage) {
    Open({Steady(kFirst)});
    frmMoniCircleSet* d = OpenDialog(0);
    struct Case {
        const char* name;
        const char *end, *start;
        bool refused;
    } cases[] = {
        {"1000 and 1000", "1000", "1000", true},
        {"a start of 10.4 is stored as 10", "10", "10.4", true},
        {"a start of 10.5 is stored as 10 too (ties to even)", "10", "10.5", true},
        {"0 to -1000 is fine", "0", "-1000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        gMoniCircleSet[0].Full = 1000;
        gMoniCircleSet[0].Offset = 0;
        if (!frmMoniCircleSet::Current()) window->cmdSet->click();
        d = frmMoniCircleSet::Current();
        d->cmbScale[0]->setEditText(c.end);
        d->cmbScale[1]->setEditText(c.start);
        d->cmdSet_Click();
        EXPECT_EQ(frmMoniCircleSet::Current() != nullptr, c.refused);
        if (c.refused) {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, kEqualScales);
            EXPECT_EQ(box.shown[0].title, "入力ｴﾗｰ");
            EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
            EXPECT_EQ(gMoniCircleSet[0].Full, 1000.0f) << "nothing written";
        } else {
            EXPECT_TRUE(box.shown.empty());
            EXPECT_EQ(gMoniCircleSet[0].Offset, -1000);
        }
    }
}

// Typing and then pressing Tab leaves the box, which runs the check. A bad value brings back the
// record's value and shows text 157. setInitMoniSet(0) refills the dialog from record 0 before
// each case, so every case starts from 1111111, 1000 and 0. A serial of an unconnected instrument
// is accepted.
TEST_F(CircleSettings, FieldChecksAndEnter) {
    Open({Steady(kFirst)});
    frmMoniCircleSet* d = OpenDialog(0);
    ASSERT_TRUE(Activate(d));
    struct Case {
        const char* name;
        int box;  // -1 serial, 0 end, 1 start
        const char* typed;
        bool valid;
        const char* after;
    } cases[] = {
        {"serial 0", -1, "0", false, "1111111"},
        {"serial text", -1, "x1", false, "1111111"},
        {"serial of no connected instrument", -1, "77", true, "77"},
        {"end text", 0, "big", false, "1000"},
        {"end 0 is allowed", 0, "0", true, "0"},
        {"start negative fraction", 1, "-2.5", true, "-2.5"},
        {"start text", 1, "low", false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->setInitMoniSet(0);
        box.shown.clear();
        QComboBox* combo = c.box < 0 ? d->cmbSerNum : d->cmbScale[c.box];
        Focus(combo);
        Type(c.typed);
        Press(Qt::Key_Tab);
        EXPECT_EQ(d->fieldValid, c.valid);
        EXPECT_EQ(combo->currentText().toStdString(), c.after);
        EXPECT_EQ(box.shown.size(), c.valid ? 0u : 1u);
        if (!c.valid) {
            EXPECT_EQ(box.shown[0].text, GetText(157));
        }
    }

    // Enter in a valid scale box stores the dialog, the equal-scale test included.
    d->setInitMoniSet(0);
    // With the end at 1000, typing 1000 as the start makes the ends equal, so Enter is refused.
    // -500 is then accepted and written.
    box.shown.clear();
    Focus(d->cmbScale[1]);
    Type("1000");
    Press(Qt::Key_Enter);
    EXPECT_EQ(frmMoniCircleSet::Current(), d) << "equal ends refused on Enter too";
    EXPECT_EQ(box.shown.size(), 1u);
    Focus(d->cmbScale[1]);
    Type("-500");
    Press(Qt::Key_Enter);
    EXPECT_EQ(frmMoniCircleSet::Current(), nullptr);
    EXPECT_EQ(gMoniCircleSet[0].Offset, -500);
}

// Choosing a colour writes it to the record at once. The cancelled picker leaves Grid at 0x4F4F4F.
// The preview's diagonal is scanned for a pixel of the new needle colour. Cancel afterwards drops
// the edited scale but cannot undo the colour already written.
TEST_F(CircleSettings, AColourIsWrittenAtOnceAndCancelKeepsIt) {
    Open({Steady(kFirst, {500, 0, 0, 0})});
    frmMoniCircleSet* d = OpenDialog(0);
    Cycles(1);
    dialogs.queueColor(0x00AAFF);
    d->cmdColor[1]->click();
    dialogs.queueCancel();
    d->picColor_Click(5);
    EXPECT_EQ(gMoniCircleSet[0].Fore, 0x00AAFF) << "written at once";
    EXPECT_EQ(gMoniCircleSet[0].Grid, 0x4F4F4F) << "a cancelled colour dialog changes nothing";
    bool previewNeedle = false;
    const auto& p = d->picNmlBack->picture();
    for (int x = 0; x < p.width(); ++x) previewNeedle = previewNeedle || p.point(x, x) == 0x00AAFFu;
    EXPECT_TRUE(previewNeedle);
    d->cmbScale[0]->setEditText("5000");
    d->cmdCancel_Click();
    EXPECT_EQ(frmMoniCircleSet::Current(), nullptr);
    EXPECT_EQ(gMoniCircleSet[0].Fore, 0x00AAFF);
    EXPECT_EQ(gMoniCircleSet[0].Full, 1000.0f);

    // The running window draws its needle in the new colour with its next value.
    Cycles(1);
    // The reading 500 on the 0-to-1000 scale turns the needle 135 degrees, up and to the left. The
    // point half a radius out on that line is (centre − c, centre − c) with c = √0.5·0.5·r, which
    // lies on the thick part.
    const auto& g = window->dial;
    const auto& pic = window->picWave->picture();
    const double c = std::sqrt(0.5) * 0.5 * g.radius;
    EXPECT_EQ(pic.point(static_cast<int>(std::lround(g.centreX - c)), static_cast<int>(std::lround(g.centreY - c))),
              0x00AAFFu);
}

// Clicking Set on a second window while the dialog is open points the same dialog at window 2 and
// drops the unsaved caption. The serial is shown padded to seven digits. Set then writes only
// record 2, so record 1 keeps its caption.
TEST_F(CircleSettings, SecondWindowRetargetsAndNoInstrumentLeavesTheListEmpty) {
    Open({});
    gMoniCircleSet[1].Caption = "one";
    gMoniCircleSet[2].Caption = "two";
    gMoniCircleSet[2].Full = 50;
    frmMoniCircleSet* d = OpenDialog(1, 1234);
    EXPECT_EQ(d->cmbSerNum->count(), 0);
    d->txtCaption->setText("unsaved");
    OpenCircle(2, 5678)->cmdSet->click();
    EXPECT_EQ(frmMoniCircleSet::Current(), d);
    EXPECT_EQ(d->moniNum, 2);
    EXPECT_EQ(d->txtCaption->text(), "two");
    EXPECT_EQ(d->cmbScale[0]->currentText(), "50");
    EXPECT_EQ(d->cmbSerNum->currentText(), "0005678");
    d->cmbSerNum->setEditText("99");
    d->cmdSet_Click();
    EXPECT_EQ(gMoniCircleSet[2].Ser, 99);
    EXPECT_EQ(gMoniCircleSet[1].Caption, "one");
}

}  // namespace
