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
};

// The installed services. Never null: before anything is installed, silent defaults answer
// (a message box answers its default button, the clock is the real one, the pump does nothing).
MessageBoxService& messageBox();
Clock& clock();
EventPump& pump();

void setMessageBox(MessageBoxService* service);  // nullptr restores the default
void setClock(Clock* service);
void setPump(EventPump* service);

// Convenience: a message box with an OK button.
int MsgBox(const std::string& text, const std::string& title, MsgIcon icon = MsgIcon::None,
           MsgButtons buttons = MsgButtons::Ok, int defaultButton = 1);

// The real clocks, shared by the defaults and the Qt layer.
int64_t SystemMonotonicMs();
DateTime SystemNow();

}  // namespace platform
