/*
 * Builds the parts shared by the monitor settings dialogs: colour swatches, buttons, editable
 * lists, the instrument lists, and the checks that refuse a typed text. A dialog places its
 * widgets with the Put helpers and attaches a FieldEvents filter to each validated box. That
 * filter sends the box's focus changes and Enter presses to the dialog's callbacks. When a text is
 * refused, ShowInvalidInput comes first, then RestoreBox puts the last good text back, focused and
 * fully selected.
 */
#include "monitors/MonitorDialogParts.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "core/NumberText.h"
#include "core/mdlTexts.h"
#include "mainwin/mdiMain.h"
#include "monitors/mdlMonitor.h"
#include "platform/Services.h"
#include "platform/qt/PictureQt.h"
#include "platform/qt/QtServices.h"

// A sunken panel that fills its own background, so the palette's Window colour set by setColor is
// what the swatch shows.
ColorSwatch::ColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
}

// Keeps the raw bgr value, so color() returns exactly what was passed rather than the converted
// QColor.
void ColorSwatch::setColor(uint32_t bgr) {
    color_ = bgr;
    QPalette p = palette();
    p.setColor(QPalette::Window, platform::qt::ToQColor(bgr));
    setPalette(p);
}

// The base handler runs first; onClick fires only when it is set and the swatch is enabled.
void ColorSwatch::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    if (onClick && isEnabled()) onClick();
}

FieldEvents::FieldEvents(QWidget* box, std::function<void()> gotFocus, std::function<void()> lostFocus,
                         std::function<void()> enter)
    : QObject(box), gotFocus_(std::move(gotFocus)), lostFocus_(std::move(lostFocus)), enter_(std::move(enter)) {
    // The line edit of an editable list never sees its focus and key events through its filters:
    // they arrive at the list, its focus proxy.
    QWidget* target = box->focusProxy() ? box->focusProxy() : box;
    // The filter's QObject parent is the box, so the filter is destroyed with it.
    target->installEventFilter(this);
}

bool FieldEvents::eventFilter(QObject* watched, QEvent* event) {
    // While a callback runs, busy_ lets every event through unfiltered, so focus moved by a
    // check's message box does not start another check; Busy clears the flag when its scope ends.
    if (busy_) return false;
    struct Busy {
        bool& b;
        explicit Busy(bool& f) : b(f) { b = true; }
        ~Busy() { b = false; }
    };
    switch (event->type()) {
        // The box finishes its own focus handling first (a line edit drops its selection when the
        // focus leaves it), so that the text a check selects or puts back stays selected.
        case QEvent::FocusIn: {
            Busy busy(busy_);
            // The widget handles the event itself before the callback, and true stops Qt from
            // delivering it a second time.
            watched->event(event);
            if (gotFocus_) gotFocus_();
            return true;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus lost to another window's activation or to a popup, such as the list's
            // drop-down, is passed on without a check.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
            Busy busy(busy_);
            watched->event(event);
            if (lostFocus_) lostFocus_();
            return true;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Only Return and Enter are consumed; every other key reaches the box unchanged.
            if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
            Busy busy(busy_);
            if (enter_) enter_();
            return true;
        }
        default:
            return false;
    }
}

void SetBackColor(QWidget* w, uint32_t bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, platform::qt::ToQColor(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void SetForeColor(QLabel* l, uint32_t bgr) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, platform::qt::ToQColor(bgr));
    l->setPalette(p);
}

void BlankPreview(platform::qt::PictureBox* box) {
    constexpr uint32_t kButtonFace = 0x8000000Fu;
    box->picture().setBackColor(platform::qt::ResolvedBgr(kButtonFace));
    // The picture is cleared to the new back colour and then redrawn.
    box->picture().cls();
    box->picture().refresh();
}

