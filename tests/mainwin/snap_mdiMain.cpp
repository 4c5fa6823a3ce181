// Pictures of the main window with two simulated instruments in both editions, written under the
// build folder for a person to look at: <build>/screenshots/mdiMain_en.png and mdiMain_jp.png.
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include "core/mdlTexts.h"
#include "link/mdlConnect.h"
#include "mainwin/mdiMain.h"
#include "tests/integration/SimFixture.h"

namespace {

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

class MainWindowPicture : public simtest::SimLinkTest {};

}  // namespace

TEST_F(MainWindowPicture, BothEditionsWithTwoInstruments) {
    kmsim::MeterConfig first = simtest::Meter(1234567, 3);
    kmsim::MeterConfig second = simtest::Meter(7654321, 2);
    second.slave = true;
    Start({first, second});
    NoLog log;
    ASSERT_EQ(ConnectMeters(true, log), kConnectDone);
    QDir().mkpath(KM_SCREENSHOT_DIR);
    for (auto [offset, name] : {std::pair{5000, "mdiMain_en.png"}, std::pair{0, "mdiMain_jp.png"}}) {
        SCOPED_TRACE(name);
        gLangOffset = offset;
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        for (auto& d : gMeterDisp) d.DevIndex = 0;
        mdiMain window;
        window.tmrStatus->stop();
        window.show();
        window.tmrStatus_Timer();
        window.cmdStart_Click(1);  // waiting for trigger: the LED turns light red
        window.tmrStatus_Timer();
        window.cmdStop_Click(1);
        window.LEDColorChg(1, 2);
        QPixmap picture = window.grab();
        EXPECT_TRUE(picture.save(QString(KM_SCREENSHOT_DIR) + "/" + name));
        // The large panel layout below the first picture.
        window.optStaMode[1]->click();
        window.optStaContents[1]->click();
        window.tmrStatus_Timer();
        window.grab().save(QString(KM_SCREENSHOT_DIR) + "/" + QString(name).replace(".png", "_panel.png"));
    }
}
