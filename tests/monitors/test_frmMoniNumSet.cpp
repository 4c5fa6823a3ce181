// The numeric monitor settings dialog: filling from the record, its checks, colours, caution
// switch, and "Set" applying the record to the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "monitors/MonitorDialogParts.h"
#include "tests/monitors/DialogKeys.h"
#include "tests/monitors/MonitorFixture.h"
#include "platform/qt/QtServices.h"

namespace {

using montest::MonitorTest;
using montest::Steady;
using namespace dialogkeys;

// Two serial numbers for the steady instruments. The serial combo lists them in this order, and
// the first test moves its monitor to kSecond.
constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

// Fixture for the settings dialog tests. window keeps the numeric monitor last opened through
// OpenDialog so a test can check what "Set" applied to it.
class NumericSettings : public MonitorTest {
protected:
    // Opens monitor index on serial and clicks its Set button, which is expected to raise the
    // dialog. Returns frmMoniNumSet::Current(), which is null if no dialog came up.
    frmMoniNumSet* OpenDialog(int index, int32_t serial = kFirst) {
        window = OpenNum(index, serial, 1);
        window->cmdSet->click();
        return frmMoniNumSet::Current();
    }
    // Converts the widget's palette Window colour to the BGR integer the record stores, so a
    // preview compares directly with values such as 0x102030.
    uint32_t BackOf(QWidget* w) {
        return platform::qt::ToBgr(w->palette().color(QPalette::Window));
    }
    frmMoniNum* window = nullptr;
};

TEST_F(NumericSettings, FillsFromTheRecordInBothEditions) {
    // Record 2 is edited before the dialog opens, so every value checked below comes from the
    // dialog's load step rather than from defaults.
    Open({Steady(kFirst), Steady(kSecond)});
    MoniNumSet& r = gMoniNumSet[2];
    r.Caption = "Pump";
    // Speed selects the averaging combo index, and the index is one less than the item text. So
    // 4.6 rounds to index 5, and writing back stores 5.0.
    r.Speed = 4.6f;  // from an edited configuration file
    // Point 3 is shown as the three-decimal format "0.000", both in the combo and in the normal
    // preview.
    r.Point = 3;
    r.CvalUp = 12.5f;
    r.CvalDown = -3;
    frmMoniNumSet* d = OpenDialog(2, kSecond);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), GetText(763));
    EXPECT_EQ(d->cmbSerNum->currentText(), "2222222");
    EXPECT_EQ(d->cmbSerNum->count(), 2);
    EXPECT_EQ(d->cmbSerNum->itemText(0), "1111111");
    EXPECT_EQ(d->cmbMoniAve->currentIndex(), 5) << "a fractional count shows rounded";
    EXPECT_EQ(d->cmbPoint->currentText(), "0.000");
    EXPECT_EQ(d->lblNmlFore->text(), "0.000");
    EXPECT_EQ(d->lblAbnFore->text(), "999999");
    EXPECT_EQ(d->txtUp->text(), "12.5");
    EXPECT_EQ(d->txtDown->text(), "-3");
    EXPECT_EQ(d->txtCaption->text(), "Pump");
    // The record's caution switch is off, so the limit boxes load disabled while the checkbox
    // itself stays enabled.
    EXPECT_FALSE(d->chkCaution->isChecked());
    EXPECT_FALSE(d->txtUp->isEnabled());
    EXPECT_TRUE(d->chkCaution->isEnabled()) << "the switch stays usable";
    EXPECT_EQ(d->cmbPoint->count(), 7);
    EXPECT_EQ(d->cmbMoniAve->count(), 100);
    EXPECT_EQ(d->cmbChNum->itemText(3), "Ch 4");

    // Calls the handler directly. The loaded values pass every check, so Set writes the record and
    // unloads the dialog.
    d->cmdSet_Click();
    EXPECT_EQ(r.Speed, 5.0f) << "written back as a whole number";
    EXPECT_EQ(frmMoniNumSet::Current(), nullptr);
}

