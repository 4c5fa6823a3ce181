// The windowed program's instrument wait: every blocking library call runs on a kept worker thread
// while the UI thread keeps every window painted and judges the input (see RunGuard.h).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ActionStream.h"
#include "platform/Services.h"
#include "platform/qt/HeldTicks.h"
#include "platform/qt/KeptInput.h"
#include "platform/qt/RunGuardRegistry.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/XInputTime.h"

namespace platform {

namespace runguard {

bool OnUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void RefuseQueuedInput() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace runguard

namespace {

// The thread the blocking calls run on: started at the first call and kept, so a call costs a
// hand-over, not a thread. One call at a time; a call handed over while another still runs (it
// cannot come from the library, which refuses calls while one is in progress) gets a thread of
// its own.
class CallThread {
public:
    ~CallThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Starts `call` on the thread; false when it is busy with another call. `finished` runs on the
    // thread once the call has returned, before done() turns true.
    bool start(const std::function<void()>* call, std::function<void()> finished) {
        std::lock_guard lock(mutex_);
        if (job_ || !done_) return false;
        if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
        job_ = call;
        finished_ = std::move(finished);
        done_ = false;
        failure_ = nullptr;
        wake_.notify_all();
        return true;
    }

    // Waits up to `limit` for the call to return; true when it has.
    bool waitFor(std::chrono::microseconds limit) {
        std::unique_lock lock(mutex_);
        return finishedCv_.wait_for(lock, limit, [this] { return done_; });
    }

    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Once the call is done: what it threw, if anything.
    std::exception_ptr takeFailure() {
        std::lock_guard lock(mutex_);
        return std::exchange(failure_, nullptr);
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            const std::function<void()>* call = job_;
            std::function<void()> finished = std::move(finished_);
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*call)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            failure_ = failure;
            job_ = nullptr;
            // Still under the lock, before the call counts as done: once the waiting thread sees it
            // done it goes on, and may end the program, so nothing it owns is touched after that.
            if (finished) finished();
            done_ = true;
            finishedCv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finishedCv_;
    std::thread thread_;
    const std::function<void()>* job_ = nullptr;
    std::function<void()> finished_;
    std::exception_ptr failure_;
    bool done_ = true;
    bool stop_ = false;
};

class QtInstrumentWait : public InstrumentWait {
public:
    void run(const std::function<void()>& call) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<QGuiApplication*>(app) || QThread::currentThread() != app->thread()) {
            call();
            return;
        }
        RunGuardRegistry::installFilter();
        // The program's own background work (status poll, monitor cycle) keeps the user's input
        // for afterwards; an exchange of a run, or one the user started, refuses it.
        const bool keep = BackgroundExchanges::active() && !RunGuardRegistry::instrumentRunGoing();
        struct Depth {
            explicit Depth(bool keep) : keptBefore(RunGuardRegistry::keepingInput()) {
                ++RunGuardRegistry::waitDepth();
                RunGuardRegistry::keepingInput() = keep;
            }
            ~Depth() {
                RunGuardRegistry::keepingInput() = keptBefore;
                if (--RunGuardRegistry::waitDepth() != 0) return;
                heldticks::PostDelivery();
                keptinput::PostDelivery();
            }
            bool keptBefore;
        } waiting(keep);
        // Every event is served, the user's input too: the filter refuses it or keeps it. None is
        // left in the window system's queue, where the toolkit would look for it again only once
        // woken with input allowed (and an exchange that follows at once would leave it there).
        ShowWindowsNow();

        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
        auto wake = [dispatcher] {
            if (dispatcher) dispatcher->wakeUp();
        };
        std::exception_ptr failure;
        // What the user gives from here until the input on its way has been refused below is
        // refused too when it arrives later (a loaded window manager hands a close over late).
        // Input kept for after a background exchange is not refused by its time.
        std::optional<qt::RefusedSpan> exchange;
        if (!keep) exchange.emplace();
        if (!thread_.start(&call, wake)) {
            failure = runOnOwnThread(call, wake);
        } else {
            // A quick answer is waited for without turning the event loop: nothing queued meanwhile
            // is carried out (it is refused below), and a millisecond leaves every window painted.
            constexpr std::chrono::microseconds kQuickCall{1500};
            if (!thread_.waitFor(kQuickCall)) {
                // Paint and expose are served; input and close requests are refused or kept by the
                // filter.
                WaitCursor cursor;
                WaitTicker ticker;
                while (!thread_.done()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                    cursor.update();
                }
            }
            failure = thread_.takeFailure();
        }
        if (!keep) {
            runguard::RefuseQueuedInput();
            exchange.reset();
        }
        if (failure) std::rethrow_exception(failure);
    }

    void carryOutKeptInput() override {
        if (RunGuardRegistry::waitDepth() > 0 || RunGuardRegistry::instrumentRunGoing()) return;
        // Between two exchanges of the background work: the commands wait for it to return.
        CarryOutStream(false);
    }

private:
    static std::exception_ptr runOnOwnThread(const std::function<void()>& call, const std::function<void()>& wake) {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            done.store(true);
            wake();
        });
        WaitTicker ticker;
        while (!done.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        worker.join();
        return failure;
    }

    CallThread thread_;
};

}  // namespace

void InstallInstrumentWait() {
    static QtInstrumentWait wait;
    RunGuardRegistry::installFilter();
    setInstrumentWait(&wait);
}

bool InstrumentWaitActive() { return RunGuardRegistry::waitDepth() > 0; }

void ShowWindowsNow() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    auto& shown = RunGuardRegistry::shownLately();
    auto waiting = [&shown] {
        std::erase_if(shown, [](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
        return std::any_of(shown.begin(), shown.end(), [](const QPointer<QWidget>& w) {
            return !w->windowHandle() || !w->windowHandle()->isExposed();
        });
    };
    // A window manager maps a new window some time after it is shown; the program does not block
    // before it is there. A window that never shows (minimised at once) is waited for only once.
    constexpr int kExposeLimitMs = 1000;
    QElapsedTimer since;
    since.start();
    while (waiting() && since.elapsed() < kExposeLimitMs) {
        QCoreApplication::processEvents();
        if (waiting()) QThread::msleep(2);
    }
    shown.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

}  // namespace platform
