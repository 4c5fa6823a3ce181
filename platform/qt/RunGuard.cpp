#include "platform/qt/RunGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/qt/EscapeKey.h"
#include "platform/qt/RunGuardRegistry.h"
#include "platform/qt/XInputTime.h"

namespace platform {

namespace {

// Closes a window once its runs are over: the MDI frame when it has one, so the frame goes too.
void CloseWindow(QWidget* window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()); frame && frame->widget() == window)
        frame->close();
    else
        window->close();
}

}  // namespace

RunGuard::RunGuard(QWidget* window, CloseDuringRun policy, bool talksToInstrument)
    : window_(window),
      policy_(policy),
      talksToInstrument_(talksToInstrument),
      escapeCloses_(EscapeCloses(window)) {
    RunGuardRegistry::installFilter();
    const bool firstInstrumentRun = talksToInstrument && RunGuardRegistry::instrumentGuards() == 0;
    if (firstInstrumentRun) {
        RunGuardRegistry::hiddenDuringRun().clear();
        auto& before = RunGuardRegistry::visibleAtRunStart();
        before.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before.emplace_back(w);
        if (runguard::OnUiThread()) RunGuardRegistry::runSpan().emplace();
    }
    RunGuardRegistry::guards().push_back(this);
    if (firstInstrumentRun) RunGuardRegistry::notify(true);
}

RunGuard::~RunGuard() {
    auto& list = RunGuardRegistry::guards();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (talksToInstrument_ && RunGuardRegistry::instrumentGuards() == 0) {
        // What the user gave in the run's last moments is refused with the run, not carried out
        // once it is over.
        if (runguard::OnUiThread()) {
            ++RunGuardRegistry::ending();
            runguard::RefuseQueuedInput();
            // The run is over for the user once the windows it hid (its progress window at its end
            // above all, whichever window the guard holds) have left the screen; until then a click
            // given on another window is still the run's.
            constexpr int kOffScreenLimitMs = 2000;
            QElapsedTimer since;
            since.start();
            for (const WId id : std::exchange(RunGuardRegistry::hiddenDuringRun(), {})) {
                const auto tops = QApplication::topLevelWidgets();
                const bool shownAgain = std::any_of(tops.begin(), tops.end(), [id](const QWidget* w) {
                    return w->internalWinId() == id && w->isVisible();
                });
                if (shownAgain) continue;
                const int left = kOffScreenLimitMs - static_cast<int>(since.elapsed());
                qt::WaitUntilOffScreen(
                    id, [] { QCoreApplication::processEvents(); }, std::max(left, 0));
            }
            --RunGuardRegistry::ending();
            RunGuardRegistry::runSpan().reset();
        }
        RunGuardRegistry::visibleAtRunStart().clear();
        RunGuardRegistry::notify(false);
    }

    QWidget* window = window_.data();
    if (!window) {
        RunGuardRegistry::takePending(nullptr);
        return;
    }
    if (RunGuardRegistry::holds(window) || !RunGuardRegistry::takePending(window)) return;
    // Queued, so the run's own code has returned before the window goes; the context object drops
    // the call if the window is gone by then.
    QTimer::singleShot(0, window, [window] { CloseWindow(window); });
}

bool IsRunHeld(const QWidget* window) { return RunGuardRegistry::holds(window); }

bool RefuseOrDeferClose(QWidget* window) {
    if (!RunGuardRegistry::holds(window)) return false;
    RunGuardRegistry::recordRequest(window);
    return true;
}

bool InstrumentRunActive() { return RunGuardRegistry::instrumentRunGoing(); }

void SetInstrumentRunListener(std::function<void(bool active)> listener) {
    RunGuardRegistry::listener() = std::move(listener);
}

}  // namespace platform
