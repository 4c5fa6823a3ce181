// Input judged by the time the user gave it, through a real X server under openbox: what the
// window manager hands over late is placed by its own stamp, against the exchanges and runs the
// program went through meanwhile.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "XProbe.h"
#include "platform/Services.h"
#include "platform/qt/RunGuard.h"

namespace {

class XInputTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InstallInstrumentWait();
        // After the program's own filters, so that it sees what they refuse.
        seen = std::make_unique<xwm::InputSeen>();
    }
    void TearDown() override {
        xwm::ResumeWindowManager();
        seen.reset();
        platform::setInstrumentWait(nullptr);
    }
    // A top-level window on screen, framed, its close button clickable.
    void Show(QWidget& w) {
        w.resize(240, 120);
        w.move(60, 60);
        w.show();
        ASSERT_TRUE(xwm::waitManaged(x, w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return xwm::flushQt(), x.closeBoxOf(w.winId()).x() >= 0; }, 10000));
    }
    // Waits until the program has received a close request since `before`, then lets it carry out
    // whatever it has not refused.
    void CloseRequestReceived(const xwm::InputCounts& before) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return seen->counts().closeRequests > before.closeRequests; }, 30000))
            << "the program never received the close request";
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    xwm::XProbe x;
    std::unique_ptr<xwm::InputSeen> seen;
};

}  // namespace

// A click on a window's close button given during an exchange, which the window manager (starved
// of the processor) hands over only once the exchange is over: refused when the exchange was the
// user's, since what the user gave then is never carried out; carried out when it was the
// program's background work, which keeps the user's input for afterwards and places none of it in
// a span of refused time.
TEST_F(XInputTimeTest, ACloseGivenDuringABackgroundExchangeAndHandedOverLateIsCarriedOut) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background exchange" : "the user's exchange");
        QWidget window;
        ASSERT_NO_FATAL_FAILURE(Show(window));
        const xwm::Xid id = window.winId();
        const xwm::InputCounts before = seen->counts();
        {
            std::optional<platform::BackgroundExchanges> work;
            if (background) work.emplace();
            platform::instrumentWait().run([id] {
                xwm::PauseWindowManager();
                xwm::XProbe p;
                p.clickCloseBox(id);
                p.sync();
            });
        }
        xwm::ResumeWindowManager();
        ASSERT_NO_FATAL_FAILURE(CloseRequestReceived(before));
        EXPECT_EQ(window.isVisible(), !background)
            << (background ? "the close given during background work was lost"
                           : "the close given during the user's exchange was carried out after it");
    }
}
