// The controls a run keeps usable (platform::UsableDuringRun): how the input judges a click on them.
#pragma once

class QEvent;
class QObject;

namespace platform::usable {

// True for a click (press, release, double click) on a control kept usable: sent to the control
// itself or to the window-system window at a point inside it.
bool ForUsableControl(QObject* watched, QEvent* event);

}  // namespace platform::usable
