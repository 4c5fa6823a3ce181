// Pictures of the maintenance windows in both editions against simulated instruments, written
// under the build folder for a person to look at: <build>/screenshots/<window>_en.png and _jp.png.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabBar>

#include "maintenance/frmCal.h"
#include "maintenance/frmCheck.h"
#include "maintenance/frmUSBCheck.h"
#include "maintenance/frmVersionUp.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace {

class MaintenancePictures : public mainttest::MaintenanceTest {
protected:
    void Save(QWidget& w, const char* name, int offset) {
        w.show();
        QDir().mkpath(KM_SCREENSHOT_DIR);
        const QString file = QString(KM_SCREENSHOT_DIR) + "/" + name + (offset == 0 ? "_jp.png" : "_en.png");
        EXPECT_TRUE(w.grab().save(file));
    }
};

}  // namespace

TEST_F(MaintenancePictures, ChecksCalibrationAndAdjustment) {
    Connect({mainttest::Quick(1234567, 3)});
    Modify(0, [](kmsim::MeterState& s) { s.open_sensors = "0100"; });
    for (int offset : {5000, 0}) {
        gLangOffset = offset;
        {
            frmCheck w;
            w.lblSer->setText("1234567");
            w.cmdOpenCheck_Click();
            w.cmdLEDCheck_Click();
            w.cmdROMCheck_Click();
            w.cmdCFCheck2_Click();
            Save(w, "frmCheck", offset);
        }
        {
            frmCal w;
            w.lblSer->setText("1234567");
            w.cmdCal_Click(1);
            Save(w, "frmCal", offset);
            w.cmdCancel_Click();
        }
        {
            frmUSBCheck w;
            w.tbsCh->setCurrentIndex(1);
            w.cmdAdjust_Click(6);
            w.cmdAdjust_Click(10);
            w.txtSendBox->setText("STA200");
            w.cmdSend_Click();
            // Two lines the console refuses: one too long, one with a character it cannot send.
            w.txtSendBox->setText(QString(63, 'S'));
            w.cmdSend_Click();
            w.txtSendBox->setText(QString::fromUtf8("STA\xE2\x82\xAC"));
            w.cmdSend_Click();
            // A log holding many lines, the last ones written while all of it was selected: refused
            // characters that would not show as themselves (a combining mark, a format character,
            // one no font draws).
            for (int i = 0; i < 8; ++i) w.cmdAdjust_Click(13);
            w.txtMain->selectAll();
            for (const char32_t c : {char32_t{0x0301}, char32_t{0x0600}, char32_t{0x13430}}) {
                w.txtSendBox->setText(QStringLiteral("STA") + QString::fromUcs4(&c, 1));
                w.cmdSend_Click();
            }
            Save(w, "frmUSBCheck", offset);
            w.close();
        }
    }
}

TEST_F(MaintenancePictures, VersionUp) {
    kmsim::MeterConfig c = mainttest::Quick(7654321, 2);
    c.versionup = true;
    Connect({c}, kConnectVersionUpOne);
    for (int offset : {5000, 0}) {
        gLangOffset = offset;
        frmVersionUp w;
        Save(w, "frmVersionUp", offset);
    }
}
