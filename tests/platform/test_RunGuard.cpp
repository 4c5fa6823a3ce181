// Runs holding their window: real key presses and close events sent to shown windows on the
// offscreen platform while a guard is held.
#include "platform/qt/RunGuard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/qt/EscapeKey.h"
#include "platform/testing/Doubles.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/UserInput.h"

#include <gtest/gtest.h>

namespace {

using platform::CloseDuringRun;
using platform::RunGuard;

// A dialog with a text box (Escape reaches it first and propagates to the dialog) and a Cancel
// button closing it through reject(), as the program's windows do.
class RunDialog : public QDialog {
public:
    RunDialog() {
        edit = new QLineEdit(this);
        edit->setGeometry(10, 10, 120, 24);
        cancel = new QPushButton("Cancel", this);
        cancel->setGeometry(10, 40, 80, 24);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        resize(200, 80);
    }
    void reject() override {
        if (platform::RefuseOrDeferClose(this)) return;
        ++rejects;
        QDialog::reject();
    }
    QLineEdit* edit;
    QPushButton* cancel;
    int rejects = 0;
};

class RunGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<RunDialog>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->edit->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { platform::SetInstrumentRunListener(nullptr); }

    // Every way the user asks the window to close: Escape in the text box, Escape on the dialog,
    // the close box (a close event), the window's own Cancel button.
    void AskToCloseEveryWay() {
        QTest::keyClick(dialog->edit, Qt::Key_Escape);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCloseEvent closeBox;
        QApplication::sendEvent(dialog.get(), &closeBox);
        EXPECT_FALSE(closeBox.isAccepted());
        EXPECT_FALSE(dialog->close());
        QTest::mouseClick(dialog->cancel, Qt::LeftButton);
        QApplication::processEvents();
    }

    std::unique_ptr<RunDialog> dialog;
};

TEST_F(RunGuardTest, RefusedCloseRequestsLeaveTheWindowOpenDuringAndAfterTheRun) {
    {
        RunGuard busy(dialog.get(), CloseDuringRun::Refuse);
        EXPECT_TRUE(platform::IsRunHeld(dialog.get()));
        AskToCloseEveryWay();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->rejects, 0);
        EXPECT_TRUE(busy.closeRequested());
    }
    QApplication::processEvents();
    EXPECT_FALSE(platform::IsRunHeld(dialog.get()));
    EXPECT_TRUE(dialog->isVisible()) << "a refused request is forgotten";
    // The window is the user's again.
    QTest::keyClick(dialog->edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->rejects, 1);
}

TEST_F(RunGuardTest, DeferredCloseRequestsCloseTheWindowOnceAfterTheRun) {
    {
        RunGuard busy(dialog.get(), CloseDuringRun::Defer);
        EXPECT_FALSE(busy.closeRequested());
        AskToCloseEveryWay();
        EXPECT_TRUE(busy.closeRequested());
        QApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(dialog->isVisible()) << "the close waits until the run's code has returned";
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->rejects, 1);
}

// A dialog closed by its close box only: Escape given during a run is no close request (a deferred
// guard would close the window after the run), and neither is it once the run is over; the close
// box closes the window as before.
TEST_F(RunGuardTest, EscapeInADialogKeptOpenOnEscapeIsNoCloseRequestDuringOrAfterTheRun) {
    platform::KeepOpenOnEscape(dialog.get());
    {
        RunGuard busy(dialog.get(), CloseDuringRun::Defer);
        QTest::keyClick(dialog->edit, Qt::Key_Escape);
        QTest::keyClick(dialog->cancel, Qt::Key_Escape);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(busy.closeRequested());
    }
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->edit, Qt::Key_Escape);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->rejects, 0);
    QCloseEvent closeBox;
    QApplication::sendEvent(dialog.get(), &closeBox);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->rejects, 1);
}

TEST_F(RunGuardTest, EscapeShortcutOfTheWindowDoesNotFireDuringTheRun) {
    int fired = 0;
    auto* stop = new QAction(dialog.get());
    stop->setShortcut(Qt::Key_Escape);
    dialog->addAction(stop);
    QObject::connect(stop, &QAction::triggered, [&fired] { ++fired; });
    {
        RunGuard busy(dialog.get(), CloseDuringRun::Refuse);
        QTest::keyClick(dialog->edit, Qt::Key_Escape);
        EXPECT_EQ(fired, 0);
        EXPECT_TRUE(busy.closeRequested());
    }
    QTest::keyClick(dialog->edit, Qt::Key_Escape);
    EXPECT_EQ(fired, 1) << "the shortcut works again after the run";
}

