#include "platform/qt/UsableControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/qt/RunGuardRegistry.h"
#include "platform/qt/XInputTime.h"

namespace platform {

namespace {

// The controls a run keeps usable (UsableDuringRun).
std::vector<QPointer<QWidget>>& UsableControls() {
    static std::vector<QPointer<QWidget>> list;
    return list;
}

// True when a click on `target` (a widget of the top-level `top`; null when it fell on none) is one
// of a control kept usable that is visible and enabled. A release also counts while such a button
// is held down, wherever the pointer went, so that a pressed button never stays down.
bool OnUsableControl(const QWidget* top, const QWidget* target, bool release) {
    const auto& list = UsableControls();
    return std::any_of(list.begin(), list.end(), [&](const QPointer<QWidget>& p) {
        QWidget* control = p.data();
        if (!control || !control->isVisible() || !control->isEnabled()) return false;
        if (target && (target == control || control->isAncestorOf(target))) return true;
        auto* button = qobject_cast<QAbstractButton*>(control);
        return release && button && button->isDown() && top == button->window();
    });
}

// A click (press, release, double click) on a control kept usable: sent to the control itself or
// to the window-system window at a point inside it.
bool ClickOnUsableControl(QObject* watched, QEvent* event) {
    if (UsableControls().empty()) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    QWidget* target = nullptr;
    QWidget* top = runguard::TopLevelOf(watched);
    if (watched->isWidgetType()) {
        target = static_cast<QWidget*>(watched);
    } else if (top && top->windowHandle() == watched) {
        target = top->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return OnUsableControl(top, target, type == QEvent::MouseButtonRelease);
}

// The same for a click on X that arrives after the exchange it was given in has ended (a loaded
// window manager or X server hands it over late): while the run that keeps the control usable goes
// on, the click is not refused by its time but judged as it arrives, like one that came in time.
// The run's own span refuses it once the run is over; every other late input is refused as before.
bool LateClickForUsableControl(unsigned long window, int x, int y, bool press) {
    if (UsableControls().empty() || !RunGuardRegistry::instrumentRunGoing()) return false;
    const auto tops = QApplication::topLevelWidgets();
    const auto top = std::find_if(tops.begin(), tops.end(), [window](const QWidget* w) {
        return w->internalWinId() == static_cast<WId>(window) && w->isVisible();
    });
    if (top == tops.end()) return false;
    const QPointF at = QPointF(x, y) / (*top)->devicePixelRatioF();
    return OnUsableControl(*top, (*top)->childAt(at.toPoint()), !press);
}

}  // namespace

namespace usable {

bool ForUsableControl(QObject* watched, QEvent* event) { return ClickOnUsableControl(watched, event); }

}  // namespace usable

UsableDuringRun::UsableDuringRun(QWidget* control) : control_(control) {
    RunGuardRegistry::installFilter();
    qt::SetLateClickTaker(LateClickForUsableControl);
    UsableControls().emplace_back(control);
}

UsableDuringRun::~UsableDuringRun() {
    auto& list = UsableControls();
    // The last entry for the control goes (scopes nest), and any of a control that has gone.
    const auto it = std::find_if(list.rbegin(), list.rend(), [this](const auto& p) { return p == control_; });
    if (it != list.rend()) list.erase(std::next(it).base());
    std::erase_if(list, [](const QPointer<QWidget>& p) { return p.isNull(); });
}

}  // namespace platform
