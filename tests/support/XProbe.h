// Tests under a real window manager: what a user does and sees, through the X server itself.
//
// A test built with km_add_wm_test() runs on the xcb platform on an X server of its own (Xvfb, one
// per test process, so tests in parallel never share a display) managed by openbox; the test main
// starts both and waits until openbox manages the screen before the first test.
//
// XProbe is a connection of its own to that X server, apart from Qt's. The server answers it
// whatever the program's UI thread is doing, so a test can give input and look at the screen while
// the program is blocked in an exchange with an instrument.
//
//   xwm::XProbe x;                                  // one per thread; never share one between threads
//   x.click(QPoint(400, 300));                       // pointer there, left button pressed and released
//   x.drag(QPoint(400, 300), QPoint(450, 300), 5);  // left button pressed there, moved in 5 steps, released
//   x.key(XK_Return);                                // one key pressed and released (X11/keysym.h)
//   x.key(XK_F4, {XK_Alt_L});                        // with modifiers held
//   x.requestClose(w.winId());                       // asks openbox to close the window: it sends
//                                                    // WM_DELETE_WINDOW with no time of the user's
//   x.clickCloseBox(w.winId());                      // a click on the close button of its frame:
//                                                    // WM_DELETE_WINDOW stamped with the click's time
//   x.unmap(w.winId());                              // the window leaves the screen at once
//   QImage shot = x.grab(rect);                      // the screen's pixels (global coordinates)
//   std::vector<xwm::Xid> order = x.stacking();      // managed top-levels, bottom to top
//   xwm::Xid front = x.activeWindow();               // the window with the focus, as openbox sees it
//   QRect frame = x.frameGeometry(w.winId());        // the frame openbox drew around it, on screen
//   QRect client = x.clientGeometry(w.winId());      // the window's own area, on screen
//   xwm::Xid owner = x.transientFor(w.winId());      // the window it belongs to (0: none)
//   bool can = x.allows(w.winId(), "_NET_WM_ACTION_MINIMIZE");  // what openbox lets the user do
//   bool min = x.asksMinimize(w.winId());            // what the window asks for (_MOTIF_WM_HINTS)
//
// Input at a chosen moment, while the UI thread is blocked: an XScheduler runs actions on a thread
// of its own (with an XProbe of its own, connected before the constructor returns), each at its
// time. at()/after() may be called from any thread, e.g. from the simulated instrument's hook when
// a command arrives.
//
//   xwm::XScheduler input;
//   input.after(std::chrono::milliseconds(900), [&](xwm::XProbe& x) { x.requestClose(id); });
//   ... the exchange blocks the UI thread ...
//   ASSERT_TRUE(input.waitIdle(std::chrono::seconds(5)));  // every action was carried out
//
// Waiting: never sleep a fixed time. On the UI thread wait with QTest::qWaitFor(pred, ms), which
// serves Qt's events meanwhile; xwm::waitManaged(x, w) waits until openbox has framed a shown window
// and the window has painted itself, so what the screen shows can be compared with w.grab().
// xwm::flushQt() sends what Qt's own connection still holds back (a map or raise of a window with
// nothing to paint may otherwise wait in it).
// xwm::sameShare(a, b) is the share of equal pixels of two images of one size (1.0: identical);
// xwm::inkShare(shown, drawn) the share of the drawn ink (pixels of `drawn` off its background colour,
// e.g. the texts) that the screen shows too: a window mostly of one colour has a high sameShare even
// when its texts are missing, inkShare is low then.
// xwm::flatShare(img) the share of the most common colour (near 1.0: black or empty).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/InputTimes.h"

class QWidget;
struct _XDisplay;

namespace xwm {

using Xid = unsigned long;  // an X window id (QWidget::winId() on the xcb platform)

class XProbe {
public:
    XProbe();  // connects to $DISPLAY; throws std::runtime_error when it cannot
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    // Input, as a user gives it; each call returns once the X server has taken it.
    void moveTo(QPoint global);
    void click(QPoint global, int button = 1);
    void drag(QPoint from, QPoint to, int steps);
    void key(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});
    void requestClose(Xid window);
    // The window manager's close request (WM_DELETE_WINDOW) for `window`, stamped `given` on the
    // server's clock: what a loaded window manager hands over long after its close box was clicked.
    void deliverCloseRequest(Xid window, unsigned long given);
    unsigned long serverTime();  // the X server's clock now
    // Takes a window off the screen at once, as its owner withdrawing it would (the window manager
    // drops its frame): what lay under it must be painted again by its own program.
    void unmap(Xid window);
    void clickCloseBox(Xid window);  // nothing when the frame has no close button
    // Sends the window's own program an event that is no input (a PropertyNotify of a property no
    // one reads): it reaches the program after everything given before it, and InputSeen counts it.
    void mark(Xid window);
    QPoint closeBoxOf(Xid window);   // the centre of the close button on its frame; x -1: none, or
                                     // off the screen, or another window covers it

