// The window-manager test support itself: input sent through the X server while the UI thread is
// blocked reaches the program afterwards, the screen shows what a window drew (and shows it
// unpainted when it never got the chance), and the window manager's view of frames, stacking and
// focus is read back as a user sees it.
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "XProbe.h"

// The environment's readers. A variable added moves the process's list of variables and frees the
// old one under any thread still reading it, so a test may change the environment (a fixture's
// SetUp names the instruments' folder) only while no thread of its own reads it. This program's
// getenv reads the environment as the C library's does and, while a test watches, notes each
// thread that reads it, the X client library's reads included.
namespace envwatch {
std::atomic<bool> watching{false};
std::atomic<int> reads{0};
std::array<std::atomic<pid_t>, 512> readers{};
}  // namespace envwatch

extern "C" char* getenv(const char* name) noexcept {
    if (envwatch::watching.load()) {
        const int i = envwatch::reads.fetch_add(1);
        if (i < static_cast<int>(envwatch::readers.size()))
            envwatch::readers[static_cast<size_t>(i)] = gettid();
    }
    if (!environ) return nullptr;
    const size_t n = std::strlen(name);
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}

namespace {

using namespace std::chrono_literals;

class Target : public QWidget {
public:
    Target() {
        auto* lay = new QVBoxLayout(this);
        label = new QLabel("Reading the card", this);
        button = new QPushButton("Cancel", this);
        edit = new QLineEdit(this);
        lay->addWidget(label);
        lay->addWidget(button);
        lay->addWidget(edit);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        setGeometry(200, 150, 320, 160);
    }
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        e->ignore();
    }
    QLabel* label;
    QPushButton* button;
    QLineEdit* edit;
    int clicks = 0;
    int closes = 0;
};

// Blocks the UI thread, serving no event, until the scheduler has sent everything: the way an
// exchange with an instrument blocks it.
void BlockUntilSent(xwm::XScheduler& input) { ASSERT_TRUE(input.waitIdle(10s)); }

TEST(WmHarness, ShownWindowIsFramedOnScreenAndTheScreenShowsWhatItDrew) {
    xwm::XProbe x;
    Target w;
    w.show();
    ASSERT_TRUE(xwm::waitManaged(x, w));
    const QRect frame = x.frameGeometry(w.winId());
    const QRect client = x.clientGeometry(w.winId());
    EXPECT_TRUE(frame.contains(client)) << "frame and client area";
    EXPECT_GT(client.top(), frame.top()) << "a title bar above the client area";
    EXPECT_EQ(client.size(), w.size());
    EXPECT_GT(xwm::sameShare(x.grab(client), w.grab().toImage()), 0.97);
    EXPECT_GT(xwm::inkShare(x.grab(client), w.grab().toImage()), 0.9);
    EXPECT_LT(xwm::flatShare(x.grab(client)), 0.95);
}

// Each kind of input, sent while the UI thread is blocked, is delivered once the thread runs again.
TEST(WmHarness, InputSentDuringABlockArrivesAfterIt) {
    struct Case {
        const char* name;
        std::function<void(xwm::XProbe&, Target&, QPoint)> send;
        std::function<bool(Target&)> arrived;
    };
    const Case cases[] = {
        {"click", [](xwm::XProbe& x, Target&, QPoint button) { x.click(button); },
         [](Target& w) { return w.clicks == 1; }},
        {"key", [](xwm::XProbe& x, Target&, QPoint) { x.key(XK_a, {XK_Shift_L}); },
         [](Target& w) { return w.edit->text() == "A"; }},
        {"close request", [](xwm::XProbe& x, Target& w, QPoint) { x.requestClose(w.winId()); },
         [](Target& w) { return w.closes == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xwm::XProbe x;
        Target w;
        w.show();
        ASSERT_TRUE(xwm::waitManaged(x, w));
        w.activateWindow();
        w.edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return x.activeWindow() == w.winId() && w.edit->hasFocus(); }, 5000));
        const QPoint button = w.button->mapToGlobal(w.button->rect().center());
        const xwm::Xid id = w.winId();
        xwm::XScheduler input;
        input.after(50ms, [&, button, id](xwm::XProbe& p) {
            (void)id;
            c.send(p, w, button);
        });
        BlockUntilSent(input);
        EXPECT_FALSE(c.arrived(w)) << "nothing is served while blocked";
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.arrived(w); }, 5000));
    }
}

