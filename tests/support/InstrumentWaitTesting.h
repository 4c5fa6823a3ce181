// For window tests of what happens while the program waits on an instrument: the windowed
// program's instrument wait installed for a scope, the user's queued input delivered, and a count
// of a window's paintings.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <atomic>

#include "platform/Services.h"
#include "platform/qt/RunGuard.h"

namespace testsupport {

// The windowed program's instrument wait, for as long as it lives (then the in-place default).
class WaitInstalled {
public:
    WaitInstalled() { platform::InstallInstrumentWait(); }
    ~WaitInstalled() { platform::setInstrumentWait(nullptr); }
    WaitInstalled(const WaitInstalled&) = delete;
    WaitInstalled& operator=(const WaitInstalled&) = delete;
};

// Delivers everything queued, as the main loop would once a run is over.
inline void DeliverQueuedInput() {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// Counts the paintings of the widget it is installed on (readable from any thread).
class PaintCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    std::atomic<int> paints{0};
};

}  // namespace testsupport
