// Whether Escape closes a window. A dialog's Escape cancels it, as Qt's dialogs do, unless the
// window is one closed by its close box only and has no Cancel: such a window calls
// KeepOpenOnEscape once it is built, and from then on Escape given anywhere in it (in a text box,
// a log, on a button or the window itself) closes nothing, whatever the program is doing. A widget
// inside it that uses Escape for itself (an open list, a menu) still gets it.
//
// The run guard asks EscapeCloses whether an Escape during a run is a request to close the window.
#pragma once

class QDialog;
class QWidget;

namespace platform {

// Keeps Escape from closing `window` for the rest of its life.
void KeepOpenOnEscape(QDialog* window);

// True when Escape closes `window`: a dialog not kept open by KeepOpenOnEscape.
bool EscapeCloses(const QWidget* window);

}  // namespace platform
