// Pictures of the measurement-settings, clock and settings-list windows with a simulated KM-5568a,
// in both editions, under <build>/screenshots/ for a person to look at.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>

#include "link/mdlConnect.h"
#include "settings/frmList.h"
#include "settings/frmDataTime.h"
#include "settings/frmSetting.h"
#include "tests/integration/SimFixture.h"

namespace {

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

class SettingsPictures : public simtest::SimLinkTest {};

}  // namespace

TEST_F(SettingsPictures, BothEditions) {
    Start({simtest::Meter(1234567, 3)});
    NoLog log;
    ASSERT_EQ(ConnectMeters(true, log), kConnectDone);
    QDir().mkpath(KM_SCREENSHOT_DIR);
    const QString dir = QString(KM_SCREENSHOT_DIR) + "/";
    for (auto [offset, suffix] : {std::pair{5000, "_en.png"}, std::pair{0, "_jp.png"}}) {
        SCOPED_TRACE(suffix);
        gLangOffset = offset;
        gSelSerial = 1234567;
        {
            frmSetting w;
            w.lblSerNum->setText("1234567");
            w.lblSerNumDmy->setText("1234567");
            w.cmbCarrSet[2]->setCurrentIndex(0);  // 0.5 V: the range shows four times the value
            w.cmbChannelMode->setCurrentIndex(1);  // 2 channels: channels 3 and 4 disabled
            w.show();
            EXPECT_TRUE(w.grab().save(dir + "frmSetting" + suffix));
        }
        {
            clock.date = {2026, 3, 7, 9, 5, 0};
            frmDataTime w;
            w.show();
            EXPECT_TRUE(w.grab().save(dir + "frmDataTime" + suffix));
        }
        {
            gDialogResult = 1;
            frmList w;
            w.show();
            EXPECT_TRUE(w.grab().save(dir + "frmList" + suffix));
        }
        {
            // Set on the instrument itself to what the lists do not offer: 30 kHz on channel 1, a
            // voltage range on channel 3. Those lists show no selection.
            const std::string before = server().Snapshot(handle(0)).settings;
            server().Modify(handle(0), [](kmsim::MeterState& s) {
                s.settings = "40505140508070707CUUUU+010N000N000N000200U000128K2222";
            });
            ASSERT_EQ(ReadMeterSettings(1234567), 0);
            frmSetting w;
            w.lblSerNum->setText("1234567");
            w.lblSerNumDmy->setText("1234567");
            w.show();
            EXPECT_TRUE(w.grab().save(dir + "frmSetting_unoffered" + suffix));
            server().Modify(handle(0), [&](kmsim::MeterState& s) { s.settings = before; });
            ASSERT_EQ(ReadMeterSettings(1234567), 0);
        }
        {
            // The instrument refuses the settings and the status reads.
            server().InjectFault(handle(0), {"LST", kmsim::FaultKind::kErr, 22, 1});
            server().InjectFault(handle(0), {"STA", kmsim::FaultKind::kErr, 22, 1});
            gDialogResult = 1;
            frmList w;
            w.show();
            EXPECT_TRUE(w.grab().save(dir + "frmList_refused" + suffix));
        }
    }
}
