// The frame every monitor settings dialog is built on: the shared modeless instance of a kind,
// its "Cancel", colour and caution handlers, and the validated boxes with their last good values.
#pragma once

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

// Message text 157 "Invalid", title 156 "Input Error", exclamation icon.
void ShowInvalidInput();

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

// A serial number box's text as a serial, and a plain real, in the form a CheckedBox takes.
std::optional<int32_t> SerialValue(const QString& text);
std::optional<float> RealValue(const QString& text);

// A validated box of a settings dialog (an editable list or a line) and the value it last held
// that passed its check. Entering it selects the text for typing over and remembers the value it
// holds when that passes; leaving it, or Enter, checks the text: one that fails brings the
// "Invalid" message and the remembered value back; Enter on one that passes runs "Set". The
// dialog's `fieldValid` tells how the last check went.
template <typename T>
class CheckedBox {
public:
    using Check = std::optional<T> (*)(const QString&);

    // `show` turns the remembered value back into the box's text.
    template <typename Box>
    void attach(Box* box, Check check, QString (*show)(T), bool& fieldValid, std::function<void()> set) {
        if constexpr (std::is_same_v<Box, QComboBox>)
            combo_ = box;
        else
            edit_ = box;
        check_ = check;
        show_ = show;
        fieldValid_ = &fieldValid;
        set_ = std::move(set);
    }

    // The value brought back when a text is refused.
    T last{};

    void gotFocus() {
        if (combo_)
            combo_->lineEdit()->selectAll();
        else
            edit_->selectAll();
        if (auto v = check_(text())) last = *v;
    }
    bool check() {
        *fieldValid_ = AcceptOrRestore(check_(text()).has_value(), [this] { restore(); });
        return *fieldValid_;
    }
    void keyPress(int KeyAscii) {
        EnterKeyInBox(KeyAscii, [this] { return check(); }, set_, [this] { restore(); });
    }
    void restore() {
        if (combo_)
            RestoreBox(combo_, show_(last));
        else
            RestoreBox(edit_, show_(last));
    }
    // For "Set", which may be reached without leaving the box: the value, or nothing after the
    // "Invalid" message and the remembered value brought back.
    std::optional<T> take() {
        auto v = check_(text());
        if (!v) {
            *fieldValid_ = false;
            ShowInvalidInput();
            restore();
        }
        return v;
    }

private:
    QString text() const { return combo_ ? combo_->currentText() : edit_->text(); }

    QComboBox* combo_ = nullptr;
    QLineEdit* edit_ = nullptr;
    Check check_ = nullptr;
    QString (*show_)(T) = nullptr;
    bool* fieldValid_ = nullptr;
    std::function<void()> set_;
};

// How a remembered serial (plain digits) and a remembered real come back into their box.
QString SerialBoxText(int32_t serial);
QString RealBoxText(float value);

// The window the settings dialogs are loaded over: the main window.
QWidget* SettingsDialogParent();

// What every monitor settings dialog shares: one modeless instance per kind, loaded on first use
// over the main window, pointed at a record and shown, re-targeted by the "Set" button of another
// window of the kind, and forgotten when it closes, so the next "Set" loads a new one; "Cancel"
// closes it; each colour button does what its swatch does; the caption box selects its text; the
// caution switch turns the caution group on and off.
template <typename Derived>
class MonitorSettingsDialog : public QDialog {
public:
    // Loads the shared dialog when needed, points it at record `num` and shows it modeless.
    static void ShowFor(int32_t num) {
        if (!instance_) instance_ = new Derived(SettingsDialogParent());
        instance_->setInitMoniSet(num);
        instance_->show();
        instance_->raise();
    }
    // The shared dialog while it is loaded, else null.
    static Derived* Current() { return instance_.data(); }

    // Points the dialog at record `Num` (kept within the kind's records) and loads its settings.
    void setInitMoniSet(int32_t Num) {
        moniNum = std::clamp(Num, 0, Derived::kRecordCount - 1);
        self().loadMoniSet();
    }

    void cmdCancel_Click() { unloadMe(); }
    void cmdColor_Click(int Index) { self().picColor_Click(Index); }
    void txtCaption_GotFocus() { self().txtCaption->selectAll(); }
    void chkCaution_Click() {
        if (self().chkCaution->isChecked())
            self().enableCautionSet();
        else
            self().disableCautionSet();
    }

    int32_t moniNum = 0;
    bool fieldValid = true;

protected:
    explicit MonitorSettingsDialog(QWidget* parent) : QDialog(parent) {
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
    }
    void unloadMe() {
        forget();
        close();
    }
    void closeEvent(QCloseEvent* event) override {
        forget();
        QDialog::closeEvent(event);
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    void forget() {
        if (instance_ == &self()) instance_ = nullptr;
    }
    static inline QPointer<Derived> instance_;
};
