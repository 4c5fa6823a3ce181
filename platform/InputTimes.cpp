#include "platform/InputTimes.h"

#include <algorithm>
#include <cstring>

namespace platform {

int RefusedTimes::open(ServerTime start) {
    if (spans_.size() >= kKept) {
        // The oldest closed span makes room; open ones stay until they are closed.
        const auto oldest = std::find_if(spans_.begin(), spans_.end(), [](const Span& s) { return s.end.has_value(); });
        if (oldest != spans_.end()) spans_.erase(oldest);
    }
    spans_.push_back({next_, start, std::nullopt});
    return next_++;
}

void RefusedTimes::close(int id, ServerTime end) {
    for (Span& s : spans_)
        if (s.id == id) s.end = end;
}

bool RefusedTimes::refuses(ServerTime given) const {
    if (given == 0) return false;
    // Unsigned differences place a time correctly across the clock's wrap.
    return std::any_of(spans_.begin(), spans_.end(), [given](const Span& s) {
        return s.end && static_cast<ServerTime>(given - s.start) <= static_cast<ServerTime>(*s.end - s.start);
    });
}

namespace {

// Event codes of the core protocol and of X Input 2 (wire values of the protocol).
constexpr uint8_t kKeyPress = 2, kKeyRelease = 3, kButtonPress = 4, kButtonRelease = 5, kClientMessage = 33,
                  kGenericEvent = 35;
constexpr uint16_t kXiKeyPress = 2, kXiKeyRelease = 3, kXiButtonPress = 4, kXiButtonRelease = 5,
                   kXiTouchBegin = 18, kXiTouchEnd = 20;
constexpr size_t kCoreEventSize = 32;

uint32_t U32(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
uint16_t U16(const uint8_t* p, size_t at) {
    uint16_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
int16_t I16(const uint8_t* p, size_t at) { return static_cast<int16_t>(U16(p, at)); }
// A 16.16 fixed-point number, to whole pixels (rounded down).
int Fixed1616(const uint8_t* p, size_t at) { return static_cast<int32_t>(U32(p, at)) >> 16; }

// X Input 2 device events as xcb hands them over: the event's place in its window at 44 and 48
// (on the wire at 40 and 44; xcb puts the full sequence number at 32).
constexpr size_t kXiEventX = 44, kXiEventY = 48, kXiPlacedSize = 52;
// The device reporting it at 10, its button at 16, the device it came from at 56, the modifiers in
// effect at 76.
constexpr size_t kXiDevice = 10, kXiDetail = 16, kXiSource = 56, kXiSourceSize = 58,
                 kXiEffectiveModifiers = 76, kXiModifiersSize = 80;

}  // namespace

std::optional<XUserInput> ReadXUserInput(const void* event, size_t size, const XEventCodes& codes) {
    if (!event || size < kCoreEventSize) return std::nullopt;
    const auto* e = static_cast<const uint8_t*>(event);
    // The top bit marks an event another client sent; a window manager's close request is one.
    const uint8_t type = e[0] & 0x7F;
    switch (type) {
        case kKeyPress:
        case kKeyRelease:
        case kButtonPress:
        case kButtonRelease: {
            // Core device event: time at 4, root at 8, event window at 12.
            // A button's number at 1, its place in the event window at 24 and 26, the modifiers at 28.
            const bool key = type == kKeyPress || type == kKeyRelease;
            XUserInput input{key ? XInputKind::Key : XInputKind::Button, type == kKeyPress || type == kButtonPress,
                             U32(e, 4), U32(e, 12), std::nullopt};
            if (!key) {
                input.at = XUserInput::Place{I16(e, 24), I16(e, 26)};
                input.button = e[1];
                input.modifiers = U16(e, 28);
            }
            return input;
        }
        case kClientMessage: {
            // format at 1, window at 4, type at 8, data from 12: the protocol, then its time.
            if (e[1] != 32 || codes.wmProtocols == 0 || U32(e, 8) != codes.wmProtocols ||
                U32(e, 12) != codes.wmDeleteWindow)
                return std::nullopt;
            return XUserInput{XInputKind::Close, false, U32(e, 16), U32(e, 4), std::nullopt};
        }
        case kGenericEvent: {
            // X Input 2 device event: extension at 1, event type at 8, time at 12, event window at 24.
            if (codes.xinputOpcode == 0 || e[1] != codes.xinputOpcode) return std::nullopt;
            const uint16_t xi = U16(e, 8);
            XInputKind kind;
            bool press = false;
            if (xi == kXiKeyPress || xi == kXiKeyRelease) {
                kind = XInputKind::Key;
                press = xi == kXiKeyPress;
            } else if (xi == kXiButtonPress || xi == kXiButtonRelease) {
                kind = XInputKind::Button;
                press = xi == kXiButtonPress;
            } else if (xi >= kXiTouchBegin && xi <= kXiTouchEnd) {
                kind = XInputKind::Touch;
                press = xi == kXiTouchBegin;
            } else {
                return std::nullopt;
            }
            XUserInput input{kind, press, U32(e, 12), U32(e, 24), std::nullopt};
            if (kind != XInputKind::Button) return input;
            input.button = static_cast<uint8_t>(std::min<uint32_t>(U32(e, kXiDetail), 255));
            if (size >= kXiPlacedSize)
                input.at = XUserInput::Place{Fixed1616(e, kXiEventX), Fixed1616(e, kXiEventY)};
            if (size >= kXiSourceSize) input.deviceOwn = U16(e, kXiDevice) == U16(e, kXiSource);
            if (size >= kXiModifiersSize)
                input.modifiers = static_cast<uint16_t>(U32(e, kXiEffectiveModifiers));
            return input;
        }
        default: return std::nullopt;
    }
}

}  // namespace platform