TEST_F(RunGuardTest, RunWithoutCloseRequestLeavesTheWindowOpen) {
    { RunGuard busy(dialog.get(), CloseDuringRun::Defer); }
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(RunGuardTest, ExceptionLeavingTheRunReleasesTheWindowAndTheInstrument) {
    try {
        RunGuard busy(dialog.get(), CloseDuringRun::Defer, true);
        QTest::keyClick(dialog->edit, Qt::Key_Escape);
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(platform::IsRunHeld(dialog.get()));
    EXPECT_FALSE(platform::InstrumentRunActive());
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible()) << "the close asked for during the run is still carried out";
}

TEST_F(RunGuardTest, NestedGuardsHoldTheWindowUntilTheLastIsReleased) {
    auto outer = std::make_unique<RunGuard>(dialog.get(), CloseDuringRun::Refuse);
    {
        RunGuard inner(dialog.get(), CloseDuringRun::Defer);
        QTest::keyClick(dialog->edit, Qt::Key_Escape);
        EXPECT_TRUE(inner.closeRequested());
        EXPECT_TRUE(outer->closeRequested());
    }
    QApplication::processEvents();
    EXPECT_TRUE(platform::IsRunHeld(dialog.get()));
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->edit, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    outer.reset();
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible()) << "the inner run's deferred close outlives the inner guard";
    EXPECT_EQ(dialog->rejects, 1);
}

TEST_F(RunGuardTest, WindowDeletedDuringTheRunIsNotTouchedAfterIt) {
    auto busy = std::make_unique<RunGuard>(dialog.get(), CloseDuringRun::Defer, true);
    QTest::keyClick(dialog->edit, Qt::Key_Escape);
    dialog.reset();
    busy.reset();
    QApplication::processEvents();
    EXPECT_FALSE(platform::InstrumentRunActive());
}

