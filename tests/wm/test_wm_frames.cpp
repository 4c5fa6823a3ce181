// What each window of the program asks of the window manager for its frame: the main window can
// be minimised and maximised; every other window is fixed, with neither button asked for, and the
// window manager offers neither resizing nor maximising it.
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "XProbe.h"
#include "core/frmMassage.h"
#include "core/frmMsgButton.h"
#include "core/frmStatusBar.h"
#include "core/frmVersion.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "datafiles/frmBin_CSV.h"
#include "datafiles/frmRouteDirectory.h"
#include "datafiles/frmSelectFolder.h"
#include "datafiles/frmSetFileSer.h"
#include "maintenance/frmCal.h"
#include "maintenance/frmCheck.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "monitors/frmMoniBarSet.h"
#include "monitors/frmMoniCircleSet.h"
#include "monitors/frmMoniNumSet.h"
#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniXYSet.h"
#include "monitors/frmSetMonitor.h"
#include "platform/testing/DialogDoubles.h"
#include "platform/testing/Doubles.h"
#include "settings/frmDataTime.h"
#include "settings/frmList.h"
#include "settings/frmSetting.h"
#include "tests/core/FileTestSupport.h"
#include "viewer/frmSetWavFile.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/frmWaveDataCut.h"
#include "viewer/frmWaveDataSet.h"
#include "viewer/frmWaveProgress.h"

namespace {

// Gives each case a factory rather than a built window, so a window is made only when its case
// runs; W must be default-constructible.
template <typename W>
std::function<std::unique_ptr<QWidget>()> Make() {
    return [] { return std::make_unique<W>(); };
}

TEST(WmFrames, OnlyTheMainWindowAsksForMinimiseAndMaximiseAndEveryOtherWindowIsFixed) {
    // The globals are set before the main window and every case window are made.
    InitTables();
    gLangOffset = 5000;
    kmtest::TempFolder dir;
    gDataFolder = dir.path() + "/";
    gSelSerial = 9999999;
    // These doubles are declared before every window, so they are destroyed after all of them.
    platform::testing::ManualPump pump;
    platform::testing::ScriptedMessageBox boxes;
    platform::testing::ScriptedDialogs dialogs;
    xwm::XProbe x;

    auto main = std::make_unique<mdiMain>();
    // The status timer is stopped so that it does not fire while the test waits on the window
    // manager.
    main->tmrStatus->stop();
    main->show();
    // The main window stays shown for the whole test, so each fixed window below opens over it.
    ASSERT_TRUE(xwm::waitManaged(x, *main));
    // The first pair checks what the window asks for; the second checks what the window manager
    // offers in return.
    EXPECT_TRUE(x.asksMinimize(main->winId()));
    EXPECT_TRUE(x.asksMaximize(main->winId()));
    EXPECT_TRUE(x.allows(main->winId(), "_NET_WM_ACTION_MINIMIZE"));
    EXPECT_TRUE(x.allows(main->winId(), "_NET_WM_ACTION_MAXIMIZE_HORZ"));

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {"version", Make<frmVersion>()},
        {"printing notice", Make<frmMassage>()},
        {"countdown box", Make<frmMsgButton>()},
        {"instrument chooser", Make<frmSelectMeterCh>()},
        {"measurement settings", Make<frmSetting>()},
        {"clock", Make<frmDataTime>()},
        {"settings list", Make<frmList>()},
        {"CSV converter", Make<frmBin_CSV>()},
        {"folder chooser", Make<frmSelectFolder>()},
        {"data file chooser", Make<frmSetWavFile>()},
        {"channel display settings", Make<frmWaveDataSet>()},
        {"cut", Make<frmWaveDataCut>()},
        {"CSV export", Make<frmWaveDataCSV>()},
        {"monitor chooser", Make<frmSetMonitor>()},
        {"numeric monitor settings", Make<frmMoniNumSet>()},
        {"wave monitor settings", Make<frmMoniWavSet>()},
        {"X-Y monitor settings", Make<frmMoniX_YSet>()},
        {"bar monitor settings", Make<frmMoniBarSet>()},
        {"circle monitor settings", Make<frmMoniCircleSet>()},
        {"name editor", Make<frmSetFileSer>()},
        {"card reader", Make<frmRouteDirectory>()},
        {"self check", Make<frmCheck>()},
        {"calibration output", Make<frmCal>()},
    };
    // An ASSERT in a lambda returns only from the lambda, so a window that is never managed skips
    // its four checks and the loop goes on to the next case.
    auto check = [&](QWidget& w) {
        w.show();
        ASSERT_TRUE(xwm::waitManaged(x, w));
        const xwm::Xid id = w.winId();
        EXPECT_FALSE(x.asksMinimize(id));
        EXPECT_FALSE(x.asksMaximize(id));
        EXPECT_FALSE(x.allows(id, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
        EXPECT_FALSE(x.allows(id, "_NET_WM_ACTION_RESIZE"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is destroyed at the end of each pass, before the next one is made, so only
        // one case window is up at a time.
        auto w = c.make();
        check(*w);
    }
    {
        SCOPED_TRACE("progress");
        // The two progress windows are reached through Get instead of a factory, and each is
        // unloaded once checked.
        check(frmStatusBar::Get());
        frmStatusBar::Unload();
    }
    {
        SCOPED_TRACE("viewer progress");
        check(frmWaveProgress::Get());
        frmWaveProgress::Unload();
    }
    // Widgets queued with deleteLater are deleted now, while the probe and the doubles declared
    // above still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Returns the hooks to a default-constructed value, so later tests in the same process do not
    // see whatever was set during this one.
    gMainWindowHooks = MainWindowHooks{};
}

}  // namespace
