#include "core/mdlWait.h"

#include "core/mdlMain.h"
#include "platform/Services.h"

void WaitSeconds(double seconds) {
    // The monotonic clock never goes back, so a wait across midnight ends on time instead of early.
    // The pump serves every event meanwhile and wakes at the latest when the wait is over. A program
    // whose end has been asked waits for nothing.
    const int64_t start = platform::clock().monotonicMs();
    const int64_t span_ms = static_cast<int64_t>(seconds * 1000.0 + 0.5);
    for (;;) {
        const int64_t left_ms = span_ms - (platform::clock().monotonicMs() - start);
        if (left_ms <= 0 || ProgramStopping()) return;
        platform::pump().waitForEvents(static_cast<int>(left_ms));
    }
}