TEST_F(RunGuardTest, OtherWindowsAndMessageBoxesOfTheRunStillTakeEscape) {
    RunDialog other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    RunGuard busy(dialog.get(), CloseDuringRun::Refuse);
    // A box the run shows is a window of its own, parented to the held one.
    QDialog box(dialog.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(other.edit, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(RunGuardTest, InstrumentRunsAreAnnouncedOnceAtTheFirstStartAndTheLastEnd) {
    std::vector<bool> told;
    platform::SetInstrumentRunListener([&told](bool active) { told.push_back(active); });
    {
        RunGuard windowOnly(dialog.get(), CloseDuringRun::Refuse);
        EXPECT_FALSE(platform::InstrumentRunActive());
        RunGuard first(dialog.get(), CloseDuringRun::Refuse, true);
        EXPECT_TRUE(platform::InstrumentRunActive());
        RunGuard second(dialog.get(), CloseDuringRun::Defer, true);
    }
    EXPECT_FALSE(platform::InstrumentRunActive());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// A close asked for by one way alone (not together with Escape) on a deferred guard is kept for
// after the run: the window's Cancel button, or a caller's reject().
TEST_F(RunGuardTest, DeferredCloseAskedByOneWayAloneIsCarriedOutAfterTheRun) {
    struct Case {
        const char* way;
        std::function<void(RunDialog&)> ask;
    } cases[] = {
        {"Cancel button", [](RunDialog& d) { QTest::mouseClick(d.cancel, Qt::LeftButton); }},
        {"reject()", [](RunDialog& d) { d.reject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        RunDialog d;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        {
            RunGuard busy(&d, CloseDuringRun::Defer);
            c.ask(d);
            QApplication::processEvents();
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(busy.closeRequested());
        }
        QApplication::processEvents();
        EXPECT_FALSE(d.isVisible()) << "the request is carried out once the run is over";
        EXPECT_EQ(d.rejects, 1);
    }
}

// A text box that takes Escape for itself (it clears its text), so Escape never reaches the window.
class EscapeTakingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int escapes = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            ++escapes;
            clear();
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

TEST_F(RunGuardTest, EscapeInAChildThatTakesEscapeItselfIsCaughtForTheWindow) {
    auto* edit = new EscapeTakingEdit(dialog.get());
    edit->setGeometry(10, 10, 120, 24);
    edit->setText("typed");
    edit->show();
    edit->setFocus();
    QApplication::processEvents();
    {
        RunGuard busy(dialog.get(), CloseDuringRun::Defer);
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(edit->escapes, 0) << "the child acted on Escape during the run";
        EXPECT_EQ(edit->text(), "typed");
        EXPECT_TRUE(busy.closeRequested());
    }
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible()) << "the Escape was a close request, carried out after the run";
}

// --- The instrument wait: a blocking call runs while the windows stay painted and input is refused.

// Counts its paintings.
class PaintCounter : public QWidget {
public:
    std::atomic<int> paints{0};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        ++paints;
    }
};

bool WaitUntil(const std::function<bool()>& condition, int limitMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class InstrumentWaitTest : public RunGuardTest {
protected:
    void SetUp() override {
        RunGuardTest::SetUp();
        platform::InstallInstrumentWait();
        connect();
    }
    void TearDown() override {
        platform::setInstrumentWait(nullptr);
        RunGuardTest::TearDown();
    }
    void connect() {
        QObject::connect(dialog->cancel, &QPushButton::clicked, [this] { ++clicks; });
    }
    // What the user's input did, once everything queued has been delivered.
    struct Outcome {
        int clicks;
        QString text;
        bool open;
    };
    Outcome Settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        return {clicks, dialog->edit->text(), dialog->isVisible()};
    }
    // The dialog shown empty with the focus in its edit and no click counted yet; with `runWindow`,
    // an instrument run on that window (refusing a close), going on while the result lives.
    std::unique_ptr<RunGuard> ReadyForInput(QWidget* runWindow) {
        dialog->edit->clear();
        dialog->show();
        dialog->edit->setFocus();
        clicks = 0;
        QApplication::processEvents();
        std::unique_ptr<RunGuard> run;
        if (runWindow) run = std::make_unique<RunGuard>(runWindow, CloseDuringRun::Refuse, true);
        return run;
    }
    // The three things a user may do to the dialog.
    std::vector<std::pair<const char*, std::function<testsupport::UserInput()>>> Inputs() {
        return {{"click", [this] { return testsupport::UserInput::Click(dialog->cancel); }},
                {"key", [this] { return testsupport::UserInput::Key(dialog->edit, Qt::Key_X, "x"); }},
                {"close request", [this] { return testsupport::UserInput::CloseRequest(dialog.get()); }}};
    }
    int clicks = 0;
};

TEST_F(InstrumentWaitTest, WindowsArePaintedWhileTheCallBlocks) {
    PaintCounter counter;
    counter.resize(60, 40);
    counter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&counter));
    bool paintedMeanwhile = false;
    platform::instrumentWait().run([&] {
        const int before = counter.paints.load();
        QMetaObject::invokeMethod(&counter, [&counter] { counter.update(); }, Qt::QueuedConnection);
        paintedMeanwhile = WaitUntil([&] { return counter.paints.load() > before; }, 2000);
    });
    EXPECT_TRUE(paintedMeanwhile) << "the window was not repainted while the call blocked";
}

TEST_F(InstrumentWaitTest, WindowShownJustBeforeIsPaintedBeforeTheCallStarts) {
    PaintCounter counter;
    counter.resize(60, 40);
    counter.show();
    int paintsAtStart = -1;
    platform::instrumentWait().run([&] { paintsAtStart = counter.paints.load(); });
    EXPECT_GT(paintsAtStart, 0);
}

// A click, a key and a close request given at any moment of the call, up to its very end, are
// refused and never carried out afterwards.
TEST_F(InstrumentWaitTest, InputGivenAtAnyMomentOfTheCallIsNeverCarriedOut) {
    const struct Moment {
        const char* name;
        int beforeMs;  // into the call
        int afterMs;   // left of the call once posted
    } moments[] = {{"at once", 0, 150}, {"midway", 80, 80}, {"last moment", 150, 0}, {"in a quick call", 0, 0}};
    for (const auto& [what, make] : Inputs()) {
        for (const Moment& m : moments) {
            SCOPED_TRACE(std::string(what) + ", " + m.name);
            testsupport::UserInput input = make();
            platform::instrumentWait().run([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(m.beforeMs));
                input.post();
                std::this_thread::sleep_for(std::chrono::milliseconds(m.afterMs));
            });
            const Outcome after = Settle();
            EXPECT_EQ(after.clicks, 0);
            EXPECT_EQ(after.text, "");
            EXPECT_TRUE(after.open);
        }
    }
    // The same input outside a call is carried out: the refusal was the wait's.
    for (const auto& [what, make] : Inputs()) make().post();
    const Outcome free = Settle();
    EXPECT_EQ(free.clicks, 1);
    EXPECT_EQ(free.text, "x");
    EXPECT_FALSE(free.open);
}

// What a call throws reaches its caller; the calls after it, quick or slow, and a call made from
// an event served while another waits, all run and return.
TEST_F(InstrumentWaitTest, CallsAfterAFailureAndCallsInsideAWaitStillRun) {
    EXPECT_THROW(platform::instrumentWait().run([] { throw std::runtime_error("transfer failed"); }),
                 std::runtime_error);
    int ran = 0;
    for (int ms : {0, 20, 0}) {
        platform::instrumentWait().run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ++ran;
        });
    }
    EXPECT_EQ(ran, 3);

    bool innerRan = false;
    std::atomic<bool> innerDone{false};
    platform::instrumentWait().run([&] {
        QMetaObject::invokeMethod(
            dialog.get(),
            [&] {
                platform::instrumentWait().run([&] { innerRan = true; });
                innerDone = true;
            },
            Qt::QueuedConnection);
        WaitUntil([&] { return innerDone.load(); }, 2000);
    });
    EXPECT_TRUE(innerRan) << "a call made while another waited did not run";
}

