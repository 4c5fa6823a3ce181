/*
 * Shows that the UI thread is waiting: the ticker keeps ticking through exchanges, and each
 * WaitCursor sets the wait cursor once past half a second and restores it when destroyed.
 */
#include "platform/qt/WaitCursor.h"

#include <QApplication>

#include "platform/Services.h"
#include "platform/qt/RunGuard.h"

namespace platform {

WaitTicker::WaitTicker() {
    TickDuringExchanges(this);
    startTimer(kTickMs);
}

WaitCursor::WaitCursor() : start_(clock().monotonicMs()) {}

WaitCursor::~WaitCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
}

void WaitCursor::update() {
    // Called repeatedly and sets the cursor at most once; for example, with a start of 1000 and a
    // time now of 1400, 400 < 500 keeps it off.
    if (shown_ || clock().monotonicMs() - start_ < kAfterMs) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
}

}  // namespace platform
