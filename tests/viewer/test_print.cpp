// The printed page: geometry, the grid, the channel text lines and the printed columns, drawn on a
// recording surface.
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/mdlWavePrint.h"

namespace {

// One recorded line or box call, together with the pen width and style that were in force when it
// was made.
struct Line {
    double x1, y1, x2, y2;
    uint32_t color;
    int width, style;
};

// Draws nothing: it records every text, line and box call so the tests can check coordinates,
// colours and pen settings on a fixed page of 3300 by 2300 units.
class RecordingSurface : public PrintSurface {
public:
    double scaleWidth() const override { return 3300; }
    double scaleHeight() const override { return 2300; }
    void setFont(const std::string&, double size) override { fontSize = size; }
    // Text is 10 units wide per character and 4 times the font size tall, so field widths and
    // offsets in the tests are predictable.
    double textWidth(const std::string& t) override { return 10.0 * static_cast<double>(t.size()); }
    double textHeight(const std::string&) override { return 4 * fontSize; }
    void text(double x, double y, const std::string& t) override { texts.push_back({x, y, t}); }
    // The pen is only stored here; line and box copy it into each record, so a record shows the
    // pen set before that call.
    void setPen(int w, int s) override {
        width = w;
        style = s;
    }
    void line(double x1, double y1, double x2, double y2, uint32_t c) override {
        lines.push_back({x1, y1, x2, y2, c, width, style});
    }
    void box(double x1, double y1, double x2, double y2, uint32_t c) override {
        boxes.push_back({x1, y1, x2, y2, c, width, style});
    }
    struct Text {
        double x, y;
        std::string text;
    };
    std::vector<Text> texts;
    std::vector<Line> lines, boxes;
    double fontSize = 9;
    int width = 1, style = 0;
};

TEST(PrintPage, GeometryOfAnA4LandscapePage) {
    // 3300 x 2300: margins 330 left, 660 right, 230 top and bottom.
    const PrintGeometry g = PrintFormViewFormatSet(3300, 2300, 3, 10000, 600);
    EXPECT_EQ(g.printLeft, 330);
    EXPECT_EQ(g.printWidth, 2304);  // (3300 - 330 - 660) / 24 = 96.25 -> 96
    EXPECT_EQ(g.printDataWidth, 2304);
    EXPECT_EQ(g.printStripHeight, 610);  // (1840 - 6) / 6 = 305.67 -> 305
    EXPECT_EQ(g.printStripTop, (std::vector<int32_t>{230, 843, 1456}));
    EXPECT_EQ(g.printCenter, (std::vector<int32_t>{534, 1148, 1760}));  // 534.5 -> 534, 1147.5 -> 1148
    EXPECT_EQ(g.Bottom(2), 230 + 3 * 610 + 6);
    // A view shorter than the screen graph is spread over the same share of the page.
    EXPECT_EQ(PrintFormViewFormatSet(3300, 2300, 1, 300, 600).printDataWidth, 1152);
    // 700 columns, more than the 600-column screen graph, get the full data width 2304 like the
    // 10000-column view; 300 columns get half of it, 1152.
    EXPECT_EQ(PrintFormViewFormatSet(3300, 2300, 1, 700, 600).printDataWidth, 2304);
}

TEST(PrintPage, GridFramesEveryStripFromTheTopOfTheFirst) {
    RecordingSurface s;
    const PrintGeometry g = PrintFormViewFormatSet(3300, 2300, 2, 10000, 600);
    PrintGrid(s, g);
    ASSERT_EQ(s.boxes.size(), 2u);
    // The second box runs from the top of the first strip to the bottom of the last one, so a
    // single frame surrounds both strips; the first box uses a 4-wide pen.
    EXPECT_EQ(s.boxes[1].y1, g.printStripTop[0]);
    EXPECT_EQ(s.boxes[1].y2, g.Bottom(1));
    EXPECT_EQ(s.boxes[0].width, 4);
    // 2 base lines, 4 quarter lines, 48 time lines; the 24th time line on the right edge.
    EXPECT_EQ(s.lines.size(), 2u + 4u + 48u);
    EXPECT_EQ(s.lines[2].style, 2);
    EXPECT_EQ(s.lines.back().x1, g.printLeft + g.printWidth);
}

TEST(PrintPage, ChannelLinesPadTheirFieldsAndBlankEmptyMeasurements) {
    PrintPageTexts t;
    t.ave = {"1.5"};
    t.curData1 = {"-12.5"};
    t.curTime1 = {"0.005"};
    t.curData2 = {""};
    t.curTime2 = {""};
    t.maxDat = {""};
    t.maxCnt = {""};
    t.minDat = {"-3"};
    t.minCnt = {"0.100"};
    const auto lines = PrintChannelLines(t, 0);
    EXPECT_EQ(lines[0], std::string(30, ' ') + "Ave :       1.5");
    EXPECT_EQ(lines[1], "Cur1:      -12.5/     0.005   Cur2:           /          ");
    EXPECT_EQ(lines[2], "Max :           /             Min :         -3/     0.100");
    // A value longer than its field is returned whole rather than cut to the width.
    EXPECT_EQ(RightAligned("12345678901234", 10), "12345678901234");
}

TEST(PrintPage, ColumnsArePolylinesForShortViewsAndJoinedBarsOtherwise) {
    RecordingSurface s;
    // Only 4 columns against a 600-column screen graph: this is the short-view case, drawn as a
    // polyline.
    const PrintGeometry g = PrintFormViewFormatSet(3300, 2300, 1, 4, 600);
    {
        PrintColumnPainter p(s, g, {1.0f}, {100.0f}, {0.0f}, {0xFF}, 4);
        for (int col = 0; col < 4; ++col) p.printWaveColumn(0, col, static_cast<int16_t>(col * 10), static_cast<int16_t>(col * 10));
        // Each column after the first adds one segment back to the previous point, so 4 columns
        // give 3 lines.
        ASSERT_EQ(s.lines.size(), 3u);  // nothing for the first point
        const double step = static_cast<double>(g.printDataWidth) / 4;
        // A column's x is printLeft plus its index times printDataWidth divided by the column
        // count, rounded to the nearest unit.
        EXPECT_EQ(s.lines[2].x2, g.printLeft + std::nearbyint(3 * step));
        EXPECT_EQ(s.lines[0].color, 0xFFu);
    }
    s.lines.clear();
    {
        // 100000 columns: each column is a vertical bar from its min to its max, and it is joined
        // to the previous bar only when their ranges do not overlap.
        PrintColumnPainter p(s, g, {1.0f}, {100.0f}, {0.0f}, {0xFF}, 100000);
        p.printWaveColumn(0, 0, 10, -10);
        p.printWaveColumn(0, 1, 50, 30);    // above the previous column: joined
        p.printWaveColumn(0, 2, 45, 20);    // overlaps: no join
        p.printWaveColumn(0, 3, 500, 400);  // beyond the full scale: on the strip's top edge
        // Four bars plus joins at columns 1 and 3, each join recorded after its bar: lines[2] is
        // column 1's join and lines[4] is column 3's bar, clipped flat onto the strip top.
        ASSERT_EQ(s.lines.size(), 6u);
        EXPECT_EQ(s.lines[2].x1, g.printLeft + 0);  // join from the previous column's max row
        EXPECT_EQ(s.lines[4].y1, g.printStripTop[0]);
        EXPECT_EQ(s.lines[4].y2, g.printStripTop[0]);
    }
    // A full scale of 0 gives no pixel factor, so the painter throws instead of drawing.
    PrintColumnPainter zero(s, g, {1.0f}, {0.0f}, {0.0f}, {0xFF}, 100000);
    EXPECT_THROW(zero.printWaveColumn(0, 0, 1, 1), PrintRunError);
}

}  // namespace
