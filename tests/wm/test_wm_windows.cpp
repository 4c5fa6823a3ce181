// The program's windows under a real window manager: where they land, which one is in front,
// which window a progress window belongs to, and what their frames offer.
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "XProbe.h"
#include "core/frmStatusBar.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/RunGuard.h"
#include "platform/testing/DialogDoubles.h"
#include "platform/testing/Doubles.h"
#include "tests/support/ServingPump.h"
#include "tests/support/WhenModal.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/ChooserScanProgress.h"
#include "viewer/RegisterViewerWindows.h"
#include "viewer/frmSetWavFile.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/frmWaveDataCut.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmWaveProgress.h"

namespace {

using namespace std::chrono_literals;
using qttest::WhenModal;

constexpr int kSamples = 2000;

class WmWindows : public ::testing::Test {
protected:
    void SetUp() override {
        InitTables();
        gLangOffset = 5000;
        viewertest::WriteSignalPair(dir.path(), kSamples);
        gDataFolder = dir.path();
    }
    void TearDown() override { gMainWindowHooks = MainWindowHooks{}; }

    // The main window as start-up shows it.
    std::unique_ptr<mdiMain> ShowMain() {
        RegisterViewerWindows();
        auto main = std::make_unique<mdiMain>();
        main->tmrStatus->stop();
        main->show();
        EXPECT_TRUE(xwm::waitManaged(x, *main));
        // Settled: the frame moved onto the screen, and Qt knows where the window is.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return x.frameGeometry(main->winId()).top() == 0 &&
                       x.clientGeometry(main->winId()).topLeft() == main->mapToGlobal(QPoint(0, 0));
            },
            3000));
        return main;
    }

    static std::vector<frmWaveDataView*> Viewers() {
        std::vector<frmWaveDataView*> out;
        for (QWidget* w : gWaveViewForms)
            if (auto* v = dynamic_cast<frmWaveDataView*>(w)) out.push_back(v);
        return out;
    }

    // File > Open data file, choosing all channels of SIG.
    static void OpenDataFile(mdiMain& main) {
        WhenModal<frmSetWavFile>([](frmSetWavFile& w) {
            w.mnuLAllSelect_Click();
            w.cmdWaveView_Click();
        });
        main.mnuFDataFileLoad->trigger();
    }

    static void Cut(frmWaveDataView& v) {
        v.CursorMove(0, 0, 300);
        v.CursorMove(0, 1, 100);
        WhenModal<frmWaveDataCut>([](frmWaveDataCut& d) {
            d.lvwChName->topLevelItem(1)->setCheckState(0, Qt::Checked);
            d.cmdWaveCut_Click();
        });
        v.cmdCurCut_Click();
    }

    kmtest::TempFolder dir;
    testsupport::ServingPump pump;
    platform::testing::ScriptedMessageBox boxes;
    platform::testing::ScriptedDialogs dialogs;
    xwm::XProbe x;
};

// The main window sits at the top of the screen with its frame, title bar included, on screen:
// its frame buttons can be reached.
TEST_F(WmWindows, MainWindowFrameIsOnScreenNotItsClientAreaAtTheTop) {
    auto main = ShowMain();
    const QRect screen(QPoint(0, 0), x.screenSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.frameGeometry(main->winId()).top() == 0; }, 3000))
        << "the frame's top edge at the top of the screen, not " << x.frameGeometry(main->winId()).top();
    const QRect frame = x.frameGeometry(main->winId());
    const QRect client = x.clientGeometry(main->winId());
    EXPECT_GT(client.top(), frame.top()) << "a title bar above the client area";
    EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 2) << "centred across the screen";
}