// A window the program itself closes while an exchange goes on (a countdown box ending, a dialog's
// done()) closes then, whatever kind of exchange it is: only the window system's close requests
// are the user's.
TEST_F(InstrumentWaitTest, WindowTheProgramClosesDuringAnExchangeClosesAtOnce) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background exchange" : "exchange of the user's");
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        bool visibleAfterDone = true;
        {
            std::optional<platform::BackgroundExchanges> kept;
            if (background) kept.emplace();
            platform::instrumentWait().run([&] {
                std::atomic<bool> done{false};
                QMetaObject::invokeMethod(
                    dialog.get(),
                    [&] {
                        dialog->done(QDialog::Accepted);
                        visibleAfterDone = dialog->isVisible();
                        done = true;
                    },
                    Qt::QueuedConnection);
                WaitUntil([&] { return done.load(); }, 3000);
            });
        }
        EXPECT_FALSE(visibleAfterDone) << "the program's own close was held back as the user's";
        Settle();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
}

// A timer whose ticks keep falling inside exchanges (a tick comes in each exchange, with one turn of
// the event loop between two of them, as a busy status poll or monitor cycle gives) is never
// starved: each tick held back fires once the exchange is over, at the loop's next turn. A
// single-shot timer fires once; a timer stopped during the exchange not at all. The ticks are the
// timer's own events, sent in the middle of each exchange; its period is far longer than the test,
// so that none comes by the clock: on a loaded machine the timer's next tick fell due between the
// exchange and the loop's turn and was counted as a second one, which it rightly is.
TEST_F(InstrumentWaitTest, TimerTicksFallingInsideExchangesFireAfterEachOneAndAreNeverLost) {
    const struct {
        const char* name;
        bool singleShot;
        bool stopDuringExchange;
        bool firesByItselfFirst;  // its own next tick comes before the held one is delivered
        int exchanges;
        int firedAfterEach;  // per exchange
    } cases[] = {{"periodic timer", false, false, false, 5, 1},
                 {"single-shot timer", true, false, false, 3, 0},
                 {"timer stopped during the exchange", false, true, false, 1, 0},
                 {"timer firing by itself before its held tick is delivered", false, false, true, 3, 1}};
    constexpr int kNeverByTheClockMs = 3600 * 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTimer timer;
        timer.setInterval(kNeverByTheClockMs);
        timer.setSingleShot(c.singleShot);
        int fired = 0;
        QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
        timer.start();
        // The event the dispatcher sends when the timer is due, sent on the UI thread.
        const auto tick = [&timer] {
            QTimerEvent due(timer.timerId());
            QApplication::sendEvent(&timer, &due);
        };
        for (int i = 0; i < c.exchanges; ++i) {
            const int firedBefore = fired;
            int firedDuring = -1;
            platform::instrumentWait().run([&] {
                // A single-shot timer ticks once: later exchanges have none.
                std::atomic<bool> done{false};
                QMetaObject::invokeMethod(
                    &timer,
                    [&] {
                        if (!c.singleShot || i == 0) tick();
                        if (c.stopDuringExchange) timer.stop();
                        done = true;
                    },
                    Qt::QueuedConnection);
                WaitUntil([&] { return done.load(); }, 3000);
                firedDuring = fired;
            });
            EXPECT_EQ(firedDuring, firedBefore) << "exchange " << i << ": a timer started work in its middle";
            // Its own next tick comes before the loop's turn that delivers the held one: that one is
            // the tick owed, no second one follows.
            if (c.firesByItselfFirst) tick();
            QApplication::processEvents();
            const int expected = c.singleShot ? 1 : firedBefore + c.firedAfterEach;
            EXPECT_EQ(fired, expected) << "after exchange " << i;
        }
        // Nothing more is owed: a single-shot or stopped timer never fires again.
        QApplication::processEvents();
        if (c.singleShot) EXPECT_EQ(fired, 1);
        if (c.stopDuringExchange) EXPECT_EQ(fired, 0);
    }
}

