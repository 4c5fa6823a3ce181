#include "platform/qt/XInputTime.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>

#include "platform/InputTimes.h"
// Last: Xlib defines names (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>

namespace platform::qt {

namespace {

// The display Qt is connected to; empty when it is not on X (the X client library then takes the
// usual default).
std::string QtDisplayName() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    return display && DisplayString(display) ? DisplayString(display) : "";
}

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// A connection of our own to the program's X server, for reading the server's clock: a
// zero-length append to a property of a window of ours, answered by a PropertyNotify that carries
// the server's time. Qt's connection cannot be used: its reader thread takes every event.
class ServerClock {
public:
    ServerClock() {
        const std::string name = QtDisplayName();
        c_ = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (!screen) return;
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        stamp_ = Intern(c_, "_KM_SERVER_TIME");
        codes_.wmProtocols = Intern(c_, "WM_PROTOCOLS");
        codes_.wmDeleteWindow = Intern(c_, "WM_DELETE_WINDOW");
        constexpr const char* kXInput = "XInputExtension";
        xcb_query_extension_reply_t* xi = xcb_query_extension_reply(
            c_, xcb_query_extension(c_, static_cast<uint16_t>(std::strlen(kXInput)), kXInput), nullptr);
        if (xi && xi->present) codes_.xinputOpcode = xi->major_opcode;
        std::free(xi);
        ok_ = stamp_ != XCB_ATOM_NONE && codes_.wmProtocols != XCB_ATOM_NONE;
    }
    ~ServerClock() { xcb_disconnect(c_); }
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    bool ok() const { return ok_; }
    const XEventCodes& codes() const { return codes_; }

    // The server's time now; nullopt when the server is gone.
    std::optional<ServerTime> now() {
        if (!ok_) return std::nullopt;
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, stamp_, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c_);
        while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
            std::optional<ServerTime> time;
            if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (p->window == window_ && p->atom == stamp_) time = p->time;
            }
            std::free(e);
            if (time) return time;
        }
        ok_ = false;
        return std::nullopt;
    }

    // The window just below the root that holds `window` (its frame, under a window manager); 0 when
    // it is gone.
    xcb_window_t topOf(xcb_window_t window) {
        for (int depth = 0; ok_ && depth < 16; ++depth) {
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
            if (!r) return 0;
            const xcb_window_t parent = r->parent;
            const xcb_window_t root = r->root;
            std::free(r);
            if (parent == root || parent == XCB_WINDOW_NONE) return window;
            window = parent;
        }
        return 0;
    }
    // True while `window` is mapped with all its ancestors (on the screen unless covered).
    bool viewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t stamp_ = XCB_ATOM_NONE;
    XEventCodes codes_;
    bool ok_ = false;
};

LateClickTaker& LateClickTakerNow() {
    static LateClickTaker takes;
    return takes;
}

ClickKeeper& ClickKeeperNow() {
    static ClickKeeper keeps;
    return keeps;
}

// Drops the input whose stamp lies in a closed span before Qt turns it into events, but for the
// clicks the taker claims; then hands the clicks left to the keeper.
class LateInputFilter : public QAbstractNativeEventFilter {
public:
    explicit LateInputFilter(const XEventCodes& codes) : codes_(codes) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const std::optional<XUserInput> input = ReadXUserInput(message, SizeOf(message), codes_);
        if (!input) return false;
        if (input->kind == XInputKind::Close) closeTimes[input->window] = input->time;
        const bool click = input->kind == XInputKind::Button && input->at;
        if (spans.refuses(input->time)) {
            const LateClickTaker& takes = LateClickTakerNow();
            if (!(click && takes && takes(input->window, input->at->x, input->at->y, input->press)))
                return true;
        }
        const ClickKeeper& keeps = ClickKeeperNow();
        return click && keeps && keeps(*input);
    }
    RefusedTimes spans;
    std::map<uint32_t, ServerTime> closeTimes;  // the last close request of each window

private:
    // Every event xcb hands over is at least 32 bytes; a generic one carries its length in 4-byte
    // units beyond them, after the 4 bytes xcb puts at 32.
    static size_t SizeOf(const void* message) {
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_GE_GENERIC) return 32;
        return 36 + 4 * static_cast<size_t>(static_cast<const xcb_ge_generic_event_t*>(message)->length);
    }
    XEventCodes codes_;
};

struct XJudge {
    std::unique_ptr<ServerClock> clock;
    std::unique_ptr<LateInputFilter> filter;
    QPointer<QCoreApplication> app;
};

// The judge of the running application on X, set up at the first span; null off X.
XJudge* Judge() {
    static XJudge judge;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    if (judge.app != app) {
        // A new application (tests make several, one after another) gets a connection of its own.
        if (judge.filter && judge.app) judge.app->removeNativeEventFilter(judge.filter.get());
        judge.clock = std::make_unique<ServerClock>();
        judge.filter = std::make_unique<LateInputFilter>(judge.clock->codes());
        app->installNativeEventFilter(judge.filter.get());
        judge.app = app;
    }
    return judge.clock->ok() ? &judge : nullptr;
}

// Returns once the X server has carried out everything asked of it on Qt's own connection: the
// requests are sent and one round trip is made after them.
void SyncQtConnection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    xcb_flush(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

void JudgeInputByItsTime() { Judge(); }

unsigned long CloseRequestTime(unsigned long window) {
    XJudge* judge = Judge();
    if (!judge) return 0;
    const auto& times = judge->filter->closeTimes;
    const auto it = times.find(static_cast<uint32_t>(window));
    return it == times.end() ? 0 : it->second;
}

unsigned long InputTime(const QEvent& event) {
    if (!event.isInputEvent() || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return static_cast<unsigned long>(static_cast<const QInputEvent&>(event).timestamp());
}

void SetLateClickTaker(LateClickTaker takes) { LateClickTakerNow() = std::move(takes); }

void SetClickKeeper(ClickKeeper keeps) {
    ClickKeeperNow() = std::move(keeps);
}

void WaitUntilOffScreen(unsigned long window, const std::function<void()>& serve, int limitMs) {
    XJudge* judge = Judge();
    if (!judge || window == 0) return;
    // The program's unmap has reached the server: without a window manager the window is off the
    // screen now; with one, its frame goes once the window manager has seen the unmap.
    SyncQtConnection();
    const xcb_window_t top = judge->clock->topOf(static_cast<xcb_window_t>(window));
    if (top == 0 || top == window) return;
    QElapsedTimer since;
    since.start();
    while (judge->clock->viewable(top) && since.elapsed() < limitMs) {
        if (serve) serve();
        QThread::msleep(1);
    }
}

RefusedSpan::RefusedSpan() {
    if (XJudge* judge = Judge())
        if (const auto start = judge->clock->now()) id_ = judge->filter->spans.open(*start);
}

RefusedSpan::~RefusedSpan() {
    if (id_ < 0) return;
    // The span ends once what the program did at its end (the removal of a window a run showed,
    // above all) has been carried out by the server: a click given before the window left is
    // then inside the span, whichever connection the server time is read on.
    SyncQtConnection();
    if (XJudge* judge = Judge())
        if (const auto end = judge->clock->now()) judge->filter->spans.close(id_, *end);
}

}  // namespace platform::qt
