// Input on X judged by the time the user gave it (see platform/InputTimes.h).
//
// On the xcb platform every key, button, touch and window-manager close request the program
// receives is placed on the X server's clock by its own stamp; one given inside a closed
// RefusedSpan is dropped before Qt sees it, however late it arrives. On any other platform (the
// offscreen one of the tests) a span records nothing and input is judged only as it arrives.
#pragma once

namespace platform::qt {

// Starts placing the input on X by its time (nothing off X). The first span does it too; calling it
// when the program's filters are installed puts this one among them.
void JudgeInputByItsTime();

// Input the program holds back while it waits (events served without the user's input) stays in
// the xcb queue of Qt, and that queue is looked at again only when another event of the window
// system arrives: after a quiet wait the held click would wait for the next mouse move. This sends
// the program such an event (a PropertyNotify of a property no one reads) on Qt's own connection,
// so that the next turn of the event loop carries the held input out. Nothing off X; UI thread only.
void HandOverHeldInput();

// While alive: the span of server time from its construction to its destruction. Input given in it
// and delivered after it has ended is refused; input delivered while it is alive is left to the
// caller. Construction and destruction each make one round trip to the X server; UI thread only.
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
