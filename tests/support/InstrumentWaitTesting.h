// For window tests of what happens while the program waits on an instrument: the windowed
// program's instrument wait installed for a scope, the user's queued input delivered, and a count
// of a window's paintings.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

// Counts the timer events of one object as they are delivered, before the instrument wait's filter
// judges them (the newest application filter is asked first): a tick held back is counted too.
// Readable from any thread.
class TicksDelivered : public QObject {
public:
    explicit TicksDelivered(QObject* of) : of_(of) { qApp->installEventFilter(this); }
    ~TicksDelivered() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == of_ && e->type() == QEvent::Timer) ++ticks;
        return false;
    }
    // Waits (on another thread than the UI thread) until more than `count` ticks have come; false
    // when `limitMs` passed first.
    bool waitBeyond(int count, int limitMs = 5000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (ticks.load() <= count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::atomic<int> ticks{0};

private:
    QObject* of_;
};

// Asks `window` to repaint as the instrument takes the first command starting with `word`, and
// holds the instrument there until the window has painted: the answer cannot come before the
// program has painted, unless the program paints nothing while it waits (then `limitMs` ends the
// hold and painted() stays false). Feed it the simulator's log lines (SimLinkTest::OnLogLine).
class PaintDuringExchange {
public:
    PaintDuringExchange(QWidget* window, std::string word, int limitMs = 3000)
        : window_(window), word_(" RX " + std::move(word)), limitMs_(limitMs) {
        window->installEventFilter(&count_);
    }
    ~PaintDuringExchange() {
        if (window_) window_->removeEventFilter(&count_);
    }
    void onLine(const std::string& line) {
        if (line.find(word_) == std::string::npos || asked_.exchange(true)) return;
        const int before = count_.paints.load();
        QPointer<QWidget> w = window_;
        QMetaObject::invokeMethod(
            qApp, [w] { if (w) w->update(); }, Qt::QueuedConnection);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs_);
        while (count_.paints.load() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        painted_ = count_.paints.load() > before;
    }
    bool asked() const { return asked_.load(); }
    bool painted() const { return painted_.load(); }

private:
    QPointer<QWidget> window_;
    std::string word_;
    int limitMs_;
    PaintCount count_;
    std::atomic<bool> asked_{false};
    std::atomic<bool> painted_{false};
};

}  // namespace testsupport
