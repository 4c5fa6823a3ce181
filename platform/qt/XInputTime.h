// Input on X judged by the time the user gave it (see platform/InputTimes.h).
//
// On the xcb platform every key, button, touch and window-manager close request the program
// receives is placed on the X server's clock by its own stamp; one given inside a closed
// RefusedSpan is dropped before Qt sees it, however late it arrives. On any other platform (the
// offscreen one of the tests) a span records nothing and input is judged only as it arrives.
#pragma once

#include <functional>

#include "platform/InputTimes.h"

class QEvent;

namespace platform::qt {

// Starts placing the input on X by its time (nothing off X). The first span does it too; calling it
// when the program's filters are installed puts this one among them.
void JudgeInputByItsTime();

// Decides whether a click (a button pressed or released) given inside a closed span is left to the
// program's own filters after all, however late it arrives: `window` is the X window it was given
// on, (x, y) its place in that window. Consulted only for such clicks; an empty function (the
// default) leaves every one of them refused. UI thread only.
using LateClickTaker = std::function<bool(unsigned long window, int x, int y, bool press)>;
void SetLateClickTaker(LateClickTaker takes);

// Decides whether a click (a button pressed or released, with its place) that is not refused by its
// time is taken from Qt before Qt sees it: true takes it, and Qt never hears of it. An empty function
// (the default) takes none. UI thread only.
using ClickKeeper = std::function<bool(const XUserInput& click)>;
void SetClickKeeper(ClickKeeper keeps);

// When the user asked the window manager to close `window` (an X window id) the last time, on the X
// server's clock, as its request says; 0 when none came or off X. UI thread only.
unsigned long CloseRequestTime(unsigned long window);

// When the user gave `event` (a key, button, pointer or wheel event of the toolkit) on the X server's
// clock; 0 when it is no such event or off X.
unsigned long InputTime(const QEvent& event);

// Waits until the top-level `window` (an X window id), which the program has just hidden, has left
// the screen: at once without a window manager, else once the window manager has taken its frame
// away (it does so some time after the program's unmap, long after it when it is loaded). `serve`
// runs between two looks; gives up after `limitMs`. Nothing off X; UI thread only.
void WaitUntilOffScreen(unsigned long window, const std::function<void()>& serve, int limitMs);

// While alive: the span of server time from its construction to its destruction. Input given in it
// and delivered after it has ended is refused; input delivered while it is alive is left to the
// caller. Its end is taken once the server has carried out everything the program asked of it on
// Qt's connection before the destruction (a window hidden just before is off the screen).
// Construction makes one round trip to the X server, destruction two; UI thread only.
class RefusedSpan {
public:
    RefusedSpan();
    ~RefusedSpan();
    RefusedSpan(const RefusedSpan&) = delete;
    RefusedSpan& operator=(const RefusedSpan&) = delete;

private:
    int id_ = -1;
};

}  // namespace platform::qt
