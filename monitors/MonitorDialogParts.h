// Pieces every monitor settings dialog uses the same way: the colour swatch, the focus and Enter
// events of a validated box, the serial list, the "Invalid" box and centring on the screen.
#pragma once

#include <QFrame>
#include <QObject>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QWidget;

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
// the application, not when another window is activated) and Enter (consumed).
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
