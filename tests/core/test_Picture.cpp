// The picture surface and the Qt side of the dialogs: pixels as the windows rely on them.
#include <gtest/gtest.h>

#include <QPainter>
#include <QRegion>
#include <functional>

#include "platform/qt/PictureAreas.h"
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

// Large pictures draw on memory kept from pictures that went before: a new one shows nothing of the
// old one's pixels, growing keeps only its own drawing, and an image still shown from a picture that
// went keeps its pixels until it goes too.
TEST(Picture, LargePicturesOnKeptMemoryShowOnlyTheirOwnPixels) {
    constexpr int kW = 700, kH = 500;  // over a megabyte of pixels
    QImage shown;
    {
        QtPicture old = WhitePicture(kW, kH);
        old.box(0, 0, kW - 1, kH - 1, kBlue, true);
        shown = old.image();
    }
    for (int round = 0; round < 2; ++round) {
        QtPicture fresh(kW, kH);
        EXPECT_EQ(CountColour(fresh, kBlue), 0) << "round " << round;
        fresh.box(0, 0, kW - 1, kH - 1, 0x0000FF, true);
    }
    QtPicture grown = WhitePicture(kW, kH - 100);
    grown.box(0, 0, 9, 9, kBlue, true);
    grown.setBackColor(0x00FF00);
    grown.resize(kW, kH);
    EXPECT_EQ(CountColour(grown, kBlue), 100);
    EXPECT_EQ(CountColour(grown, 0x00FF00), kW * 100);
    EXPECT_EQ(shown.pixel(kW - 1, kH - 1), QColor(0, 0, 0x80).rgb());
    EXPECT_EQ(shown.pixel(0, 0), QColor(0, 0, 0x80).rgb());
}

// Clearing to a size leaves nothing of what was drawn, at any size (large pictures on kept memory
// too), with the current position home and the whole picture asked to be shown again. Cleared
// unfilled, it takes the size, the position and the repaint the same way, its pixels left to be
// drawn.
TEST(Picture, ClearingToASizeLeavesOnlyTheBackColour) {
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {{"same size", 40, 30}, {"grown", 50, 45}, {"shrunk", 12, 7},
                          {"large, on kept memory", 700, 500}, {"nothing asked", 0, -3}};
    for (const bool filled : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (filled ? "" : ", unfilled"));
            QtPicture pic = WhitePicture(40, 30);
            pic.box(0, 0, 39, 29, kBlue, true);
            pic.setCurrentXY(7, 9);
            QRegion damaged;
            pic.onDamage = [&](const QRect& r) { damaged += r; };
            pic.setBackColor(0x404040);
            if (filled) {
                pic.clear(c.w, c.h);
            } else {
                pic.clearUnfilled(c.w, c.h);
            }
            const int w = std::max(c.w, 1), h = std::max(c.h, 1);
            EXPECT_EQ(pic.width(), w);
            EXPECT_EQ(pic.height(), h);
            if (filled) {
                EXPECT_EQ(CountColour(pic, 0x404040), w * h);
            }
            EXPECT_DOUBLE_EQ(pic.currentX(), 0);
            EXPECT_DOUBLE_EQ(pic.currentY(), 0);
            EXPECT_EQ(damaged, QRegion(0, 0, w, h));
        }
    }
}