    // What the screen shows.
    QImage grab(QRect global);
    QSize screenSize();
    std::vector<Xid> stacking();  // managed client windows, bottom to top
    std::vector<Xid> clients();   // managed client windows, in the order they were mapped
    Xid activeWindow();
    QRect frameGeometry(Xid window);   // empty when the window is not mapped
    QRect clientGeometry(Xid window);  // empty when the window is not mapped
    Xid transientFor(Xid window);
    std::vector<std::string> allowedActions(Xid window);
    bool allows(Xid window, const std::string& action);
    std::string windowType(Xid window);  // e.g. "_NET_WM_WINDOW_TYPE_DIALOG"
    bool managed(Xid window);            // openbox lists it among its clients
    // What the window asks of any window manager (_MOTIF_WM_HINTS): whether a minimise and a
    // maximise button and function are wanted. openbox shows its minimise button on every window
    // whatever is asked; it offers maximise only to windows that can be resized.
    bool asksMinimize(Xid window);
    bool asksMaximize(Xid window);

    void sync();  // waits until the server has handled everything sent so far

private:
    unsigned long atom(const char* name);
    std::vector<unsigned long> longs(Xid window, const char* property, unsigned long type);
    Xid frameOf(Xid window);
    _XDisplay* d_ = nullptr;
};

// Runs actions on a thread of its own, each at its moment. Its connection is made before the
// constructor returns, on the constructing thread: the thread itself never reads the process's
// environment, which a test changes right after making it (SimLinkTest names the instruments'
// folder in SetUp), and a variable added then moves the environment's list under any reader.
class XScheduler {
public:
    using Action = std::function<void(XProbe&)>;
    XScheduler();
    ~XScheduler();  // drops what has not run yet and joins the thread
    XScheduler(const XScheduler&) = delete;
    XScheduler& operator=(const XScheduler&) = delete;

    void at(std::chrono::steady_clock::time_point when, Action act);
    void after(std::chrono::milliseconds delay, Action act);
    // True once every action given so far has run (false when `limit` passed first).
    bool waitIdle(std::chrono::milliseconds limit);
    int done() const;  // how many actions have run

private:
    void run();
    struct Item {
        std::chrono::steady_clock::time_point when;
        Action act;
    };
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<Item> items_;
    int done_ = 0;
    int given_ = 0;
    bool stop_ = false;
    XProbe probe_;  // made before the thread starts; used by the thread alone
    std::thread thread_;
};

// What the program's own X connection receives of the user's input, before the program judges it:
// keys and buttons released, close requests of the window manager, and XProbe's marks. Lives on the
// UI thread.
struct InputCounts {
    int keyReleases = 0;
    int buttonReleases = 0;
    int closeRequests = 0;
    int marks = 0;  // XProbe::mark() events handled
};
class InputSeen : public QAbstractNativeEventFilter {
public:
    InputSeen();  // starts watching (the newest filter sees an event first)
    ~InputSeen() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    InputCounts counts() const { return counts_; }

private:
    platform::XEventCodes codes_;
    unsigned long markAtom_ = 0;
    InputCounts counts_;
};

// Watches, on a connection of its own, the property changes the X server reports on chosen windows
// (what the program's windows send themselves and everyone watching them, the window manager
// included). Any thread; one thread at a time.
class PropertyWatch {
public:
    explicit PropertyWatch(const std::vector<Xid>& windows);
    ~PropertyWatch();
    PropertyWatch(const PropertyWatch&) = delete;
    PropertyWatch& operator=(const PropertyWatch&) = delete;
    // The names of the properties changed since the last call (every report once), in order;
    // XProbe::mark() changes are left out.
    std::vector<std::string> take();

private:
    _XDisplay* d_ = nullptr;
};

// Stops openbox where it is and lets it go on, as a window manager starved of the processor is:
// meanwhile what the user does on its frames (and, under its click-to-focus grab, on the windows)
// waits in the X server with the time it was given, and is handed over once it goes on.
void PauseWindowManager();
void ResumeWindowManager();

// Sends what Qt's own X connection holds back in its buffer (a map, a raise) to the server now.
void flushQt();

// Waits (serving Qt's events) until openbox manages the shown top-level `w`, has framed it and the
// screen shows the window as the widget draws itself. False when `limit` passed first.
bool waitManaged(XProbe& x, QWidget& w, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Share of the pixels of two images of one size that differ by at most `tolerance` per channel.
double sameShare(const QImage& a, const QImage& b, int tolerance = 24);
// Share of the pixels of `drawn` off its most common colour that `shown` has too.
double inkShare(const QImage& shown, const QImage& drawn, int tolerance = 24);
// Share of the pixels that have the image's most common colour.
double flatShare(const QImage& img);

}  // namespace xwm