TEST_F(InstrumentWaitTest, TimersWaitUntilTheCallHasReturned) {
    std::atomic<int> fired{0};
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start();
    int firedDuringCall = -1;
    platform::instrumentWait().run([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        firedDuringCall = fired.load();
    });
    EXPECT_EQ(firedDuringCall, 0) << "a timer started other work in the middle of the exchange";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired.load() > 0; }, 2000)) << "the timer works again afterwards";
}

// A timer let to tick during exchanges (a countdown, a window's layout) keeps its pace in the middle
// of one, a QTimer and an object with timers of its own alike, in an exchange of the user's as in a
// background one; every other timer's tick waits for the end of the exchange.
TEST_F(InstrumentWaitTest, TimersLetToTickDuringExchangesTickInTheirMiddleAndNoOtherTimerDoes) {
    class OwnTimers : public QObject {
    public:
        std::atomic<int> ticks{0};

    protected:
        void timerEvent(QTimerEvent*) override { ++ticks; }
    };
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background exchange" : "exchange of the user's");
        QTimer paced;
        paced.setInterval(5);
        std::atomic<int> pacedTicks{0};
        QObject::connect(&paced, &QTimer::timeout, [&pacedTicks] { ++pacedTicks; });
        OwnTimers own;
        QTimer held;
        held.setInterval(5);
        std::atomic<int> heldTicks{0};
        QObject::connect(&held, &QTimer::timeout, [&heldTicks] { ++heldTicks; });
        platform::TickDuringExchanges(&paced);
        platform::TickDuringExchanges(&own);
        paced.start();
        own.startTimer(5);
        held.start();
        bool pacedKeptPace = false;
        int heldDuring = -1;
        {
            std::optional<platform::BackgroundExchanges> kept;
            if (background) kept.emplace();
            platform::instrumentWait().run([&] {
                pacedKeptPace =
                    WaitUntil([&] { return pacedTicks.load() >= 3 && own.ticks.load() >= 3; }, 3000);
                heldDuring = heldTicks.load();
            });
        }
        EXPECT_TRUE(pacedKeptPace) << "held: " << pacedTicks.load() << " and " << own.ticks.load()
                                   << " ticks";
        EXPECT_EQ(heldDuring, 0) << "a timer not let to tick started work in the middle of the exchange";
    }
}

