// What the UI thread shows while it waits on an instrument: the wait cursor once an exchange has
// taken long, and a ticker that keeps the wait awake to put it on in time.
#pragma once

#include <QObject>
#include <cstdint>

namespace platform {

// Wakes the UI thread while it waits on an instrument, so that the wait cursor comes on time even
// when nothing else happens; its ticks are the only ones of the program's own served during the
// wait.
class WaitTicker : public QObject {
public:
    WaitTicker();

private:
    static constexpr int kTickMs = 50;
    void timerEvent(QTimerEvent*) override {}
};

// The wait cursor of one exchange: on once the exchange has taken more than half a second on the
// program's clock, off when it ends.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void update();

private:
    static constexpr int64_t kAfterMs = 500;
    int64_t start_;
    bool shown_ = false;
};

}  // namespace platform
