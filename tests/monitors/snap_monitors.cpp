// Pictures of the numeric monitors inside the main window, the numeric settings dialog and the
// monitor chooser with live values from simulated instruments, in both editions, written under
// <build>/screenshots/ for a person to look at.
#include <QDir>
#include <QPixmap>
#include <QPushButton>

#include "monitors/frmSetMonitor.h"
#include "tests/monitors/MonitorFixture.h"

namespace {

class MonitorPictures : public montest::MonitorTest {
protected:
    void Snap(int offset, const char* suffix) {
        QDir().mkpath(KM_SCREENSHOT_DIR);
        gLangOffset = offset;
        Open({montest::Steady(1234567, {1234, -56, 7, 0}), montest::Steady(7654321, {300, 0, 0, 0})});
        const QString dir = QString(KM_SCREENSHOT_DIR) + "/";

        MoniNumSet& a = gMoniNumSet[0];
        a.Caption = offset ? "Load cell" : "荷重";
        a.Point = 1;
        a.Left = 0;
        a.Top = 0;
        MoniNumSet& b = gMoniNumSet[1];
        b.Caption = offset ? "Pressure" : "圧力";
        b.Point = 2;
        b.CvalOnOff = kTrue;
        b.CvalUp = 200;
        b.CvalDown = -200;
        b.CBack = 0x0000A0;
        b.CFore = 0x00FFFF;
        b.Left = 6000;
        b.Top = 0;
        // Two small windows in the second row.
        auto small = [](MoniNumSet& r, const char* caption, int32_t left) {
            r.Caption = caption;
            r.Left = left;
            r.Top = 2600;
            r.Width = 4500;
            r.Height = 2000;
        };
        small(gMoniNumSet[11], offset ? "Spare" : "予備", 0);
        gMeters[2].Unit[1] = 5;
        MoniNumSet& e = gMoniNumSet[12];
        small(e, offset ? "Not connected" : "未接続", 6000);
        OpenNum(0, 1234567, 1);
        OpenNum(1, 7654321, 1);
        OpenNum(11, 1234567, 2);
        Num(11)->Monitoring("------");
        // Opened as the chooser opens it, for an instrument that is not connected: the first pass
        // comes before the first layout.
        e.OnOff = kTrue;
        e.Ser = 3333333;
        gMainWindowHooks.openMonitor(MonitorKind::Numeric, 12);
        Cycles(3);
        Layout(Num(12));
        main->grab().save(dir + "moniNum" + suffix);

        // A place stored far below the smallest size opens at the smallest.
        MoniNumSet& tiny = gMoniNumSet[13];
        small(tiny, offset ? "Stored too small" : "小さすぎる保存", 0);
        tiny.Top = 5200;
        tiny.Width = 1500;
        tiny.Height = 900;
        tiny.Point = 3;
        OpenNum(13, 1234567, 1);
        Cycles(2);
        main->grab().save(dir + "moniNum_smallest" + suffix);

        Num(1)->cmdSet->click();
        frmMoniNumSet* d = frmMoniNumSet::Current();
        ASSERT_NE(d, nullptr);
        d->grab().save(dir + "frmMoniNumSet" + suffix);
        d->cmdCancel_Click();

        frmSetMonitor chooser;
        chooser.grab().save(dir + "frmSetMonitor" + suffix);
    }
};

TEST_F(MonitorPictures, EnglishEdition) { Snap(5000, "_en.png"); }
TEST_F(MonitorPictures, JapaneseEdition) { Snap(0, "_jp.png"); }

}  // namespace
