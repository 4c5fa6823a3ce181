// The Japanese edition's message boxes: the real Qt message box, shown and answered by a click.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <set>

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "tests/support/WhenModal.h"

#ifndef KM_SCREENSHOT_DIR
#define KM_SCREENSHOT_DIR "."
#endif

namespace {

TEST(JapaneseEdition, MessageBoxButtonsSpeakJapanese) {
    platform::qt::InstallQtServices();
    ASSERT_TRUE(platform::qt::InstallJapaneseToolkitTexts()) << "Qt's Japanese translations are not installed";

    struct Case {
        platform::MsgButtons buttons;
        std::set<QString> texts;  // as the user reads them, without the mnemonic marks
        QMessageBox::StandardButton click;
        int answer;
    } cases[] = {
        {platform::MsgButtons::YesNo, {"はい(Y)", "いいえ(N)"}, QMessageBox::No, platform::kNo},
        {platform::MsgButtons::OkCancel, {"OK", "キャンセル"}, QMessageBox::Ok, platform::kOk},
        {platform::MsgButtons::RetryCancel, {"再試行", "キャンセル"}, QMessageBox::Retry, platform::kRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        std::set<QString> seen;
        QString clicked;
        qttest::WhenModal<QMessageBox>([&](QMessageBox& box) {
            const auto buttons = box.buttons();
            for (QAbstractButton* b : buttons) seen.insert(b->text().remove('&'));
            if (c.buttons == platform::MsgButtons::YesNo) {
                QDir().mkpath(KM_SCREENSHOT_DIR);
                box.grab().save(QStringLiteral(KM_SCREENSHOT_DIR "/messagebox_ja_yesno.png"));
            }
            QAbstractButton* target = box.button(c.click);
            ASSERT_NE(target, nullptr);
            clicked = target->text();
            QTest::mouseClick(target, Qt::LeftButton);
        });
        const int answer = platform::MsgBox("データを保存しますか？", "KM-5568", platform::MsgIcon::Question, c.buttons);
        EXPECT_EQ(seen, c.texts);
        EXPECT_EQ(answer, c.answer) << clicked.toStdString();
    }
}

}  // namespace

namespace {

TEST(MessageBoxes, ABoxLeavesAProgressWindowReadable) {
    platform::qt::InstallQtServices();
    // A progress window centred on the screen, as the progress window of the program stands.
    QWidget progress(nullptr, Qt::Dialog);
    progress.setFixedSize(461, 91);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    progress.move(screen.center() - QPoint(230, 45));
    platform::qt::KeepClearOfMessageBoxes(&progress);
    progress.show();
    QRect boxFrame;
    qttest::WhenModal<QMessageBox>([&](QMessageBox& box) {
        boxFrame = box.frameGeometry();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(platform::MsgBox("USB Error", "KM-5568", platform::MsgIcon::Exclamation), platform::kOk);
    EXPECT_FALSE(boxFrame.intersects(progress.frameGeometry()))
        << "box " << boxFrame.x() << "," << boxFrame.y() << " " << boxFrame.width() << "x" << boxFrame.height();
    EXPECT_TRUE(screen.contains(boxFrame));

    // Without such a window the box stands where Qt puts it: over the middle of the screen.
    progress.hide();
    qttest::WhenModal<QMessageBox>([&](QMessageBox& box) {
        boxFrame = box.frameGeometry();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    platform::MsgBox("USB Error", "KM-5568", platform::MsgIcon::Exclamation);
    EXPECT_TRUE(boxFrame.contains(screen.center()));
}

// A box with a short message is made as wide as its title needs in the title bar's bold type beside
// the frame's icon and buttons, without a window manager too (offscreen), in both editions' texts;
// a title wider than the screen allows is capped there.
TEST(MessageBoxes, ABoxIsAsWideAsItsTitle) {
    platform::qt::InstallQtServices();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* title;
        bool capped;
    } cases[] = {
        {"Measurement condition setting - Caution - Input", false},
        {"測定条件設定 - 入力値の確認 - チャンネル設定", false},
        {"Communication Error has occurred. It is reconnected. Communication Error has occurred. It is "
         "reconnected. Communication Error has occurred. It is reconnected. Communication Error has occurred.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int width = 0;
        QFont bold;
        qttest::WhenModal<QMessageBox>([&](QMessageBox& box) {
            width = box.width();
            bold = box.font();
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        platform::MsgBox("OK", c.title, platform::MsgIcon::Information);
        bold.setBold(true);
        const int title = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.title));
        if (c.capped) {
            EXPECT_GE(width, screen.width() * 3 / 4);
            EXPECT_LE(width, screen.width());
        } else {
            EXPECT_GE(width, title + 100) << "title needs " << title;
        }
    }
}

}  // namespace
