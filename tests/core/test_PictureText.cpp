// Text printed into a picture is composed from glyphs printed alone once per font. It must give
// exactly the pixels, width, current position and repaint area of laying the text out with QPainter
// (no antialiasing, pen colour only, top left at the current position): checked here over the
// fonts the windows print in, value texts, positions partly outside the picture, clip rectangles and
// both draw modes.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/qt/PictureQt.h"

using platform::DrawMode;
using platform::PictureFont;
using platform::qt::QtPicture;

namespace {

constexpr uint32_t kFore = 0x00FFFF;  // yellow, as BGR

// A background of many colours, so that a pixel the text should leave alone is seen to be left.
void Pattern(QtPicture& pic) {
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x)
            pic.pset(x, y, static_cast<uint32_t>((x * 37 + y * 101) % 251) * 0x010203u & 0xFFFFFFu);
}

QFont QtFont(const PictureFont& f) {
    QFont q(QString::fromStdString(f.family));
    q.setPointSizeF(f.pointSize);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setStyleStrategy(QFont::NoAntialias);
    return q;
}

// The text laid out and painted by QPainter, the way pictures always printed it.
QImage Painted(const QImage& before, const PictureFont& font, int x, int y, const std::string& text, const QRect& clip) {
    QImage out = before;
    const QFont f = QtFont(font);
    QPainter p(&out);
    if (!clip.isNull()) p.setClipRect(clip);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(f);
    p.setPen(QColor(qRgb(kFore & 0xFF, (kFore >> 8) & 0xFF, kFore >> 16)));
    p.drawText(x, y + QFontMetrics(f, &out).ascent(), QString::fromStdString(text));
    return out;
}

// The first pixel where two images differ, as text ("" when they are equal).
std::string FirstDifference(const QImage& got, const QImage& want) {
    if (got == want) return "";
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(got.pixel(x, y)) +
                       ", painted " + std::to_string(want.pixel(x, y));
    return "";
}

struct Printed {
    QImage image;
    int width;
    double endX;
    QRegion asked;
    bool fromGlyphs;
};

// The text printed on a copy of the background.
Printed Print(const QtPicture& background, const PictureFont& font, int x, int y, const std::string& text, const QRect& clip,
              DrawMode mode) {
    QtPicture pic = background;
    pic.setFont(font);
    pic.setForeColor(kFore);
    pic.setDrawMode(mode);
    pic.setCurrentXY(x, y);
    Printed out;
    pic.onDamage = [&out](const QRect& r) { out.asked += r; };
    out.width = pic.textWidth(text);
    pic.printWithin(text, clip);
    out.image = pic.image();
    out.endX = pic.currentX();
    out.fromGlyphs = pic.printsFromGlyphs(text);
    return out;
}

const std::vector<PictureFont> kFonts = {
    // The numeric monitor's value at the sizes its window sizes give, and the plain and italic kinds.
    {"Arial", 9, true, false},
    {"Arial", 17, true, false},
    {"Arial", 26, true, false},
    {"Arial", 38, true, false},
    {"Arial", 55, true, false},
    {"Arial", 72, true, false},
    {"Arial", 12, false, false},
    {"Arial", 21, false, true},
    {"Arial", 30, true, true},
    // The progress bar's percentage in the default font, and fonts a machine without Arial falls to.
    {"Noto Sans CJK JP", 9, false, false},
    {"Noto Sans CJK JP", 14, true, false},
    {"DejaVu Sans", 10, false, false},
    {"DejaVu Sans", 33, true, false},
    {"Liberation Sans", 19.5, false, true},
    {"DejaVu Sans Mono", 24, false, false},
};

const std::vector<std::string> kTexts = {
    "-12.345", "1.2E+03", "---", " ---", " unused", "", "+99.999999", "-0.0001", "Overflow", "50%", "-8.5%",
    "0123456789", "1111.11", " kg/mm2 ", "AVATAR Tea fi fl ffi", "W.W.W", "'quoted' \"text\" {x} [y] |z|",
    "\xE5\x8D\x98\xE4\xBD\x8D 12",  // not plain ASCII: laid out by QPainter
};