// While a run keeps one control usable (its Cancel), a click on that control reaches it, in the
// middle of an exchange as between two; a click on any other control, of the run's window or of
// another one, is refused.
TEST_F(InstrumentWaitTest, WhileOneControlIsKeptUsableAClickOnAnyOtherControlIsRefused) {
    auto* other = new QPushButton("Other", dialog.get());
    other->setGeometry(100, 40, 80, 24);
    other->show();
    RunDialog second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    std::atomic<int> usableClicks{0};
    int otherClicks = 0;
    QObject::connect(dialog->cancel, &QPushButton::clicked, [&usableClicks] { ++usableClicks; });
    QObject::connect(other, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
    QObject::connect(second.cancel, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
    RunGuard busy(dialog.get(), CloseDuringRun::Refuse, true);
    platform::UsableDuringRun usable(dialog->cancel);
    const struct {
        const char* moment;
        bool inExchange;
    } moments[] = {{"between two exchanges", false}, {"in the middle of an exchange", true}};
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        const int before = usableClicks.load();
        auto click = [&] {
            (testsupport::UserInput::Click(other) + testsupport::UserInput::Click(second.cancel) +
             testsupport::UserInput::Click(dialog->cancel))
                .post();
        };
        if (m.inExchange) {
            bool reached = false;
            platform::instrumentWait().run([&] {
                click();
                reached = WaitUntil([&] { return usableClicks.load() > before; }, 3000);
            });
            EXPECT_TRUE(reached) << "the usable control took no click in the middle of the exchange";
        } else {
            click();
        }
        Settle();
        EXPECT_EQ(usableClicks.load(), before + 1);
        EXPECT_EQ(otherClicks, 0) << "a click on another control was let through";
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(second.isVisible());
}

// The exchanges of the program's background work (status poll, monitor cycle): a click, a key and a
// close request given during one are not carried out in its middle but kept, and carried out in
// the order given once it is over; the windows paint meanwhile. During an instrument run the same
// background exchange refuses them, as the run does.
TEST_F(InstrumentWaitTest, BackgroundExchangeKeepsInputForAfterItUnlessARunIsGoing) {
    PaintCounter counter;
    counter.resize(60, 40);
    counter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&counter));
    for (const bool duringRun : {false, true}) {
        SCOPED_TRACE(duringRun ? "during an instrument run" : "background work alone");
        std::unique_ptr<RunGuard> run = ReadyForInput(duringRun ? &counter : nullptr);
        testsupport::UserInput input = testsupport::UserInput::Key(dialog->edit, Qt::Key_X, "x") +
                                       testsupport::UserInput::Click(dialog->cancel) +
                                       testsupport::UserInput::CloseRequest(dialog.get());
        bool paintedMeanwhile = false;
        {
            platform::BackgroundExchanges background;
            platform::instrumentWait().run([&] {
                input.post();
                const int before = counter.paints.load();
                QMetaObject::invokeMethod(&counter, [&counter] { counter.update(); }, Qt::QueuedConnection);
                paintedMeanwhile = WaitUntil([&] { return counter.paints.load() > before; }, 2000);
            });
        }
        EXPECT_TRUE(paintedMeanwhile) << "the window was not repainted while the call blocked";
        EXPECT_EQ(clicks, 0) << "the click was carried out in the middle of the exchange";
        EXPECT_EQ(dialog->edit->text(), "");
        run.reset();
        const Outcome after = Settle();
        if (duringRun) {
            EXPECT_EQ(after.clicks, 0);
            EXPECT_EQ(after.text, "");
            EXPECT_TRUE(after.open);
        } else {
            EXPECT_EQ(after.text, "x") << "the key was lost";
            EXPECT_EQ(after.clicks, 1) << "the click was lost";
            EXPECT_FALSE(after.open) << "the close request was lost";
        }
    }
}

// Notes the mouse events it gets: what they were and where.
class DragPad : public QWidget {
public:
    DragPad() { setMouseTracking(true); }
    std::vector<std::string> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override { note("press", e); }
    void mouseMoveEvent(QMouseEvent* e) override { note("move", e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note("release", e); }

private:
    void note(const char* what, const QMouseEvent* e) {
        const QPoint at = e->position().toPoint();
        seen.push_back(std::string(what) + " " + std::to_string(at.x()) + "," + std::to_string(at.y()));
    }
};

// A drag given during a background exchange, as the window system hands it to the program's window
// (press, moves with the button held, release), is carried out after the exchange as it was given:
// the moves between the press and the release, each at its own place.
TEST_F(InstrumentWaitTest, ADragGivenDuringABackgroundExchangeIsCarriedOutInItsOrderAfterIt) {
    DragPad pad;
    pad.resize(120, 80);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    QWindow* window = pad.windowHandle();
    const auto mouse = [&pad, window](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        return testsupport::UserInput::Posted(
            window, new QMouseEvent(type, QPointF(at), QPointF(pad.mapToGlobal(at)),
                                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier));
    };
    testsupport::UserInput drag = mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton) +
                                  mouse(QEvent::MouseMove, {20, 12}, Qt::LeftButton) +
                                  mouse(QEvent::MouseMove, {30, 14}, Qt::LeftButton) +
                                  mouse(QEvent::MouseMove, {40, 16}, Qt::LeftButton) +
                                  mouse(QEvent::MouseButtonRelease, {50, 18}, Qt::NoButton);
    {
        platform::BackgroundExchanges background;
        platform::instrumentWait().run([&] {
            drag.post();
            // Served by the wait, after the drag.
            std::atomic<bool> served{false};
            QMetaObject::invokeMethod(&pad, [&served] { served = true; }, Qt::QueuedConnection);
            EXPECT_TRUE(WaitUntil([&] { return served.load(); }));
        });
    }
    EXPECT_TRUE(pad.seen.empty()) << "part of the drag was carried out in the middle of the exchange";
    Settle();
    EXPECT_EQ(pad.seen, (std::vector<std::string>{"press 10,10", "move 20,12", "move 30,14", "move 40,16",
                                                  "release 50,18"}));
}

