// Pictures of the bar and circle monitors inside the main window with live values from simulated
// instruments, and of their settings dialogs, in both editions, written under <build>/screenshots/
// for a person to look at.
#include <QDir>
#include <QPixmap>
#include <QPushButton>

#include "tests/monitors/test_barcircle_fixture.h"

namespace {

// Takes pictures of the bar and circle monitors and their settings dialogs for a person to look
// at, so its tests check only that each settings dialog opened.
class BarCirclePictures : public montest::BarCircleTest {
protected:
    // Takes the pictures one after another: bars, bar dialog, circles, circle dialog. The bar
    // frames are closed before the circles open, so the circle picture holds no bar windows. The
    // offset goes to gLangOffset, 5000 for the English run and 0 for the Japanese one.
    void Snap(int offset, const char* suffix) {
        QDir().mkpath(KM_SCREENSHOT_DIR);
        gLangOffset = offset;
        Open({montest::Steady(1234567, {1234, -560, 70, 0}), montest::Steady(7654321, {300, 0, 0, 0})});
        const QString dir = QString(KM_SCREENSHOT_DIR) + "/";

        // The caption, colours, scales and frame are set before OpenBar because opening reads the
        // record as it stands. OpenBar itself fills in only OnOff, serials and channels.
        MoniBarSet& a = gMoniBarSet[0];
        a.Caption = offset ? "Beams" : "梁";
        a.Fore = {0x0000FF, 0x00C000, 0xFF8000, 0x00C0C0};
        a.Full = {500, 100, 10, 1000};
        a.Left = 0;
        a.Top = 0;
        a.Width = 9000;
        a.Height = 4200;
        MoniBarSet& b = gMoniBarSet[1];
        b.Caption = offset ? "Spare" : "予備";
        b.Left = 9000;
        b.Top = 0;
        b.Width = 5200;
        b.Height = 3600;
        gMeters[1].Unit[1] = 10;
        OpenBar(0, {1234567, 1234567, 1234567, 7654321}, {1, 2, 3, 1});
        // Serial 5555555 is not one of the two simulated instruments, so this bar has no live
        // source.
        OpenBar(1, {1234567, 5555555, 1234567, 7654321}, {2, 1, 3, 4});
        Cycles(3);
        // Channel one of the first instrument is moved to 900 and then back to 700, a cycle apart,
        // so its bar has held two readings before the picture.
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.config.generators[0].offset = 900; });
        Cycles(1);
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.config.generators[0].offset = 700; });
        Cycles(1);
        // The texts are fed straight to window 1 so the picture shows how it draws these forms
        // next to plain numbers.
        Bar(1)->Monitoring({"+00100", "*", "------", "-00200"});
        main->grab().save(dir + "moniBar" + suffix);

        Bar(0)->cmdSet->click();
        frmMoniBarSet* d = frmMoniBarSet::Current();
        ASSERT_NE(d, nullptr);
        d->grab().save(dir + "frmMoniBarSet" + suffix);
        d->cmdCancel_Click();
        for (int i : {0, 1}) BarFrame(i)->close();

        MoniCircleSet& c0 = gMoniCircleSet[0];
        c0.Caption = offset ? "Load" : "荷重";
        c0.Full = 2000;
        c0.Left = 0;
        c0.Top = 0;
        c0.Width = 5200;
        c0.Height = 3600;
        MoniCircleSet& c1 = gMoniCircleSet[1];
        c1.Caption = offset ? "Over" : "超過";
        c1.Fore = 0x00FFFF;
        c1.Full = 100;
        c1.Offset = -100;
        c1.Left = 5400;
        c1.Top = 0;
        // Record 7 sits under record 1 so that three circles share the main window.
        MoniCircleSet& c2 = gMoniCircleSet[7];
        c2.Left = 5400;
        c2.Top = 2700;
        OpenCircle(0, 1234567, 1);
        OpenCircle(1, 7654321, 1);
        OpenCircle(7, 1234567, 2);
        Cycles(2);
        // Two readings in a row, 400 then 900, so the dial has moved before the picture.
        Circle(0)->Monitoring("+00400");
        Circle(0)->Monitoring("+00900");
        main->grab().save(dir + "moniCircle" + suffix);

        Circle(0)->cmdSet->click();
        frmMoniCircleSet* cd = frmMoniCircleSet::Current();
        ASSERT_NE(cd, nullptr);
        cd->grab().save(dir + "frmMoniCircleSet" + suffix);
        cd->cmdCancel_Click();
    }
};

TEST_F(BarCirclePictures, EnglishEdition) { Snap(5000, "_en.png"); }
TEST_F(BarCirclePictures, JapaneseEdition) { Snap(0, "_jp.png"); }

}  // namespace
