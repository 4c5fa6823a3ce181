#include "platform/qt/EscapeKey.h"

#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>

namespace platform {

namespace {

constexpr const char* kKeepsOpenOnEscape = "km_keepsOpenOnEscape";

// Takes the Escape that reaches the window itself (given there, or left unused by the widget with
// the focus), where the dialog would cancel itself.
class EscapeTaker : public QObject {
public:
    explicit EscapeTaker(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return false;
    }
};

}  // namespace

void KeepOpenOnEscape(QDialog* window) {
    if (!window || window->property(kKeepsOpenOnEscape).toBool()) return;
    window->setProperty(kKeepsOpenOnEscape, true);
    window->installEventFilter(new EscapeTaker(window));
}

bool EscapeCloses(const QWidget* window) {
    return qobject_cast<const QDialog*>(window) != nullptr && !window->property(kKeepsOpenOnEscape).toBool();
}

}  // namespace platform
