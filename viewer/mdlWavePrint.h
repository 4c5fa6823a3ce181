// The printed page of a viewer: the strip grid at the printer's resolution, the scale, unit and
// time labels and the channel texts copied from the viewer's labels, the title, and the waves from
// the printer reduction. The page is drawn on a PrintSurface, which the window backs with the
// printer and the tests with a recording double.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A page in printer pixels of the printable area, origin top left, y downwards.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    virtual double scaleWidth() const = 0;
    virtual double scaleHeight() const = 0;
    virtual void setFont(const std::string& name, double pointSize) = 0;
    virtual double textWidth(const std::string& text) = 0;
    virtual double textHeight(const std::string& text) = 0;
    // Text with its top left corner at (x, y).
    virtual void text(double x, double y, const std::string& text) = 0;
    // style 0 solid, 2 dotted; width in printer pixels.
    virtual void setPen(int width, int style) = 0;
    virtual void line(double x1, double y1, double x2, double y2, uint32_t bgr) = 0;
    virtual void box(double x1, double y1, double x2, double y2, uint32_t bgr) = 0;  // outline only
};

// A failure while composing a page (a full scale of 0, a SLOPE item that is no number). It ends
// the copy without a message.
class PrintRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PrintGeometry {
    int32_t channels = 0;
    int32_t printLeft = 0;
    int32_t printWidth = 0;        // a multiple of 24
    int32_t printDataWidth = 0;    // width over which a range shorter than the screen graph is spread
    int32_t printStripHeight = 0;  // even
    int32_t printGap = 3;
    std::vector<int32_t> printStripTop;
    std::vector<int32_t> printCenter;
    // The first row below strip ch.
    int32_t Bottom(int32_t ch) const { return printStripTop[0] + (ch + 1) * printStripHeight + ch * 3; }
};

// Margins of a tenth of the page left, top and bottom and a fifth right; n strips; numSamps the
// viewed samples; graphWidth the screen graph's width.
PrintGeometry PrintFormViewFormatSet(double scaleWidth, double scaleHeight, int32_t n, int32_t numSamps,
                                     int32_t graphWidth);

// What the page copies from the viewer's labels, per channel, and the window caption.
struct PrintPageTexts {
    std::vector<std::string> fsP, gnd, fsM, unit;
    std::array<std::string, 5> time{};
    std::vector<std::string> chCap, ave, curData1, curTime1, curData2, curTime2, maxDat, maxCnt, minDat, minCnt;
    std::string title;
    std::string fontName;
};

// Text padded with blanks on the left to `width` characters; a longer text stays whole.
std::string RightAligned(const std::string& text, size_t width);

// The three text lines of a channel beside its strip.
std::array<std::string, 3> PrintChannelLines(const PrintPageTexts& t, int32_t ch);

void PrintGrid(PrintSurface& s, const PrintGeometry& g);
void PrintAxisLabels(PrintSurface& s, const PrintGeometry& g, const PrintPageTexts& t);
void PrintChText(PrintSurface& s, const PrintGeometry& g, const PrintPageTexts& t);
void PrintTitle(PrintSurface& s, const PrintGeometry& g, const PrintPageTexts& t);

// Draws the printed columns of every channel as they are reduced: a polyline when the view holds
// fewer samples than the page has columns, else one vertical bar per column joined to its
// neighbour where the two do not overlap.
class PrintColumnPainter {
public:
    // slopes, fullScales, offsets and colours per channel; viewSamples the samples of the view.
    PrintColumnPainter(PrintSurface& s, const PrintGeometry& g, std::vector<float> slopes,
                       std::vector<float> fullScales, std::vector<float> offsets, std::vector<uint32_t> colors,
                       int32_t viewSamples);
    void printWaveColumn(int32_t ch, int32_t col, int16_t maxDat, int16_t minDat);

private:
    PrintSurface& s_;
    const PrintGeometry& g_;
    std::vector<float> slopes_, fullScales_, offsets_;
    std::vector<uint32_t> colors_;
    int32_t samples_;
    std::vector<int32_t> lastX_;
    std::vector<float> lastY_, lastMaxY_, lastMinY_;
    std::vector<int16_t> lastMax_, lastMin_;
};
