// The instrument and channel chooser as a dialog: lists, answers and the refused channel.
#include "mainwin/frmSelectMeterCh.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/testing/Doubles.h"

namespace {

// Each test starts from freshly initialised globals with the language offset at 5000, so the
// dialog's texts are compared against the English strings; TearDown puts the offset back to 0.
struct Chooser : ::testing::Test {
    void SetUp() override {
        InitGlobalData();
        gLangOffset = 5000;
    }
    void TearDown() override { gLangOffset = 0; }
    // Fills one slot of gMeters with a device index equal to the slot, a serial number and a
    // channel mode; the tests below use mode 2 for four channels and mode 1 for two.
    void Put(int slot, int32_t serial, int16_t chMode) {
        gMeters[slot].DevIndex = slot;
        gMeters[slot].SerialNo = serial;
        gMeters[slot].ChMode = chMode;
    }
    platform::testing::ScriptedMessageBox box;
};

// Collects a combo box's texts in order, so a whole list can be compared at once.
QStringList Items(QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    return items;
}

}  // namespace

TEST_F(Chooser, ListsFollowTheMode) {
    Put(1, 1234567, 2);
    Put(3, 42, 2);
    // Mode 1 gives 9 instrument entries (eight slots plus "All Meters") and 5 channel entries;
    // modes 3 and 4 give eight slots and an empty, disabled channel list; mode 2 gives nothing.
    struct Case {
        const char* name;
        int16_t mode;
        int meterItems, channelItems;
        bool channelEnabled;
        const char* run;
    } cases[] = {
        {"balance", 1, 9, 5, true, "Balance"},
        {"one instrument", 3, 8, 0, false, "Select"},
        {"one instrument, mode 4", 4, 8, 0, false, "Select"},
        {"unknown mode", 2, 0, 0, true, "Select"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gSelectMode = c.mode;
        frmSelectMeterCh d;
        EXPECT_EQ(d.cmbMeter->count(), c.meterItems);
        EXPECT_EQ(d.cmbChannel->count(), c.channelItems);
        EXPECT_EQ(d.cmbChannel->isEnabled(), c.channelEnabled);
        EXPECT_EQ(d.cmdRun->text(), c.run);
        EXPECT_EQ(gSelSerial, -1) << "loading answers as Cancel does";
        // Unfilled slots read "disconnect", and serial 42 is padded to seven digits, "0000042".
        if (c.meterItems >= 8) {
            EXPECT_EQ(d.cmbMeter->itemText(0), "1234567");
            EXPECT_EQ(d.cmbMeter->itemText(1), "disconnect");
            EXPECT_EQ(d.cmbMeter->itemText(2), "0000042");
        }
        if (c.mode == 1) {
            EXPECT_EQ(d.cmbMeter->itemText(8), "All Meters");
            EXPECT_EQ(Items(d.cmbChannel), (QStringList{"All Channels", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}));
        }
        EXPECT_EQ(d.windowTitle().toStdString(), GetText(254));
    }
}

TEST_F(Chooser, RefusedChannelAnswersDisconnectAfterTheBox) {
    Put(1, 1000001, 1);  // two channels
    gSelectMode = 1;
    frmSelectMeterCh d;
    d.cmbMeter->setCurrentIndex(0);
    // Entry 3 is "Channel 3", beyond the two channels of channel mode 1, so the choice is refused.
    d.cmbChannel->setCurrentIndex(3);
    d.cmdRun_Click();
    EXPECT_EQ(gSelSerial, kNoSerial);
    EXPECT_EQ(gSelChannel, 0);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(620));
    EXPECT_EQ(box.shown[0].title, "Error");
    EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Information);
}

TEST_F(Chooser, ConfirmedAnswersAndTheCloseBoxAnswersAsCancel) {
    Put(2, 2000002, 2);
    gSelectMode = 3;
    {
        frmSelectMeterCh d;
        // Entries start at slot 1, so entry 1 is slot 2, serial 2000002; no channel list gives
        // channel -1.
        d.cmbMeter->setCurrentIndex(1);
        d.cmdRun_Click();
        EXPECT_EQ(gSelSerial, 2000002);
        EXPECT_EQ(gSelChannel, -1);
    }
    {
        frmSelectMeterCh d;
        d.show();
        d.close();
        EXPECT_EQ(gSelSerial, -1);
        EXPECT_EQ(gSelChannel, -1);
    }
    {
        gSelectMode = 1;
        frmSelectMeterCh d;
        // Entry 8 ("All Meters") and entry 0 ("All Channels") answer serial 0 and channel 0.
        d.cmbMeter->setCurrentIndex(8);
        d.cmbChannel->setCurrentIndex(0);
        d.cmdRun_Click();
        EXPECT_EQ(gSelSerial, 0);
        EXPECT_EQ(gSelChannel, 0);
    }
    EXPECT_TRUE(box.shown.empty());
}
