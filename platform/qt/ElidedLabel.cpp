#include "platform/qt/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace platform::qt {

void ElidedLabel::setText(const QString& text) {
    full_ = text;
    showFitting();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showFitting();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) showFitting();
}

void ElidedLabel::showFitting() {
    // A framed label without an indent of its own keeps half an "x" clear of its frame.
    const int indentPixels = indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    const int room = contentsRect().width() - 2 * margin() - 2 * indentPixels;
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(room, 0));
    QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace platform::qt