// A viewer opened while another one is shown comes to the front and gets the focus: the screen
// shows it, and a click on it reaches it, not the viewer behind.
TEST_F(WmWindows, NewViewerComesToTheFrontNotBehindTheViewerInFront) {
    struct Case {
        const char* name;
        std::function<void(mdiMain&, frmWaveDataView& first)> open;
    };
    const Case cases[] = {
        {"Open data file", [this](mdiMain& main, frmWaveDataView&) {
             // Through the menu, with real clicks.
             WhenModal<frmSetWavFile>([](frmSetWavFile& w) {
                 w.mnuLAllSelect_Click();
                 w.cmdWaveView_Click();
             });
             const size_t before = Viewers().size();
             x.click(main.menuBar()->mapToGlobal(main.menuBar()->actionGeometry(main.mnuFile->menuAction()).center()));
             ASSERT_TRUE(QTest::qWaitFor([&] { return main.mnuFile->isVisible(); }, 3000));
             x.click(main.mnuFile->mapToGlobal(main.mnuFile->actionGeometry(main.mnuFDataFileLoad).center()));
             ASSERT_TRUE(QTest::qWaitFor([&] { return Viewers().size() > before; }, 5000));
         }},
        {"Cut", [](mdiMain&, frmWaveDataView& first) { Cut(first); }},
        {"Cut, confirmed with real clicks in the dialog", [this](mdiMain&, frmWaveDataView& first) {
             // The dialog takes the window manager's focus before its Cut button is clicked, so the
             // main window gets it back only after the new viewer was shown.
             first.CursorMove(0, 0, 300);
             first.CursorMove(0, 1, 100);
             WhenModal<frmWaveDataCut>([this](frmWaveDataCut& d) {
                 // The dialog is framed and placed before its button is clicked where it stands.
                 if (!xwm::waitManaged(x, d)) ADD_FAILURE() << "dialog not shown";
                 const xwm::Xid dialog = d.winId();
                 if (!QTest::qWaitFor([&] { return x.activeWindow() == dialog; }, 5000)) ADD_FAILURE() << "dialog not active";
                 d.lvwChName->topLevelItem(1)->setCheckState(0, Qt::Checked);
                 QPointer<frmWaveDataCut> open(&d);
                 x.click(d.cmdWaveCut->mapToGlobal(d.cmdWaveCut->rect().center()));
                 // A click that does not reach the button must fail the case, not leave the modal
                 // dialog waiting until the test is killed.
                 if (!QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000)) {
                     ADD_FAILURE() << "the dialog's Cut click did not reach it";
                     open->reject();
                 }
             });
             x.click(first.cmdCurCut->mapToGlobal(first.cmdCurCut->rect().center()));
             ASSERT_TRUE(QTest::qWaitFor([&] { return Viewers().size() == 2; }, 5000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto main = ShowMain();
        main->resize(1200, 800);
        OpenDataFile(*main);
        ASSERT_EQ(Viewers().size(), 1u);
        frmWaveDataView* first = Viewers()[0];
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->mdiArea->activeSubWindow() == first->parentWidget(); }, 5000));
        // The user works in the first viewer: shows its cursors with a real click.
        x.click(first->chkCur->mapToGlobal(QPoint(6, first->chkCur->height() / 2)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->chkCur->isChecked(); }, 3000));
        c.open(*main, *first);
        ASSERT_EQ(Viewers().size(), 2u);
        frmWaveDataView* second = Viewers()[0] == first ? Viewers()[1] : Viewers()[0];
        auto* sub = qobject_cast<QMdiSubWindow*>(second->parentWidget());
        ASSERT_NE(sub, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.activeWindow() == main->winId(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(main->mdiArea->activeSubWindow(), sub) << "the new viewer has the focus";
        EXPECT_EQ(main->mdiArea->subWindowList(QMdiArea::StackingOrder).last(), sub) << "the new viewer is in front";
        // What the screen shows where the new viewer is: the new viewer.
        const QRect place(second->mapToGlobal(QPoint(0, 0)), second->size());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return xwm::inkShare(x.grab(place), second->grab().toImage()) > 0.9; }, 3000))
            << "ink share " << xwm::inkShare(x.grab(place), second->grab().toImage());
        // A real click on the new viewer's cursor box ticks the new viewer's box.
        const bool before = second->chkCur->isChecked(), firstBefore = first->chkCur->isChecked();
        x.click(second->chkCur->mapToGlobal(QPoint(6, second->chkCur->height() / 2)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return second->chkCur->isChecked() != before; }, 3000));
        EXPECT_EQ(first->chkCur->isChecked(), firstBefore) << "the click went to the viewer behind";
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A viewer's close box clicked through the X server while the viewer draws: the click is served at
// the drawing's next serving of events, the drawing stops after the column it was served in, and
// only then does the viewer close; the program goes on. On the test clock a frame of the screen
// passes between two looks, so the drawing serves events at every point it offers, and the click
// is given at the third.
TEST_F(WmWindows, AViewersCloseBoxClickedWhileItDrawsClosesItOnceTheDrawingHasStopped) {
    auto main = ShowMain();
    main->resize(1200, 800);
    platform::testing::ManualClock clock;
    clock.msPerLook = frmWaveDataView::kScreenFrameMs;
    xwm::InputSeen seen;
    struct StepPump : testsupport::ServingPump {
        void doEvents() override {
            ++pumps;
            if (onPump) onPump(pumps);
            ServingPump::doEvents();
        }
        int pumps = 0;
        std::function<void(int)> onPump;
    } stepping;
    int servedAt = 0;         // the serving in which the click reached the program
    int32_t readWhenServed = -1;  // the columns read by then
    QPointer<frmWaveDataView> drawn;
    stepping.onPump = [&](int n) {
        if (n != 3) return;
        const auto viewers = Viewers();
        if (viewers.size() != 1) return ADD_FAILURE() << "no viewer while drawing";
        drawn = viewers[0];
        auto* sub = qobject_cast<QMdiSubWindow*>(drawn->parentWidget());
        if (!sub) return ADD_FAILURE() << "the viewer has no frame";
        QStyleOptionTitleBar bar;
        bar.initFrom(sub);
        bar.subControls = QStyle::SC_All;
        bar.titleBarFlags = sub->windowFlags();
        bar.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub));
        const QRect box = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub);
        if (!box.isValid()) return ADD_FAILURE() << "the viewer's frame has no close box";
        const int released = seen.counts().buttonReleases;
        x.click(sub->mapToGlobal(box.center()));
        x.sync();
        // Served as the program serves it: here, within the drawing's serving of events.
        if (!QTest::qWaitFor([&] { return seen.counts().buttonReleases > released; }, 10000))
            return ADD_FAILURE() << "the click never reached the program";
        stepping.ServingPump::doEvents();
        servedAt = n;
        const auto& columns = drawn->viewColumns()[0];
        readWhenServed = 0;
        while (readWhenServed < static_cast<int32_t>(columns.DatCnt.size()) && columns.IsRead(readWhenServed))
            ++readWhenServed;
        EXPECT_TRUE(drawn) << "the viewer closed under its drawing";
    };
    OpenDataFile(*main);
    stepping.onPump = nullptr;
    ASSERT_EQ(servedAt, 3);
    EXPECT_EQ(stepping.pumps, servedAt) << "the drawing went on after the close was served";
    EXPECT_GT(readWhenServed, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawn && Viewers().empty(); }, 5000)) << "the viewer stayed open";
    EXPECT_TRUE(main->isVisible()) << "the program ended with the viewer";
    EXPECT_TRUE(boxes.shown.empty()) << "a box was shown";
}

}  // namespace