std::string Describe(const PictureFont& f) {
    return f.family + " " + std::to_string(f.pointSize) + (f.bold ? " bold" : "") + (f.italic ? " italic" : "");
}

QtPicture Background(int w, int h) {
    QtPicture pic(w, h);
    Pattern(pic);
    return pic;
}

void ExpectLikePainted(const QtPicture& background, const PictureFont& font, int x, int y, const std::string& text,
                       const QRect& clip, DrawMode mode) {
    const int w = background.width(), h = background.height();
    const Printed got = Print(background, font, x, y, text, clip, mode);
    const QImage want = Painted(background.image(), font, x, y, text, clip);
    EXPECT_EQ(FirstDifference(got.image, want), "");
    const QFontMetrics m(QtFont(font), &background.image());
    const int width = m.horizontalAdvance(QString::fromStdString(text));
    EXPECT_EQ(got.width, width);
    EXPECT_DOUBLE_EQ(got.endX, x + width);
    // The repaint area: the text's line from its start to one pixel past its end, inside the clip.
    QRect area = QRect(x, y, width + 1, m.height()) & QRect(0, 0, w, h);
    if (!clip.isNull()) area &= clip;
    EXPECT_EQ(got.asked, QRegion(area));
}

}  // namespace

namespace platform {
// Names the font in the list of tests.
void PrintTo(const PictureFont& font, std::ostream* out) { *out << Describe(font); }
}  // namespace platform

// One test per font, so that each stays short under the sanitizers.
class PictureTextInFont : public ::testing::TestWithParam<PictureFont> {};

INSTANTIATE_TEST_SUITE_P(PictureText, PictureTextInFont, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<PictureFont>& info) {
                             std::string name = Describe(info.param) + " " + std::to_string(info.index);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_P(PictureTextInFont, ComposedTextIsPixelForPixelWhatQPainterPaints) {
    struct Place {
        const char* name;
        int x, y;
        QRect clip;
    };
    const PictureFont& font = GetParam();
    const QFontMetrics m(QtFont(font), &QtPicture(1, 1).image());
    const int h = m.height() * 2, w = m.horizontalAdvance("+99.999999") + 40;
    const QtPicture background = Background(w, h);
    const Place places[] = {
        {"top left", 0, 0, {}},
        {"inside", 3, 5, {}},
        {"cut at the left", -m.horizontalAdvance("-1") - 1, 2, {}},
        {"cut at the right and bottom", w - m.horizontalAdvance("-12") - 1, h - m.height() / 2, {}},
        {"cut at the top", 7, -m.ascent() / 2, {}},
        {"clipped", 4, 3, QRect(m.horizontalAdvance("-1") + 2, m.height() / 3 + 3, m.horizontalAdvance("2.3"), m.height() / 3)},
        {"clip past the picture", 1, 1, QRect(-5, -5, w + 10, h / 2 + 5)},
        {"clip of no width", 1, 1, QRect(6, 0, 0, h)},
    };
    for (const Place& place : places) {
        for (DrawMode mode : {DrawMode::Copy, DrawMode::NotXor}) {
            for (const std::string& text : kTexts) {
                SCOPED_TRACE(Describe(font) + ", " + place.name + (mode == DrawMode::Copy ? "" : ", not-xor") + ": \"" +
                             text + "\"");
                ExpectLikePainted(background, font, place.x, place.y, text, place.clip, mode);
            }
        }
    }
}

TEST(PictureText, LongRandomValueTextsDoNotDriftFromWhereQPainterPutsThem) {
    // The fractions of a pixel the advances leave add up along a text: long runs of the characters
    // values are made of, at many starting columns.
    const std::string alphabet = "0123456789+-. E%unsedOvrflw/kgm";
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const PictureFont& font : kFonts) {
        const QFontMetrics m(QtFont(font), &QtPicture(1, 1).image());
        for (int i = 0; i < 6; ++i) {
            std::string text;
            const uint32_t n = 8 + next(24);
            for (uint32_t k = 0; k < n; ++k) text += alphabet[next(static_cast<uint32_t>(alphabet.size()))];
            const int x = static_cast<int>(next(9));
            SCOPED_TRACE(Describe(font) + ": \"" + text + "\" at " + std::to_string(x));
            ExpectLikePainted(Background(m.horizontalAdvance(QString::fromStdString(text)) + 20, m.height() + 4), font, x, 2,
                              text, {}, DrawMode::Copy);
        }
    }
}