TEST_F(NumericSettings, SetWritesEveryFieldAndAppliesTheWindow) {
    Open({Steady(kFirst), Steady(kSecond)});
    // Every edit below stays in the dialog until Set. Record 0 and monitor 0 only change after the
    // click.
    frmMoniNumSet* d = OpenDialog(0);
    Cycles(1);
    d->cmbSerNum->setEditText("2222222");
    // The channel combo index is one less than the record channel, so index 2 is stored as Ch 3.
    d->cmbChNum->setCurrentIndex(2);
    d->cmbMoniAve->setCurrentIndex(9);
    d->cmbPoint->setCurrentIndex(2);
    d->txtCaption->setText("Load cell");
    d->chkCaution->click();
    d->txtUp->setText("500");
    d->txtDown->setText("-500");
    // Queues the colour the fake colour dialog returns on its next request, so clicking swatch 0
    // picks 0x102030 with no user input.
    dialogs.queueColor(0x102030);
    d->cmdColor[0]->click();
    EXPECT_EQ(BackOf(d->picNmlBack), 0x102030u) << "the preview follows the swatch";
    EXPECT_EQ(gMoniNumSet[0].Back, 0x2F2F2F) << "the record waits for Set";
    d->cmdSet->click();

    const MoniNumSet& r = gMoniNumSet[0];
    EXPECT_EQ(r.Ser, kSecond);
    EXPECT_EQ(r.Ch, 3);
    EXPECT_EQ(r.Speed, 9.0f);
    EXPECT_EQ(r.Point, 2);
    EXPECT_EQ(r.Caption, "Load cell");
    EXPECT_EQ(r.CvalOnOff, kTrue);
    EXPECT_EQ(r.CvalUp, 500.0f);
    EXPECT_EQ(r.CvalDown, -500.0f);
    EXPECT_EQ(r.Back, 0x102030);
    EXPECT_EQ(frmMoniNumSet::Current(), nullptr);
    // Applied: title, labels, colours; the averaging restarts.
    EXPECT_EQ(Frame(0)->windowTitle(), "[1] Load cell");
    EXPECT_EQ(window->lblSerNum->text(), "Ser: 2222222");
    EXPECT_EQ(window->lblChNum->text(), "Ch: 3");
    EXPECT_EQ(BackOf(window->picUnit), 0x102030u);
    // Set resets the monitor's averaging count to zero, dropping any readings already taken.
    EXPECT_EQ(window->state().moniCount, 0);
    // Clears the command transcript so the next cycle shows only the poll for the new serial: one
    // MON0 request to 2222222.
    ClearTranscript();
    Cycles(1);
    EXPECT_EQ(MonCommands(), std::vector<std::string>{"2222222:MON0"});
}

TEST_F(NumericSettings, LowerLimitMustBeBelowTheUpperOneWhateverTheSwitch) {
    Open({Steady(kFirst)});
    struct Case {
        const char* name;
        bool caution;
        const char* up;
        const char* down;
    } cases[] = {
        {"equal limits, switch on", true, "10", "10"},
        {"lower above upper, switch on", true, "10", "20"},
        {"lower above upper, switch off", false, "-5", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default record, whose CvalUp is 999999. CvalDown is set to -7 so
        // the restored lower limit is visibly the loaded value.
        gMoniNumSet[0] = MoniNumSet{};
        gMoniNumSet[0].CvalDown = -7;
        frmMoniNumSet* d = OpenDialog(0);
        // Clears earlier messages so the count below holds only what this Set raised.
        box.shown.clear();
        // The third case turns the switch off, yet the order check still refuses the limits.
        d->chkCaution->setChecked(c.caution);
        d->txtUp->setText(c.up);
        d->txtDown->setText(c.down);
        d->cmdSet_Click();
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, "上限値より下限値を小さい値にしてください。");
        EXPECT_EQ(box.shown[0].title, "入力ｴﾗｰ");
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Information);
        EXPECT_EQ(d->txtDown->text(), "-7") << "the lower limit as loaded comes back";
        EXPECT_EQ(gMoniNumSet[0].CvalUp, 999999.0f) << "nothing written";
        // A refused Set leaves the dialog open and the record untouched.
        EXPECT_EQ(frmMoniNumSet::Current(), d);
        // Cancel, close the frame and flush deferred deletes, so the next case's OpenDialog finds
        // no leftover monitor or dialog.
        d->cmdCancel_Click();
        Frame(0)->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NumericSettings, RefusedInputPutsBackTheValueTheBoxHadWhenItGotTheFocus) {
    // Each case first types a valid value and tabs away, so that value is the box's focus-in
    // snapshot. It then types an invalid value and tabs again. The box must show one message,
    // restore the snapshot and keep the focus.
    Open({Steady(kFirst)});
    gMoniNumSet[0].CvalOnOff = kTrue;  // the limit boxes are usable
    frmMoniNumSet* d = OpenDialog(0);
    ASSERT_TRUE(Activate(d));
    struct Case {
        const char* name;
        QWidget* box;
        const char* before;  // what the box holds when it gets the focus
        const char* typed;
        const char* restored;
    } cases[] = {
        {"serial letters", d->cmbSerNum, "0001234", "12a", "1234"},  // a serial comes back as a plain number
        {"serial zero", d->cmbSerNum, "7654321", "0", "7654321"},
        {"serial too long", d->cmbSerNum, "7654321", "10000000", "7654321"},
        {"upper limit text", d->txtUp, "250", "abc", "250"},
        {"upper limit beyond a real", d->txtUp, "250", "1e39", "250"},
        {"lower limit empty", d->txtDown, "-2.5", "", "-2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the focus-in snapshot for this case.
        Focus(c.box);
        Type(c.before);
        Press(Qt::Key_Tab);
        box.shown.clear();
        // The second focus-in captures c.before, the value the refused input must restore.
        Focus(c.box);
        Type(c.typed);
        Press(Qt::Key_Tab);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetText(157));
        EXPECT_EQ(box.shown[0].title, GetText(156));
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        EXPECT_FALSE(d->fieldValid);
        EXPECT_EQ(TextOf(c.box).toStdString(), c.restored);
        // A refused value keeps the focus in its box instead of letting Tab move on.
        EXPECT_EQ(QApplication::focusWidget(), c.box);
    }
    // A serial no connected instrument has is accepted.
    box.shown.clear();
    // A serial that no connected instrument reports still passes the field check.
    Focus(d->cmbSerNum);
    Type("9999999");
    Press(Qt::Key_Tab);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(d->fieldValid);
}