namespace {

// A progress window belongs to the window it reports on: a click on that window leaves the
// progress window in front of it.
TEST_F(WmWindows, ProgressWindowsBelongToTheirWindowAndStayInFrontWhenItIsClicked) {
    struct Case {
        const char* name;
        std::function<QWidget&()> show;
        std::function<void()> unload;
    };
    const Case cases[] = {
        {"progress of instrument runs and card transfers",
         [] () -> QWidget& { frmStatusBar& w = frmStatusBar::Get(); w.setWindowTitle("Balance"); w.show(); return w; },
         [] { frmStatusBar::Unload(); }},
        {"viewer progress",
         [] () -> QWidget& { frmWaveProgress& w = frmWaveProgress::Get(); w.setViewMode(1, 0); w.show(); return w; },
         [] { frmWaveProgress::Unload(); }},
    };
    auto main = ShowMain();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.activeWindow() == main->winId(); }, 5000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget& progress = c.show();
        ASSERT_TRUE(xwm::waitManaged(x, progress));
        EXPECT_EQ(x.transientFor(progress.winId()), main->winId());
        EXPECT_FALSE(x.allows(progress.winId(), "_NET_WM_ACTION_MAXIMIZE_HORZ")) << "a fixed window";
        EXPECT_FALSE(x.allows(progress.winId(), "_NET_WM_ACTION_RESIZE")) << "a fixed window";
        // The user clicks the main window's status area, below the progress window.
        x.click(main->mapToGlobal(QPoint(20, main->height() - 20)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.activeWindow() == main->winId(); }, 3000));
        QTest::qWait(100);
        const auto order = x.stacking();
        auto pos = [&](xwm::Xid id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
        EXPECT_GT(pos(progress.winId()), pos(main->winId())) << "the progress window dropped behind";
        c.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A progress window that says the program reads a folder is on the screen, with that line, before
// the read holds the program: the window manager maps a new window only some time after it is shown,
// so a window shown just before a long read would stay blank through it.
TEST_F(WmWindows, AProgressWindowIsOnScreenWithItsLineBeforeAFolderIsRead) {
    // The program's pump; each time the program puts its windows on screen while `watched` shows the
    // line looked for, the UI thread then holds (as a long read holds it) while the screen is looked at.
    struct LookingPump : testsupport::ServingPump {
        void showWindowsNow() override {
            platform::ShowWindowsNow();
            QWidget* w = watched ? watched() : nullptr;
            if (!w || !w->isVisible()) return;
            const QImage drawn = w->grab().toImage();
            const QRect place(w->mapToGlobal(QPoint(0, 0)), w->size());
            QImage shot;
            input.after(150ms, [&](xwm::XProbe& p) { shot = p.grab(place); });
            if (!input.waitIdle(10s)) return;
            looks.push_back(xwm::flatShare(shot) < 0.95 && xwm::inkShare(shot, drawn) > 0.8);
        }
        std::function<QWidget*()> watched;
        std::vector<bool> looks;  // whether the screen showed the window as it drew itself
        xwm::XScheduler input;
    };
    platform::InstallInstrumentWait();  // as the program runs: windows shown are waited for
    auto main = ShowMain();
    OpenDataFile(*main);
    ASSERT_EQ(Viewers().size(), 1u);
    frmWaveDataView& viewer = *Viewers().front();
    const QString reading = QString::fromStdString(GetText(kTextReadingFolder));
    {
        SCOPED_TRACE("the viewer's CSV export reading its save folder");
        LookingPump looking;
        looking.watched = [&]() -> QWidget* {
            if (!frmWaveProgress::IsLoaded() || !frmWaveProgress::Get().lblCap->text().endsWith(reading))
                return nullptr;
            return &frmWaveProgress::Get();
        };
        WhenModal<frmWaveDataCSV>([&](frmWaveDataCSV& d) {
            dialogs.queueFile(dir / "view.csv");
            d.cmdFileName_Click();
            d.cmdCSVSave_Click();
        });
        viewer.cmdCSVSave_Click();
        ASSERT_FALSE(looking.looks.empty()) << "the line was never put on screen before the read";
        EXPECT_TRUE(looking.looks.back()) << "the screen did not show the progress window's line";
        EXPECT_TRUE(std::filesystem::exists(dir / "view.csv"));
    }
    {
        SCOPED_TRACE("the data file chooser's scan, long enough to show its progress");
        platform::testing::ManualClock clock;
        clock.msPerLook = ChooserScanProgress::kShowAfterMs;
        LookingPump looking;
        looking.watched = []() -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = dynamic_cast<ChooserScanProgress*>(w); p && p->isVisible()) return p;
            return nullptr;
        };
        WhenModal<frmSetWavFile>([](frmSetWavFile& w) { w.cmdCancel_Click(); });
        main->mnuFDataFileLoad->trigger();
        ASSERT_FALSE(looking.looks.empty()) << "the scan's progress was never put on screen";
        EXPECT_TRUE(looking.looks.front()) << "the screen did not show the scan's progress";
    }
    platform::setPump(&pump);
}

}  // namespace