TEST(PictureText, ValueTextsAreComposedFromGlyphs) {
    // The fast way must actually be taken for what the monitors print most, kerned neighbours ("11")
    // included. A font that shapes some neighbours together has those texts laid out by QPainter
    // instead, which the comparisons above allow; the numeric value's font has none.
    int composed = 0, tried = 0;
    const QtPicture background = Background(400, 100);
    for (const PictureFont& font : kFonts) {
        for (const std::string text : {"-12.345", "1.2E+03", " ---", " unused", "0123456789", "+111.11", "Overflow"}) {
            SCOPED_TRACE(Describe(font) + ": \"" + text + "\"");
            ++tried;
            const bool fromGlyphs = Print(background, font, 2, 2, text, {}, DrawMode::Copy).fromGlyphs;
            composed += fromGlyphs;
            if (font.family == "Arial" && font.bold && !font.italic) EXPECT_TRUE(fromGlyphs);
        }
    }
    EXPECT_GT(composed, tried * 9 / 10);
    // Characters outside plain ASCII are always laid out by QPainter.
    EXPECT_FALSE(Print(background, kFonts[0], 2, 2, "\xC2\xB5m", {}, DrawMode::Copy).fromGlyphs);
}

TEST(PictureText, NoPixelOfTheCharactersFromAnIndexOnLiesLeftOfTheColumnGivenForThem) {
    // What the characters from index i on add to the text's first i characters printed alone lies
    // right of the column the picture gives for them, italic glyphs reaching back under their
    // neighbours included. The column is one the text inks (the leftmost pixel of one of those
    // characters, which an earlier one may cover), the text's leftmost for all its characters, and
    // none past the last. A text print() does not compose from glyphs gets no column.
    for (const PictureFont& font : kFonts) {
        const QFontMetrics m(QtFont(font), &QtPicture(1, 1).image());
        for (const std::string& text : kTexts) {
            const int x = 2 + m.height();
            const QtPicture background(m.horizontalAdvance(QString::fromStdString(text)) + 2 * x, m.height() + 4);
            const QImage blank = background.image();
            const Printed whole = Print(background, font, x, 2, text, {}, DrawMode::Copy);
            // The leftmost column where `a` differs from `b` (INT_MAX: none).
            auto firstColumn = [](const QImage& a, const QImage& b) {
                for (int px = 0; px < a.width(); ++px)
                    for (int py = 0; py < a.height(); ++py)
                        if (a.pixel(px, py) != b.pixel(px, py)) return px;
                return INT_MAX;
            };
            auto inks = [&](int column) {
                for (int py = 0; py < blank.height(); ++py)
                    if (whole.image.pixel(column, py) != blank.pixel(column, py)) return true;
                return false;
            };
            QtPicture pic = background;
            pic.setFont(font);
            EXPECT_FALSE(pic.glyphInkLeft(text, 0, -1).has_value()) << "left of the edge QPainter sets the text";
            for (size_t from = 0; from <= text.size(); ++from) {
                SCOPED_TRACE(Describe(font) + ": \"" + text + "\" from " + std::to_string(from));
                const std::optional<int> left = pic.glyphInkLeft(text, from, x);
                ASSERT_EQ(left.has_value(), whole.fromGlyphs);
                if (!left) break;
                const QImage prefix = Print(background, font, x, 2, text.substr(0, from), {}, DrawMode::Copy).image;
                EXPECT_LE(*left, firstColumn(prefix, whole.image));
                if (from == 0) {
                    EXPECT_EQ(*left, firstColumn(blank, whole.image));
                } else if (*left != INT_MAX) {
                    EXPECT_TRUE(inks(*left)) << "column " << *left;
                }
            }
            if (whole.fromGlyphs) {
                EXPECT_EQ(pic.glyphInkLeft(text, text.size(), x), INT_MAX);
            }
        }
    }
}
