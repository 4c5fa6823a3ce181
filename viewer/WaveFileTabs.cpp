/*
 * Draws a horizontal strip of tabs itself instead of using a tab bar. setTabs stores the captions,
 * and measure sums their widths into left_: the start of each tab, plus one trailing entry for the
 * end of the last. Painting, hit testing and scrolling all read left_ relative to left_[first_],
 * the start of the first tab in sight. placeButtons shows the two arrow buttons only when the
 * total width exceeds the widget, and room() then ends the tab area at the back button. Clicks,
 * the wheel, arrow keys and the buttons all go through setCurrentIndex or scrollTo, which keep
 * first_ in range and repaint.
 */
#include "viewer/WaveFileTabs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace {

// What a tab adds to its caption's width: the margins the style keeps around the caption when it
// draws it, and its frame. The same for every caption, so it is asked of the style once.
int TabPadding(const QWidget* w) {
    QStyleOptionTab option;
    option.initFrom(w);
    option.shape = QTabBar::RoundedNorth;
    const int margins = w->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, w);
    const QSize inside(margins, w->fontMetrics().height());
    // sizeFromContents grows the given contents by the tab's frame, so the returned width is the
    // margins plus the frame; measure adds each caption's own advance to it.
    return w->style()->sizeFromContents(QStyle::CT_TabBarTab, &option, inside, w).width();
}

}  // namespace

WaveFileTabs::WaveFileTabs(QWidget* parent) : QWidget(parent) {
    // Focus comes from the keyboard only, so a click selects a tab without taking focus; once the
    // strip has focus, keyPressEvent handles the arrow keys.
    setFocusPolicy(Qt::TabFocus);
    back_ = new QToolButton(this);
    back_->setArrowType(Qt::LeftArrow);
    // While a button is held it keeps scrolling, one tab per repeat.
    back_->setAutoRepeat(true);
    forward_ = new QToolButton(this);
    forward_->setArrowType(Qt::RightArrow);
    forward_->setAutoRepeat(true);
    for (QToolButton* b : {back_, forward_}) {
        // Clicking a button must not pull focus away from the strip.
        b->setFocusPolicy(Qt::NoFocus);
        // Hidden until placeButtons finds that the tabs do not fit; room() decides by whether
        // back_ is hidden.
        b->hide();
    }
    // scrollTo clamps its argument, so pressing back at first_ 0 stays at 0.
    connect(back_, &QToolButton::clicked, this, [this] { scrollTo(first_ - 1); });
    connect(forward_, &QToolButton::clicked, this, [this] { scrollTo(first_ + 1); });
    // Sets left_ to {0} before any setTabs, because sizeHint and placeButtons read left_.back()
    // and left_[first_].
    measure();
}

void WaveFileTabs::setTabs(const QStringList& captions) {
    captions_ = captions;
    current_ = captions_.isEmpty() ? -1 : 0;
    // Must be reset before measure, because placeButtons reads left_[first_] and an old first_
    // could lie past the end of the new, shorter vector.
    first_ = 0;
    measure();
}

QString WaveFileTabs::tabText(int index) const {
    return index >= 0 && index < count() ? captions_[index] : QString();
}

void WaveFileTabs::setCurrentIndex(int index) {
    // Out-of-range and unchanged indexes are ignored, so the callback fires only on a real change;
    // for example, Left at tab 0 asks for -1 and does nothing.
    if (index < 0 || index >= count() || index == current_) return;
    current_ = index;
    scrollIntoSight(index);
    update();
    if (onCurrentChanged) onCurrentChanged(index);
}

QRect WaveFileTabs::tabRect(int index) const {
    if (index < first_ || index >= count()) return {};
    // For example, with left_ {0,50,120,200} and first_ 1, tab 2 lies at x 70 and is 80 wide.
    const int x = left_[static_cast<size_t>(index)] - left_[static_cast<size_t>(first_)];
    // A tab that starts inside the room but runs past it still gets its full rectangle; paintEvent
    // clips it.
    if (x >= room()) return {};
    return QRect(x, 0, left_[static_cast<size_t>(index) + 1] - left_[static_cast<size_t>(index)], height());
}

int WaveFileTabs::tabAt(const QPoint& pos) const {
    if (pos.x() < 0 || pos.x() >= room() || pos.y() < 0 || pos.y() >= height()) return -1;
    const int x = pos.x() + left_[static_cast<size_t>(first_)];
    // upper_bound finds the first start greater than x, so the tab before it holds x. With left_
    // {0,50,120,200}, x 60 gives 1, while x 250 gives 3, which equals count and returns -1.
    const auto after = std::upper_bound(left_.begin(), left_.end(), x);
    const int index = static_cast<int>(after - left_.begin()) - 1;
    return index >= 0 && index < count() ? index : -1;
}

QSize WaveFileTabs::sizeHint() const {
    return {left_.back(), fontMetrics().height() + 8};
}

