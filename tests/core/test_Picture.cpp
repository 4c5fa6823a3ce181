// The picture surface and the Qt side of the dialogs: pixels as the windows rely on them.
#include <gtest/gtest.h>

#include "platform/qt/PictureQt.h"
#include "platform/qt/QtDialogs.h"

using platform::DrawMode;
using platform::DrawStyle;
using platform::qt::QtPicture;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0x800000;

QtPicture WhitePicture(int w, int h) {
    QtPicture pic(w, h);
    pic.setBackColor(kWhite);
    pic.cls();
    return pic;
}

int CountColour(const QtPicture& pic, uint32_t bgr) {
    int n = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) n += pic.point(x, y) == bgr;
    return n;
}

}  // namespace

TEST(Picture, ColoursAreKeptAsBgr) {
    QtPicture pic = WhitePicture(4, 4);
    pic.pset(1, 2, 0x123456);
    EXPECT_EQ(pic.point(1, 2), 0x123456u);
    EXPECT_EQ(pic.point(0, 0), kWhite);
    EXPECT_EQ(pic.point(-1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pic.point(4, 0), 0xFFFFFFFFu);
}

TEST(Picture, FilledBoxIncludesBothCornersAndNotXorTwiceRestores) {
    QtPicture pic = WhitePicture(10, 6);
    pic.box(2, 1, 5, 3, kBlue, true);
    EXPECT_EQ(CountColour(pic, kBlue), 4 * 3);
    EXPECT_EQ(pic.point(5, 3), kBlue);
    EXPECT_EQ(pic.point(6, 3), kWhite);

    // Not-xor of dark blue: white becomes dark blue, dark blue becomes white.
    pic.setDrawMode(DrawMode::NotXor);
    pic.box(0, 0, 3, 5, kBlue, true);
    EXPECT_EQ(pic.point(0, 0), kBlue);
    EXPECT_EQ(pic.point(2, 1), kWhite);
    pic.box(0, 0, 3, 5, kBlue, true);
    EXPECT_EQ(pic.point(0, 0), kWhite);
    EXPECT_EQ(pic.point(2, 1), kBlue);
}

TEST(Picture, NotXorOutlineFlipsEachCornerOnce) {
    QtPicture pic = WhitePicture(8, 8);
    pic.setDrawMode(DrawMode::NotXor);
    pic.box(1, 1, 6, 6, kBlue, false);
    EXPECT_EQ(pic.point(1, 1), kBlue);
    EXPECT_EQ(pic.point(6, 6), kBlue);
    EXPECT_EQ(pic.point(3, 3), kWhite);
    EXPECT_EQ(CountColour(pic, kBlue), 20);
}

TEST(Picture, DottedLinesAreThreeOnThreeOffAndWideLinesSolid) {
    QtPicture pic = WhitePicture(20, 5);
    pic.setDrawStyle(DrawStyle::Dot);
    pic.line(0, 1, 11, 1, 0);
    const uint32_t expected[] = {0, 0, 0, kWhite, kWhite, kWhite, 0, 0, 0, kWhite, kWhite, kWhite};
    for (int x = 0; x < 12; ++x) EXPECT_EQ(pic.point(x, 1), expected[x]) << "x " << x;
    EXPECT_DOUBLE_EQ(pic.currentX(), 11);

    pic.setDrawWidth(2);
    pic.line(2, 3, 17, 3, 0);
    for (int x = 3; x < 17; ++x) EXPECT_EQ(pic.point(x, 3), 0u) << "x " << x;
}

TEST(Picture, RealCoordinatesRoundHalfToEven) {
    QtPicture pic = WhitePicture(6, 3);
    pic.pset(2.5, 1, 0);  // 2.5 goes to 2
    pic.pset(3.5, 1, 0x0000FF);  // 3.5 goes to 4
    EXPECT_EQ(pic.point(2, 1), 0u);
    EXPECT_EQ(pic.point(4, 1), 0x0000FFu);
    EXPECT_EQ(pic.point(3, 1), kWhite);
}

TEST(Picture, BlockCopyWithinOnePictureOverlapping) {
    // A scroll by one pixel to the left, as a trace moves along.
    QtPicture pic = WhitePicture(6, 1);
    for (int x = 0; x < 6; ++x) pic.pset(x, 0, static_cast<uint32_t>(x));
    pic.copyFrom(pic, 1, 0, 5, 1, 0, 0);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pic.point(x, 0), static_cast<uint32_t>(x + 1));
    EXPECT_EQ(pic.point(5, 0), 5u);
}