TEST(WmHarness, AWindowShownJustBeforeABlockIsNotPaintedDuringIt) {
    xwm::XProbe x;
    Target back;
    back.setGeometry(100, 100, 600, 400);
    back.show();
    ASSERT_TRUE(xwm::waitManaged(x, back));
    Target w;
    w.show();  // shown, but the thread blocks before serving its expose
    QImage during;
    const QRect place = w.geometry();
    xwm::XScheduler input;
    input.after(300ms, [&](xwm::XProbe& p) { during = p.grab(place); });
    BlockUntilSent(input);
    ASSERT_TRUE(xwm::waitManaged(x, w));
    const QImage painted = w.grab().toImage();
    EXPECT_LT(xwm::inkShare(during, painted), 0.5) << "the screen did not show the window's texts";
    EXPECT_GT(xwm::inkShare(x.grab(x.clientGeometry(w.winId())), painted), 0.9);
}

TEST(WmHarness, StackingAndFocusFollowTheWindowBroughtToTheFront) {
    xwm::XProbe x;
    Target first, second;
    second.move(500, 400);
    first.show();
    ASSERT_TRUE(xwm::waitManaged(x, first));
    second.show();
    ASSERT_TRUE(xwm::waitManaged(x, second));
    first.raise();
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.activeWindow() == first.winId(); }, 5000));
    // The window manager restacks in its own time, after or before it marks the window active.
    const auto above = [&](xwm::Xid upper, xwm::Xid lower) {
        return QTest::qWaitFor([&] {
            const auto order = x.stacking();
            const auto pos = [&](xwm::Xid id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
            return pos(upper) > pos(lower);
        }, 5000);
    };
    EXPECT_TRUE(above(first.winId(), second.winId()));
    // A click on the window behind brings it to the front, as openbox does for a user.
    const QRect frame = x.frameGeometry(second.winId());
    x.click(QPoint(frame.center().x(), frame.top() + (x.clientGeometry(second.winId()).top() - frame.top()) / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.activeWindow() == second.winId(); }, 5000));
    EXPECT_TRUE(above(second.winId(), first.winId()));
}

// While alive: the threads that read the environment.
class EnvironmentReaders {
  public:
    EnvironmentReaders() {
        envwatch::reads = 0;
        envwatch::watching = true;
    }
    ~EnvironmentReaders() { envwatch::watching = false; }
    bool readBy(pid_t thread) const {
        const int n = std::min(envwatch::reads.load(), static_cast<int>(envwatch::readers.size()));
        for (int i = 0; i < n; ++i)
            if (envwatch::readers[static_cast<size_t>(i)] == thread) return true;
        return false;
    }
};

// A scheduler made just before the test changes the environment: its thread reads none of it (the
// display's name, the authority file, the home folder), neither as it starts nor for an action.
// A probe that connects on a thread of its own is seen reading it: the watch sees the X client
// library's reads.
TEST(WmHarness, ASchedulersThreadNeverReadsTheEnvironmentATestMayChangeMeanwhile) {
    {
        EnvironmentReaders watch;
        std::atomic<pid_t> prober{0};
        std::thread([&] {
            prober = gettid();
            xwm::XProbe p;
            p.sync();
        }).join();
        ASSERT_TRUE(watch.readBy(prober))
            << "the watch does not see the X client library read the environment";
    }
    EnvironmentReaders watch;
    std::atomic<pid_t> scheduler{0};
    {
        xwm::XScheduler input;
        input.after(0ms, [&](xwm::XProbe& p) {
            scheduler = gettid();
            p.moveTo(QPoint(5, 5));
        });
        ASSERT_TRUE(input.waitIdle(10s));
    }
    ASSERT_NE(scheduler.load(), 0);
    EXPECT_FALSE(watch.readBy(scheduler)) << "the scheduler's thread read the environment after it was made";
}

}  // namespace