TEST_F(NumericSettings, EnterAppliesAValidBoxAndRestoresAnInvalidOne) {
    Open({Steady(kFirst)});
    gMoniNumSet[0].CvalOnOff = kTrue;
    frmMoniNumSet* d = OpenDialog(0);
    ASSERT_TRUE(Activate(d));
    // Enter on an invalid limit restores the loaded 999999 and leaves the dialog open.
    Focus(d->txtUp);
    Type("x");
    Press(Qt::Key_Enter);
    EXPECT_EQ(d->txtUp->text(), "999999");
    EXPECT_EQ(frmMoniNumSet::Current(), d);
    // Return on a valid serial applies the whole dialog and unloads it. "0000042" is stored as 42.
    Focus(d->cmbSerNum);
    Type("0000042");
    Press(Qt::Key_Return);
    EXPECT_EQ(frmMoniNumSet::Current(), nullptr) << "applied and unloaded";
    EXPECT_EQ(gMoniNumSet[0].Ser, 42);
}

TEST_F(NumericSettings, CautionPreviewComesFromTheRecordAndHidesWhenOff) {
    Open({Steady(kFirst)});
    // The caution switch is on, so the limit boxes and caution swatches are live, and the abnormal
    // preview shows the record's CBack.
    gMoniNumSet[0].CvalOnOff = kTrue;
    gMoniNumSet[0].CBack = 0x0000FF;
    frmMoniNumSet* d = OpenDialog(0);
    EXPECT_TRUE(d->txtUp->isEnabled());
    EXPECT_EQ(BackOf(d->picAbnBack), 0x0000FFu);
    dialogs.queueColor(0x00FF00);
    // Swatch 2 drives the abnormal background preview.
    d->cmdColor[2]->click();
    EXPECT_EQ(BackOf(d->picAbnBack), 0x00FF00u);
    // Turning caution off disables the limit boxes and caution colour buttons, and paints both
    // abnormal previews with the fixed colour value below.
    d->chkCaution->click();
    EXPECT_FALSE(d->txtUp->isEnabled());
    EXPECT_FALSE(d->cmdColor[3]->isEnabled());
    EXPECT_EQ(d->picAbnBack->palette().color(QPalette::Window), platform::qt::ToQColor(0x8000000F));
    EXPECT_EQ(d->lblAbnFore->palette().color(QPalette::WindowText), platform::qt::ToQColor(0x8000000F));
    // Turning caution back on repaints the preview from the record's CBack, while swatch 2 keeps
    // the colour picked earlier.
    d->chkCaution->click();
    EXPECT_EQ(BackOf(d->picAbnBack), 0x0000FFu) << "the record's colour, not the picked one";
    EXPECT_EQ(d->picColor[2]->color(), 0x00FF00u);
    // A cancelled colour dialog changes nothing.
    dialogs.queueCancel();
    // The colour dialog is cancelled, so swatch 1 keeps its loaded white.
    d->cmdColor[1]->click();
    EXPECT_EQ(d->picColor[1]->color(), 0xFFFFFFu);
    d->cmdSet->click();
    // Set stores the swatch colour, not the preview colour, in CBack.
    EXPECT_EQ(gMoniNumSet[0].CBack, 0x00FF00) << "Set writes the swatches";
}