// Background work that makes several exchanges in a row hands the user's input over between two of
// them (CarryOutKeptInput): what was given during the first is carried out, whole and in order,
// before the second starts, without a turn of the event loop; during an instrument run nothing is.
TEST_F(InstrumentWaitTest, KeptInputIsCarriedOutBetweenTwoBackgroundExchanges) {
    for (const bool duringRun : {false, true}) {
        SCOPED_TRACE(duringRun ? "during an instrument run" : "background work alone");
        std::unique_ptr<RunGuard> run = ReadyForInput(duringRun ? dialog.get() : nullptr);
        testsupport::UserInput input = testsupport::UserInput::Key(dialog->edit, Qt::Key_X, "x") +
                                       testsupport::UserInput::Key(dialog->edit, Qt::Key_Y, "y") +
                                       testsupport::UserInput::Click(dialog->cancel);
        int clicksBeforeSecond = -1;
        QString textBeforeSecond;
        {
            platform::BackgroundExchanges background;
            platform::instrumentWait().run([&] {
                input.post();
                WaitUntil([] { return false; }, 50);
            });
            platform::CarryOutKeptInput();
            platform::instrumentWait().run([&] {
                clicksBeforeSecond = clicks;
                textBeforeSecond = dialog->edit->text();
            });
        }
        if (duringRun) {
            EXPECT_EQ(clicksBeforeSecond, 0);
            EXPECT_EQ(textBeforeSecond, "");
            run.reset();
            Settle();
        } else {
            EXPECT_EQ(textBeforeSecond, "xy") << "the keys waited for the end of the background work";
            EXPECT_EQ(clicksBeforeSecond, 1) << "the click waited for the end of the background work";
            const Outcome after = Settle();
            EXPECT_EQ(after.clicks, 1) << "the click was carried out twice";
            EXPECT_EQ(after.text, "xy");
        }
    }
}

// The wait cursor shows once an exchange has taken more than half a second on the program's
// clock, and goes with the exchange. The clock moves only when the test moves it, on the UI thread.
TEST_F(InstrumentWaitTest, WaitCursorShowsOnceAnExchangeHasTakenHalfASecond) {
    platform::testing::ManualClock clock;
    // Runs `f` on the UI thread while the call waits, and returns once it has run.
    auto onUiThread = [](std::function<void()> f) {
        std::atomic<bool> ran{false};
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                f();
                ran = true;
            },
            Qt::QueuedConnection);
        return WaitUntil([&] { return ran.load(); }, 5000);
    };
    auto cursorShown = [] { return QApplication::overrideCursor() != nullptr; };
    bool shownEarly = true;
    bool shownLate = false;
    platform::instrumentWait().run([&] {
        ASSERT_TRUE(onUiThread([&] { clock.advance(450); }));
        bool early = false;
        for (int round = 0; round < 3; ++round)
            ASSERT_TRUE(onUiThread([&] { early = early || cursorShown(); }));
        shownEarly = early;
        ASSERT_TRUE(onUiThread([&] { clock.advance(100); }));
        // The wait looks at the clock at least at every tick of its own; asked until it shows.
        const bool shown = WaitUntil(
            [&] {
                bool now = false;
                return onUiThread([&] { now = cursorShown(); }) && now;
            },
            5000);
        shownLate = shown;
    });
    EXPECT_FALSE(shownEarly) << "the cursor came before half a second";
    EXPECT_TRUE(shownLate) << "no wait cursor after half a second";
    EXPECT_FALSE(cursorShown()) << "the cursor stayed after the exchange";

    // A quick exchange, however long the machine takes, shows none.
    bool shownInQuickCall = false;
    platform::instrumentWait().run([&] {
        ASSERT_TRUE(onUiThread([&] { shownInQuickCall = cursorShown(); }));
    });
    EXPECT_FALSE(shownInQuickCall);
}

