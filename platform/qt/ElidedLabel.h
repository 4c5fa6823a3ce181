// A one-line label for a path, or for a text that starts with one: a text wider than the label is
// shortened in the middle with an ellipsis, so that the start of the path and the end of the text
// (the file name, or what was done with it) stay readable; the whole text is then its tool tip.
#pragma once

#include <QLabel>
#include <QString>

namespace platform::qt {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    // Shows `text`, shortened to the label's width when needed. (Call it on an ElidedLabel: QLabel's
    // own setText would show the text uncut.)
    void setText(const QString& text);
    // Shows path followed by tail (what is being done with it), shortening only the path: the tail
    // stays whole whatever the path's length.
    void setPathText(const QString& path, const QString& tail);
    void clear() { setText(QString()); }
    // The whole text last set; text() is what shows.
    const QString& fullText() const { return full_; }
    // The end of the whole text that is never shortened (the tail of setPathText; empty after setText).
    QString tailText() const { return full_.right(tailLength_); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showFitting();
    QString full_;
    qsizetype tailLength_ = 0;  // the end of full_ that is never shortened
};

}  // namespace platform::qt
