// Pictures of the wave and X-Y monitors with live values from simulated instruments, and of their
// settings dialogs, in both editions, written under <build>/screenshots/ for a person to look at;
// also the wave dialog's checks and record mapping.
#include <QComboBox>
#include <QLabel>
#include <cmath>
#include <cstdio>
#include <QDir>
#include <QMdiSubWindow>
#include <QPushButton>

#include "core/mdlTexts.h"
#include "monitors/MonitorDialogParts.h"
#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "monitors/frmMoniXYSet.h"
#include "tests/monitors/DialogKeys.h"
#include "tests/monitors/MonitorFixture.h"

namespace {

using montest::Steady;

class WaveXYPictures : public montest::MonitorTest {
protected:
    // Deletes a settings dialog that is still open, for example when an assertion ended Snap
    // before cmdCancel_Click ran, so it does not outlive the test.
    void TearDown() override {
        if (auto* d = frmMoniWavSet::Current()) delete d;
        if (auto* d = frmMoniX_YSet::Current()) delete d;
        montest::MonitorTest::TearDown();
    }
    template <class W>
    W* OpenKind(MonitorKind kind, int index) {
        // The window is opened through the main-window hook, as the menu would do. It is then
        // looked up by kind and index, and is null if none was opened.
        gMainWindowHooks.openMonitor(kind, index);
        W* w = MonitorForm<W>(kind, index);
        // The clock is moved 300 ms on before the resize timer is run, so the trace has its final
        // size before any reading is fed to it.
        clock.advance(300);
        if (w) w->tmrResize_Timer();
        return w;
    }
    // Builds one pair of windows with a fixed scene and saves three kinds of picture. The offset
    // picks the edition and the suffix names the files: 5000 with "_en.png", or 0 with "_jp.png".
    // The saved pictures are the main window with both traces, the same after a relayout, and each
    // settings dialog.
    void Snap(int offset, const char* suffix) {
        QDir().mkpath(KM_SCREENSHOT_DIR);
        gLangOffset = offset;
        // Two steady instruments. The first gives 1234, -560, 70 and 0 on its four channels; the
        // XY record reads channels 1 and 2 of it.
        Open({Steady(1234567, {1234, -560, 70, 0}), Steady(7654321, {300, 0, 0, 0})});
        const QString dir = QString(KM_SCREENSHOT_DIR) + "/";
        MoniWaveSet& a = gMoniWaveSet[0];
        // The record goes back to its defaults first, so only the fields set below differ from a
        // fresh record.
        a = {};
        a.OnOff = kTrue;
        a.Caption = offset ? "Load cell" : "荷重";
        a.Ser = 1234567;
        a.Full = 500;
        a.Speed = 2;
        // Places are stored at 15 units per pixel, as the relayout test checks. Width 9000 and
        // Height 3200 are therefore about 600 by 213 pixels.
        a.Width = 9000;
        a.Height = 3200;
        MoniXYSet& x = gMoniXYSet[0];
        x.OnOff = kTrue;
        x.Caption = offset ? "Load vs. strain" : "荷重-ひずみ";
        x.Ser = {1234567, 1234567};
        x.Ch = {1, 2};
        // Top 3300 is 220 pixels, just below the wave window's 213-pixel height, so the two
        // windows do not overlap in the picture.
        x.Top = 3300;
        x.Width = 6500;
        x.Height = 4400;
        frmMoniWave* w = OpenKind<frmMoniWave>(MonitorKind::Wave, 0);
        frmMoniX_Y* xy = OpenKind<frmMoniX_Y>(MonitorKind::XY, 0);
        ASSERT_TRUE(w && xy);
        // A sine-ish path by hand so both traces have a shape; the time axis on the manual clock.
        for (int i = 0; i < 120; ++i) {
            clock.advance(40);
            const int v = static_cast<int>(1500 * std::sin(i / 8.0));
            char field[8];
            // "%+06d" writes a sign and five digits, for example -560 as "-00560". Six characters
            // and the terminator fit in eight bytes for any value within ±1500.
            std::snprintf(field, sizeof field, "%+06d", v);
            w->Monitoring(field);
            char fx[8];
            std::snprintf(fx, sizeof fx, "%+06d", static_cast<int>(1500 * std::cos(i / 8.0)));
            // The XY window takes four fields. Only the first two are filled: the sine as one axis
            // and the cosine as the other, which draws a circle-like path.
            xy->Monitoring({field, fx, "", ""});
        }
        // One monitor pass with the live instrument values, so the value labels show real readings
        // in the saved picture.
        MonitorCycle();
        main->grab().save(dir + "moniWaveXY" + suffix);

        // Both windows made larger while tracing: the traces after the relayout start anew.
        MonitorWindowsOf(MonitorKind::Wave).window(0)->resize(720, 213);
        MonitorWindowsOf(MonitorKind::XY).window(0)->resize(560, 400);
        clock.advance(300);
        // Both windows relayout after the same 300 ms, as the resize timer would do after a drag.
        w->tmrResize_Timer();
        xy->tmrResize_Timer();
        for (int i = 120; i < 200; ++i) {
            clock.advance(40);
            char field[8];
            std::snprintf(field, sizeof field, "%+06d", static_cast<int>(1500 * std::sin(i / 8.0)));
            // The wave only for a third of its picture, the old trace still in sight.
            if (i < 124) w->Monitoring(field);
            char fx[8];
            std::snprintf(fx, sizeof fx, "%+06d", static_cast<int>(1500 * std::cos(i / 8.0)));
            xy->Monitoring({field, fx, "", ""});
        }
        main->grab().save(dir + "moniWaveXY_relayout" + suffix);

        w->cmdSet->click();
        ASSERT_NE(frmMoniWavSet::Current(), nullptr);
        frmMoniWavSet::Current()->grab().save(dir + "frmMoniWavSet" + suffix);
        // Cancel closes each dialog without writing the record, so the second dialog opens on its
        // own.
        frmMoniWavSet::Current()->cmdCancel_Click();
        xy->cmdSet->click();
        ASSERT_NE(frmMoniX_YSet::Current(), nullptr);
        frmMoniX_YSet::Current()->grab().save(dir + "frmMoniX_YSet" + suffix);
        frmMoniX_YSet::Current()->cmdCancel_Click();
    }
};

TEST_F(WaveXYPictures, EnglishEdition) { Snap(5000, "_en.png"); }
TEST_F(WaveXYPictures, JapaneseEdition) { Snap(0, "_jp.png"); }

using WaveDialog = WaveXYPictures;

// Uses record 1 with CvalUp and CupValue set beforehand. These two fields are not on the dialog,
// so the last checks show that applying keeps them.
TEST_F(WaveDialog, ChecksTheBoxesPreviewsTheSwatchesAndWritesTheRecord) {
    Open({Steady(1234567), Steady(7654321)});
    MoniWaveSet& r = gMoniWaveSet[1];
    r.OnOff = kTrue;
    r.Ser = 1234567;
    r.CvalUp = 77;
    r.CupValue = 9;
    frmMoniWave* w = OpenKind<frmMoniWave>(MonitorKind::Wave, 1);
    w->cmdSet->click();
    frmMoniWavSet* d = frmMoniWavSet::Current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), GetText(764));
    // Two entries, one for each instrument passed to Open.
    EXPECT_EQ(d->cmbSerNum->count(), 2);
    EXPECT_EQ(d->cmbYScale->count(), 16);
    EXPECT_EQ(d->cmbXScale->count(), 12);

    ASSERT_TRUE(dialogkeys::Activate(d));
    // Each rejected Y scale leaves fieldValid false and puts the box back to its last good text,
    // "1000".
    for (const char* bad : {"0", "abc", ""}) {
        SCOPED_TRACE(bad);
        dialogkeys::Focus(d->cmbYScale);
        dialogkeys::Type(bad);
        dialogkeys::Press(Qt::Key_Tab);
        EXPECT_FALSE(d->fieldValid);
        EXPECT_EQ(d->cmbYScale->currentText(), "1000");
    }
    dialogkeys::Focus(d->cmbSerNum);
    // A serial of "0" is not one of the instruments; the box goes back to 1234567 as listed, not
    // as typed.
    dialogkeys::Type("0");
    dialogkeys::Press(Qt::Key_Tab);
    EXPECT_EQ(d->cmbSerNum->currentText(), "1234567") << "restored without leading zeros";
    // Four messages by here, matching the four rejected entries above.
    EXPECT_EQ(box.shown.size(), 4u);

    // A new trace colour, then a new grid colour: the preview shows both.
    dialogs.queueColor(0x00FF00);
    d->cmdColor_Click(1);
    dialogs.queueColor(0xFF0000);
    d->picColor_Click(5);
    const platform::qt::QtPicture& p = d->picNmlBack->picture();
    bool fore = false, grid = false;
    // Scans every point of the preview, because only the presence of each colour is known, not
    // where it lands.
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            fore = fore || p.point(x, y) == 0x00FF00u;
            grid = grid || p.point(x, y) == 0xFF0000u;
        }
    EXPECT_TRUE(fore);
    EXPECT_TRUE(grid);
    // A cancelled colour dialog leaves swatch 0 at the record's default background.
    dialogs.queueCancel();
    d->cmdColor_Click(0);
    EXPECT_EQ(d->picColor[0]->color(), static_cast<uint32_t>(MoniWaveSet{}.Back));

    // Index 5 becomes Speed 5 in the record.
    d->cmbXScale->setCurrentIndex(5);
    dialogkeys::Focus(d->cmbYScale);
    dialogkeys::Type("-500");
    dialogkeys::Press(Qt::Key_Enter);  // Enter with a valid value applies the dialog
    EXPECT_EQ(frmMoniWavSet::Current(), nullptr);
    EXPECT_EQ(r.Full, -500.0f);
    EXPECT_EQ(r.Speed, 5.0f);
    EXPECT_EQ(r.Fore, 0x00FF00);
    EXPECT_EQ(r.Grid, 0xFF0000);
    EXPECT_EQ(r.CvalUp, 77.0f);
    EXPECT_EQ(r.CupValue, 9.0f);
    // A negative full scale is kept as typed and flips the scale's sign.
    EXPECT_EQ(w->lblYScale->text(), "Y:-500ue/div");
    EXPECT_LT(w->scale.pxPerUnit, 0.0f) << "the trace is drawn upside down";
}

}  // namespace
