// Small pieces the maintenance windows share: geometry in twips, the busy pointer, the main
// window's status poll, appending to a log box, and the pictures the windows draw themselves.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

#include "platform/qt/QtServices.h"

class QFont;
class QPlainTextEdit;
class QWidget;

namespace maint {

QRect Twips(int left, int top, int width, int height);
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Centres a window on the screen.
void CentreOnScreen(QWidget* window);

using platform::qt::BusyPointer;

// The controls of a window (buttons, check boxes, text boxes, tab strips, menu bars) disabled for
// the life of the object; those that were enabled are enabled again. Logs stay as they are.
class ControlsOff {
public:
    explicit ControlsOff(QWidget* window);
    ~ControlsOff();
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    std::vector<QPointer<QWidget>> disabled_;
};

// While a run blocks the program, what the user does waits in the window system's queue. Called
// before the run's guard is released, this handles it while the guard and the disabled controls
// still refuse it, so none of it is carried out once the run is over.
void HandleInputQueuedDuringRun();

// Switches the main window's status poll; nothing when the main window does not exist.
void SetStatusPoll(bool on);

// Adds text to the end of a log and shows it there. Whatever the user has selected or wherever the
// caret stands, no line is replaced and the order is kept; the selection stays as it was.
void AppendToLog(QPlainTextEdit* log, const std::string& text);

// True when `cp` shows in a text box of `font` as a visible sign of its own: not a mark that joins
// the character before it (combining marks of every kind), not a format character, control,
// separator or unassigned code point (drawn as nothing), and drawn by the font or one the system
// falls back to (not as an empty box).
bool ShowsAlone(const QFont& font, char32_t cp);

// Sets a push button's background colour (0x00BBGGRR, system colours with the top bit).
void SetButtonColor(QWidget* button, unsigned int bgr);

// The instrument's status LED lit in a colour (0x00BBGGRR) or unlit (-1).
QPixmap LedPicture(int bgr);
// The calibration output shapes: 0 flat (off), 1 rising step (+1 V), 2 falling step (-1 V);
// active pictures on a highlighted background.
QPixmap CalPicture(int shape, bool active);
// A warning sign.
QPixmap CautionPicture();

}  // namespace maint
