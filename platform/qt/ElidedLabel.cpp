/*
 * Keeps the whole text and the length of its unshortened tail; setting a text, a resize and a font
 * change all redraw through showFitting, which elides only the path part in the middle to the
 * width left after the tail, and shows the whole text as a tool tip only when something was cut.
 */
#include "platform/qt/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace platform::qt {

void ElidedLabel::setText(const QString& text) {
    full_ = text;
    tailLength_ = 0;
    showFitting();
}

void ElidedLabel::setPathText(const QString& path, const QString& tail) {
    full_ = path + tail;
    tailLength_ = tail.size();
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
    // The width available for text inside the frame, margins and indent on both sides.
    const int room = contentsRect().width() - 2 * margin() - 2 * indentPixels;
    const QString tail = full_.right(tailLength_);
    const int pathRoom = room - fontMetrics().horizontalAdvance(tail);
    const QString path = full_.left(full_.size() - tailLength_);
    // When the tail alone overflows, the path gets zero width instead of a negative one.
    const QString shown = fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(pathRoom, 0)) + tail;
    QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace platform::qt