TEST_F(NumericSettings, ChangingTheAverageCountRestartsTheAveragingBlock) {
    Open({Steady(kFirst)});
    // Speed 9 means blocks of ten readings.
    gMoniNumSet[0].Speed = 9;  // blocks of ten readings
    window = OpenNum(0, kFirst, 1);
    // Three cycles leave a block partly filled, with a count of 3 and a non-zero sum.
    Cycles(3);
    ASSERT_EQ(window->state().moniCount, 3);
    ASSERT_GT(window->state().moniSum, 0);

    QTest::mouseClick(window->cmdSet, Qt::LeftButton);
    frmMoniNumSet* d = frmMoniNumSet::Current();
    ASSERT_NE(d, nullptr);
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    d->cmbMoniAve->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Home then "5" selects the item whose text is 5, which is index 4, so Set stores Speed 4.0.
    QTest::keyClick(d->cmbMoniAve, Qt::Key_Home);
    QTest::keyClicks(d->cmbMoniAve, "5");
    EXPECT_EQ(d->cmbMoniAve->currentText(), "5");
    QTest::mouseClick(d->cmdSet, Qt::LeftButton);
    ASSERT_EQ(frmMoniNumSet::Current(), nullptr);
    EXPECT_EQ(gMoniNumSet[0].Speed, 4.0f);
    EXPECT_EQ(window->state().moniCount, 0) << "the block starts again";
    EXPECT_EQ(window->state().moniSum, 0.0);

    // Five new readings make the first block: the three taken before do not count.
    const int copies = window->valueCopies();
    Cycles(4);
    EXPECT_EQ(window->valueCopies(), copies);
    Cycles(1);
    EXPECT_EQ(window->valueCopies(), copies + 1);
}

// "Set" moving the window to a channel with a longer unit name gives the unit a smaller letter
// where the name would be cut at its box's edge, as a relayout does; it does not wait for the
// next resize.
TEST_F(NumericSettings, SetToAChannelWithALongerUnitFitsTheUnitWithoutAResize) {
    Open({Steady(kFirst)});
    // Finds the index of the longest unit name. On a tie the lowest index is kept.
    int16_t widest = 0;
    for (int16_t u = 0; u < static_cast<int16_t>(gUnitName.size()); ++u)
        if (gUnitName[static_cast<size_t>(u)].size() > gUnitName[static_cast<size_t>(widest)].size()) widest = u;
    // Channel 1 gets unit 1 and channel 2 gets the longest unit, so moving the monitor from
    // channel 1 to channel 2 changes the unit text.
    gMeters[1].Unit[1] = 1;
    gMeters[1].Unit[2] = widest;
    const struct {
        const char* name;
        int width, height;  // the frame; 0: as the record opens it
    } sizes[] = {{"default", 0, 0}, {"smallest", 1, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        gMoniNumSet[0].Ch = 1;
        window = OpenNum(0, kFirst, 1);
        ASSERT_NE(window, nullptr);
        // The 1×1 case checks the fit at the frame's smallest size after a forced relayout.
        if (size.width > 0) {
            Frame(0)->resize(size.width, size.height);
            Layout(window);
        }
        QLabel* unit = window->lblUnitNum;
        ASSERT_NE(unit->text().toStdString(), gUnitName[static_cast<size_t>(widest)]);
        QTest::mouseClick(window->cmdSet, Qt::LeftButton);
        frmMoniNumSet* d = frmMoniNumSet::Current();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(Activate(d));
        d->cmbChNum->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Down moves the channel combo from index 0 to 1, that is, to channel 2.
        QTest::keyClick(d->cmbChNum, Qt::Key_Down);
        ASSERT_EQ(d->cmbChNum->currentIndex(), 1);
        QTest::mouseClick(d->cmdSet, Qt::LeftButton);
        ASSERT_EQ(frmMoniNumSet::Current(), nullptr);
        ASSERT_EQ(unit->text().toStdString(), gUnitName[static_cast<size_t>(widest)]);
        // Room is the label's content width less the margin on both sides.
        const int room = unit->contentsRect().width() - 2 * unit->margin();
        // Passes if the unit text fits its room, or if the font has already dropped below 4.5
        // points.
        EXPECT_TRUE(QFontMetrics(unit->font()).horizontalAdvance(unit->text()) <= room ||
                    unit->font().pointSizeF() < 4.5)
            << unit->text().toStdString() << " at " << unit->font().pointSizeF() << " pt is cut in " << room
            << " pixels";
        // Closes the frame and processes events so the next size opens a fresh monitor.
        Frame(0)->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(NumericSettings, SetForAWindowClosedMeanwhileWritesTheRecordOnly) {
    Open({Steady(kFirst)});
    // Opens the dialog for monitor 6, then closes that monitor's window while the dialog stays
    // open.
    frmMoniNumSet* d = OpenDialog(6);
    Frame(6)->close();
    // Flushes the deferred delete so the window is really gone before Set runs.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d->txtCaption->setText("later");
    // Set still writes record 6, but applies nothing because no window remains, and Num(6) stays
    // null.
    d->cmdSet->click();
    EXPECT_EQ(gMoniNumSet[6].Caption, "later");
    EXPECT_EQ(Num(6), nullptr);
}

}  // namespace