TEST(Picture, BlockCopyBetweenPicturesAndResizeKeepsContent) {
    QtPicture a = WhitePicture(4, 4), b = WhitePicture(4, 4);
    a.box(0, 0, 1, 1, kBlue, true);
    b.copyFrom(a, 0, 0, 2, 2, 2, 2);
    EXPECT_EQ(b.point(2, 2), kBlue);
    EXPECT_EQ(b.point(3, 3), kBlue);
    EXPECT_EQ(b.point(1, 1), kWhite);
    b.setBackColor(0x00FF00);
    b.resize(6, 5);
    EXPECT_EQ(b.point(3, 3), kBlue);
    EXPECT_EQ(b.point(5, 4), 0x00FF00u);
}

TEST(Picture, TextIsDrawnWithoutAntialiasingAndMovesTheCurrentPosition) {
    QtPicture pic = WhitePicture(80, 30);
    pic.setForeColor(kBlue);
    pic.setCurrentXY(2, 2);
    const int w = pic.textWidth("50%");
    EXPECT_GT(w, 10);
    EXPECT_GT(pic.textHeight("50%"), 8);
    pic.print("50%");
    EXPECT_DOUBLE_EQ(pic.currentX(), 2 + w);
    // Only the two colours: no blended edge pixels.
    EXPECT_GT(CountColour(pic, kBlue), 10);
    EXPECT_EQ(CountColour(pic, kBlue) + CountColour(pic, kWhite), 80 * 30);
}

TEST(Picture, CircleIsOutlineOnly) {
    QtPicture pic = WhitePicture(21, 21);
    pic.circle(10, 10, 8, 0);
    EXPECT_EQ(pic.point(10, 10), kWhite);
    EXPECT_EQ(pic.point(18, 10), 0u);
    EXPECT_EQ(pic.point(2, 10), 0u);
    EXPECT_EQ(pic.point(10, 2), 0u);
}

TEST(Picture, ArcRunsCounterClockwiseFromThreeOClock) {
    QtPicture pic = WhitePicture(21, 21);
    pic.arc(10, 10, 8, 0, 3.14159265 / 2, 0);  // the upper right quarter
    EXPECT_EQ(pic.point(10, 2), 0u);   // 12 o'clock
    EXPECT_EQ(pic.point(10, 18), kWhite);  // 6 o'clock
    EXPECT_EQ(pic.point(2, 10), kWhite);   // 9 o'clock
}

TEST(QtNameFilters, PairsBecomeQtFiltersAndAllFilesMatchesEverything) {
    struct Case {
        const char* name;
        const char* filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"dat and all, trailing bar", "DAT File (*.dat)|*.dat|All Files(*.*)|*.*|",
         {"DAT File (*.dat) (*.dat)", "All Files(*.*) (*)"}},
        {"description with a wrong pattern kept as it stands", "CSV File (*csv)|*.csv|",
         {"CSV File (*csv) (*.csv)"}},
        {"no trailing bar", "All Files (*.*)|*.*", {"All Files (*.*) (*)"}},
        {"several patterns", "Data|*.dat;*.hed|", {"Data (*.dat *.hed)"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::qt::ToQtNameFilters(c.filter), c.expected);
    }
}
