// The picture on Qt: a QImage the program draws on, and the widget that shows it.
#pragma once

#include <QFrame>
#include <climits>
#include <QImage>
#include <QFontMetrics>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ColumnRun.h"
#include "platform/Picture.h"

class QPainter;

namespace platform::qt {

// The pixels a drawing in copy mode sets whatever lies under them, such as a grid: taken from the
// drawing once, and laid over pictures of its size again and again without drawing it.
class PictureStencil {
public:
    // Takes what `draw` sets on a width x height picture in a new picture's drawing state: copy
    // mode, solid, one pixel wide. The drawing may change the style and the width, not the mode.
    void take(int width, int height, const std::function<void(Picture&)>& draw);
    QSize size() const { return size_; }

private:
    friend class QtPicture;
    struct Pixel {
        int x;
        QRgb rgb;
    };
    // The same pixels column by column, top to bottom, for laying the stencil over runs down a
    // column.
    struct ColumnPixel {
        int y;
        QRgb rgb;
    };
    void takeColumns();
    std::vector<int> columnStart_;
    std::vector<ColumnPixel> columnPixels_;
    QSize size_;
    std::vector<int> rowStart_;  // where each row's pixels begin in pixels_, and their end
    std::vector<Pixel> pixels_;  // row by row, left to right
    double endX_ = 0, endY_ = 0;  // where the drawing leaves the current position
};

// The pixel value a drawing in the colour `bgr` writes on a QtPicture.
QRgb PixelOf(uint32_t bgr);

class QtPicture : public Picture {
public:
    QtPicture(int width = 1, int height = 1);

    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void resize(int width, int height) override;
    void cls() override;
    // resize() then cls() in one fill: nothing of what was drawn is kept, so nothing is copied.
    void clear(int width, int height);
    // Takes the size with nothing of what was drawn kept and no pixel set, for a picture every
    // pixel of which is drawn next (until then the pixels have no particular colour); the current
    // position goes to the top left, as after cls().
    void clearUnfilled(int width, int height);
    // Takes the size and every pixel of `src` (nothing is filled first); the current position stays.
    void copyWhole(const QtPicture& src);
    void print(const std::string& text) override;
    // print() with only the pixels inside `clip` drawn (a null rectangle: no clipping).
    void printWithin(const std::string& text, const QRect& clip);
    int textWidth(const std::string& text) const override;
    int textHeight(const std::string& text) const override;
    // How far below the print position the baseline of printed text lies, in the current font.
    int textAscent() const;
    void line(double x1, double y1, double x2, double y2, uint32_t bgr) override;
    void box(double x1, double y1, double x2, double y2, uint32_t bgr, bool filled) override;
    void pset(double x, double y, uint32_t bgr) override;
    uint32_t point(int x, int y) const override;
    void circle(double cx, double cy, double radius, uint32_t bgr) override;
    void arc(double cx, double cy, double radius, double startRad, double endRad, uint32_t bgr) override;
    void copyFrom(const Picture& src, int srcX, int srcY, int w, int h, int dstX, int dstY) override;
    // All of `src` copied here with the stencil laid over it: the pixels and the current position
    // of copyFrom() followed by the stencil's drawing, made in one pass over each row, and the whole
    // picture asked to be shown again. `src` and the stencil are of this picture's size (else the
    // copy alone is made, as copyFrom() makes it).
    void copyStamped(const QtPicture& src, const PictureStencil& stencil);
    // Sets the pixels of the runs (those inside the picture) to their values, as a drawing in copy
    // mode would; the current position stays.
    void setColumnRuns(const std::vector<ColumnRun>& runs);
    // setColumnRuns() with the stencil laid over the runs: where this picture shows a source with
    // the stencil over it and the source then changed by these runs, the same as copyStamped() of
    // the changed source, its current position and its repaint included. The stencil is of this
    // picture's size (else nothing is set).
    void setColumnRunsStamped(const std::vector<ColumnRun>& runs, const PictureStencil& stencil);
    void refresh() override;