void FillSerialCombo(QComboBox* combo) {
    // Clearing first keeps a repeated fill from adding the entries twice.
    combo->clear();
    for (const std::string& s : ConnectedSerialTexts()) combo->addItem(QString::fromStdString(s));
}

void ShowInvalidInput() {
    platform::MsgBox(GetText(157), GetText(156), platform::MsgIcon::Exclamation, platform::MsgButtons::Ok);
}

void CentreOnScreen(QWidget* w) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Example: on a 1920-pixel-wide screen at x 0, a 400-pixel-wide window moves to x 760.
        // Without a primary screen the window stays where it is.
        w->move(s.x() + (s.width() - w->width()) / 2, s.y() + (s.height() - w->height()) / 2);
    }
}

QComboBox* PutEditableCombo(QWidget* parent, int x, int y, int width, int height) {
    auto* combo = Put(new QComboBox(parent), x, y, width, height);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    return combo;
}

QPushButton* PutButton(QWidget* parent, const QString& text, const QRect& at, std::function<void()> onClick) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(at);
    // With autoDefault off, Enter in a box never clicks this button inside a QDialog.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

void PutColourRow(QWidget* parent, const QRect& swatchAt, const QRect& buttonAt, ColorSwatch*& swatch,
                  QPushButton*& button, std::function<void()> onSwatch, std::function<void()> onButton) {
    swatch = new ColorSwatch(parent);
    swatch->setGeometry(swatchAt);
    swatch->onClick = std::move(onSwatch);
    button = PutButton(parent, "...", buttonAt, std::move(onButton));
}

void PutSetCancel(QWidget* dialog, const QRect& setAt, const QRect& cancelAt, QPushButton*& cmdSet,
                  QPushButton*& cmdCancel, std::function<void()> onSet, std::function<void()> onCancel) {
    cmdSet = PutButton(dialog, Q(GetText(137)), setAt, std::move(onSet));
    cmdCancel = PutButton(dialog, Q(GetText(165)), cancelAt, std::move(onCancel));
}

void FillInstrumentLists(QComboBox* serial, QComboBox* channel) {
    FillSerialCombo(serial);
    // Items run from "Ch 1" to "Ch kChannels" and are appended without clearing the channel list
    // first.
    for (int ch = 1; ch <= kChannels; ++ch) channel->addItem("Ch " + QString::number(ch));
}

void RestoreBox(QComboBox* box, const QString& lastGood) {
    box->setEditText(lastGood);
    box->setFocus();
    // Everything is selected after the focus moves, so the next keystroke replaces the restored
    // text.
    box->lineEdit()->selectAll();
}

void RestoreBox(QLineEdit* box, const QString& lastGood) {
    box->setText(lastGood);
    box->setFocus();
    box->selectAll();
}

bool AcceptOrRestore(bool accepted, const std::function<void()>& restore) {
    if (!accepted) {
        ShowInvalidInput();
        // The message box is shown before the restore, so the restored text and its selection are
        // set after the modal box closes.
        restore();
    }
    return accepted;
}

void EnterKeyInBox(int KeyAscii, const std::function<bool()>& check, const std::function<void()>& set,
                   const std::function<void()>& restore) {
    // 13 is the ASCII carriage return; every other key does nothing here.
    if (KeyAscii != 13) return;
    if (check())
        set();
    else
        restore();
}

std::optional<float> ScaleValue(const QString& text) {
    const auto v = ParseSingle(S(text));
    // Zero is refused just like unparsable text, so "0" yields nullopt.
    if (!v || *v == 0.0f) return std::nullopt;
    return v;
}

std::optional<int32_t> SerialValue(const QString& text) { return CheckSerialText(S(text)); }

std::optional<float> RealValue(const QString& text) { return ParseSingle(S(text)); }

QString SerialBoxText(int32_t serial) { return QString::number(serial); }

QString RealBoxText(float value) { return Q(GeneralText(value)); }

QWidget* SettingsDialogParent() { return mdiMain::Instance(); }
