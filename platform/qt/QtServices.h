// Qt implementations of the platform services, and the small conversions every window uses.
#pragma once

#include <QColor>
#include <cstdint>

class QIcon;
class QLabel;
class QWidget;

namespace platform::qt {

// Installs the Qt message box, event pump and system clock. Call once a QApplication exists.
void InstallQtServices();

// Makes Qt's own texts (the buttons of message boxes, the file, colour and print dialogs) speak
// Japanese from the translations installed with Qt; call once a QApplication exists, in the
// Japanese edition. False when the translations are not installed (Qt's English texts remain).
bool InstallJapaneseToolkitTexts();

// The program's look, whatever the desktop's: one font for every window (the windows are laid out
// in fixed pixels, so the text size must not follow the desktop), and group frames whose top line
// runs through the middle of their title, so that controls placed just below a frame's top edge
// sit inside the frame. Call once a QApplication exists.
// Also gives every window of the program the program's icon (ProgramIcon).
void InstallProgramLook();

// The program's icon: a recorder's dial with its needle over a trace. The same object on every
// call. Needs a QApplication.
const QIcon& ProgramIcon();

// Marks a window (a progress window) that the program's message boxes must not cover while it is
// shown: a box that comes up meanwhile is placed below it (above it when there is no room below),
// so the line saying what was going on stays readable beside the box that says what went wrong.
void KeepClearOfMessageBoxes(QWidget* window);

// The window a progress window reports on, for the progress window to belong to (stay in front of
// it under a window manager, and go with it): the active window, else the program's main window.
QWidget* OwnerWindow();

// For a label whose box cannot grow: makes its font smaller, half a point at a time and not below
// minPointSize, until its text fits the box's width. Call after setting the text.
void FitFontToWidth(QLabel* label, double minPointSize = 7.0);

// The hourglass for the life of the object, restored on every way out.
class BusyPointer {
  public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Colours are kept as 0x00BBGGRR everywhere; values with the top bit set name system colours
// (0x80000000 | index), which are mapped to the closest colour of the current palette.
QColor ToQColor(uint32_t bgr);
// The other way: a colour as 0x00BBGGRR.
uint32_t ToBgr(const QColor& c);
// A stored colour as plain 0x00BBGGRR, a system colour resolved through the current palette
// (what an off-screen picture needs to draw with it).
inline uint32_t ResolvedBgr(uint32_t bgr) { return ToBgr(ToQColor(bgr)); }

// Window geometry is kept in twips; the screen is fixed at 15 twips per pixel.
constexpr int kTwipsPerPixel = 15;
inline int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
inline int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace platform::qt
