/*
 * Holds the installed services behind pointers that start at built-in defaults: the default
 * message box shows nothing and returns an answer chosen by the button set and default button, the
 * clock reads the system clocks, and the pump and instrument wait do nothing or run the call in
 * place. Every setter puts the matching default back when given nullptr, so the accessors never
 * dereference null. BackgroundExchanges scopes only move a shared depth counter.
 */
#include "platform/Services.h"

#include <chrono>
#include <ctime>

namespace platform {
namespace {

class DefaultMessageBox : public MessageBoxService {
public:
    int show(const std::string&, const std::string&, MsgIcon, MsgButtons buttons, int defaultButton) override {
        // The answer of each button set's first button, used when defaultButton is outside 1 to 3.
        static const int firstAnswer[] = {kOk, kOk, kAbort, kYes, kYes, kRetry};
        // Indexed by button set, then default button minus one: YesNoCancel (3) with defaultButton
        // 2 gives answers[3][1], kNo.
        static const int answers[][3] = {{kOk, kOk, kOk},         {kOk, kCancel, kCancel}, {kAbort, kRetry, kIgnore},
                                         {kYes, kNo, kCancel},    {kYes, kNo, kNo},        {kRetry, kCancel, kCancel}};
        int b = static_cast<int>(buttons);
        // A button value outside the six known sets answers kOk, so neither table is indexed out
        // of range.
        if (b < 0 || b > 5) return kOk;
        if (defaultButton < 1 || defaultButton > 3) return firstAnswer[b];
        return answers[b][defaultButton - 1];
    }
};

class SystemClock : public Clock {
public:
    int64_t monotonicMs() override { return SystemMonotonicMs(); }
    DateTime now() override { return SystemNow(); }
};

class NullPump : public EventPump {
public:
    void doEvents() override {}
    void waitForEvents(int) override {}
};

InstrumentWait gInPlaceWait;
InstrumentWait* gWait = &gInPlaceWait;
// Raised by each BackgroundExchanges constructor and lowered by its destructor, so nested scopes
// keep active() true until the outermost one ends.
int gBackgroundDepth = 0;
DefaultMessageBox gDefaultBox;
SystemClock gSystemClock;
NullPump gNullPump;
MessageBoxService* gBox = &gDefaultBox;
Clock* gClock = &gSystemClock;
EventPump* gPump = &gNullPump;

}  // namespace

MessageBoxService& messageBox() { return *gBox; }
Clock& clock() { return *gClock; }
EventPump& pump() { return *gPump; }

InstrumentWait& instrumentWait() { return *gWait; }
void setInstrumentWait(InstrumentWait* service) { gWait = service ? service : &gInPlaceWait; }

BackgroundExchanges::BackgroundExchanges() { ++gBackgroundDepth; }
BackgroundExchanges::~BackgroundExchanges() { --gBackgroundDepth; }
bool BackgroundExchanges::active() { return gBackgroundDepth > 0; }
void CarryOutKeptInput() { instrumentWait().carryOutKeptInput(); }

void setMessageBox(MessageBoxService* service) { gBox = service ? service : &gDefaultBox; }
void setClock(Clock* service) { gClock = service ? service : &gSystemClock; }
void setPump(EventPump* service) { gPump = service ? service : &gNullPump; }

int MsgBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons, int defaultButton) {
    return messageBox().show(text, title, icon, buttons, defaultButton);
}

int64_t SystemMonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DateTime SystemNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the adjustments below.
    localtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace platform
