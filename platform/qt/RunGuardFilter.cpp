// The one filter that judges every event while runs and exchanges go on: the user's input refused,
// or kept during background exchanges; timer ticks held; Escape and close requests of a held window
// recorded instead of carried out.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>

#include "platform/ActionStream.h"
#include "platform/qt/HeldTicks.h"
#include "platform/qt/KeptInput.h"
#include "platform/qt/RunGuardRegistry.h"
#include "platform/qt/UsableControls.h"
#include "platform/qt/XInputTime.h"

namespace platform {

namespace runguard {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
    }
}

QWidget* TopLevelOf(QObject* watched) {
    if (watched->isWidgetType()) return static_cast<QWidget*>(watched)->window();
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window) return w;
    }
    return nullptr;
}

bool Refuse(QEvent* event) {
    if (event->type() == QEvent::Close) event->ignore();
    else event->accept();
    return true;
}

}  // namespace runguard

namespace {

using runguard::IsUserInput;
using runguard::Refuse;

// During an instrument run only the windows the run opened on top of everything take input.
bool TakesInputDuringRun(QObject* watched) {
    QWidget* window = runguard::TopLevelOf(watched);
    if (!window || !window->isModal() || RunGuardRegistry::holds(window)) return false;
    const auto& before = RunGuardRegistry::visibleAtRunStart();
    return std::none_of(before.begin(), before.end(), [window](const auto& p) { return p.data() == window; });
}

class RunGuardFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (usable::ForUsableControl(watched, event)) return false;
        const QEvent::Type type = event->type();
        keptinput::NoteBlocking(watched, type);
        if (type == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            RunGuardRegistry::shownLately().emplace_back(static_cast<QWidget*>(watched));
        if (type == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            RunGuardRegistry::instrumentRunGoing())
            if (const WId id = static_cast<QWidget*>(watched)->internalWinId())
                RunGuardRegistry::hiddenDuringRun().push_back(id);
        // A close request of the window system reaches the widget as a spontaneous event; a close
        // the program's own code asks for (a dialog's done(), a countdown ending) does not, and is
        // none of the user's. Both reach the window-system window first, alike: they are told
        // apart only at the widget.
        const bool fromUser =
            IsUserInput(type) || (type == QEvent::Close && watched->isWidgetType() && event->spontaneous());
        if (RunGuardRegistry::waitDepth() > 0) {
            // Nothing the user does while the instrument works is carried out now: during an
            // exchange of a run it is refused for good, during a background exchange it is kept
            // (with the pointer's moves, in order) for afterwards. No timer starts other work in
            // the middle of the exchange: its tick is held and delivered after it. The window
            // system's own timers (a window's repaint is one) and the wait's own ticker still run.
            if (RunGuardRegistry::keepingInput()) {
                // No shortcut fires now: the key press then comes, is kept, and meets the
                // shortcuts when it is carried out (see platform/qt/KeptInput).
                if (type == QEvent::ShortcutOverride) return Refuse(event);
                if (fromUser || keptinput::IsPointerMove(type)) return keptinput::Keep(watched, event);
            }
            if (fromUser) return Refuse(event);
            if (type == QEvent::Timer && !qobject_cast<QWindow*>(watched) &&
                !heldticks::TicksDuringExchanges(watched))
                return heldticks::Hold(watched, static_cast<QTimerEvent*>(event));
        } else if (type == QEvent::Timer && heldticks::AnyHeld()) {
            heldticks::Forget(watched, static_cast<QTimerEvent*>(event));
        }
        if (RunGuardRegistry::guards().empty() && RunGuardRegistry::ending() == 0) return false;
        // In a window whose Escape closes it, Escape is a close request. The shortcut check comes
        // first: taking it keeps an Escape shortcut of the window from firing and brings the key
        // press here, where it is swallowed too. Elsewhere Escape does during a run what it does
        // after it.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()) {
            if (QWidget* w = RunGuardRegistry::escapeClosedWindowOf(static_cast<QWidget*>(watched))) {
                RunGuardRegistry::recordRequest(w);
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::Close) {
            if (QWidget* w = RunGuardRegistry::closedWindowOf(watched)) {
                RunGuardRegistry::recordRequest(w);
                event->ignore();
                return true;
            }
        }
        if (fromUser && RunGuardRegistry::instrumentRunGoing() && !TakesInputDuringRun(watched)) return Refuse(event);
        return false;
    }
};

}  // namespace

void RunGuardRegistry::installFilter() {
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn == app) return;
    static RunGuardFilter filter;
    app->installEventFilter(&filter);
    qt::JudgeInputByItsTime();
    keptinput::WakeForStream();
    installedOn = app;
}

}  // namespace platform
