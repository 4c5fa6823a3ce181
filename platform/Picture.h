// An off-screen raster surface that windows and modules draw on, in pixels, without antialiasing.
// The drawing follows a picture box: a fore and a back colour, a current position that text and
// lines move, a drawing mode, a line style and a line width. Colours are 0x00BBGGRR.
//
// Coordinates given as reals are rounded to the nearest pixel (a half to the even neighbour).
// Drawing outside the surface is clipped.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class DrawMode {
    Copy,    // the pen's colour replaces the pixel
    NotXor,  // the pixel becomes NOT (pen XOR pixel); drawing the same box twice restores the pixels
};

enum class DrawStyle {
    Solid,
    Dot,  // 3 pixels on, 3 off; a line wider than 1 pixel is always solid
};

struct PictureFont {
    std::string family = "Noto Sans CJK JP";
    double pointSize = 9;
    bool bold = false;
    bool italic = false;
    bool operator==(const PictureFont&) const = default;
};

class Picture {
public:
    virtual ~Picture() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // New size; what was drawn stays at the top left, new area takes the back colour.
    virtual void resize(int width, int height) = 0;

    // Setting the back colour does not clear: cls() does.
    uint32_t backColor() const { return back_; }
    void setBackColor(uint32_t bgr) { back_ = bgr & 0xFFFFFFu; }
    uint32_t foreColor() const { return fore_; }
    void setForeColor(uint32_t bgr) { fore_ = bgr & 0xFFFFFFu; }
    double currentX() const { return curX_; }
    double currentY() const { return curY_; }
    void setCurrentXY(double x, double y) { curX_ = x; curY_ = y; }
    DrawMode drawMode() const { return mode_; }
    void setDrawMode(DrawMode m) { mode_ = m; }
    DrawStyle drawStyle() const { return style_; }
    void setDrawStyle(DrawStyle s) { style_ = s; }
    int drawWidth() const { return lineWidth_; }
    void setDrawWidth(int w) { lineWidth_ = w < 1 ? 1 : w; }
    const PictureFont& font() const { return font_; }
    void setFont(const PictureFont& f) { font_ = f; }

    // Fills the whole surface with the back colour and moves the current position to (0, 0).
    virtual void cls() = 0;
    // Text in the fore colour with its top left at the current position, background untouched;
    // the current position moves to the end of the text.
    virtual void print(const std::string& text) = 0;
    virtual int textWidth(const std::string& text) const = 0;
    virtual int textHeight(const std::string& text) const = 0;

    // A line in the draw style, width and mode; the end pixel is drawn. The current position moves
    // to (x2, y2).
    virtual void line(double x1, double y1, double x2, double y2, uint32_t bgr) = 0;
    // A rectangle with corners (x1, y1) and (x2, y2), both included: its outline, or filled with
    // the colour. Draw mode applies; the current position moves to (x2, y2).
    virtual void box(double x1, double y1, double x2, double y2, uint32_t bgr, bool filled) = 0;
    virtual void pset(double x, double y, uint32_t bgr) = 0;
    // The pixel's colour; 0xFFFFFFFF outside the surface.
    virtual uint32_t point(int x, int y) const = 0;
    // A circle outline of the given radius in the draw width.
    virtual void circle(double cx, double cy, double radius, uint32_t bgr) = 0;
    // An arc from start to end angle, in radians counter-clockwise from 3 o'clock; an end below the
    // start goes on through 0.
    virtual void arc(double cx, double cy, double radius, double startRad, double endRad, uint32_t bgr) = 0;

    // Copies a w x h block from src (which may be this picture; overlapping blocks copy correctly).
    virtual void copyFrom(const Picture& src, int srcX, int srcY, int w, int h, int dstX, int dstY) = 0;

    // Shows what was drawn at once, where the picture is on screen.
    virtual void refresh() = 0;

protected:
    uint32_t back_ = 0xFFFFFF;
    uint32_t fore_ = 0x000000;
    double curX_ = 0, curY_ = 0;
    DrawMode mode_ = DrawMode::Copy;
    DrawStyle style_ = DrawStyle::Solid;
    int lineWidth_ = 1;
    PictureFont font_;
};

}  // namespace platform
