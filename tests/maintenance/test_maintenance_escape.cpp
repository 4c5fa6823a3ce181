// Escape in the maintenance windows: a window with a button that closes it (Close, Cancel) closes on
// Escape as by that button; the adjustment window, closed by its close box only, stays open.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "link/mdlConnect.h"
#include "maintenance/frmCal.h"
#include "maintenance/frmCheck.h"
#include "maintenance/frmUSBCheck.h"
#include "maintenance/frmVersionUp.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/EscapeFrom.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/UserInput.h"

namespace {

constexpr int kSerial = 4400044;

// Adds nothing of its own: each case relies on the base fixture's SetUp, TearDown and Connect.
class MaintenanceEscape : public mainttest::MaintenanceTest {};

}  // namespace

TEST_F(MaintenanceEscape, EscapeClosesTheWindowsWithACloseButtonAndNoOther) {
    struct Case {
        const char* name;
        bool versionUp;  // the instrument waits in version-up mode
        // Builds a new window for each case and hands it back as a QDialog, so the loop can treat
        // all four windows alike.
        std::function<std::unique_ptr<QDialog>()> open;
        // The widgets the user may have the focus on when pressing Escape.
        std::function<std::vector<QWidget*>(QDialog&)> focus;
        bool closes;
    };
    const Case cases[] = {
        {"self check (Close)", false,
         [] {
             auto w = std::make_unique<frmCheck>();
             w->lblSer->setText("4400044");
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog& d) {
             // The cast holds because focus is only ever called on the window made by the same
             // case's open.
             auto& w = static_cast<frmCheck&>(d);
             return std::vector<QWidget*>{w.cmdOpenCheck, w.cmdCancel};
         },
         true},
        {"calibration output (Cancel)", false,
         [] {
             auto w = std::make_unique<frmCal>();
             w->lblSer->setText("4400044");
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog& d) {
             auto& w = static_cast<frmCal&>(d);
             return std::vector<QWidget*>{w.cmdCal[0], w.cmdCancel};
         },
         true},
        {"version-up wizard (Cancel)", true,
         [] {
             auto w = std::make_unique<frmVersionUp>();
             w->askFamily();
             return std::unique_ptr<QDialog>(std::move(w));
         },
         [](QDialog& d) {
             auto& w = static_cast<frmVersionUp&>(d);
             return std::vector<QWidget*>{w.cmdNext, w.cmdCancel};
         },
         true},
        {"adjustment (close box only)", false,
         [] { return std::unique_ptr<QDialog>(std::make_unique<frmUSBCheck>()); },
         [](QDialog& d) {
             auto& w = static_cast<frmUSBCheck&>(d);
             // The window itself is in the list, so Escape is also tried with no child widget
             // focused.
             return std::vector<QWidget*>{w.txtSendBox, w.txtMain, w.cmdSend, w.cmdAdjust[7], &w};
         },
         false},
    };
    for (const Case& c : cases) {
        kmsim::MeterConfig meter = mainttest::Quick(kSerial, 3);
        meter.versionup = c.versionUp;
        // Version-up cases connect with kConnectVersionUpOne so the meter waits in that mode; the
        // others use kConnectDone.
        Connect({meter}, c.versionUp ? kConnectVersionUpOne : kConnectDone);
        std::unique_ptr<QDialog> window = c.open();
        // The check runs once for each focus widget; ASSERT_NO_FATAL_FAILURE ends the test at a
        // fatal failure inside the helper.
        ASSERT_NO_FATAL_FAILURE(testsupport::EscapeFromEach(
            *window, c.focus(*window), c.name, [&] { EXPECT_EQ(window->isVisible(), !c.closes); }));
        // A window that survives Escape must still close by its close box, which shows that Escape
        // was ignored rather than the window being unclosable.
        if (!c.closes) {
            SCOPED_TRACE(std::string(c.name) + ", the close box");
            testsupport::UserInput::CloseRequest(window.get()).post();
            // The request is only posted, so it has to be delivered before isVisible is checked.
            testsupport::DeliverQueuedInput();
            EXPECT_FALSE(window->isVisible());
        }
        // The window is destroyed before TearDown, and TearDown followed by SetUp gives the next
        // case a fresh fixture within this single test.
        window.reset();
        TearDown();
        SetUp();
    }
}
