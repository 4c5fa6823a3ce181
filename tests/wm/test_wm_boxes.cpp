// Message boxes under openbox: the title on the frame shows whole, in both editions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <map>

#include "XProbe.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "tests/support/WhenModal.h"

namespace {

// The pixels of the title bar openbox drew above the box that stand out of their row (the text,
// the window icon and the buttons), counted.
int TitleBarInk(xwm::XProbe& x, QWidget& box) {
    const QRect frame = x.frameGeometry(box.winId());
    const QRect client = x.clientGeometry(box.winId());
    const QImage bar = x.grab(QRect(frame.left(), frame.top(), frame.width(), client.top() - frame.top()));
    int ink = 0;
    for (int y = 0; y < bar.height(); ++y) {
        std::map<QRgb, int> count;
        for (int x0 = 0; x0 < bar.width(); ++x0) ++count[bar.pixel(x0, y)];
        QRgb ground = 0;
        int most = 0;
        for (const auto& [c, n] : count)
            if (n > most) most = n, ground = c;
        for (int x0 = 0; x0 < bar.width(); ++x0) {
            const QRgb p = bar.pixel(x0, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                    std::abs(qBlue(p) - qBlue(ground)) >
                96)
                ++ink;
        }
    }
    return ink;
}

// The ink of the title bar of a box with `title` over `text`, as the user sees it.
int InkOfBoxTitle(xwm::XProbe& x, const std::string& title, const std::string& text) {
    int ink = -1;
    qttest::WhenModal<QMessageBox>([&](QMessageBox& box) {
        if (xwm::waitManaged(x, box)) {
            // The frame has its active look once the box has the focus.
            if (QTest::qWaitFor([&] { return x.activeWindow() == box.winId(); }, 3000)) ink = TitleBarInk(x, box);
        }
        box.done(QMessageBox::Ok);
    });
    platform::MsgBox(text, title, platform::MsgIcon::Exclamation);
    return ink;
}

}  // namespace

// "入力エラー" over a short message used to come up in a box narrower than its title, which openbox
// then showed as "…". The box's title bar shows as much of the title as a box whose message makes
// it wide.
TEST(WmBoxes, AMessageBoxIsAsWideAsItsTitleInBothEditions) {
    platform::qt::InstallQtServices();
    xwm::XProbe x;
    struct Case {
        const char* title;
        const char* text;
    } cases[] = {
        {"入力エラー", "0"},
        {"Input Error", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const int narrow = InkOfBoxTitle(x, c.title, c.text);
        const int wide = InkOfBoxTitle(x, c.title, std::string(c.text) + std::string(120, ' ') + "x");
        ASSERT_GT(narrow, 0);
        ASSERT_GT(wide, 0);
        EXPECT_GE(narrow, wide * 95 / 100)
            << "title bar ink " << narrow << " of " << wide << ": the title is cut";
    }
}
