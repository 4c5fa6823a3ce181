// The core's small windows on the offscreen platform; timers are driven by calling their handlers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/frmMassage.h"
#include "core/frmMsgButton.h"
#include "core/frmStatusBar.h"
#include "core/frmVersion.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"
#include "platform/qt/PictureQt.h"
#include "platform/qt/QtServices.h"
#include "tests/support/WhenModal.h"

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { savedOffset_ = gLangOffset; }
    void TearDown() override { gLangOffset = savedOffset_; }

private:
    int32_t savedOffset_ = 0;
};

}  // namespace

// Get hands out one shared window each time, and Unload is harmless when nothing is loaded, so a
// test can call it at its start and end without knowing what ran before.
TEST(StatusBarWindow, OneSharedInstanceAndUnloadWhenNotLoadedDoesNothing) {
    frmStatusBar::Unload();
    EXPECT_FALSE(frmStatusBar::IsLoaded());
    frmStatusBar::Unload();  // not loaded: nothing happens
    frmStatusBar& a = frmStatusBar::Get();
    EXPECT_EQ(&a, &frmStatusBar::Get());
    // The layout is fixed in pixels: a 461 by 91 window whose status picture starts at (32, 40)
    // and is 405 by 25.
    EXPECT_EQ(a.size(), QSize(461, 91));
    EXPECT_EQ(a.picStatus->geometry(), QRect(32, 40, 405, 25));
    a.show();
    frmStatusBar::Unload();
    EXPECT_FALSE(frmStatusBar::IsLoaded());
    EXPECT_FALSE(a.isVisible());
    frmStatusBar::Unload();
}

