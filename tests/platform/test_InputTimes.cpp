// Input placed on the X server's clock: which stamps a closed span refuses, and what a raw event
// of the server says the user did.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/InputTimes.h"

using platform::RefusedTimes;
using platform::ServerTime;
using platform::XEventCodes;
using platform::XInputKind;
using platform::XUserInput;

// Each span is closed at both ends, and a span whose end is below its start wraps across the
// 32-bit clock: with start 0xFFFFFF00 and end 0x100, both 0xFFFFFFF0 and 0x50 lie inside but 0x101
// does not. A given time of 0 is never refused, even when a wrapped span covers it.
TEST(RefusedTimes, ClosedSpansRefuseWhatWasGivenInsideTheirEndsIncluded) {
    struct Case {
        const char* name;
        ServerTime start, end, given;
        bool refused;
    } cases[] = {
        {"before the start", 1000, 2000, 999, false},
        {"at the start", 1000, 2000, 1000, true},
        {"inside", 1000, 2000, 1500, true},
        {"at the end", 1000, 2000, 2000, true},
        {"after the end", 1000, 2000, 2001, false},
        {"inside, across the clock's wrap", 0xFFFFFF00u, 0x100, 0xFFFFFFF0u, true},
        {"inside after the wrap", 0xFFFFFF00u, 0x100, 0x50, true},
        {"after a span across the wrap", 0xFFFFFF00u, 0x100, 0x101, false},
        {"no time of its own", 0xFFFFFF00u, 0x100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedTimes spans;
        // open returns the id that close must be given; each case builds its own RefusedTimes, so
        // no span carries over between cases.
        spans.close(spans.open(c.start), c.end);
        EXPECT_EQ(spans.refuses(c.given), c.refused);
    }
}

TEST(RefusedTimes, AnOpenSpanRefusesNothingUntilItIsClosedAndNestedSpansCloseApart) {
    RefusedTimes spans;
    // The outer span stays open while an inner one opens and closes, so the two are told apart by
    // the ids open returns, not by the order they are closed in.
    const int run = spans.open(100);
    const int exchange = spans.open(200);
    EXPECT_FALSE(spans.refuses(250)) << "input arriving during a run is judged as it arrives";
    spans.close(exchange, 300);
    EXPECT_TRUE(spans.refuses(250));
    EXPECT_FALSE(spans.refuses(150));
    // Closing the outer span refuses its whole range, 100 to 400 inclusive, including times the
    // inner span already covered.
    spans.close(run, 400);
    EXPECT_TRUE(spans.refuses(150));
    EXPECT_TRUE(spans.refuses(400));
    EXPECT_FALSE(spans.refuses(401));
}

TEST(RefusedTimes, ManySpansLaterTheRunStillOpenIsKept) {
    RefusedTimes spans;
    const int run = spans.open(10);
    // 2000 short spans, each closed five units after it opens, pile up while the first span stays
    // open. The last one runs from 20990 to 20995, so 20992 must still be refused after the older
    // span is closed.
    for (ServerTime t = 1000; t < 1000 + 2000 * 10; t += 10) spans.close(spans.open(t), t + 5);
    spans.close(run, 50);
    EXPECT_TRUE(spans.refuses(20));
    EXPECT_TRUE(spans.refuses(1000 + 1999 * 10 + 2)) << "the latest exchange";
}

namespace {

// 131 is matched against the extension byte of generic events, 300 against a client message's type
// and 301 against its first data word; the cases below change each of these in turn.
constexpr XEventCodes kCodes{131, 300, 301};

// Room for an X Input 2 device event as xcb hands it over, up to its modifiers (a core event uses
// the first 32 bytes).
using Raw = std::array<uint8_t, 80>;

// memcpy writes at any offset in host byte order, so a field can start at any byte without an
// aligned store.
void Put32(Raw& e, size_t at, uint32_t v) { std::memcpy(e.data() + at, &v, sizeof v); }
void Put16(Raw& e, size_t at, uint16_t v) { std::memcpy(e.data() + at, &v, sizeof v); }

// Core key, button and motion events share this layout: the code in byte 0, the button in byte 1,
// then the time, root, event window, place in the window and held modifiers at the offsets below.
Raw Core(uint8_t type, uint32_t time, uint32_t window) {
    Raw e{};
    e[0] = type;
    Put32(e, 4, time);
    Put32(e, 8, 0x100);  // root
    Put32(e, 12, window);
    Put16(e, 24, 17);                          // place in the window
    // -3 is stored as its 16-bit two's complement and must read back as a signed -3.
    Put16(e, 26, static_cast<uint16_t>(-3));
    e[1] = 3;           // a button's number
    Put16(e, 28, 0x5);  // Shift and Control held
    return e;
}

Raw ClientMessage(uint32_t messageType, uint32_t protocol, uint32_t time, bool sent) {
    Raw e{};
    // Bit 0x80 marks an event sent by another client; 33 is the client message code and format 32
    // makes the rest of the event 32-bit words.
    e[0] = static_cast<uint8_t>(33 | (sent ? 0x80 : 0));
    e[1] = 32;
    Put32(e, 4, 0x400007);
    Put32(e, 8, messageType);
    Put32(e, 12, protocol);
    Put32(e, 16, time);
    return e;
}

// Reported by the pointer (device 2) for the device `source`; a device reports its own as its source.
Raw XInput2(uint8_t opcode, uint16_t type, uint32_t time, uint32_t window, uint16_t source = 4) {
    // Byte 0 is the generic event code 35 and byte 1 the extension's opcode; a reader must check
    // both before it reads the event type at offset 8.
    Raw e{};
    e[0] = 35;
    e[1] = opcode;
    Put16(e, 8, type);
    Put16(e, 10, 2);  // device
    Put32(e, 12, time);
    Put32(e, 16, 2);  // a button's number
    Put16(e, 56, source);
    Put32(e, 76, 0x8);    // the first of the other modifiers held
    Put32(e, 20, 0x100);  // root
    Put32(e, 24, window);
    // In 16.16 fixed point, (120 << 16) | 0x8000 is 120.5, and the test expects 120 from it; -33 *
    // 65536 is exactly -33.0.
    Put32(e, 44, (120u << 16) | 0x8000u);  // place in the window, 16.16: 120.5
    Put32(e, 48, static_cast<uint32_t>(-33 * 65536));
    return e;
}

}  // namespace

TEST(XUserInputOfRawEvents, KeysButtonsTouchesAndTheCloseRequestWithTheirTimes) {
    struct Case {
        const char* name;
        Raw event;
        std::optional<XUserInput> want;
    } cases[] = {
        {"core key press", Core(2, 5000, 0x400001),
         XUserInput{XInputKind::Key, true, 5000, 0x400001, std::nullopt}},
        {"core key release", Core(3, 5001, 0x400001),
         XUserInput{XInputKind::Key, false, 5001, 0x400001, std::nullopt}},
        {"core button press", Core(4, 5002, 0x400002),
         XUserInput{XInputKind::Button, true, 5002, 0x400002, std::nullopt}},
        {"core button release", Core(5, 5003, 0x400002),
         XUserInput{XInputKind::Button, false, 5003, 0x400002, std::nullopt}},
        {"pointer motion", Core(6, 5004, 0x400002), std::nullopt},
        {"close request of the window manager", ClientMessage(300, 301, 7000, true),
         XUserInput{XInputKind::Close, false, 7000, 0x400007, std::nullopt}},
        {"close request with no time", ClientMessage(300, 301, 0, true),
         XUserInput{XInputKind::Close, false, 0, 0x400007, std::nullopt}},
        {"focus offer of the window manager", ClientMessage(300, 302, 7000, true), std::nullopt},
        {"another client message", ClientMessage(299, 301, 7000, true), std::nullopt},
        {"X Input 2 button press", XInput2(131, 4, 9000, 0x400003),
         XUserInput{XInputKind::Button, true, 9000, 0x400003, std::nullopt}},
        {"X Input 2 button release", XInput2(131, 5, 9001, 0x400003),
         XUserInput{XInputKind::Button, false, 9001, 0x400003, std::nullopt}},
        {"X Input 2 button press the device reports of its own", XInput2(131, 4, 9000, 0x400003, 2),
         XUserInput{XInputKind::Button, true, 9000, 0x400003, std::nullopt, 0, 0, true}},
        {"X Input 2 key press", XInput2(131, 2, 9002, 0x400003),
         XUserInput{XInputKind::Key, true, 9002, 0x400003, std::nullopt}},
        {"X Input 2 touch begin", XInput2(131, 18, 9003, 0x400003),
         XUserInput{XInputKind::Touch, true, 9003, 0x400003, std::nullopt}},
        {"X Input 2 touch end", XInput2(131, 20, 9004, 0x400003),
         XUserInput{XInputKind::Touch, false, 9004, 0x400003, std::nullopt}},
        {"X Input 2 motion", XInput2(131, 6, 9005, 0x400003), std::nullopt},
        {"another extension's generic event", XInput2(140, 4, 9006, 0x400003), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = platform::ReadXUserInput(c.event.data(), c.event.size(), kCodes);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->kind, c.want->kind);
        EXPECT_EQ(got->press, c.want->press);
        EXPECT_EQ(got->time, c.want->time);
        EXPECT_EQ(got->window, c.want->window);
        // Buttons say where they were given; the rest say nothing of it.
        ASSERT_EQ(got->at.has_value(), c.want->kind == XInputKind::Button);
        if (got->at) {
            // Only button events reach this branch. Core buttons have codes 4 and 5, below the
            // generic event code 35, so this comparison picks the layout whose place, button and
            // modifiers are expected.
            const bool core = c.event[0] < 35;
            EXPECT_EQ(got->at->x, core ? 17 : 120);
            EXPECT_EQ(got->at->y, core ? -3 : -33);
            EXPECT_EQ(got->button, core ? 3 : 2);
            EXPECT_EQ(got->modifiers, core ? 0x5 : 0x8);
        } else {
            EXPECT_EQ(got->button, 0);
            EXPECT_EQ(got->modifiers, 0);
        }
        EXPECT_EQ(got->deviceOwn, c.want->deviceOwn);
    }
    // An X Input 2 button too short to hold its place has none.
    const Raw press = XInput2(131, 4, 9000, 1);
    // With 32 bytes, the type and time are still there but the place at offset 44 and the source
    // at offset 56 are cut off. The press is still read, only without a place or its own-device
    // flag.
    const auto shortPress = platform::ReadXUserInput(press.data(), 32, kCodes);
    ASSERT_TRUE(shortPress);
    EXPECT_FALSE(shortPress->at);
    EXPECT_FALSE(shortPress->deviceOwn) << "a device not said is taken as the pointer's";
    // Without the extension or the atoms nothing of theirs is read; a short buffer is nothing.
    const Raw xi = XInput2(131, 4, 9000, 1), close = ClientMessage(300, 301, 7000, true);
    // With the codes left at their defaults, neither the extension's event nor the client message
    // is recognised.
    EXPECT_FALSE(platform::ReadXUserInput(xi.data(), xi.size(), XEventCodes{}));
    EXPECT_FALSE(platform::ReadXUserInput(close.data(), close.size(), XEventCodes{}));
    // Sixteen bytes is shorter than even a core event, so nothing is read from it.
    EXPECT_FALSE(platform::ReadXUserInput(xi.data(), 16, kCodes));
}
