// The platform services the program's modules use instead of calling the toolkit directly.
// Modules talk to these interfaces only; the windowed program installs the Qt implementations
// (platform/qt), tests install the scripted doubles (platform/testing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Message box buttons and icons, with the answer codes the program compares against.
enum class MsgButtons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum MsgAnswer : int { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows a modal box and returns the answer. defaultButton is 1-based (1 = first button).
    virtual int show(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons,
                     int defaultButton) = 0;
};

// Local calendar date and time of the PC.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t monotonicMs() = 0;  // never goes back, unaffected by date changes
    virtual DateTime now() = 0;         // the PC's local date and time
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Runs every pending event, including deferred deletes, and returns at once.
    virtual void doEvents() = 0;
    // Blocks until at least one event has arrived (or maxWaitMs passed), then runs the pending ones.
    virtual void waitForEvents(int maxWaitMs) = 0;
    // True once the pump has been asked to end the program (for example by the last window closing).
    virtual bool quitRequested() { return false; }
    // Puts every window shown so far on screen with its texts before the program blocks on
    // something long (the window system may map a new window only after a round trip).
    virtual void showWindowsNow() {}
};

// Where the program waits on an instrument: every blocking call of the device library goes
// through run(). The default runs the call in place. The windowed program runs it beside its event
// loop instead, so that every window stays painted while the instrument works, and refuses the
// keys, clicks and close requests given meanwhile (never carried out; background work keeps them,
// below). For the caller the call stays synchronous: run() returns when the call has returned.
class InstrumentWait {
public:
    virtual ~InstrumentWait() = default;
    virtual void run(const std::function<void()>& call) { call(); }
    // Carries out now what the user gave during the background exchanges that have ended (see
    // BackgroundExchanges), up to the instrument commands that wait for their turn (see
    // platform/ActionStream); nothing while an exchange or a run of the user's is going.
    virtual void carryOutKeptInput() {}
};

// Marks the exchanges of the program's background work (the status poll, the monitor cycle) for
// as long as it is held: they go through the instrument wait too, but input given meanwhile is
// kept and handled after them, so that the user's clicks are not lost to a poll. Scopes nest.
class BackgroundExchanges {
public:
    BackgroundExchanges();
    ~BackgroundExchanges();
    BackgroundExchanges(const BackgroundExchanges&) = delete;
    BackgroundExchanges& operator=(const BackgroundExchanges&) = delete;
    static bool active();
};

// For background work that makes several exchanges in a row (the monitor cycle, the status poll):
// called between two of them, so the input given during one is carried out before the next starts
// and an instrument slow on every answer delays the user by one exchange, never by a whole pass
// over the instruments. The caller must be at a point where the user may act (the instrument
// commands wait for the work to return to the main loop).
void CarryOutKeptInput();

// The installed services. Never null: before anything is installed, silent defaults answer
// (a message box answers its default button, the clock is the real one, the pump does nothing).
MessageBoxService& messageBox();
Clock& clock();
EventPump& pump();
InstrumentWait& instrumentWait();

void setMessageBox(MessageBoxService* service);  // nullptr restores the default
void setClock(Clock* service);
void setPump(EventPump* service);
void setInstrumentWait(InstrumentWait* service);

// Convenience: a message box with an OK button.
int MsgBox(const std::string& text, const std::string& title, MsgIcon icon = MsgIcon::None,
           MsgButtons buttons = MsgButtons::Ok, int defaultButton = 1);

// The real clocks, shared by the defaults and the Qt layer.
int64_t SystemMonotonicMs();
DateTime SystemNow();

}  // namespace platform
