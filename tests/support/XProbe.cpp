/*
 * Drives and inspects an X server from tests through Xlib connections of its own, apart from Qt's.
 * XProbe fakes pointer and key input with XTest, sends close requests, reads EWMH and Motif
 * properties, finds window-manager frames and grabs screen pixels. XScheduler runs XProbe actions
 * on a thread of its own at chosen times and counts actions given against actions done, so a test
 * can wait until all have run. PropertyWatch collects property changes on chosen windows over a
 * further connection, while InputSeen counts marks and user input as Qt's own connection receives
 * them. waitManaged ties these together: it flushes Qt's requests, then requires the window to be
 * managed, framed and shown on screen as it draws itself, judged by sameShare and inkShare.
 */
#include "XProbe.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace xwm {

namespace {

// The property XProbe::mark() touches.
constexpr const char* kMarkAtom = "_KM_TEST_MARK";

// Turns the opaque _XDisplay pointer kept in the members into the Xlib Display type that every
// call here takes.
Display* D(_XDisplay* d) { return reinterpret_cast<Display*>(d); }

// X errors on the probe's connection (a window that went away meanwhile) are not fatal to a test.
int IgnoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Each probe opens its own connection to the server named by DISPLAY and throws if that fails.
XProbe::XProbe() {
    // XInitThreads has to come before the first Xlib call it guards, and the error handler is
    // process-wide, so both run once, on the first probe built in the process.
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(IgnoreError);
    });
    d_ = reinterpret_cast<_XDisplay*>(XOpenDisplay(nullptr));
    if (!d_) throw std::runtime_error("cannot connect to the X server in DISPLAY");
}

XProbe::~XProbe() {
    if (d_) XCloseDisplay(D(d_));
}

// With only_if_exists False the atom is created when it does not yet exist, so this never returns
// None for a new name.
unsigned long XProbe::atom(const char* name) { return XInternAtom(D(d_), name, False); }

// A round trip without discarding events: once it returns, the server has handled every request
// sent so far on this connection.
void XProbe::sync() { XSync(D(d_), False); }

// The property change is reported as a PropertyNotify for the mark atom: PropertyWatch::take skips
// it, and InputSeen counts it once Qt's connection receives it.
void XProbe::mark(Xid window) {
    // A zero-length append changes nothing, but the server still reports the change.
    XChangeProperty(D(d_), window, atom(kMarkAtom), XA_STRING, 8, PropModeAppend, nullptr, 0);
    sync();
}

// Screen -1 means the current screen; the sync lets the server move the pointer before the next
// fake event is sent.
void XProbe::moveTo(QPoint global) {
    XTestFakeMotionEvent(D(d_), -1, global.x(), global.y(), CurrentTime);
    sync();
}