// An error box that comes up during the work leaves the progress window's line readable.
TEST(StatusBarWindow, AMessageBoxDuringTheWorkStandsClearOfIt) {
    // The Qt services are swapped in, so the three current ones are kept to put back; they are
    // restored before the ASSERT below, because a failing ASSERT returns at once and would leave
    // the Qt services in place for later tests.
    platform::MessageBoxService* savedBox = &platform::messageBox();
    platform::Clock* savedClock = &platform::clock();
    platform::EventPump* savedPump = &platform::pump();
    platform::qt::InstallQtServices();  // the real message box
    frmStatusBar& bar = frmStatusBar::Get();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The bar is centred on the usable screen area, so the check only passes if the box is placed
    // clear of a bar in the middle of the screen.
    bar.move(screen.center() - QPoint(bar.width() / 2, bar.height() / 2));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QRect boxFrame;
    // The handler runs while the box is up: it records the box's frame and clicks OK, which lets
    // the blocking MsgBox call below return.
    qttest::WhenModal<QMessageBox>([&](QMessageBox& box) {
        boxFrame = box.frameGeometry();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    platform::MsgBox("USB Error", "KM-5568", platform::MsgIcon::Exclamation);
    const QRect barFrame = bar.frameGeometry();
    frmStatusBar::Unload();
    platform::setMessageBox(savedBox);
    platform::setClock(savedClock);
    platform::setPump(savedPump);
    // An empty frame means the handler never saw a box; the intersection check alone would then
    // pass without testing anything.
    ASSERT_FALSE(boxFrame.isEmpty());
    EXPECT_FALSE(boxFrame.intersects(barFrame));
}

TEST(StatusBarWindow, FreshBarWithNothingDoneShowsNoBar) {
    frmStatusBar& form = frmStatusBar::Get();
    platform::qt::QtPicture& pic = form.picStatus->picture();
    DrawProgressBar(pic, 0.0f, kFalse);
    // No dark-blue column at the left edge: only the "1%" text in the middle is dark blue.
    for (int y = 0; y < pic.height(); ++y) EXPECT_EQ(pic.point(0, y), 0xFFFFFFu);
    frmStatusBar::Unload();
}

TEST(DrawProgressBarPixels, TextTurnsWhiteWhereTheBarCoversIt) {
    platform::qt::QtPicture pic(200, 24);
    // Half of the 200-pixel width, 200 × 0.5 = 100, fills columns 0 to 99 from top to bottom;
    // column 100 onward stays white.
    DrawProgressBar(pic, 0.5f, kFalse);
    const int mid = pic.height() / 2;
    EXPECT_EQ(pic.point(0, 0), 0x800000u);
    EXPECT_EQ(pic.point(99, pic.height() - 1), 0x800000u);
    EXPECT_EQ(pic.point(100, 0), 0xFFFFFFu);
    EXPECT_EQ(pic.point(199, mid), 0xFFFFFFu);
    // "50%" straddles the bar's end: white strokes on its left half, dark-blue strokes on its right.
    int whiteOnBar = 0, blueOnWhite = 0;
    for (int y = 0; y < pic.height(); ++y) {
        for (int x = 80; x < 100; ++x) whiteOnBar += pic.point(x, y) == 0xFFFFFFu;
        for (int x = 100; x < 120; ++x) blueOnWhite += pic.point(x, y) == 0x800000u;
    }
    EXPECT_GT(whiteOnBar, 5);
    EXPECT_GT(blueOnWhite, 5);
}

TEST(MessageWindow, LayoutInPixels) {
    frmMassage form;
    EXPECT_EQ(form.size(), QSize(342, 82));
    EXPECT_EQ(form.picMassage->geometry(), QRect(8, 4, 329, 69));
    EXPECT_EQ(form.lblmassage1->geometry(), QRect(60, 12, 265, 17));
    EXPECT_EQ(form.lblMassage2->geometry(), QRect(60, 32, 265, 38));
}

// Showing the window starts Timer1 only; its handler stops it and hands over to Timer2, whose
// handler runs the countdown below.
TEST(CountdownWindow, TickToLabelAndCloseOnTheLastTick) {
    frmMsgButton form;
    form.show();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_FALSE(form.Timer2->isActive());
    form.Timer1_Timer();
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_TRUE(form.Timer2->isActive());

    const QString s = " " + QString::fromStdString(GetText(736));
    // Each Timer2 tick lowers the count left from 50 by one, and the label shows that count
    // divided by 5, rounded to the nearest whole number: tick 42 leaves 8, 8 / 5 = 1.6, shown as
    // 2; tick 43 leaves 7, 1.4, shown as 1.
    struct Step {
        int tick;  // 1-based Timer2 tick
        const char* seconds;
    } steps[] = {
        {1, "10"},   // 49 / 5 = 9.8
        {3, "9"},    // 47 / 5 = 9.4
        {5, "9"},    // 45 / 5 = 9.0
        {13, "7"},   // 37 / 5 = 7.4
        {23, "5"},   // 27 / 5 = 5.4
        {38, "2"},   // 12 / 5 = 2.4
        {42, "2"},   // 8 / 5 = 1.6
        {43, "1"},   // 7 / 5 = 1.4
        {48, "0"},   // 2 / 5 = 0.4
        {49, "0"},   // 0.2
        {50, "0"},   // 0
    };
    // tick holds how many Timer2 calls have been made, so the loop only catches up to each step's
    // tick and the steps must be in rising order.
    int tick = 0;
    for (const Step& step : steps) {
        while (tick < step.tick) {
            form.Timer2_Timer();
            ++tick;
        }
        SCOPED_TRACE(step.tick);
        EXPECT_EQ(form.lblSub2->text(), step.seconds + s);
        EXPECT_TRUE(form.isVisible());
    }
    form.Timer2_Timer();  // tick 51: countDown -1
    EXPECT_EQ(form.lblSub2->text(), "0" + s);
    // Only the tick past zero hides the window and stops Timer2, and the label keeps 0 rather than
    // a negative count.
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer2->isActive());
}

TEST(CountdownWindow, OkEscapeAndTheCloseBoxDoNotCloseIt) {
    frmMsgButton form;
    form.show();
    form.cmdClose->click();
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.isVisible());
    form.reject();
    EXPECT_TRUE(form.isVisible());
}