void WaveFileTabs::measure() {
    // One pass over the captions: a tab's place is the sum of the widths before it.
    const QFontMetrics metrics = fontMetrics();
    const int padding = TabPadding(this);
    left_.assign(1, 0);
    left_.reserve(static_cast<size_t>(count()) + 1);
    for (const QString& caption : captions_)
        left_.push_back(left_.back() + metrics.horizontalAdvance(caption) + padding);
    placeButtons();
    update();
}

int WaveFileTabs::room() const {
    // While the buttons show, the tabs end where the back button starts: width minus two button
    // sides.
    return !back_->isHidden() ? back_->x() : width();
}

void WaveFileTabs::placeButtons() {
    // Compared with the whole width, because the buttons take no room while the tabs fit.
    const bool scrolls = left_.back() > width();
    // The buttons are square, two rows shorter than the strip and at least 1 pixel.
    const int side = std::max(height() - 2, 1);
    back_->setGeometry(width() - 2 * side, 1, side, side);
    forward_->setGeometry(width() - side, 1, side, side);
    back_->setVisible(scrolls);
    forward_->setVisible(scrolls);
    // Once everything fits, no scroll offset may remain; otherwise widening the strip would leave
    // the first tabs hidden.
    if (!scrolls) first_ = 0;
    back_->setEnabled(first_ > 0);
    // Forward stays enabled while the tabs from first_ onward are wider than the room.
    forward_->setEnabled(scrolls && left_.back() - left_[static_cast<size_t>(first_)] > room());
}

void WaveFileTabs::scrollTo(int first) {
    // The max with 0 keeps the clamp range valid for an empty list, where count() - 1 is -1.
    first_ = std::clamp(first, 0, std::max(count() - 1, 0));
    placeButtons();
    update();
}

void WaveFileTabs::scrollIntoSight(int index) {
    if (index < first_) {
        scrollTo(index);
        return;
    }
    // The first tab in sight moves on until this one ends within the room.
    const int end = left_[static_cast<size_t>(index) + 1];
    // from is the smallest start the first tab may have so that this tab still ends within the
    // room. For example, with left_ {0,50,120,200}, room 100 and index 2, from is 100; lower_bound
    // finds 120, so tab 2 becomes the first tab. The min keeps a tab wider than the room as the
    // first tab.
    const int from = end - room();
    if (left_[static_cast<size_t>(first_)] >= from) return;
    const auto at = std::lower_bound(left_.begin(), left_.end(), from);
    scrollTo(std::min(static_cast<int>(at - left_.begin()), index));
}

void WaveFileTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int limit = room();
    // Keeps a partly visible tab from painting under the buttons.
    painter.setClipRect(0, 0, limit, height());
    for (int i = first_; i < count(); ++i) {
        const QRect r = tabRect(i);
        // Later tabs lie further right, so the first one out of sight ends the loop.
        if (r.isEmpty()) break;
        QStyleOptionTab option;
        option.initFrom(this);
        option.rect = r;
        option.text = captions_[i];
        option.shape = QTabBar::RoundedNorth;
        // Position and selectedPosition let the style draw the joins between neighbouring tabs.
        option.position = count() == 1       ? QStyleOptionTab::OnlyOneTab
                          : i == 0           ? QStyleOptionTab::Beginning
                          : i == count() - 1 ? QStyleOptionTab::End
                                             : QStyleOptionTab::Middle;
        option.selectedPosition = i - 1 == current_   ? QStyleOptionTab::PreviousIsSelected
                                  : i + 1 == current_ ? QStyleOptionTab::NextIsSelected
                                                      : QStyleOptionTab::NotAdjacent;
        if (i == current_) {
            option.state |= QStyle::State_Selected;
            if (hasFocus()) option.state |= QStyle::State_HasFocus;
        } else {
            // initFrom copies the widget's focus state; clearing it here leaves the focus mark on
            // the current tab only.
            option.state &= ~QStyle::State_HasFocus;
        }
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }
}

void WaveFileTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int index = tabAt(event->position().toPoint());
    if (index >= 0) setCurrentIndex(index);
}

void WaveFileTabs::wheelEvent(QWheelEvent* event) {
    // The vertical wheel is preferred and horizontal motion is the fallback. A negative delta
    // moves one tab forward, and only while the buttons show.
    const int steps = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (steps != 0 && !back_->isHidden()) scrollTo(first_ + (steps < 0 ? 1 : -1));
    // Accepted even when nothing scrolls, so the event does not reach the parent.
    event->accept();
}

void WaveFileTabs::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) return setCurrentIndex(current_ - 1);
    if (event->key() == Qt::Key_Right) return setCurrentIndex(current_ + 1);
    QWidget::keyPressEvent(event);
}

void WaveFileTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void WaveFileTabs::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both the caption widths and TabPadding depend on the font and the style, so left_ is
    // rebuilt.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) measure();
}