// The pointer is moved first, so the press and release land on `global` and not wherever the
// pointer was.
void XProbe::click(QPoint global, int button) {
    moveTo(global);
    XTestFakeButtonEvent(D(d_), static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(D(d_), static_cast<unsigned>(button), False, CurrentTime);
    sync();
}

// Only button 1 is held. With from (0,0), to (100,0) and steps 4 the pointer stops at x 25, 50, 75
// and 100; a steps value of 0 or less skips the stops, and the button is released at `from`.
void XProbe::drag(QPoint from, QPoint to, int steps) {
    moveTo(from);
    XTestFakeButtonEvent(D(d_), 1, True, CurrentTime);
    sync();
    for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
    XTestFakeButtonEvent(D(d_), 1, False, CurrentTime);
    sync();
}

// Modifiers go down in the order given, the key is pressed and released, and the modifiers come
// back up in reverse order, so {Control, Shift} is released Shift first.
void XProbe::key(unsigned long keysym, std::initializer_list<unsigned long> modifiers) {
    Display* d = D(d_);
    for (unsigned long m : modifiers) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(d, keysym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
    sync();
}

// The message goes to the root window with the substructure masks, which is how a client reaches
// the window manager; the window itself is not told directly.
void XProbe::requestClose(Xid window) {
    // The request a pager or the close box makes: the window manager answers it with WM_DELETE_WINDOW.
    Display* d = D(d_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom("_NET_CLOSE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // from a pager: the user's own request
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    sync();
}

// Unlike requestClose, this bypasses the window manager and sends the WM_DELETE_WINDOW protocol
// message itself, carrying the timestamp `given` (for example one from serverTime). With no event
// mask, XSendEvent delivers it to the client that created the window.
void XProbe::deliverCloseRequest(Xid window, unsigned long given) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = static_cast<long>(given);
    XSendEvent(D(d_), window, False, NoEventMask, &e);
    sync();
}

// XWindowEvent blocks until the PropertyNotify for the temporary window arrives, and the time is
// read from that event after the window is destroyed.
unsigned long XProbe::serverTime() {
    // A property change on a window of the probe's own is reported with the server's time.
    Display* d = D(d_);
    const Window w = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                   CopyFromParent, 0, nullptr);
    XSelectInput(d, w, PropertyChangeMask);
    XChangeProperty(d, w, atom(kMarkAtom), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e{};
    XWindowEvent(d, w, PropertyChangeMask, &e);
    XDestroyWindow(d, w);
    sync();
    return e.xproperty.time;
}

void XProbe::unmap(Xid window) {
    XUnmapWindow(D(d_), window);
    sync();
}

// Returns (-1,-1) when no close box can be clicked; clickCloseBox relies on this.
QPoint XProbe::closeBoxOf(Xid window) {
    // openbox draws its buttons as small square windows in the title bar of the frame; with the
    // usual layout the close button is the rightmost of those shown.
    Display* d = D(d_);
    const QRect client = clientGeometry(window);
    QPoint best(-1, -1);
    auto children = [d](Window w) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(d, w, &root, &parent, &list, &n) && list) {
            out.assign(list, list + n);
            XFree(list);
        }
        return out;
    };
    // Only grandchildren of the frame are examined: square, viewable windows from 6 to 40 pixels
    // wide whose centre, in root coordinates, lies above the client's top edge. Of those, the one
    // furthest to the right wins.
    for (Window bar : children(frameOf(window))) {
        for (Window button : children(bar)) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d, button, &a) || a.map_state != IsViewable) continue;
            if (a.width != a.height || a.width < 6 || a.width > 40) continue;
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(d, button, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
            if (y < client.top() && x > best.x()) best = QPoint(x, y);
        }
    }
    // A button off the screen or under another window cannot be clicked.
    if (!QRect(QPoint(0, 0), screenSize()).contains(best)) return {-1, -1};
    // Translating from root to root reports the top-level child of the root under the point; when
    // that child is not this window's frame, something else covers the button.
    Window top = 0;
    int x = 0, y = 0;
    if (XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), best.x(), best.y(), &x,
                                               &y, &top) &&
        top != frameOf(window))
        return {-1, -1};
    return best;
}

// Does nothing when no clickable close box is found.
void XProbe::clickCloseBox(Xid window) {
    const QPoint at = closeBoxOf(window);
    if (at.x() >= 0) click(at);
}

QSize XProbe::screenSize() {
    Display* d = D(d_);
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

// The rectangle is clipped to the screen first, so a window partly off screen gives a smaller
// image; waitManaged reports this as a size mismatch. An empty intersection or a failed XGetImage
// gives a null image.
QImage XProbe::grab(QRect global) {
    const QRect r = global.intersected(QRect(QPoint(0, 0), screenSize()));
    if (r.isEmpty()) return {};
    Display* d = D(d_);
    XImage* xi = XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), static_cast<unsigned>(r.width()),
                           static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
    if (!xi) return {};
    QImage out(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            const unsigned long p = XGetPixel(xi, x, y);
            // Xvfb's 24-bit TrueColor visual: red, green, blue from the top byte down.
            line[x] = qRgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                           static_cast<int>(p & 0xFF));
        }
    }
    XDestroyImage(xi);
    return out;
}

// Reads at most 4096 items. Only 32-bit data is kept, as unsigned long values, so any other format
// gives an empty vector, as does a missing property.
std::vector<unsigned long> XProbe::longs(Xid window, const char* property, unsigned long type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(D(d_), window, atom(property), 0, 4096, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (format == 32) {
            auto* v = reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items as longs
            out.assign(v, v + count);
        }
        XFree(data);
    }
    return out;
}