// While an instrument run is going, the windows that were open take no input; the boxes the run
// opens on top do. Input given in the run's last moments is refused with it.
TEST_F(InstrumentWaitTest, InstrumentRunRefusesInputToOpenWindowsButNotToItsOwnBoxes) {
    RunDialog other;
    int otherClicks = 0;
    QObject::connect(other.cancel, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    {
        RunGuard busy(dialog.get(), CloseDuringRun::Refuse, true);
        QTest::mouseClick(other.cancel, Qt::LeftButton);
        QTest::keyClicks(other.edit, "ab");
        QTest::mouseClick(dialog->cancel, Qt::LeftButton);
        EXPECT_EQ(otherClicks, 0);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(other.edit->text(), "");
        EXPECT_TRUE(other.isVisible());

        QDialog question(dialog.get());
        question.setModal(true);
        auto* ok = new QPushButton("OK", &question);
        QObject::connect(ok, &QPushButton::clicked, &question, &QDialog::accept);
        question.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(question.isVisible()) << "the run's own box must take the answer";

        // Given just before the run ends, delivered only after it.
        testsupport::UserInput::Click(other.cancel).post();
        testsupport::UserInput::CloseRequest(&other).post();
    }
    QApplication::processEvents();
    EXPECT_EQ(otherClicks, 0);
    EXPECT_TRUE(other.isVisible());
    QTest::mouseClick(other.cancel, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1) << "the window is the user's again after the run";
}

// Escape is a close request during a run only where it closes the window (a dialog, which Escape
// cancels; the tests above). In a window where Escape closes nothing (a viewer, a monitor), framed
// in the main window or a top-level of its own, Escape does during the run what it does after it:
// the widget with the focus takes it and the window stays.
TEST(RunGuardEscape, EscapeInAWindowThatHasNoCloseByEscapeIsNoCloseRequestDuringTheRun) {
    for (const bool framed : {true, false}) {
        SCOPED_TRACE(framed ? "framed in the main window" : "a top-level window of its own");
        QMainWindow frame;
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        frame.resize(500, 400);
        auto owned = std::make_unique<QWidget>();
        QWidget* window = owned.get();
        auto* edit = new EscapeTakingEdit(window);
        edit->setGeometry(10, 10, 120, 24);
        QPointer<QMdiSubWindow> sub;
        if (framed) {
            sub = area->addSubWindow(owned.release());
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            sub->show();
        } else {
            window->resize(200, 80);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        edit->setFocus();
        QApplication::processEvents();
        {
            RunGuard busy(window, CloseDuringRun::Defer);
            QTest::keyClick(edit, Qt::Key_Escape);
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_EQ(edit->escapes, 1) << "the widget did not get its Escape";
            EXPECT_FALSE(busy.closeRequested());
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (framed) ASSERT_FALSE(sub.isNull()) << "the window closed after the run";
        EXPECT_TRUE(window->isVisible());
    }
}

TEST(RunGuardMdi, ChildWindowKeepsItsFrameDuringTheRunAndClosesWithItAfter) {
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    frame.resize(500, 400);
    auto* child = new QWidget;
    auto* edit = new QLineEdit(child);
    QPointer<QMdiSubWindow> sub = area->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    sub->show();
    {
        RunGuard busy(child, CloseDuringRun::Defer);
        EXPECT_FALSE(sub->close()) << "the close box of the MDI frame";
        EXPECT_FALSE(child->close());
        QTest::keyClick(edit, Qt::Key_Escape);
        QApplication::processEvents();
        ASSERT_FALSE(sub.isNull());
        EXPECT_TRUE(child->isVisible());
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull()) << "the frame closes with its window";
}

}  // namespace
