// The bar monitor settings dialog: filling from the record, the serial and scale checks, colours
// and preview, Enter, re-targeting, and "Set" writing the record and applying the window.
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

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

// OpenDialog opens the window with serials 1111111, 2222222, 1111111 and 2222222 and presses its
// Set button. Current() then returns the single settings dialog.
class BarSettings : public BarCircleTest {
protected:
    frmMoniBarSet* OpenDialog(int index) {
        window = OpenBar(index, {kFirst, kSecond, kFirst, kSecond});
        window->cmdSet->click();
        return frmMoniBarSet::Current();
    }
    frmMoniBar* window = nullptr;
};

// Record 1 is filled before the dialog opens, then four fields are edited. Swatch 0 is the back
// colour, 1 the ground, 2 the grid, and from 3 on the bar colours, so swatch 4 shows Fore[1]. Each
// serial list holds the two connected instruments.
TEST_F(BarSettings, FillsFromTheRecordAndSetWritesEveryEditedFieldOnly) {
    Open({Steady(kFirst), Steady(kSecond)});
    MoniBarSet& r = gMoniBarSet[1];
    r.Caption = "Beams";
    r.Full = {1000, 0.5f, -500, 20000};
    r.Offset = {3, 3, 3, 3};
    r.Fore = {0x10, 0x20, 0x30, 0x40};
    r.Back = 0x111111;
    r.Gnd = 0x222222;
    r.Grid = 0x333333;
    frmMoniBarSet* d = OpenDialog(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), GetText(766));
    EXPECT_EQ(d->fraNum[2]->title().toStdString(), GetText(772));
    EXPECT_EQ(d->lblScale[0]->text().toStdString(), GetText(774) + "[/div]");
    EXPECT_EQ(d->cmbSerNum[3]->count(), 2);
    EXPECT_EQ(d->cmbSerNum[1]->currentText(), "2222222");
    EXPECT_EQ(d->cmbYScale[0]->count(), 16);
    EXPECT_EQ(d->cmbYScale[1]->currentText(), "0.5");
    EXPECT_EQ(d->cmbYScale[2]->currentText(), "-500");
    EXPECT_EQ(d->cmbChNum[3]->currentIndex(), 3);
    EXPECT_EQ(d->txtCaption->text(), "Beams");
    EXPECT_EQ(d->picColor[4]->color(), 0x20u);
    EXPECT_EQ(d->picColor[2]->color(), 0x333333u);
    EXPECT_EQ(d->picNmlBack->picture().point(1, 1), 0x111111u) << "the preview shows the back colour";

    // The place is kept to show that Set leaves the window's position and size alone.
    const int32_t top = r.Top, left = r.Left, height = r.Height, width = r.Width;
    d->cmbSerNum[0]->setEditText("2222222");
    d->cmbChNum[0]->setCurrentIndex(2);
    d->cmbYScale[0]->setEditText("250");
    d->txtCaption->setText("Beams 2");
    // Set closes the dialog and writes the edited serial, channel, scale and caption. Offsets and
    // the untouched colours keep their values, and OnOff becomes kTrue. The open window takes the
    // record at once: it shows index 1 as "[2]" and finds serial 2222222 in slot 2.
    d->cmdSet_Click();
    EXPECT_EQ(frmMoniBarSet::Current(), nullptr);
    EXPECT_EQ(r.Ser, (std::array<int32_t, 4>{kSecond, kSecond, kFirst, kSecond}));
    EXPECT_EQ(r.Ch, (std::array<int32_t, 4>{3, 2, 3, 4}));
    EXPECT_EQ(r.Full, (std::array<float, 4>{250, 0.5f, -500, 20000}));
    EXPECT_EQ(r.Caption, "Beams 2");
    EXPECT_EQ(r.Fore, (std::array<int32_t, 4>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(r.Offset, (std::array<int32_t, 4>{3, 3, 3, 3})) << "offsets belong to the slider";
    EXPECT_EQ(r.OnOff, kTrue);
    EXPECT_EQ(std::tie(r.Top, r.Left, r.Height, r.Width), std::tie(top, left, height, width));
    // The window took the record at once.
    EXPECT_EQ(BarFrame(1)->windowTitle(), "[2] Beams 2");
    EXPECT_EQ(window->lblSerNum[0]->text(), "Ser: 2222222");
    EXPECT_EQ(window->lblScale[0]->text(), "250ue/div");
    EXPECT_EQ(window->meterSlot[0], 2);
}

// Tab out of a box runs its check. Serials of 0, below 0, above 9999999 or text fail, while 1234
// passes though no instrument has it. A scale passes when it is a nonzero number. A failure shows
// one exclamation box and puts back the box's previous value.
TEST_F(BarSettings, LeavingABoxChecksItAndRestoresThePreviousValue) {
    Open({Steady(kFirst), Steady(kSecond)});
    frmMoniBarSet* d = OpenDialog(0);
    ASSERT_TRUE(Activate(d));
    struct Case {
        const char* name;
        bool serial;  // else the scale box
        const char* typed;
        bool valid;
        const char* after;
    } cases[] = {
        {"serial 0", true, "0", false, "1111111"},
        {"negative serial", true, "-5", false, "1111111"},
        {"serial above 9999999", true, "10000000", false, "1111111"},
        {"serial text", true, "abc", false, "1111111"},
        {"serial of no connected instrument", true, "1234", true, "1234"},
        {"serial meaning none", true, "9999999", true, "9999999"},
        {"scale 0", false, "0", false, "1000"},
        {"scale text", false, "wide", false, "1000"},
        {"negative scale turns the bar over", false, "-500", true, "-500"},
        {"fractional scale", false, "0.25", true, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads record 0, so a value accepted in the case before is not the one
        // restored.
        d->setInitMoniSet(0);
        box.shown.clear();
        QComboBox* combo = c.serial ? d->cmbSerNum[2] : d->cmbYScale[2];
        Focus(combo);
        Type(c.typed);
        Press(Qt::Key_Tab);
        EXPECT_EQ(d->fieldValid, c.valid);
        EXPECT_EQ(combo->currentText().toStdString(), c.after);
        ASSERT_EQ(box.shown.size(), c.valid ? 0u : 1u);
        if (!c.valid) {
            EXPECT_EQ(box.shown[0].text, GetText(157));
            EXPECT_EQ(box.shown[0].title, GetText(156));
            EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        }
    }
    EXPECT_EQ(gMoniBarSet[0].Ser[2], kFirst) << "checks write nothing";
}

// Enter in a failing box restores that box and keeps the dialog open. Enter in a passing box
// stores the whole dialog, so the caption typed earlier is written along with the scale.
TEST_F(BarSettings, EnterInAValidBoxStoresTheWholeDialogAndAnInvalidOneIsRestored) {
    Open({Steady(kFirst), Steady(kSecond)});
    frmMoniBarSet* d = OpenDialog(0);
    ASSERT_TRUE(Activate(d));
    Focus(d->cmbYScale[1]);
    Type("0");
    Press(Qt::Key_Enter);
    EXPECT_EQ(frmMoniBarSet::Current(), d) << "an invalid box keeps the dialog open";
    EXPECT_EQ(d->cmbYScale[1]->currentText(), "1000");
    Focus(d->txtCaption);
    Type("Enter");
    Focus(d->cmbYScale[1]);
    Type("50");
    Press(Qt::Key_Enter);
    EXPECT_EQ(frmMoniBarSet::Current(), nullptr);
    EXPECT_EQ(gMoniBarSet[0].Full[1], 50.0f);
    EXPECT_EQ(gMoniBarSet[0].Caption, "Enter");
}

// queueColor answers the next colour dialog with a colour, and queueCancel cancels it. A chosen
// colour reaches only the swatch and the preview until Set.
TEST_F(BarSettings, ColoursGoToSwatchAndPreviewOnlyAndSetRefusesATextNeverChecked) {
    Open({Steady(kFirst), Steady(kSecond)});
    frmMoniBarSet* d = OpenDialog(0);
    const MoniBarSet before = gMoniBarSet[0];
    dialogs.queueColor(0x00AA00);
    d->cmdColor[0]->click();
    dialogs.queueCancel();
    d->picColor_Click(1);
    dialogs.queueColor(0x0000AA);
    d->picColor_Click(6);
    EXPECT_EQ(d->picColor[0]->color(), 0x00AA00u);
    EXPECT_EQ(d->picColor[1]->color(), static_cast<uint32_t>(before.Gnd)) << "a cancelled dialog changes nothing";
    const auto& p = d->picNmlBack->picture();
    EXPECT_EQ(p.point(1, 1), 0x00AA00u);
    bool barColourShown = false;
    // Swatch 6's colour is looked for down the column 17/21 of the way across, which lies inside
    // the fourth preview bar.
    for (int y = 0; y < p.height(); ++y) barColourShown = barColourShown || p.point(p.width() * 17 / 21, y) == 0x0000AAu;
    EXPECT_TRUE(barColourShown) << "preview bar 3 takes swatch 6";
    EXPECT_EQ(gMoniBarSet[0].Back, before.Back) << "nothing reaches the record before Set";
    EXPECT_EQ(gMoniBarSet[0].Fore, before.Fore);

    // "Set" without leaving a box that holds no scale: refused, nothing written.
    d->cmbYScale[3]->setEditText("none");
    box.shown.clear();
    d->cmdSet_Click();
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(frmMoniBarSet::Current(), d);
    // A Set refused for an unchecked scale also puts back the box's last value.
    EXPECT_EQ(d->cmbYScale[3]->currentText(), "1000");
    EXPECT_EQ(gMoniBarSet[0].Back, before.Back);

    // Cancel closes the dialog without writing.
    d->cmdCancel_Click();
    EXPECT_EQ(frmMoniBarSet::Current(), nullptr);
    EXPECT_EQ(gMoniBarSet[0].Back, before.Back);
}

// Set on a second window reuses the open dialog, retargets it to record 2 and reloads its fields.
// The unsaved caption edit for record 1 is dropped.
TEST_F(BarSettings, SecondWindowRetargetsTheDialogAndAClosedWindowOnlyGetsItsRecord) {
    Open({Steady(kFirst), Steady(kSecond)});
    gMoniBarSet[1].Caption = "first";
    gMoniBarSet[2].Caption = "second";
    frmMoniBarSet* d = OpenDialog(1);
    d->txtCaption->setText("edited, never set");
    frmMoniBar* other = OpenBar(2, {kSecond, kSecond, kSecond, kSecond});
    other->cmdSet->click();
    EXPECT_EQ(frmMoniBarSet::Current(), d) << "one dialog for all bar windows";
    EXPECT_EQ(d->moniNum, 2);
    EXPECT_EQ(d->txtCaption->text(), "second");
    EXPECT_EQ(d->cmbSerNum[0]->currentText(), "2222222");
    EXPECT_EQ(gMoniBarSet[1].Caption, "first");

    BarFrame(2)->close();
    // Deferred deletes are flushed, so the window is really gone before Set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d->txtCaption->setText("closed");
    d->cmdSet_Click();
    EXPECT_EQ(gMoniBarSet[2].Caption, "closed");
    EXPECT_EQ(Bar(2), nullptr) << "the closed window is not brought back";
    // The record keeps kFalse for a window that is closed.
    EXPECT_EQ(gMoniBarSet[2].OnOff, kFalse);
}

// With no instrument every serial list is empty, yet a typed serial passes its check and is
// written. The window shows it zero-padded to seven digits.
TEST_F(BarSettings, WithNoInstrumentTheListsAreEmptyButATypedSerialIsTaken) {
    Open({});
    window = OpenBar(0, {kNoSerial, kNoSerial, kNoSerial, kNoSerial});
    window->cmdSet->click();
    frmMoniBarSet* d = frmMoniBarSet::Current();
    ASSERT_NE(d, nullptr);
    for (QComboBox* c : d->cmbSerNum) EXPECT_EQ(c->count(), 0);
    ASSERT_TRUE(Activate(d));
    Focus(d->cmbSerNum[0]);
    Type("42");
    Press(Qt::Key_Tab);
    EXPECT_TRUE(d->fieldValid);
    EXPECT_TRUE(box.shown.empty());
    d->cmdSet_Click();
    EXPECT_EQ(gMoniBarSet[0].Ser[0], 42);
    EXPECT_EQ(window->lblSerNum[0]->text(), "Ser: 0000042");
}

}  // namespace
