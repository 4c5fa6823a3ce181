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

class QLabel;
class QPushButton;
class QWidget;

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

// Format(SerialNo, "0000000") of every connected slot in slot order.
void FillSerialCombo(QComboBox* combo);
// Message text 157 "Invalid", title 156 "Input Error", exclamation icon.
void ShowInvalidInput();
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

// The "Set" and "Cancel" buttons of a dialog.
void PutSetCancel(QWidget* dialog, const QRect& setAt, const QRect& cancelAt, QPushButton*& cmdSet,
                  QPushButton*& cmdCancel, std::function<void()> onSet, std::function<void()> onCancel);

// The instrument lists: the connected serials, and channels "Ch 1" to "Ch 4".
void FillInstrumentLists(QComboBox* serial, QComboBox* channel);

// A validated box that gets the focus selects its text for typing over and remembers the value it
// holds, when it holds one, as the one to bring back.
template <typename T, typename Parse>
void EnterValidatedBox(QLineEdit* box, T& last, Parse parse) {
    box->selectAll();
    if (auto v = parse(S(box->text()))) last = *v;
}
template <typename T, typename Parse>
void EnterValidatedBox(QComboBox* box, T& last, Parse parse) {
    box->lineEdit()->selectAll();
    if (auto v = parse(S(box->currentText()))) last = *v;
}

// A refused text is replaced by the last good one, and the box takes the focus with all selected.
void RestoreBox(QComboBox* box, const QString& lastGood);
void RestoreBox(QLineEdit* box, const QString& lastGood);

// The check of a validated box: a refused text brings the "Invalid" message, then `restore`.
bool AcceptOrRestore(bool accepted, const std::function<void()>& restore);

// Enter in a validated box: "Set" when its text passes `check`, else its last good value again.
void EnterKeyInBox(int KeyAscii, const std::function<bool()>& check, const std::function<void()>& set,
                   const std::function<void()>& restore);

// A value per division: any number but 0, which the windows divide by (a negative one turns the
// trace or axis over). A number beyond the range of a 32-bit real is refused like any text that
// is no number.
std::optional<float> ScaleValue(const QString& text);

// Each kind has one modeless settings dialog, held in `instance`: loaded on first use over the main
// window, then pointed at record `num` and shown; a "Set" of another window re-targets it.
QWidget* SettingsDialogParent();
template <typename Dialog>
void ShowSharedDialog(QPointer<Dialog>& instance, int32_t num) {
    if (!instance) instance = new Dialog(SettingsDialogParent());
    instance->setInitMoniSet(num);
    instance->show();
    instance->raise();
}
// A dialog that closes stops being the shared one, so the next "Set" loads a new one.
template <typename Dialog>
void ForgetSharedDialog(QPointer<Dialog>& instance, const Dialog* dialog) {
    if (instance == dialog) instance = nullptr;
}
