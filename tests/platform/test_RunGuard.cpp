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
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <vector>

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
