// The one deferral of instrument commands, with a monitor cycle held open by the test (a manual
// cycle scope) and small dialogs on the offscreen platform: when a command runs, how often, for
// which windows, and what its window does while it waits.
#include "core/InstrumentCommand.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mdlMain.h"

namespace {

// A dialog with a value box, an instrument command (Send) that records the value it would send,
// and a Cancel.
class CommandWindow : public QDialog {
public:
    explicit CommandWindow(std::vector<std::string>& sent, const std::string& name) {
        value = new QLineEdit("1", this);
        value->setGeometry(10, 10, 100, 24);
        send = new QPushButton("Send", this);
        send->setGeometry(10, 40, 80, 24);
        cancel = new QPushButton("Cancel", this);
        cancel->setGeometry(100, 40, 80, 24);
        ConnectInstrumentCommand(
            send, this, [this, &sent, name] { sent.push_back(name + " " + value->text().toStdString()); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        KeepUsableWhileCommandsWait(cancel);
        resize(200, 80);
    }
    QLineEdit* value;
    QPushButton* send;
    QPushButton* cancel;
};

class InstrumentCommandTest : public ::testing::Test {
protected:
    void TearDown() override {
        ResetProgramState();
        for (const QPointer<CommandWindow>& w : windows_) delete w.data();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CommandWindow* Shown(const std::string& name) {
        auto* w = new CommandWindow(sent, name);
        windows_.emplace_back(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    // What the main loop does once the cycle has returned.
    void CycleReturns() { RunActionsAfterMonitorCycle(); }

    std::vector<std::string> sent;

private:
    std::vector<QPointer<CommandWindow>> windows_;
};

}  // namespace

// Outside a cycle a command runs at once; inside one it waits until the cycle has returned, then
// runs once however often it was given, and can be given again after.
TEST_F(InstrumentCommandTest, ACommandRunsOnceAfterTheCycleHowEverOftenItWasGivenInside) {
    CommandWindow* w = Shown("a");
    QTest::mouseClick(w->send, Qt::LeftButton);
    EXPECT_EQ(sent, std::vector<std::string>{"a 1"});
    sent.clear();
    {
        MonitorCycleScope unfinished;
        for (int i = 0; i < 3; ++i) QTest::mouseClick(w->send, Qt::LeftButton);
        // A double click as the window system gives it.
        QTest::mousePress(w->send, Qt::LeftButton);
        QTest::mouseRelease(w->send, Qt::LeftButton);
        QTest::mouseDClick(w->send, Qt::LeftButton);
        QTest::mouseRelease(w->send, Qt::LeftButton);
        EXPECT_TRUE(sent.empty()) << "the command ran inside the unfinished cycle";
        EXPECT_TRUE(InstrumentCommandWaits(w));
    }
    CycleReturns();
    EXPECT_EQ(sent, std::vector<std::string>{"a 1"}) << "the command ran once per click";
    EXPECT_FALSE(InstrumentCommandWaits(w));
    {
        MonitorCycleScope unfinished;
        QTest::mouseClick(w->send, Qt::LeftButton);
    }
    CycleReturns();
    EXPECT_EQ(sent, (std::vector<std::string>{"a 1", "a 1"})) << "given again after it ran";
}

// A command whose window was closed while it waited is dropped, however the window went; the
// command of a window still open runs in its turn. Nothing is run inside a window whose deletion is
// posted.
TEST_F(InstrumentCommandTest, ACommandOfAWindowClosedWhileItWaitedIsDropped) {
    struct Case {
        const char* name;
        std::function<void(CommandWindow*)> closeIt;
    };
    const Case cases[] = {
        {"Escape", [](CommandWindow* w) { QTest::keyClick(w->value, Qt::Key_Escape); }},
        {"Cancel", [](CommandWindow* w) { QTest::mouseClick(w->cancel, Qt::LeftButton); }},
        {"close box", [](CommandWindow* w) { w->close(); }},
        {"hidden, kept", [](CommandWindow* w) {
             w->setAttribute(Qt::WA_DeleteOnClose, false);
             w->hide();
         }},
        {"deletion posted while shown", [](CommandWindow* w) { w->deleteLater(); }},
        {"deleted", [](CommandWindow* w) { delete w; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        QPointer<CommandWindow> closed = Shown("closed");
        CommandWindow* open = Shown("open");
        {
            MonitorCycleScope unfinished;
            QTest::mouseClick(closed->send, Qt::LeftButton);
            QTest::mouseClick(open->send, Qt::LeftButton);
            c.closeIt(closed);
        }
        CycleReturns();
        EXPECT_EQ(sent, std::vector<std::string>{"open 1"});
        if (closed) closed->deleteLater();
        open->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// While its command waits, a dialog shows the busy pointer and takes no edits, so what goes out is
// what it showed at the click; Escape and Cancel still close it. Once the command has run the
// window is as before. A window that only shows the busy pointer keeps taking input.
TEST_F(InstrumentCommandTest, AWindowWhoseCommandWaitsSaysSoAndSendsWhatItShowedAtTheClick) {
    CommandWindow* w = Shown("a");
    w->value->setFocus();
    {
        MonitorCycleScope unfinished;
        QTest::mouseClick(w->send, Qt::LeftButton);
        EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);
        QTest::mouseDClick(w->value, Qt::LeftButton);
        QTest::keyClicks(w->value, "2");
        QTest::keyClick(w->value, Qt::Key_Backspace);
        w->value->setFocus();
        QTest::keyClicks(w->value, "5");
        EXPECT_EQ(w->value->text(), "1") << "an edit was taken while the command waited";
    }
    CycleReturns();
    EXPECT_EQ(sent, std::vector<std::string>{"a 1"});
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    QTest::keyClicks(w->value, "5");
    EXPECT_EQ(w->value->text(), "15") << "edits are taken again once the command has run";

    // Escape closes the waiting window; so does its Cancel.
    for (bool escape : {true, false}) {
        sent.clear();
        CommandWindow* e = Shown("e");
        {
            MonitorCycleScope unfinished;
            QTest::mouseClick(e->send, Qt::LeftButton);
            if (escape)
                QTest::keyClick(e->value, Qt::Key_Escape);
            else
                QTest::mouseClick(e->cancel, Qt::LeftButton);
            EXPECT_FALSE(e->isVisible())
                << (escape ? "Escape" : "Cancel") << " did not close the waiting window";
        }
        CycleReturns();
        EXPECT_TRUE(sent.empty());
    }

    QWidget plain;
    QLineEdit* box = new QLineEdit(&plain);
    int runs = 0;
    const auto command = InstrumentCommand(&plain, [&] { ++runs; }, WhileWaiting::BusyPointerOnly);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    {
        MonitorCycleScope unfinished;
        command();
        command();
        EXPECT_EQ(plain.cursor().shape(), Qt::BusyCursor);
        QTest::keyClicks(box, "x");
        EXPECT_EQ(box->text(), "x");
    }
    CycleReturns();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
}

// A program that ends while a command waits throws the command away: its window no longer waits.
TEST_F(InstrumentCommandTest, ACommandThrownAwayWithTheQueueLeavesItsWindowFree) {
    CommandWindow* w = Shown("a");
    {
        MonitorCycleScope unfinished;
        QTest::mouseClick(w->send, Qt::LeftButton);
        EndOutsideMonitorCycle([] {});
    }
    CycleReturns();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(InstrumentCommandWaits(w));
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    ResetProgramState();
    QTest::mouseClick(w->send, Qt::LeftButton);
    EXPECT_EQ(sent, std::vector<std::string>{"a 1"});
    w->close();
}

// A command that depends on what its window shows asks for it at the click, not when it runs once
// the cycle has returned: another instrument chosen while it waits is not the one it acts on. A
// second click while it waits asks nothing more.
TEST_F(InstrumentCommandTest, ACommandAsGivenActsOnWhatItsWindowShowedAtTheClick) {
    CommandWindow* w = Shown("a");
    int shown = 1;
    int asked = 0;
    std::vector<int> actedOn;
    const auto command = InstrumentCommandAsGiven(
        w,
        [&]() -> std::function<void()> {
            ++asked;
            return [&actedOn, target = shown] { actedOn.push_back(target); };
        },
        WhileWaiting::BusyPointerOnly);
    {
        MonitorCycleScope unfinished;
        command();
        shown = 2;  // the window shows another instrument while the command waits
        command();
        EXPECT_TRUE(actedOn.empty()) << "the command ran inside the cycle";
    }
    CycleReturns();
    EXPECT_EQ(actedOn, std::vector<int>{1}) << "the command acted on what the window showed when it ran";
    EXPECT_EQ(asked, 1);
    command();
    EXPECT_EQ(actedOn, (std::vector<int>{1, 2})) << "outside a cycle it runs at once on what is shown";
}