    const QImage& image() const { return image_; }
    // Told about every changed area (to repaint it).
    std::function<void(const QRect&)> onDamage;

    // Whether print() of the text in the current font composes it from glyphs printed alone once
    // (what the font's checks so far allow) rather than laying it out again through QPainter. Both
    // give the same pixels.
    bool printsFromGlyphs(const std::string& text) const;
    // The leftmost column a pixel of the text's characters from index `from` on can take when the
    // text is printed in the current font with its pen's left at column x (INT_MAX when those
    // characters have no ink); nothing when print() would not compose the text from glyphs there,
    // for then only the printing itself tells where its pixels fall.
    std::optional<int> glyphInkLeft(const std::string& text, size_t from, int x) const;

private:
    struct Glyphs;
    struct Text {
        PictureFont made;
        QFont font;
        QFontMetrics metrics;
        std::shared_ptr<Glyphs> glyphs;  // shared by every picture printing in this font
        std::string lastText;
        int lastWidth;
    };
    const Text& text() const;
    int advance(const Text& t, const std::string& s) const;
    // The image's rows, detached once, for writing pixels directly, and the box around the pixels
    // plot() changed.
    struct Pixels {
        uchar* bits;
        qsizetype bytesPerLine;
        int width, height;
        QRgb* row(int y) const { return reinterpret_cast<QRgb*>(bits + bytesPerLine * y); }
        mutable int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        QRect changed() const { return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)); }
    };
    Pixels pixels();
    void plot(const Pixels& px, int x, int y, QRgb rgb) const;
    void thinLine(const Pixels& px, int x1, int y1, int x2, int y2, QRgb rgb, bool dotted);
    // thinLine() of a line along a row (y1 == y2) or down a column (x1 == x2).
    void straightLine(const Pixels& px, int x1, int y1, int x2, int y2, QRgb rgb, bool dotted);
    void damage(const QRect& r);
    QImage image_;
    mutable std::optional<Text> text_;
};

class PictureBox;

// A small shape shown over a picture box's picture, such as the pointer on the newest point of a
// trace. The box paints it after the picture, so a move repaints the pixels it leaves and covers,
// in the box alone. (A child widget moved instead has Qt repaint that area from the main window
// down, through the frames of any other windows that lie over it.) A new mark is shown, at (0, 0)
// with no size.
class PictureMark {
public:
    // How the mark looks: painted in its own coordinates, clipped to its size.
    using Look = std::function<void(QPainter&, const QSize&)>;

    // Its place and size in the box's coordinates, as a child widget's geometry.
    const QRect& geometry() const { return rect_; }
    void setGeometry(const QRect& r);
    void move(int x, int y) { setGeometry(QRect(QPoint(x, y), rect_.size())); }
    bool isHidden() const { return hidden_; }
    void show() { setHidden(false); }
    void hide() { setHidden(true); }
    // Paints it again where it is (its look changed).
    void update();

private:
    friend class PictureBox;
    PictureMark(PictureBox* box, Look look) : box_(box), look_(std::move(look)) {}
    void setHidden(bool hidden);

    PictureBox* box_;
    Look look_;
    QRect rect_;
    bool hidden_ = false;
};

// Shows a QtPicture; the picture follows the widget's inner size. With a border it has the sunken
// two-pixel frame of a picture box, and the picture is the area inside it.
class PictureBox : public QFrame {
public:
    explicit PictureBox(QWidget* parent = nullptr, bool border = true);
    ~PictureBox() override;
    QtPicture& picture() { return picture_; }
    // A mark over the picture, painted after the marks added before it; the box owns it.
    PictureMark* addMark(PictureMark::Look look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QtPicture picture_;
    QRect asked_;  // the picture's area asked to be repainted since the last paint
    std::vector<std::unique_ptr<PictureMark>> marks_;
};

}  // namespace platform::qt
