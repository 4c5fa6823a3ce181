// Pieces every monitor settings dialog uses the same way: the colour swatch and its row, the focus
// and Enter events of a validated box and how such a box refuses a text, the serial and channel
// lists, the "Invalid" box, the "Set" and "Cancel" buttons and centring on the screen.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "monitors/MonitorSettingsDialog.h"

class QLabel;
class QPushButton;
class QWidget;
namespace platform::qt {
class PictureBox;
}

// Texts between the records (std::string) and the controls.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// The dialogs are laid out by hand, in pixels, like the windows they set.
template <typename T>
T* Put(T* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    return w;
}

// A colour swatch (picColor): its back colour is the colour it holds; a click calls onClick.
class ColorSwatch : public QFrame {
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    uint32_t color() const { return color_; }
    void setColor(uint32_t bgr);
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    uint32_t color_ = 0;
};

// Focus and key events of a validated box: gotFocus, lostFocus (only when the focus moves within
// the application, not when another window is activated) and Enter (consumed). The events are
// watched on the widget that takes the focus: for an editable list that is the list itself, which
// hands focus and keys on to its line edit without passing them through that edit's filters.
class FieldEvents : public QObject {
public:
    FieldEvents(QWidget* box, std::function<void()> gotFocus, std::function<void()> lostFocus,
                std::function<void()> enter);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> gotFocus_, lostFocus_, enter_;
    bool busy_ = false;  // a check's message box moves the focus too; that is not a new event
};

// Back colour of a plain widget (a preview box) and text colour of a label; 0x00BBGGRR or a system
// colour.
void SetBackColor(QWidget* w, uint32_t bgr);
void SetForeColor(QLabel* l, uint32_t bgr);

// A preview picture while its settings are switched off: all in the colour of a button face.
void BlankPreview(platform::qt::PictureBox* box);

// Format(SerialNo, "0000000") of every connected slot in slot order.
void FillSerialCombo(QComboBox* combo);
// (screen size - window size) / 2 in both directions.
void CentreOnScreen(QWidget* w);

// A list the user may also type in (a serial number, a scale); what is typed is not added to it and
// is not completed from the list: the text stays exactly as typed and is checked as such.
QComboBox* PutEditableCombo(QWidget* parent, int x, int y, int width, int height);

// A button that never becomes the default one: Enter belongs to the box that has the focus.
QPushButton* PutButton(QWidget* parent, const QString& text, const QRect& at, std::function<void()> onClick);

// One colour row: the swatch (a click calls onSwatch) and its "..." button beside it (onButton).
void PutColourRow(QWidget* parent, const QRect& swatchAt, const QRect& buttonAt, ColorSwatch*& swatch,
                  QPushButton*& button, std::function<void()> onSwatch, std::function<void()> onButton);

// The "Set" and "Cancel" buttons of a dialog, with their texts.
void PutSetCancel(QWidget* dialog, const QRect& setAt, const QRect& cancelAt, QPushButton*& cmdSet,
                  QPushButton*& cmdCancel, std::function<void()> onSet, std::function<void()> onCancel);

// The instrument lists: the connected serials, and channels "Ch 1" to "Ch 4".
void FillInstrumentLists(QComboBox* serial, QComboBox* channel);