// EWMH orders this list from the bottom of the stack to the top.
std::vector<Xid> XProbe::stacking() {
    return longs(DefaultRootWindow(D(d_)), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

std::vector<Xid> XProbe::clients() { return longs(DefaultRootWindow(D(d_)), "_NET_CLIENT_LIST", XA_WINDOW); }

// A window counts as managed only while the window manager lists it in _NET_CLIENT_LIST.
bool XProbe::managed(Xid window) {
    const auto all = clients();
    return std::find(all.begin(), all.end(), window) != all.end();
}

// Gives 0 when the property is absent or empty.
Xid XProbe::activeWindow() {
    const auto v = longs(DefaultRootWindow(D(d_)), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : v.front();
}

// Gives 0 when the window has no WM_TRANSIENT_FOR hint.
Xid XProbe::transientFor(Xid window) {
    Window owner = 0;
    return XGetTransientForHint(D(d_), window, &owner) ? owner : 0;
}

// Atoms whose names cannot be fetched are left out of the result.
std::vector<std::string> XProbe::allowedActions(Xid window) {
    std::vector<std::string> out;
    for (unsigned long a : longs(window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        char* name = XGetAtomName(D(d_), a);
        if (name) {
            out.emplace_back(name);
            XFree(name);
        }
    }
    return out;
}

bool XProbe::allows(Xid window, const std::string& action) {
    const auto all = allowedActions(window);
    return std::find(all.begin(), all.end(), action) != all.end();
}

// Only the first listed type is returned, and an empty string when the property is unset.
std::string XProbe::windowType(Xid window) {
    const auto v = longs(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (v.empty()) return {};
    char* name = XGetAtomName(D(d_), v.front());
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
}

// Gives 0 when a query fails or when 16 levels are climbed without reaching the root. An
// unreparented top-level window is returned as itself.
Xid XProbe::frameOf(Xid window) {
    // The window manager reparents a client into its frame: the frame is the ancestor just below the root.
    Display* d = D(d_);
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, current, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
    return 0;
}

// The frame's parent is the root, so its x and y are already screen coordinates; the border is
// added on both sides. An empty rectangle means no frame or a frame that is not viewable.
QRect XProbe::frameGeometry(Xid window) {
    const Xid frame = frameOf(window);
    XWindowAttributes a{};
    if (!frame || !XGetWindowAttributes(D(d_), frame, &a) || a.map_state != IsViewable) return {};
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// The origin is translated to root coordinates; the size is the inside size without the border. An
// empty rectangle means the window is not viewable.
QRect XProbe::clientGeometry(Xid window) {
    Display* d = D(d_);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

namespace {
// _MOTIF_WM_HINTS: flags, functions, decorations, ...; flag bit 0 says functions are given, and
// without it (or with the "all" bit) every function is wanted.
constexpr unsigned long kMwmFunctionsGiven = 1, kMwmFunctionAll = 1, kMwmMinimize = 8, kMwmMaximize = 16;
}  // namespace

// With v = {1, 8}, functions are given, the "all" bit is clear and the minimize bit is set, so
// this returns true while asksMaximize returns false.
bool XProbe::asksMinimize(Xid window) {
    const auto v = longs(window, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
    if (v.size() < 2 || !(v[0] & kMwmFunctionsGiven) || (v[1] & kMwmFunctionAll)) return true;
    return (v[1] & kMwmMinimize) != 0;
}

bool XProbe::asksMaximize(Xid window) {
    const auto v = longs(window, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
    if (v.size() < 2 || !(v[0] & kMwmFunctionsGiven) || (v[1] & kMwmFunctionAll)) return true;
    return (v[1] & kMwmMaximize) != 0;
}

// The worker starts at once and waits in run() until an action is given.
XScheduler::XScheduler() : thread_([this] { run(); }) {}

// stop_ is read at the top of each loop, so an action already running finishes before join
// returns; actions not yet due are dropped without running.
XScheduler::~XScheduler() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

// The notification wakes run() so it can recompute the earliest item; an action due sooner than
// the current wait then cuts that wait short.
void XScheduler::at(std::chrono::steady_clock::time_point when, Action act) {
    {
        std::lock_guard lock(m_);
        items_.push_back({when, std::move(act)});
        ++given_;
    }
    cv_.notify_all();
}

void XScheduler::after(std::chrono::milliseconds delay, Action act) {
    at(std::chrono::steady_clock::now() + delay, std::move(act));
}

// True once every action given so far has run, false if `limit` passes first; actions added later
// raise the target count again.
bool XScheduler::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [this] { return done_ == given_; });
}

int XScheduler::done() const {
    std::lock_guard lock(m_);
    return done_;
}

// min_element takes the first of equal times, so actions due at the same moment run in the order
// they were given. Each action runs with the lock released, so it may call at() itself; done_
// rises only after it returns, and the notification wakes waitIdle.
void XScheduler::run() {
    std::unique_lock lock(m_);
    for (;;) {
        if (stop_) return;
        if (items_.empty()) {
            cv_.wait(lock);
            continue;
        }
        auto next = std::min_element(items_.begin(), items_.end(),
                                     [](const Item& a, const Item& b) { return a.when < b.when; });
        if (std::chrono::steady_clock::now() < next->when) {
            cv_.wait_until(lock, next->when);
            continue;
        }
        Action act = std::move(next->act);
        items_.erase(next);
        lock.unlock();
        act(probe_);
        lock.lock();
        ++done_;
        cv_.notify_all();
    }
}

// Building the probe first runs the once-only thread and error setup before this connection is
// opened.
PropertyWatch::PropertyWatch(const std::vector<Xid>& windows) {
    XProbe first;  // sets the probes' error handling up once
    d_ = reinterpret_cast<_XDisplay*>(XOpenDisplay(nullptr));
    if (!d_) throw std::runtime_error("cannot connect to the X server in DISPLAY");
    for (Xid w : windows) XSelectInput(D(d_), w, PropertyChangeMask);
    XSync(D(d_), False);
}

PropertyWatch::~PropertyWatch() { XCloseDisplay(D(d_)); }

// Each call drains what has queued since the last call, in arrival order with repeats kept; events
// other than PropertyNotify and mark changes are dropped.
std::vector<std::string> PropertyWatch::take() {
    // A round trip first: every change the server made before now has been reported.
    XSync(D(d_), False);
    const Atom mark = XInternAtom(D(d_), kMarkAtom, False);
    std::vector<std::string> names;
    while (XPending(D(d_)) > 0) {
        XEvent e;
        XNextEvent(D(d_), &e);
        if (e.type != PropertyNotify || e.xproperty.atom == mark) continue;
        char* name = XGetAtomName(D(d_), e.xproperty.atom);
        names.emplace_back(name ? name : "?");
        if (name) XFree(name);
    }
    return names;
}

// Codes and the mark atom are looked up on Qt's own display. Without an X11 interface they keep
// their defaults, so only Qt's events are filtered and nothing is matched to them.
InputSeen::InputSeen() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* d = x11 ? x11->display() : nullptr;
    if (d) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) codes_.xinputOpcode = static_cast<uint8_t>(opcode);
        codes_.wmProtocols = static_cast<uint32_t>(XInternAtom(d, "WM_PROTOCOLS", False));
        codes_.wmDeleteWindow = static_cast<uint32_t>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        markAtom_ = XInternAtom(d, kMarkAtom, False);
    }
    qApp->installNativeEventFilter(this);
}

InputSeen::~InputSeen() { qApp->removeNativeEventFilter(this); }

// Every branch returns false, so Qt still handles each event it sees.
bool InputSeen::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking off the top bit also matches events that arrive through XSendEvent, which carry that
    // bit.
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
        static_cast<const xcb_property_notify_event_t*>(message)->atom == markAtom_) {
        ++counts_.marks;
        return false;
    }
    const auto input = platform::ReadXUserInput(message, 32, codes_);
    if (!input) return false;
    if (input->kind == platform::XInputKind::Close) ++counts_.closeRequests;
    else if (input->kind == platform::XInputKind::Key && !input->press) ++counts_.keyReleases;
    else if (input->kind == platform::XInputKind::Button && !input->press) ++counts_.buttonReleases;
    return false;
}

// Pushes requests Qt has buffered to the server, so the probe's separate connection sees Qt's
// latest state.
void flushQt() {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
}

// First waits for Qt to report the window exposed, then polls until the window manager lists it,
// it has a viewable frame, and the screen shows what the widget draws. On timeout the last reason
// a poll failed is printed.
bool waitManaged(XProbe& x, QWidget& w, std::chrono::milliseconds limit) {
    const int ms = static_cast<int>(limit.count());
    flushQt();
    if (!QTest::qWaitFor([&] { return flushQt(), w.windowHandle() && w.windowHandle()->isExposed(); }, ms)) {
        std::fprintf(stderr, "waitManaged: the window was never exposed\n");
        return false;
    }
    const Xid id = w.winId();
    std::string last;
    const bool ok = QTest::qWaitFor(
        [&] {
            flushQt();
            // Each failed check stores its reason and returns false through the comma operator.
            if (!x.managed(id)) return last = "openbox does not manage it", false;
            if (x.frameGeometry(id).isEmpty()) return last = "no frame", false;
            const QRect client = x.clientGeometry(id);
            const QImage own = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage shown = x.grab(client);
            if (shown.size() != own.size()) return last = "the screen shows only part of it", false;
            const double same = sameShare(shown, own), ink = inkShare(shown, own);
            last = "the screen differs from its own drawing: same " + std::to_string(same) + ", ink " +
                   std::to_string(ink);
            // Both shares must pass: over 97% of pixels near the widget's own drawing, and over
            // 90% of its non-background pixels matched.
            return same > 0.97 && ink > 0.9;
        },
        ms);
    if (!ok) std::fprintf(stderr, "waitManaged: %s\n", last.c_str());
    return ok;
}

namespace {
// Each channel must be within `tolerance`: with 2, (10,20,30) is near (12,19,30) but not
// (13,20,30). Alpha is ignored.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The most common colour of an image in Format_RGB32, and how many pixels have it.
std::pair<QRgb, long> MostCommon(const QImage& c) {
    // A colour replaces the best only when its count becomes strictly larger, so ties keep the
    // colour that reached the count first. An empty image gives {0, 0}.
    std::map<QRgb, long> counts;
    QRgb best = 0;
    long most = 0;
    for (int y = 0; y < c.height(); ++y) {
        auto* l = reinterpret_cast<const QRgb*>(c.constScanLine(y));
        for (int x = 0; x < c.width(); ++x)
            if (const long n = ++counts[l[x]]; n > most) {
                most = n;
                best = l[x];
            }
    }
    return {best, most};
}
}  // namespace

// Different sizes or a null first image give 0. For a 100×100 pair with 9700 near pixels the share
// is 0.97.
double sameShare(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size() || a.isNull()) return 0.0;
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    long same = 0;
    for (int y = 0; y < ca.height(); ++y) {
        auto* la = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
        auto* lb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
        for (int x = 0; x < ca.width(); ++x)
            if (Near(la[x], lb[x], tolerance)) ++same;
    }
    return static_cast<double>(same) / (static_cast<double>(ca.width()) * ca.height());
}

// The background is the most common colour of `drawn`, and only pixels unlike it are counted, so a
// picture that is mostly background cannot pass on its background alone. A drawing with no such
// pixels gives 1.0.
double inkShare(const QImage& shown, const QImage& drawn, int tolerance) {
    if (shown.size() != drawn.size() || drawn.isNull()) return 0.0;
    const QImage s = shown.convertToFormat(QImage::Format_RGB32);
    const QImage d = drawn.convertToFormat(QImage::Format_RGB32);
    const QRgb background = MostCommon(d).first;
    long ink = 0, same = 0;
    for (int y = 0; y < d.height(); ++y) {
        auto* ls = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        auto* ld = reinterpret_cast<const QRgb*>(d.constScanLine(y));
        for (int x = 0; x < d.width(); ++x) {
            if (Near(ld[x], background, tolerance)) continue;
            ++ink;
            if (Near(ls[x], ld[x], tolerance)) ++same;
        }
    }
    return ink == 0 ? 1.0 : static_cast<double>(same) / static_cast<double>(ink);
}

// The share of pixels having exactly the most common colour; 1.0 means a single colour throughout,
// and a null image also gives 1.0.
double flatShare(const QImage& img) {
    if (img.isNull()) return 1.0;
    const QImage c = img.convertToFormat(QImage::Format_RGB32);
    return static_cast<double>(MostCommon(c).second) / (static_cast<double>(c.width()) * c.height());
}

}  // namespace xwm
