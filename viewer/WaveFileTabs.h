// The data file chooser's strip of tabs, one per listed file. A folder may hold thousands of
// recordings: the captions are handed over at once, each one's width is measured once, and only
// the tabs in sight are painted, so filling and showing the strip take time that grows with the
// files (a tab bar lays every tab out again at every tab added). Arrow buttons at the right end
// scroll the strip when the tabs do not all fit.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QToolButton;

class WaveFileTabs : public QWidget {
  public:
    explicit WaveFileTabs(QWidget* parent = nullptr);

    // Replaces every tab; the first becomes the current one. Tells onCurrentChanged nothing.
    void setTabs(const QStringList& captions);
    void clear() { setTabs({}); }

    int count() const { return static_cast<int>(captions_.size()); }
    QString tabText(int index) const;
    int currentIndex() const { return current_; }
    // Makes index the current tab, scrolled into sight; tells onCurrentChanged when it changed.
    void setCurrentIndex(int index);
    // Where tab index is, in the strip's coordinates (empty while it is scrolled out of sight).
    QRect tabRect(int index) const;
    // The tab at pos, or -1.
    int tabAt(const QPoint& pos) const;

    // The user (or the program) made another tab current.
    std::function<void(int index)> onCurrentChanged;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void measure();
    void placeButtons();
    int room() const;  // the width the tabs may take beside the buttons
    void scrollTo(int first);
    void scrollIntoSight(int index);

    QStringList captions_;
    std::vector<int> left_;  // where each tab starts when the strip is not scrolled; one more: the end
    int current_ = -1;
    int first_ = 0;  // the first tab in sight
    QToolButton* back_;
    QToolButton* forward_;
};
