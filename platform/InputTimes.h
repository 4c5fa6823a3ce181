// When the user gave an input, on the window system's clock, and the spans of that clock in which
// input is refused.
//
// The X server stamps every key, button and touch event, and a window manager stamps its close
// request (WM_DELETE_WINDOW) with the time of the click or key that asked for it. A loaded window
// manager may hand such a request over long after the user acted; judging it by its stamp instead
// of its arrival keeps what was given during an instrument run from being carried out after it.
//
// Pure logic: no toolkit, no connection to a server. The Qt side (platform/qt/XInputTime) reads the
// raw events and the server's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Milliseconds of the X server's clock; it wraps after about 49.7 days. 0 is "CurrentTime", a
// request that carries no time of its own.
using ServerTime = uint32_t;

// Spans of server time in which the user's input is refused. A span is opened when a run or an
// exchange begins and closed when it has ended; what was given inside a closed span is refused
// whenever it arrives. A span still open is none of this record's business: input arriving while it
// is open is judged as it arrives.
class RefusedTimes {
public:
    // Opens a span at `start`; the id closes it.
    int open(ServerTime start);
    // Closes the span `id` at `end` (a span never closed refuses nothing late).
    void close(int id, ServerTime end);
    // True when `given` lies inside a closed span, ends included. An input without a time (0) is
    // never placed.
    bool refuses(ServerTime given) const;

private:
    struct Span {
        int id;
        ServerTime start;
        std::optional<ServerTime> end;
    };
    // Only the latest spans are kept: a request delivered later than this many runs and exchanges
    // after it was given is no longer placed.
    static constexpr size_t kKept = 256;
    std::vector<Span> spans_;
    int next_ = 1;
};

// What a raw event of the X server (as the xcb library hands it over) says the user did.
enum class XInputKind { Key, Button, Touch, Close };
struct XUserInput {
    XInputKind kind;
    bool press;         // key or button down, touch begin; false for the rest
    ServerTime time;    // when the server (or, for Close, the window manager) says it was given
    uint32_t window;    // the window it is for
    // Where in that window a button was given (pixels of the window); none for the rest, or when the
    // event is too short to say.
    struct Place {
        int x;
        int y;
    };
    std::optional<Place> at;
    // For a button: which one (the X server's number, 1 the first) and the modifier keys held when it
    // was given (the server's mask: 1 Shift, 4 Control, 8 the first of the others); 0 for the rest.
    uint8_t button = 0;
    uint16_t modifiers = 0;
    // True for X Input 2's report of a device of its own (a slave device): the pointer the user
    // moves (its master device) reports the same input again, and that is the one the toolkit acts on.
    bool deviceOwn = false;
};

// The numbers of this server a raw event is read with.
struct XEventCodes {
    uint8_t xinputOpcode = 0;  // major opcode of the X Input extension (0: not present)
    uint32_t wmProtocols = 0;  // atom WM_PROTOCOLS
    uint32_t wmDeleteWindow = 0;  // atom WM_DELETE_WINDOW
};

// Reads a raw event of `size` bytes (32 for core events, more for generic ones, laid out as the xcb
// library hands them over: 4 bytes of its own after the first 32): a key, a button, a touch (core or
// X Input 2) or the window manager's close request. Anything else: nullopt.
std::optional<XUserInput> ReadXUserInput(const void* event, size_t size, const XEventCodes& codes);

}  // namespace platform
