// The Japanese edition's message boxes: the real Qt message box, shown and answered by a click.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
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