// A picture taking another whole has its size and every pixel, whatever it held before (large
// pictures on kept memory too); where it is shown, every pixel that changed is asked to be shown.
TEST(Picture, TakingAnotherPictureWholeGivesItsSizeAndEveryPixel) {
    struct Case {
        const char* name;
        int w, h;  // the taking picture's size before
    };
    const Case cases[] = {{"same size", 40, 30}, {"larger", 60, 50}, {"smaller", 5, 4}, {"large", 700, 500}};
    for (const bool shown : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shown ? ", shown" : ""));
            QtPicture src = WhitePicture(c.w == 700 ? 700 : 40, c.h == 500 ? 500 : 30);
            src.box(3, 2, 9, 8, kBlue, true);
            src.line(0, src.height() - 1, src.width() - 1, 0, 0x00FF00);
            QtPicture to = WhitePicture(c.w, c.h);
            to.box(0, 0, c.w - 1, c.h - 1, 0x0000FF, true);
            to.setCurrentXY(4, 5);
            QRegion damaged;
            if (shown) to.onDamage = [&](const QRect& r) { damaged += r; };
            to.copyWhole(src);
            ASSERT_EQ(to.width(), src.width());
            ASSERT_EQ(to.height(), src.height());
            EXPECT_EQ(to.image(), src.image());
            EXPECT_DOUBLE_EQ(to.currentX(), 4);
            EXPECT_DOUBLE_EQ(to.currentY(), 5);
            if (shown && c.w == src.width() && c.h == src.height()) {
                EXPECT_EQ(damaged, QRegion(to.image().rect()));
            }
        }
    }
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

namespace {

// A picture with a pattern in every pixel, so a copy that lands wrong shows.
QtPicture Patterned(int w, int h, uint32_t seed) {
    QtPicture pic = WhitePicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic.pset(x, y, (seed * 7919u + static_cast<uint32_t>(x * 131 + y * 977)) & 0xFFFFFFu);
    return pic;
}

// A whole 20 x 15 picture laid down by a stamped drawing: `pic` holds `want`'s pixels and current
// position after `draw`, which asks for the repaint of the whole picture.
void ExpectStampedLike(QtPicture& pic, const QtPicture& want, const std::function<void()>& draw) {
    QRegion asked;
    pic.onDamage = [&asked](const QRect& r) { asked += r; };
    draw();
    EXPECT_TRUE(pic.image() == want.image());
    EXPECT_EQ(asked, QRegion(0, 0, 20, 15));
    EXPECT_EQ(pic.currentX(), want.currentX());
    EXPECT_EQ(pic.currentY(), want.currentY());
}

}  // namespace

TEST(Picture, BlockCopiesClippedAtEitherPictureLandLikeAPixelByPixelCopy) {
    struct Case {
        const char* name;
        bool within;  // source and destination are one picture
        int srcX, srcY, w, h, dstX, dstY;
    };
    const Case cases[] = {
        {"inside", false, 1, 2, 5, 4, 3, 1},
        {"past the right and bottom edges", false, 2, 2, 8, 8, 6, 5},
        {"before the left and top edges", false, 3, 4, 6, 5, -2, -3},
        {"within, moved right and down", true, 0, 0, 7, 6, 2, 3},
        {"within, moved left and up", true, 3, 2, 7, 6, 0, 0},
        {"within, moved right and up", true, 0, 3, 7, 5, 2, 1},
        {"within, moved left and down", true, 2, 0, 7, 5, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QtPicture src = Patterned(10, 9, 1);
        QtPicture dst = Patterned(10, 9, c.within ? 1 : 2);
        const QtPicture before = dst;
        dst.copyFrom(c.within ? static_cast<const platform::Picture&>(dst) : src, c.srcX, c.srcY, c.w, c.h, c.dstX, c.dstY);
        const QtPicture& from = c.within ? before : src;
        for (int y = 0; y < dst.height(); ++y) {
            for (int x = 0; x < dst.width(); ++x) {
                const bool landed = x >= c.dstX && x < c.dstX + c.w && y >= c.dstY && y < c.dstY + c.h;
                const uint32_t want = landed ? from.point(c.srcX + x - c.dstX, c.srcY + y - c.dstY) : before.point(x, y);
                ASSERT_EQ(dst.point(x, y), want) << "at " << x << "," << y;
            }
        }
    }
}

TEST(Picture, BlockCopyOntoAShownPictureLandsEveryChangedPixelWhereverInTheRow) {
    // A shown picture moves only the part of each row between its first and last changed pixels,
    // found a few pixels at a time: changes at any pair of columns, and blocks moved within the
    // picture over pixels partly equal to them, must all land.
    constexpr int kW = 23;
    for (int first = 0; first < kW; ++first) {
        for (int last = first; last < kW; ++last) {
            SCOPED_TRACE("changes at columns " + std::to_string(first) + " and " + std::to_string(last));
            QtPicture src = Patterned(kW, 3, 1);
            QtPicture dst = src;
            dst.onDamage = [](const QRect&) {};
            src.pset(first, 1, 0x123456);
            src.pset(last, 1, 0x654321);
            dst.copyFrom(src, 0, 0, kW, 3, 0, 0);
            for (int x = 0; x < kW; ++x) ASSERT_EQ(dst.point(x, 1), src.point(x, 1)) << "at " << x;
        }
    }
    for (int mark = 0; mark < kW; ++mark) {
        for (int shift : {-5, -1, 1, 4}) {
            SCOPED_TRACE("mark at " + std::to_string(mark) + " moved by " + std::to_string(shift));
            QtPicture pic = WhitePicture(kW, 2);
            pic.pset(mark, 0, kBlue);
            pic.pset((mark * 7) % kW, 0, 0x00FF00);
            const QtPicture before = pic;
            pic.onDamage = [](const QRect&) {};
            const int from = std::max(0, -shift), to = std::max(0, shift), w = kW - std::abs(shift);
            pic.copyFrom(pic, from, 0, w, 1, to, 0);
            for (int x = 0; x < kW; ++x) {
                const uint32_t want = x >= to && x < to + w ? before.point(x - to + from, 0) : before.point(x, 0);
                ASSERT_EQ(pic.point(x, 0), want) << "at " << x;
            }
        }
    }
}

TEST(Picture, EveryChangedPixelIsAskedToBeShownAgain) {
    // Whatever a drawing changes must lie in the areas the picture asks to repaint, or the screen
    // keeps stale pixels; drawings that change nothing may ask for nothing.
    struct Case {
        const char* name;
        std::function<void(QtPicture&, const QtPicture& other)> draw;
    };
    const Case cases[] = {
        {"line", [](QtPicture& p, const QtPicture&) { p.line(1, 2, 17, 9, kBlue); }},
        {"dotted line", [](QtPicture& p, const QtPicture&) {
             p.setDrawStyle(DrawStyle::Dot);
             p.line(0, 10, 19, 10, kBlue);
         }},
        {"wide line", [](QtPicture& p, const QtPicture&) {
             p.setDrawWidth(3);
             p.line(2, 2, 15, 12, kBlue);
         }},
        {"not-xor outline", [](QtPicture& p, const QtPicture&) {
             p.setDrawMode(DrawMode::NotXor);
             p.box(3, 3, 12, 9, kBlue, false);
         }},
        {"filled box", [](QtPicture& p, const QtPicture&) { p.box(4, 1, 9, 13, kBlue, true); }},
        {"wide point", [](QtPicture& p, const QtPicture&) {
             p.setDrawWidth(4);
             p.pset(0, 14, kBlue);
         }},
        {"circle", [](QtPicture& p, const QtPicture&) { p.circle(10, 7, 6, kBlue); }},
        {"text", [](QtPicture& p, const QtPicture&) {
             p.setForeColor(kBlue);
             p.setCurrentXY(1, 1);
             p.print("-8.5%");
         }},
        {"block from another picture", [](QtPicture& p, const QtPicture& other) { p.copyFrom(other, 0, 0, 20, 15, 0, 0); }},
        {"block moved within", [](QtPicture& p, const QtPicture&) { p.copyFrom(p, 0, 0, 14, 10, 5, 4); }},
        {"clearing", [](QtPicture& p, const QtPicture&) {
             p.setBackColor(0x00FF00);
             p.cls();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtPicture pic = Patterned(20, 15, 3);
        QtPicture other = Patterned(20, 15, 3);
        other.box(6, 6, 8, 8, 0x123456, true);
        const QtPicture before = pic;
        QRegion asked;
        pic.onDamage = [&asked](const QRect& r) { asked += r; };
        c.draw(pic, other);
        int changed = 0;
        for (int y = 0; y < pic.height(); ++y) {
            for (int x = 0; x < pic.width(); ++x) {
                if (pic.point(x, y) == before.point(x, y)) continue;
                ++changed;
                EXPECT_TRUE(asked.contains(QPoint(x, y))) << "pixel " << x << "," << y << " changed unasked";
            }
        }
        EXPECT_GT(changed, 0) << "the case draws nothing";
    }
    // A block equal to what it covers, or a line drawn again, changes nothing and asks for nothing.
    QtPicture pic = Patterned(20, 15, 4);
    pic.line(0, 0, 19, 14, kBlue);
    const QtPicture same = pic;
    QRegion asked;
    pic.onDamage = [&asked](const QRect& r) { asked += r; };
    pic.copyFrom(same, 0, 0, 20, 15, 0, 0);
    pic.line(0, 0, 19, 14, kBlue);
    EXPECT_TRUE(asked.isEmpty());
}

TEST(Picture, ABlockCopyAsksToShowExactlyTheBoxOfThePixelsThatDiffer) {
    // Rows of several widths around the four pixels the comparison passes at once: one row differs
    // at columns a and b, another row at column c, anywhere.
    for (int w : {1, 3, 4, 5, 8, 9, 17}) {
        for (int a = 0; a < w; ++a) {
            for (int b = a; b < w; ++b) {
                for (int c = 0; c < w; ++c) {
                    SCOPED_TRACE(std::to_string(w) + " wide: " + std::to_string(a) + ", " + std::to_string(b) + " and " +
                                 std::to_string(c));
                    const QtPicture start = Patterned(w, 4, 1);
                    QtPicture other = start;
                    other.pset(a, 1, 0x123456);
                    other.pset(b, 1, 0x654321);
                    other.pset(c, 3, 0x123456);
                    QtPicture pic = start;
                    QRegion asked;
                    pic.onDamage = [&asked](const QRect& r) { asked += r; };
                    pic.copyFrom(other, 0, 0, w, 4, 0, 0);
                    ASSERT_EQ(asked, QRegion(QRect(QPoint(std::min(a, c), 1), QPoint(std::max(b, c), 3))));
                    ASSERT_TRUE(pic.image() == other.image());
                }
            }
        }
    }
}

namespace {

// A grid of dotted and solid lines, some black and some white, so that the pixels of either colour
// are taken by a stencil; it moves the current position and changes the style and width.
void StencilGrid(platform::Picture& p) {
    p.setDrawStyle(DrawStyle::Dot);
    for (int x = 1; x < p.width(); x += 5) p.line(x, 0, x, p.height(), x % 2 ? 0x000000u : 0x4F4F4Fu);
    p.line(0, 6, p.width(), 6, kWhite);
    p.setDrawStyle(DrawStyle::Solid);
    p.line(0, 3, p.width() - 1, 9, kBlue);
    p.setDrawWidth(2);
    p.line(2, 12, 8, 12, 0x000000u);
    p.setDrawWidth(1);
}

}  // namespace

TEST(Picture, AStencilLaidOverACopyLeavesWhatDrawingOverTheCopyLeaves) {
    const auto grid = StencilGrid;
    platform::qt::PictureStencil stencil;
    stencil.take(20, 15, grid);
    ASSERT_EQ(stencil.size(), QSize(20, 15));
    for (uint32_t seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        const QtPicture src = Patterned(20, 15, seed);
        QtPicture drawn = src;
        grid(drawn);
        QtPicture pic = Patterned(20, 15, seed + 10);
        ExpectStampedLike(pic, drawn, [&] { pic.copyStamped(src, stencil); });
    }
    // A source or a stencil of another size: the copy alone.
    for (QSize other : {QSize(21, 15), QSize(20, 14)}) {
        QtPicture pic = Patterned(other.width(), other.height(), 1);
        const QtPicture src = Patterned(other.width(), other.height(), 2);
        pic.copyStamped(src, stencil);
        EXPECT_TRUE(pic.image() == src.image());
        QtPicture same = Patterned(20, 15, 1);
        QtPicture want = same;
        want.copyFrom(src, 0, 0, 20, 15, 0, 0);
        same.copyStamped(src, stencil);
        EXPECT_TRUE(same.image() == want.image());
    }
}

TEST(Picture, RunsSetDownColumnsUnderAStencilLeaveWhatTheStampedCopyOfTheChangedSourceLeaves) {
    platform::qt::PictureStencil stencil;
    stencil.take(20, 15, StencilGrid);
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    // Runs anywhere down columns, over stencil pixels or not, starting or ending on them or not,
    // some reaching past the picture.
    const std::vector<platform::ColumnRun> runs{
        {0, 0, 14, red}, {1, 2, 9, green}, {5, 6, 6, red}, {6, 0, 8, green}, {6, 12, 13, red},
        {9, -4, 3, green}, {11, 8, 12, red}, {13, 10, 40, red}, {16, 14, 14, green}, {19, 0, 0, green},
        {19, 5, 12, red}, {-1, 0, 5, red}, {20, 0, 5, red}, {7, 8, 7, green},
    };
    for (uint32_t seed : {3u, 4u}) {
        SCOPED_TRACE(seed);
        QtPicture src = Patterned(20, 15, seed);
        QtPicture shown = Patterned(20, 15, seed + 20);
        shown.copyStamped(src, stencil);
        shown.setCurrentXY(-7, -7);
        src.setCurrentXY(3, 4);
        src.setColumnRuns(runs);
        EXPECT_EQ(src.currentX(), 3);
        EXPECT_EQ(src.currentY(), 4);
        for (const auto& run : runs)
            for (int y = std::max(run.top, 0); y <= std::min(run.bottom, 14) && run.x >= 0 && run.x < 20; ++y)
                ASSERT_EQ(src.image().pixel(run.x, y), run.value) << run.x << "," << y;
        QtPicture want = Patterned(20, 15, seed + 30);
        want.copyStamped(src, stencil);
        ExpectStampedLike(shown, want, [&] { shown.setColumnRunsStamped(runs, stencil); });
    }
}

TEST(Picture, WideLinesSetThePixelsQPainterSetsWhereverTheyLie) {
    // Every wide line against QPainter drawing it in place (round ends, no antialiasing): every
    // direction and length, each width, starting inside, on the edges and outside the picture, the
    // same shape drawn again elsewhere (the second time from what was kept of it).
    const QtPicture start = Patterned(60, 50, 3);
    int lines = 0;
    for (int width : {2, 3, 4, 7}) {
        for (int dx = -45; dx <= 45; dx += 4) {
            for (int dy = -41; dy <= 41; dy += 5) {
                for (QPoint from : {QPoint(30, 25), QPoint(0, 0), QPoint(59, 49), QPoint(-9, 20), QPoint(40, 57)}) {
                    QtPicture pic = start;
                    pic.setDrawWidth(width);
                    pic.line(from.x(), from.y(), from.x() + dx, from.y() + dy, 0x3080F0u);
                    QImage want = start.image();
                    QPainter p(&want);
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.setPen(QPen(QColor(qRgb(0xF0, 0x80, 0x30)), width, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(from, from + QPoint(dx, dy));
                    p.end();
                    ASSERT_TRUE(pic.image() == want)
                        << "width " << width << " from " << from.x() << "," << from.y() << " by " << dx << "," << dy;
                    ++lines;
                }
            }
        }
    }
    EXPECT_GT(lines, 3000);
}

TEST(PictureAreas, EveryAreaAddedStaysCoveredAndFewAreasStayApart) {
    // Areas far apart stay apart; one inside another adds nothing; past the most kept they become
    // the box around them all. Whatever the order, every pixel added is covered.
    platform::qt::PictureAreas kept;
    QRegion added;
    const auto add = [&](const QRect& r) {
        kept.add(r);
        added += r;
        QRegion covered;
        for (const QRect& a : kept.areas()) covered += a;
        EXPECT_TRUE((added - covered).isEmpty()) << "after adding " << r.x() << "," << r.y();
    };
    add(QRect(0, 0, 4, 4));
    add(QRect(50, 50, 10, 2));
    add(QRect(1, 1, 2, 2));
    add(QRect());
    EXPECT_EQ(kept.areas().size(), 2u);
    add(QRect(-2, -2, 10, 10));  // holds the first
    EXPECT_EQ(kept.areas().size(), 2u);
    for (int i = 0; i < 12; ++i) add(QRect(10 * i, 90 - 7 * i, 3 + i, 2));
    EXPECT_LE(kept.areas().size(), platform::qt::PictureAreas::kMost);
    kept.clear();
    EXPECT_TRUE(kept.isEmpty());
}

TEST(PictureBox, PaintsTheSamePixelsForAnyPartAsForTheWhole) {
    platform::qt::PictureBox box(nullptr, true);
    box.resize(40, 30);
    box.show();  // the picture takes the box's inner size
    QtPicture& pic = box.picture();
    pic.setBackColor(kWhite);
    pic.cls();
    pic.box(3, 2, 20, 15, kBlue, true);
    pic.line(0, 25, 35, 0, 0x00FF00);
    QImage whole(box.size(), QImage::Format_RGB32);
    box.render(&whole);
    struct Case {
        const char* name;
        QRegion region;
    };
    const Case cases[] = {
        {"inside the frame", QRegion(5, 5, 10, 8)},
        {"across the frame", QRegion(0, 0, 12, 30)},
        {"two separate parts", QRegion(4, 4, 6, 6) + QRegion(25, 18, 8, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage part(box.size(), QImage::Format_RGB32);
        part.fill(Qt::red);  // what the paint leaves undrawn shows
        box.render(&part, c.region.boundingRect().topLeft(), c.region);  // in place
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (c.region.contains(QPoint(x, y))) ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << "at " << x << "," << y;
    }
}

TEST(Picture, ThinLinesLandOnTheBresenhamPixelsInEveryDirection) {
    // Every line between points in and around a small picture, in both drawing modes, with a pen
    // that a not-xor drawing changes and one it leaves as it is (white), solid and dotted, against
    // the line stepped pixel by pixel: vertical solid lines and solid lines one column across are
    // written as runs, the others stepped in place, and all must give the same pixels and ask for
    // every changed one to be shown. Lines along a row or down a column are also drawn from and to
    // points further out, so their dot pattern starts anywhere in its period at the picture's edge.
    constexpr int kW = 6, kH = 7;
    struct Pen {
        DrawMode mode;
        uint32_t colour;
        DrawStyle style;
    };
    const Pen pens[] = {{DrawMode::Copy, kBlue, DrawStyle::Solid},  {DrawMode::NotXor, kBlue, DrawStyle::Solid},
                        {DrawMode::NotXor, kWhite, DrawStyle::Solid}, {DrawMode::Copy, kWhite, DrawStyle::Solid},
                        {DrawMode::Copy, kBlue, DrawStyle::Dot},    {DrawMode::NotXor, kBlue, DrawStyle::Dot}};
    const QtPicture start = Patterned(kW, kH, 5);
    for (const Pen& pen : pens) {
        for (int x1 = -8; x1 < kW + 8; ++x1) for (int y1 = -8; y1 < kH + 8; ++y1) {
            for (int x2 = -8; x2 < kW + 8; ++x2) for (int y2 = -8; y2 < kH + 8; ++y2) {
                const auto near = [](int v, int size) { return v >= -2 && v < size + 2; };
                const bool straight = x1 == x2 || y1 == y2;
                if (!straight && !(near(x1, kW) && near(x2, kW) && near(y1, kH) && near(y2, kH))) continue;
                std::vector<uint32_t> want(kW * kH);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) want[y * kW + x] = start.point(x, y);
                const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
                for (int x = x1, y = y1, err = dx + dy, step = 0;; ++step) {
                    const bool on = pen.style == DrawStyle::Solid || step % 6 < 3;
                    if (on && x >= 0 && y >= 0 && x < kW && y < kH) {
                        uint32_t& p = want[y * kW + x];
                        p = pen.mode == DrawMode::NotXor ? ~(p ^ pen.colour) & 0xFFFFFFu : pen.colour;
                    }
                    if (x == x2 && y == y2) break;
                    const int e2 = 2 * err;
                    if (e2 >= dy) { err += dy; x += sx; }
                    if (e2 <= dx) { err += dx; y += sy; }
                }
                QtPicture pic = start;
                pic.setDrawMode(pen.mode);
                pic.setDrawStyle(pen.style);
                QRegion asked;
                pic.onDamage = [&asked](const QRect& r) { asked += r; };
                pic.line(x1, y1, x2, y2, pen.colour);
                for (int y = 0; y < kH; ++y) {
                    for (int x = 0; x < kW; ++x) {
                        const uint32_t got = pic.point(x, y);
                        ASSERT_EQ(got, want[y * kW + x]) << "line " << x1 << "," << y1 << " to " << x2 << "," << y2
                                                         << " at " << x << "," << y;
                        if (got != start.point(x, y)) ASSERT_TRUE(asked.contains(QPoint(x, y)));
                    }
                }
            }
        }
    }
}

TEST(Picture, StraightLinesBetweenEndsFarApartOutsideThePictureCrossItWholeWithTheirDotsInPlace) {
    // Ends a few thousand million pixels away on either side: the line still crosses the picture,
    // each dot where stepping from its first end puts it, and it asks for the pixels it changed.
    constexpr int kW = 9, kH = 8;
    constexpr int kFar = 2'000'000'000;
    for (DrawStyle style : {DrawStyle::Solid, DrawStyle::Dot}) {
        for (int first : {-kFar, kFar, -kFar - 1, kFar + 5}) {
            const int second = first < 0 ? kFar + 3 : -kFar + 2;
            for (bool alongRow : {true, false}) {
                SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(second) + (alongRow ? " along row 3" : " down column 3") +
                             (style == DrawStyle::Dot ? ", dotted" : ""));
                QtPicture pic = WhitePicture(kW, kH);
                QRegion asked;
                pic.onDamage = [&asked](const QRect& r) { asked += r; };
                pic.setDrawStyle(style);
                if (alongRow)
                    pic.line(first, 3, second, 3, kBlue);
                else
                    pic.line(3, first, 3, second, kBlue);
                const int n = alongRow ? kW : kH;
                int dots = 0;
                for (int i = 0; i < n; ++i) {
                    const long long step = std::llabs(static_cast<long long>(i) - first);
                    const bool on = style == DrawStyle::Solid || step % 6 < 3;
                    dots += on;
                    const uint32_t got = alongRow ? pic.point(i, 3) : pic.point(3, i);
                    EXPECT_EQ(got, on ? kBlue : kWhite) << "at " << i;
                    if (on) {
                        EXPECT_TRUE(asked.contains(alongRow ? QPoint(i, 3) : QPoint(3, i))) << "at " << i;
                    }
                }
                EXPECT_EQ(CountColour(pic, kBlue), dots) << "the line's dots and no other pixels";
            }
        }
    }
}
