#include "platform/qt/PictureQt.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

#include "platform/SpareBlocks.h"

namespace platform::qt {
namespace {

// The screen is 96 dots per inch (15 twips per pixel), so font sizes in points give the same
// pixel sizes on every machine.
constexpr int kDotsPerMeter = 3780;

int Px(double v) { return static_cast<int>(std::nearbyint(v)); }

QRgb ToRgb(uint32_t bgr) { return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
uint32_t ToBgr(QRgb c) {
    return static_cast<uint32_t>(qRed(c)) | (static_cast<uint32_t>(qGreen(c)) << 8) |
           (static_cast<uint32_t>(qBlue(c)) << 16);
}

// Fills rows [top, bottom] between columns left and right (all included) with one colour: the first
// row pixel by pixel, the others copied from it.
void FillRows(uchar* bits, qsizetype bytesPerLine, int left, int right, int top, int bottom, QRgb rgb) {
    if (left > right || top > bottom) return;
    auto* first = reinterpret_cast<QRgb*>(bits + bytesPerLine * top) + left;
    std::fill(first, first + (right - left + 1), rgb);
    const auto bytes = static_cast<size_t>(right - left + 1) * sizeof(QRgb);
    for (int y = top + 1; y <= bottom; ++y) std::memcpy(reinterpret_cast<QRgb*>(bits + bytesPerLine * y) + left, first, bytes);
}

// Pictures of this size and larger keep their pixels in spare blocks: a viewer's pictures come
// and go with the viewer, and memory kept from the last one is drawn on without page faults.
constexpr size_t kSparePixelsFrom = 256 * 1024;

void GivePixelsBack(void* block) {
    GiveSpareBlock(block);
}

// A new picture's image, its pixels undefined.
QImage NewImage(int width, int height) {
    const auto bytesPerLine = static_cast<qsizetype>(width) * static_cast<qsizetype>(sizeof(QRgb));
    const auto bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(height);
    void* block = bytes >= kSparePixelsFrom ? TakeSpareBlock(bytes) : nullptr;
    QImage image;
    if (block)
        image = QImage(static_cast<uchar*>(block), width, height, bytesPerLine, QImage::Format_RGB32,
                       &GivePixelsBack, block);
    if (image.isNull()) {
        GiveSpareBlock(block);
        image = QImage(width, height, QImage::Format_RGB32);
    }
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return image;
}

QImage Blank(int width, int height) {
    QImage image = NewImage(width, height);
    image.fill(Qt::black);
    return image;
}

// Every line wider than a pixel is laid down by QPainter like this: round ends, no antialiasing.
void PaintWideLine(QImage& on, QPoint from, QPoint to, int width, QRgb rgb, bool notXor) {
    QPainter p(&on);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (notXor) p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(QColor(rgb), width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
}

// The pixels of a wide line from (0, 0) to (dx, dy) as runs along rows, relative to its start. A
// line between whole pixels covers the same pixels wherever it lies, moved over: each shape is
// laid down once and kept (a needle sweeping a dial meets the same few hundred again and again).
struct WideLineRun {
    int dy, x0, x1;
};
constexpr int kWideLineMostExtent = 512;  // longer lines are not kept
const std::vector<WideLineRun>& WideLineShape(int dx, int dy, int width) {
    thread_local std::map<std::tuple<int, int, int>, std::vector<WideLineRun>> known;
    if (known.size() >= 4096) known.clear();
    auto [at, fresh] = known.try_emplace(std::tuple{dx, dy, width});
    if (!fresh) return at->second;
    const int pad = width + 2;
    const int ox = pad + std::max(0, -dx), oy = pad + std::max(0, -dy);
    QImage scratch = Blank(std::abs(dx) + 2 * pad + 1, std::abs(dy) + 2 * pad + 1);
    const QRgb ink = qRgb(255, 255, 255);
    PaintWideLine(scratch, QPoint(ox, oy), QPoint(ox + dx, oy + dy), width, ink, false);
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            if (row[x] != ink) continue;
            const int start = x;
            while (x + 1 < scratch.width() && row[x + 1] == ink) ++x;
            at->second.push_back({y - oy, start - ox, x - ox});
        }
    }
    return at->second;
}

// Text is printed with QPainter like this, and only like this: no antialiasing, pen colour only.
void PaintText(QImage& on, const QFont& font, QPointF baseline, const QString& text, QRgb rgb, const QRect& clip = QRect()) {
    QPainter p(&on);
    if (!clip.isNull()) p.setClipRect(clip);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(QColor(rgb));
    p.drawText(baseline, text);
}

// Whether four pixels from a equal four from b.
bool SameFour(const QRgb* a, const QRgb* b) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 2, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 2, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether rows a and b (n pixels each) differ; where they do, [left, right] is widened to take in
// the first and the last differing pixel. Equal rows are told by one comparison of their bytes;
// only the parts of a row outside [left, right] are searched, four pixels at a time.
bool WidenToDifferences(const QRgb* a, const QRgb* b, int n, int& left, int& right) {
    if (std::memcmp(a, b, static_cast<size_t>(n) * sizeof(QRgb)) == 0) return false;
    const int before = std::min(left, n);
    int l = 0;
    while (l + 4 <= before && SameFour(a + l, b + l)) l += 4;
    while (l < before && a[l] == b[l]) ++l;
    if (l < before) left = l;
    const int after = std::max(right, -1);
    int e = n - 1;
    while (e - 3 > after && SameFour(a + e - 3, b + e - 3)) e -= 4;
    while (e > after && a[e] == b[e]) --e;
    if (e > after) right = e;
    return true;
}

// A width in 64ths of a pixel rounded to whole pixels as the font metrics round it.
int Round64(qint64 w) { return static_cast<int>((w + 32) >> 6); }

}  // namespace

// Text in a picture has no antialiasing: each pixel of a glyph is the pen's colour or left as it
// was, and a glyph printed alone with its pen at a given fraction of a pixel takes the same pixels
// wherever it stands. Qt sets a line of text glyph after glyph, each pen at the one before plus its
// advance (in 64ths of a pixel), adjusted by the font's kerning of the two; where that is all the
// font does to neighbours, the text is its glyphs stamped at those pens. Whether it is is checked
// against QPainter the first time a character, and a pair of neighbours, is printed in a font: the
// advance of each alone and of the pair, and the pair's pixels against its two stamps. A text with
// anything else (a character outside plain printable ASCII, a pair that failed: a ligature, say)
// goes through QPainter.
struct QtPicture::Glyphs {
    static constexpr int kFirst = 0x20, kCount = 0x7F - kFirst;
    enum class Check : uint8_t { Unknown, Good, Bad };
    struct Pair {
        Check check = Check::Unknown;
        int32_t kern = 0;  // added to the first one's advance, in 64ths of a pixel
    };
    // A row of ink pixels, relative to the pen's top-left position.
    struct Run {
        int dy, dx, len;
    };
    struct Stamp {
        int frac;  // the pen's fraction of a pixel, in 64ths
        std::vector<Run> runs;
        int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;  // around the runs
    };

    explicit Glyphs(const QFont& f)
        : font(f), device(Blank(1, 1)), metrics(f, &device), metricsF(f, &device), ascent(metrics.ascent()),
          height(metrics.height()), pad(metrics.height() / 2 + 4) {}

    static int Index(char c) {
        const int i = static_cast<unsigned char>(c) - kFirst;
        return i >= 0 && i < kCount ? i : -1;
    }

    // Whether the text can be composed from stamps: every character and neighbouring pair checked
    // good. With `check`, what is not yet checked is checked now and the stamps the text needs are
    // made; without it, anything unchecked answers no.
    bool composable(const std::string& s, bool check) {
        int prev = -1;
        qint64 pos = 0;
        for (char c : s) {
            const int i = Index(c);
            if (i < 0) return false;
            if (chars[i] == Check::Unknown && check) chars[i] = checkChar(i);
            if (chars[i] != Check::Good) return false;
            if (prev >= 0) {
                if (pairs.empty()) {
                    if (!check) return false;
                    pairs.resize(static_cast<size_t>(kCount) * kCount);
                }
                Pair& pair = pairs[static_cast<size_t>(prev) * kCount + i];
                if (pair.check == Check::Unknown && check) pair.check = checkPair(prev, i, pair.kern);
                if (pair.check != Check::Good) return false;
                pos += advance[prev] + pair.kern;
            }
            if (check && !stamp(i, static_cast<int>(pos & 63))) return false;
            prev = i;
        }
        return true;
    }

    // Calls f(character, pen) for each character of a composable text, the pen in 64ths of a pixel
    // from the text's start; returns the text's width in 64ths.
    template <typename F>
    qint64 walk(const std::string& s, F&& f) const {
        int prev = -1;
        qint64 pos = 0;
        for (char c : s) {
            const int i = Index(c);
            if (prev >= 0) pos += advance[prev] + pairs[static_cast<size_t>(prev) * kCount + i].kern;
            f(i, pos);
            prev = i;
        }
        return prev < 0 ? 0 : pos + advance[prev];
    }

    // The leftmost ink column of the characters from index `from` on, relative to the text's
    // start, for a composable text whose stamps are made (INT_MAX: no ink).
    int inkLeft(const std::string& s, size_t from) const {
        int left = INT_MAX;
        size_t n = 0;
        walk(s, [&](int i, qint64 pos) {
            if (n++ < from) return;
            const Stamp& st = *find(i, static_cast<int>(pos & 63));
            if (!st.runs.empty()) left = std::min(left, static_cast<int>(pos >> 6) + st.left);
        });
        return left;
    }

    qint64 width64(const std::string& s) const {
        return walk(s, [](int, qint64) {});
    }

    // Stamps a composable text whose stamps are made, pen top-left at (x, y), on the pixels inside
    // `area` (which lies inside the image).
    void print(const std::string& s, uchar* bits, qsizetype bytesPerLine, int x, int y, const QRect& area, QRgb rgb) const {
        walk(s, [&](int i, qint64 pos) {
            Put(*find(i, static_cast<int>(pos & 63)), bits, bytesPerLine, x + static_cast<int>(pos >> 6), y, area, rgb);
        });
    }

    static void Put(const Stamp& st, uchar* bits, qsizetype bytesPerLine, int x, int y, const QRect& area, QRgb rgb) {
        const int l = area.left(), r = area.right(), t = area.top(), b = area.bottom();
        if (x + st.right < l || x + st.left > r || y + st.bottom < t || y + st.top > b) return;
        if (x + st.left >= l && x + st.right <= r && y + st.top >= t && y + st.bottom <= b) {
            // All of it inside: no run needs cutting. Runs are short: they are written four pixels
            // at a time, the last four ending at the run's end.
            // (Each run's place is found from its own row: the pen itself may lie above the image.)
            const QRgb four[4] = {rgb, rgb, rgb, rgb};
            for (const Run& run : st.runs) {
                auto* p = reinterpret_cast<QRgb*>(bits + bytesPerLine * (y + run.dy)) + (x + run.dx);
                if (run.len < 4) {
                    for (int i = 0; i < run.len; ++i) p[i] = rgb;
                    continue;
                }
                for (int i = 0; i < run.len - 4; i += 4) std::memcpy(p + i, four, sizeof four);
                std::memcpy(p + run.len - 4, four, sizeof four);
            }
            return;
        }
        for (const Run& run : st.runs) {
            const int row = y + run.dy;
            if (row < t || row > b) continue;
            const int from = std::max(x + run.dx, l), to = std::min(x + run.dx + run.len - 1, r);
            if (from > to) continue;
            auto* p = reinterpret_cast<QRgb*>(bits + bytesPerLine * row);
            std::fill(p + from, p + to + 1, rgb);
        }
    }

    QFont font;
    QImage device;  // the pictures' resolution, for the metrics
    QFontMetrics metrics;
    QFontMetricsF metricsF;
    int ascent, height, pad;
    std::array<Check, kCount> chars{};
    std::array<qint64, kCount> advance{};  // in 64ths of a pixel
    std::array<std::vector<Stamp>, kCount> stamps;
    std::vector<Pair> pairs;  // [first * kCount + second], from the first pair printed on

private:
    static QString Chars(std::initializer_list<int> indexes) {
        QString s;
        for (int i : indexes) s += QChar(kFirst + i);
        return s;
    }

    // The advance of the text in 64ths of a pixel, -1 when it is not a whole number of them.
    qint64 Advance64(const QString& s) const {
        const qreal a = metricsF.horizontalAdvance(s) * 64;
        return a >= 0 && a == std::floor(a) ? static_cast<qint64>(a) : -1;
    }

    Check checkChar(int i) {
        const QString s = Chars({i});
        const qint64 a = Advance64(s);
        if (a < 0 || metrics.horizontalAdvance(s) != Round64(a)) return Check::Bad;
        advance[i] = a;
        return stamp(i, 0) ? Check::Good : Check::Bad;
    }

    // The pair as Qt sets it: its width is the two advances and their kerning, and its pixels the
    // first glyph's with the second's at the first's pen plus that.
    Check checkPair(int a, int b, int32_t& kern) {
        const QString s = Chars({a, b});
        const qint64 w = Advance64(s);
        if (w < 0 || metrics.horizontalAdvance(s) != Round64(w)) return Check::Bad;
        const qint64 k = w - advance[a] - advance[b];
        if (k < INT32_MIN || k > INT32_MAX) return Check::Bad;
        kern = static_cast<int32_t>(k);
        const qint64 at = advance[a] + kern;
        const Stamp* second = stamp(b, static_cast<int>(at & 63));
        if (!second) return Check::Bad;
        QImage painted = Blank(Round64(std::max(w, at)) + 2 * pad, height + 2 * pad);
        QImage stamped = painted;
        PaintText(painted, font, QPointF(pad, pad + ascent), s, qRgb(255, 255, 255));
        const QRect all = stamped.rect();
        Put(*find(a, 0), stamped.bits(), stamped.bytesPerLine(), pad, pad, all, qRgb(255, 255, 255));
        Put(*second, stamped.bits(), stamped.bytesPerLine(), pad + static_cast<int>(at >> 6), pad, all, qRgb(255, 255, 255));
        return painted == stamped ? Check::Good : Check::Bad;
    }

    const Stamp* find(int i, int frac) const {
        for (const Stamp& st : stamps[i])
            if (st.frac == frac) return &st;
        return nullptr;
    }

    // The stamp of character i with the pen at the given fraction, made by printing it alone; null
    // when its ink reaches the edge of the room given to it (it cannot be taken whole).
    const Stamp* stamp(int i, int frac) {
        if (const Stamp* known = find(i, frac)) return known;
        QImage glyph = Blank(Round64(advance[i]) + 2 * pad + 1, height + 2 * pad);
        PaintText(glyph, font, QPointF(pad + frac / 64.0, pad + ascent), Chars({i}), qRgb(255, 255, 255));
        Stamp st{frac, {}};
        const int w = glyph.width(), h = glyph.height();
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
            for (int x = 0; x < w;) {
                if ((row[x] & 0xFFFFFFu) == 0) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < w && (row[x] & 0xFFFFFFu) != 0) ++x;
                if (y == 0 || y == h - 1 || start == 0 || x == w) return nullptr;
                st.runs.push_back({y - pad, start - pad, x - start});
                st.left = std::min(st.left, start - pad);
                st.right = std::max(st.right, x - 1 - pad);
                st.top = std::min(st.top, y - pad);
                st.bottom = std::max(st.bottom, y - pad);
            }
        }
        stamps[i].push_back(std::move(st));
        return &stamps[i].back();
    }
};

QtPicture::QtPicture(int width, int height) : image_(NewImage(std::max(width, 1), std::max(height, 1))) {
    image_.fill(ToRgb(back_));
}

void QtPicture::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == image_.width() && height == image_.height()) return;
    QImage next = NewImage(width, height);
    FillRows(next.bits(), next.bytesPerLine(), 0, width - 1, 0, height - 1, ToRgb(back_));
    // What was drawn keeps its place at the top left.
    const int keepW = std::min(width, image_.width()), keepH = std::min(height, image_.height());
    for (int y = 0; y < keepH; ++y)
        std::memcpy(next.scanLine(y), image_.constScanLine(y), static_cast<size_t>(keepW) * sizeof(QRgb));
    image_ = std::move(next);
    damage(image_.rect());
}

void QtPicture::clear(int width, int height) {
    clearUnfilled(width, height);
    cls();
}

void QtPicture::clearUnfilled(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width != image_.width() || height != image_.height()) image_ = NewImage(width, height);
    curX_ = curY_ = 0;
    damage(image_.rect());
}

void QtPicture::copyWhole(const QtPicture& src) {
    if (src.image_.size() != image_.size()) image_ = NewImage(src.width(), src.height());
    copyFrom(src, 0, 0, src.width(), src.height(), 0, 0);
}

void QtPicture::cls() {
    const Pixels px = pixels();
    FillRows(px.bits, px.bytesPerLine, 0, px.width - 1, 0, px.height - 1, ToRgb(back_));
    curX_ = curY_ = 0;
    damage(image_.rect());
}

const QtPicture::Text& QtPicture::text() const {
    // The Qt font and its metrics are made again only when the font changes.
    if (!text_ || text_->made != font_) {
        QFont f(QString::fromStdString(font_.family));
        f.setPointSizeF(font_.pointSize);
        f.setBold(font_.bold);
        f.setItalic(font_.italic);
        f.setStyleStrategy(QFont::NoAntialias);
        // One set of glyphs per font for all pictures (they share the resolution).
        using Key = std::tuple<std::string, double, bool, bool>;
        // Kept to the very end: fonts must not be let go after the application. Pictures are drawn on
        // the GUI thread only.
        static auto& fonts = *new std::map<Key, std::shared_ptr<Glyphs>>;
        const Key key{font_.family, font_.pointSize, font_.bold, font_.italic};
        auto known = fonts.find(key);
        if (known == fonts.end()) {
            // Fonts used once and no more (sizes tried while fitting) are let go now and then.
            if (fonts.size() >= 64) fonts.clear();
            known = fonts.emplace(key, std::make_shared<Glyphs>(f)).first;
        }
        text_.emplace(Text{font_, f, QFontMetrics(f, &image_), known->second, {}, 0});
    }
    return *text_;
}

bool QtPicture::printsFromGlyphs(const std::string& text) const { return this->text().glyphs->composable(text, false); }

std::optional<int> QtPicture::glyphInkLeft(const std::string& text, size_t from, int x) const {
    // The same test as printWithin() makes, which also makes the stamps the text needs.
    Glyphs& g = *this->text().glyphs;
    if (x < 0 || !g.composable(text, true)) return std::nullopt;
    const int left = g.inkLeft(text, from);
    return left == INT_MAX ? INT_MAX : x + left;
}

int QtPicture::advance(const Text& t, const std::string& s) const {
    if (t.glyphs->composable(s, false)) return Round64(t.glyphs->width64(s));
    // The width of the text printed last is asked for again right after printing it.
    if (t.lastText != s) {
        text_->lastWidth = t.metrics.horizontalAdvance(QString::fromStdString(s));
        text_->lastText = s;
    }
    return t.lastWidth;
}

void QtPicture::print(const std::string& text) { printWithin(text, QRect()); }

void QtPicture::printWithin(const std::string& text, const QRect& clip) {
    const Text& t = this->text();
    const int x = Px(curX_), y = Px(curY_);
    // Left of the picture's edge pens stand at negative fractions, which QPainter may round
    // differently: such texts are painted.
    if (x >= 0 && (clip.isNull() || clip.isValid()) && t.glyphs->composable(text, true)) {
        const QRect area = clip.isNull() ? image_.rect() : clip & image_.rect();
        if (!area.isEmpty()) {
            const Pixels px = pixels();
            t.glyphs->print(text, px.bits, px.bytesPerLine, x, y, area, ToRgb(fore_));
        }
    } else {
        PaintText(image_, t.font, QPointF(x, y + t.metrics.ascent()), QString::fromStdString(text), ToRgb(fore_), clip);
    }
    const int w = advance(t, text);
    const QRect printed(x, y, w + 1, t.metrics.height());
    damage(clip.isNull() ? printed : printed & clip);
    curX_ += w;
}

int QtPicture::textWidth(const std::string& text) const { return advance(this->text(), text); }

int QtPicture::textHeight(const std::string&) const { return text().metrics.height(); }

int QtPicture::textAscent() const { return text().metrics.ascent(); }

QtPicture::Pixels QtPicture::pixels() {
    // One detach check per drawing call; the rows are then written directly.
    uchar* bits = image_.bits();
    return Pixels{bits, image_.bytesPerLine(), image_.width(), image_.height()};
}

void QtPicture::plot(const Pixels& px, int x, int y, QRgb rgb) const {
    if (x < 0 || y < 0 || x >= px.width || y >= px.height) return;
    QRgb& p = px.row(y)[x];
    const QRgb next = mode_ == DrawMode::NotXor ? 0xFF000000u | ~(p ^ rgb) : rgb;
    if (p == next) return;
    p = next;
    px.left = std::min(px.left, x);
    px.right = std::max(px.right, x);
    px.top = std::min(px.top, y);
    px.bottom = std::max(px.bottom, y);
}

void QtPicture::thinLine(const Pixels& px, int x1, int y1, int x2, int y2, QRgb rgb, bool dotted) {
    if (x1 == x2 || y1 == y2) {
        straightLine(px, x1, y1, x2, y2, rgb, dotted);
        return;
    }
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // Each pixel written in place; those outside the picture are left out.
    const bool notXor = mode_ == DrawMode::NotXor;
    const auto w = static_cast<unsigned>(px.width), h = static_cast<unsigned>(px.height);
    int left = px.left, right = px.right, top = px.top, bottom = px.bottom;
    int err = dx + dy, phase = 0;
    for (;;) {
        if ((!dotted || phase < 3) && static_cast<unsigned>(x1) < w && static_cast<unsigned>(y1) < h) {
            QRgb& p = px.row(y1)[x1];
            const QRgb next = notXor ? 0xFF000000u | ~(p ^ rgb) : rgb;
            if (p != next) {
                p = next;
                left = std::min(left, x1);
                right = std::max(right, x1);
                top = std::min(top, y1);
                bottom = std::max(bottom, y1);
            }
        }
        if (++phase == 6) phase = 0;
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x1 += sx; }
        if (e2 <= dx) { err += dx; y1 += sy; }
    }
    px.left = left;
    px.right = right;
    px.top = top;
    px.bottom = bottom;
}

void QtPicture::straightLine(const Pixels& px, int x1, int y1, int x2, int y2, QRgb rgb, bool dotted) {
    // Step i of the line is the pixel i places from (x1, y1) towards (x2, y2); the dot pattern counts
    // steps from the first end, whether or not their pixels lie inside the picture. Only the steps
    // inside it are visited, each written through one pointer.
    const bool alongRow = y1 == y2;
    const int from = alongRow ? x1 : y1, to = alongRow ? x2 : y2;
    const int fixed = alongRow ? y1 : x1, fixedLimit = alongRow ? px.height : px.width;
    const int limit = alongRow ? px.width : px.height;
    if (fixed < 0 || fixed >= fixedLimit) return;
    const int sign = from <= to ? 1 : -1;
    // The ends may lie so far outside the picture that the steps between them pass the range of an
    // int: which steps lie inside is worked out in 64 bits, and those are counted from the first.
    const int64_t last = std::abs(int64_t{to} - from);
    const int64_t lo = std::max<int64_t>(0, sign > 0 ? -int64_t{from} : int64_t{from} - (limit - 1));
    const int64_t hi = std::min<int64_t>(last, sign > 0 ? int64_t{limit} - 1 - from : from);
    if (lo > hi) return;
    const int count = static_cast<int>(hi - lo) + 1, firstPhase = static_cast<int>(lo % 6);
    const int start = static_cast<int>(from + sign * lo);
    const int startX = alongRow ? start : fixed, startY = alongRow ? fixed : start;
    uchar* at = px.bits + px.bytesPerLine * startY + static_cast<qsizetype>(startX) * sizeof(QRgb);
    const qsizetype stride = sign * (alongRow ? static_cast<qsizetype>(sizeof(QRgb)) : px.bytesPerLine);
    int firstChanged = -1, lastChanged = -1;
    if (mode_ == DrawMode::NotXor) {
        for (int i = 0, phase = firstPhase; i < count; ++i, at += stride) {
            if (dotted) {
                const bool on = phase < 3;
                if (++phase == 6) phase = 0;
                if (!on) continue;
            }
            auto* p = reinterpret_cast<QRgb*>(at);
            const QRgb next = 0xFF000000u | ~(*p ^ rgb);
            if (*p == next) continue;
            *p = next;
            if (firstChanged < 0) firstChanged = i;
            lastChanged = i;
        }
    } else {
        // Every pixel of the pen takes its colour; if any was another, the whole length drawn is
        // asked to be shown again.
        QRgb differs = 0;
        const auto put = [&differs, rgb](uchar* q) {
            auto* p = reinterpret_cast<QRgb*>(q);
            differs |= *p ^ rgb;
            *p = rgb;
        };
        uchar* q = at;
        int i = 0;
        if (dotted) {
            // Up to the start of a period step by step, then whole periods of three on, three off.
            for (int phase = firstPhase; i < count && phase != 0; ++i, q += stride, phase = (phase + 1) % 6)
                if (phase < 3) put(q);
            for (; i + 6 <= count; i += 6, q += 6 * stride) {
                put(q);
                put(q + stride);
                put(q + 2 * stride);
            }
            for (int phase = 0; i < count; ++i, q += stride, ++phase)
                if (phase < 3) put(q);
        } else {
            for (; i < count; ++i, q += stride) put(q);
        }
        if (differs != 0) {
            firstChanged = 0;
            lastChanged = count - 1;
        }
    }
    if (firstChanged < 0) return;
    const int a = start + sign * firstChanged, b = start + sign * lastChanged;
    const int low = std::min(a, b), high = std::max(a, b);
    if (alongRow) {
        px.left = std::min(px.left, low);
        px.right = std::max(px.right, high);
        px.top = std::min(px.top, fixed);
        px.bottom = std::max(px.bottom, fixed);
    } else {
        px.left = std::min(px.left, fixed);
        px.right = std::max(px.right, fixed);
        px.top = std::min(px.top, low);
        px.bottom = std::max(px.bottom, high);
    }
}

void QtPicture::line(double x1, double y1, double x2, double y2, uint32_t bgr) {
    const int ax = Px(x1), ay = Px(y1), bx = Px(x2), by = Px(y2);
    if (lineWidth_ <= 1 && style_ == DrawStyle::Solid && std::abs(int64_t{bx} - ax) == 1 && ay != by) {
        // A steep line between two neighbouring columns: two runs of pixels down a column. It
        // changes column half way (its Bresenham steps), the first half in the start column.
        const Pixels px = pixels();
        const QRgb rgb = ToRgb(bgr);
        // The rows the line takes in its start column: the same steps as thinLine, without
        // touching a pixel; the rest of its rows lie in the end column.
        const int dx = 1, dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
        int err = dx + dy, y = ay, lastInStart = ay;
        for (;;) {
            lastInStart = y;
            if (y == by) break;
            const int e2 = 2 * err;
            const bool stepX = e2 >= dy;
            if (stepX) err += dy;
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
            if (stepX) break;
        }
        straightLine(px, ax, ay, ax, lastInStart, rgb, false);
        straightLine(px, bx, y, bx, by, rgb, false);
        damage(px.changed());
        curX_ = x2;
        curY_ = y2;
        return;
    }
    if (lineWidth_ <= 1) {
        // Only the pixels the line changed need showing again. Lines along a row or down a column
        // are written as runs.
        const Pixels px = pixels();
        thinLine(px, ax, ay, bx, by, ToRgb(bgr), style_ == DrawStyle::Dot);
        damage(px.changed());
    } else {
        const int64_t dx = int64_t{bx} - ax, dy = int64_t{by} - ay;
        if (mode_ == DrawMode::Copy && std::abs(dx) <= kWideLineMostExtent && std::abs(dy) <= kWideLineMostExtent &&
            lineWidth_ <= kWideLineMostExtent) {
            // The pixels QPainter would set, from the line's kept shape.
            const Pixels px = pixels();
            const QRgb rgb = ToRgb(bgr);
            for (const WideLineRun& r : WideLineShape(static_cast<int>(dx), static_cast<int>(dy), lineWidth_)) {
                const int64_t y = int64_t{ay} + r.dy;
                const int64_t from = std::max<int64_t>(int64_t{ax} + r.x0, 0);
                const int64_t to = std::min<int64_t>(int64_t{ax} + r.x1, px.width - 1);
                if (y < 0 || y >= px.height || from > to) continue;
                std::fill(px.row(static_cast<int>(y)) + from, px.row(static_cast<int>(y)) + to + 1, rgb);
            }
        } else {
            PaintWideLine(image_, QPoint(ax, ay), QPoint(bx, by), lineWidth_, ToRgb(bgr), mode_ == DrawMode::NotXor);
        }
        damage(QRect(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by)))
                   .adjusted(-lineWidth_, -lineWidth_, lineWidth_, lineWidth_));
    }
    curX_ = x2;
    curY_ = y2;
}

void QtPicture::box(double x1, double y1, double x2, double y2, uint32_t bgr, bool filled) {
    int ax = Px(x1), ay = Px(y1), bx = Px(x2), by = Px(y2);
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    const Pixels px = pixels();
    const QRgb rgb = ToRgb(bgr);
    if (filled) {
        const int left = std::max(ax, 0), right = std::min(bx, px.width - 1);
        const int top = std::max(ay, 0), bottom = std::min(by, px.height - 1);
        if (mode_ == DrawMode::NotXor) {
            for (int y = top; y <= bottom && left <= right; ++y) {
                QRgb* row = px.row(y);
                for (int x = left; x <= right; ++x) row[x] = 0xFF000000u | ~(row[x] ^ rgb);
            }
        } else {
            FillRows(px.bits, px.bytesPerLine, left, right, top, bottom, rgb);
        }
    } else {
        // Each side once, so a not-xor outline does not flip its corners twice.
        const bool dotted = style_ == DrawStyle::Dot && lineWidth_ <= 1;
        for (int i = 0; i < lineWidth_; ++i) {
            const int l = ax + i, t = ay + i, r = bx - i, b = by - i;
            if (l > r || t > b) break;
            thinLine(px, l, t, r, t, rgb, dotted);
            if (b > t) thinLine(px, l, b, r, b, rgb, dotted);
            if (b - t > 1) {
                thinLine(px, l, t + 1, l, b - 1, rgb, dotted);
                if (r > l) thinLine(px, r, t + 1, r, b - 1, rgb, dotted);
            }
        }
    }
    damage(filled ? QRect(QPoint(ax, ay), QPoint(bx, by)) : px.changed());
    curX_ = x2;
    curY_ = y2;
}

void QtPicture::pset(double x, double y, uint32_t bgr) {
    const int px = Px(x), py = Px(y);
    const Pixels pix = pixels();
    const QRgb rgb = ToRgb(bgr);
    if (lineWidth_ <= 1) {
        plot(pix, px, py, rgb);
    } else {
        const int lo = -(lineWidth_ / 2), hi = lo + lineWidth_ - 1;
        for (int j = lo; j <= hi; ++j)
            for (int i = lo; i <= hi; ++i) plot(pix, px + i, py + j, rgb);
    }
    damage(pix.changed());
    curX_ = x;
    curY_ = y;
}

uint32_t QtPicture::point(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0xFFFFFFFFu;
    return ToBgr(image_.pixel(x, y));
}

void QtPicture::circle(double cx, double cy, double radius, uint32_t bgr) {
    arc(cx, cy, radius, 0, 2 * std::numbers::pi, bgr);
}

void QtPicture::arc(double cx, double cy, double radius, double startRad, double endRad, uint32_t bgr) {
    const int x = Px(cx), y = Px(cy), r = Px(radius);
    double span = endRad - startRad;
    if (span <= 0) span += 2 * std::numbers::pi;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (mode_ == DrawMode::NotXor) p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    QPen pen(QColor(ToRgb(bgr)), lineWidth_ <= 1 ? 0 : lineWidth_);
    if (style_ == DrawStyle::Dot && lineWidth_ <= 1) pen.setDashPattern({3, 3});
    p.setPen(pen);
    const QRect rect(x - r, y - r, 2 * r, 2 * r);
    if (span >= 2 * std::numbers::pi - 1e-9)
        p.drawEllipse(rect);
    else
        p.drawArc(rect, Px(startRad * 180 / std::numbers::pi * 16), Px(span * 180 / std::numbers::pi * 16));
    p.end();
    damage(rect.adjusted(-lineWidth_, -lineWidth_, lineWidth_, lineWidth_));
}

void QtPicture::copyFrom(const Picture& src, int srcX, int srcY, int w, int h, int dstX, int dstY) {
    if (w <= 0 || h <= 0) return;
    const auto* q = dynamic_cast<const QtPicture*>(&src);
    // The part of the block that lands on this picture; when all of it comes from inside the
    // source, its rows are moved directly.
    const QRect to = QRect(dstX, dstY, w, h) & image_.rect();
    const int sx = srcX + (to.x() - dstX), sy = srcY + (to.y() - dstY);
    if (q && (to.isEmpty() || q->image_.rect().contains(QRect(sx, sy, to.width(), to.height())))) {
        if (to.isEmpty()) return;
        const Pixels px = pixels();
        const int n = to.width();
        const auto bytes = static_cast<size_t>(n) * sizeof(QRgb);
        // Within one picture a block moved down is copied from its bottom row up.
        const bool upward = q == this && to.y() > sy;
        // Where the picture is shown, only the pixels that change need showing again: a block
        // equal to what it covers is no change at all.
        const bool shown = static_cast<bool>(onDamage);
        int left = n, right = -1, top = to.height(), bottom = -1;
        for (int i = 0; i < to.height(); ++i) {
            const int r = upward ? to.height() - 1 - i : i;
            const auto* from = reinterpret_cast<const QRgb*>(q->image_.constScanLine(sy + r)) + sx;
            QRgb* into = px.row(to.y() + r) + to.x();
            if (!shown) {
                std::memmove(into, from, bytes);
                continue;
            }
            if (!WidenToDifferences(into, from, n, left, right)) continue;
            // Outside [left, right] the row is already the same.
            std::memmove(into + left, from + left, static_cast<size_t>(right - left + 1) * sizeof(QRgb));
            top = std::min(top, r);
            bottom = std::max(bottom, r);
        }
        if (right >= 0) damage(QRect(to.x() + left, to.y() + top, right - left + 1, bottom - top + 1));
        return;
    }
    QImage block;
    if (q) {
        block = q->image_.copy(srcX, srcY, w, h);  // a copy, so a block moved within one picture is right
    } else {
        block = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) block.setPixel(x, y, ToRgb(src.point(srcX + x, srcY + y)));
    }
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dstX, dstY, block);
    p.end();
    damage(QRect(dstX, dstY, w, h));
}

void QtPicture::copyStamped(const QtPicture& src, const PictureStencil& stencil) {
    const QSize size = image_.size();
    if (src.image_.size() != size || stencil.size_ != size) {
        copyFrom(src, 0, 0, size.width(), size.height(), 0, 0);
        return;
    }
    const Pixels px = pixels();
    const auto bytes = static_cast<size_t>(px.width) * sizeof(QRgb);
    const PictureStencil::Pixel* p = stencil.pixels_.data();
    for (int y = 0; y < px.height; ++y) {
        QRgb* row = px.row(y);
        std::memcpy(row, src.image_.constScanLine(y), bytes);
        const PictureStencil::Pixel* end = stencil.pixels_.data() + stencil.rowStart_[static_cast<size_t>(y) + 1];
        for (; p != end; ++p) row[p->x] = p->rgb;
    }
    curX_ = stencil.endX_;
    curY_ = stencil.endY_;
    damage(image_.rect());
}

void PictureStencil::take(int width, int height, const std::function<void(Picture&)>& draw) {
    // Drawn on black and on white: a pixel the drawing sets shows on one of them at least.
    QtPicture dark(width, height), light(width, height);
    dark.setBackColor(0x000000);
    dark.cls();
    draw(dark);
    draw(light);
    size_ = dark.image().size();
    endX_ = dark.currentX();
    endY_ = dark.currentY();
    pixels_.clear();
    rowStart_.assign(static_cast<size_t>(size_.height()) + 1, 0);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    for (int y = 0; y < size_.height(); ++y) {
        rowStart_[static_cast<size_t>(y)] = static_cast<int>(pixels_.size());
        const auto* d = reinterpret_cast<const QRgb*>(dark.image().constScanLine(y));
        const auto* l = reinterpret_cast<const QRgb*>(light.image().constScanLine(y));
        for (int x = 0; x < size_.width(); ++x) {
            if (d[x] != black)
                pixels_.push_back({x, d[x]});
            else if (l[x] != white)
                pixels_.push_back({x, l[x]});
        }
    }
    rowStart_.back() = static_cast<int>(pixels_.size());
    takeColumns();
}

void PictureStencil::takeColumns() {
    const auto columns = static_cast<size_t>(size_.width());
    columnStart_.assign(columns + 1, 0);
    for (const Pixel& p : pixels_) ++columnStart_[static_cast<size_t>(p.x) + 1];
    for (size_t x = 0; x < columns; ++x) columnStart_[x + 1] += columnStart_[x];
    columnPixels_.resize(pixels_.size());
    std::vector<int> next(columnStart_.begin(), columnStart_.end() - 1);
    // Row by row, so each column's pixels come top to bottom.
    for (int y = 0; y < size_.height(); ++y)
        for (int i = rowStart_[static_cast<size_t>(y)]; i < rowStart_[static_cast<size_t>(y) + 1]; ++i) {
            const Pixel& p = pixels_[static_cast<size_t>(i)];
            columnPixels_[static_cast<size_t>(next[static_cast<size_t>(p.x)]++)] = {y, p.rgb};
        }
}

QRgb PixelOf(uint32_t bgr) { return ToRgb(bgr); }

void QtPicture::setColumnRuns(const std::vector<ColumnRun>& runs) {
    const Pixels px = pixels();
    for (const ColumnRun& run : runs) {
        if (run.x < 0 || run.x >= px.width) continue;
        for (int y = std::max(run.top, 0); y <= std::min(run.bottom, px.height - 1); ++y) px.row(y)[run.x] = run.value;
        px.left = std::min(px.left, run.x);
        px.right = std::max(px.right, run.x);
        px.top = std::min(px.top, std::max(run.top, 0));
        px.bottom = std::max(px.bottom, std::min(run.bottom, px.height - 1));
    }
    damage(px.changed());
}

void QtPicture::setColumnRunsStamped(const std::vector<ColumnRun>& runs, const PictureStencil& stencil) {
    if (stencil.size_ != image_.size()) return;
    const Pixels px = pixels();
    using ColumnPixel = PictureStencil::ColumnPixel;
    for (const ColumnRun& run : runs) {
        if (run.x < 0 || run.x >= px.width) continue;
        const int top = std::max(run.top, 0), bottom = std::min(run.bottom, px.height - 1);
        for (int y = top; y <= bottom; ++y) px.row(y)[run.x] = run.value;
        // The stencil's pixels of the column are in the order of y.
        const ColumnPixel* end = stencil.columnPixels_.data() + stencil.columnStart_[static_cast<size_t>(run.x) + 1];
        const ColumnPixel* p =
            std::lower_bound(stencil.columnPixels_.data() + stencil.columnStart_[static_cast<size_t>(run.x)], end, top,
                             [](const ColumnPixel& q, int y) { return q.y < y; });
        for (; p != end && p->y <= bottom; ++p) px.row(p->y)[run.x] = p->rgb;
    }
    curX_ = stencil.endX_;
    curY_ = stencil.endY_;
    damage(image_.rect());
}

// Every change has already been told to onDamage, which asks for its repaint.
void QtPicture::refresh() {}

void QtPicture::damage(const QRect& r) {
    if (onDamage) onDamage(r.intersected(image_.rect()));
}

PictureBox::PictureBox(QWidget* parent, bool border) : QFrame(parent) {
    if (border) {
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setLineWidth(2);
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_.onDamage = [this](const QRect& r) {
        // Many small drawings between two paints ask Qt once for the area around them all.
        if (r.isEmpty() || asked_.contains(r)) return;
        asked_ |= r;
        update(asked_.translated(contentsRect().topLeft()));
    };
    // refresh() paints nothing of its own: every change has already asked for the repaint of its
    // area, and Qt paints those together at the screen's pace.
}

void PictureBox::paintEvent(QPaintEvent* event) {
    asked_ = QRect();
    const QRect inner = contentsRect();
    // The frame lies outside the picture: a paint of the picture alone leaves it as it is.
    if (!inner.contains(event->region().boundingRect())) QFrame::paintEvent(event);
    QPainter p(this);
    // Each asked area of the picture is drawn 1:1 in place, with no clipping to set up.
    for (const QRect& r : event->region()) {
        const QRect part = r & inner;
        if (!part.isEmpty()) p.drawImage(part, picture_.image(), part.translated(-inner.topLeft()));
    }
    // Marks, each clipped to itself as a child widget would be (the paint is already clipped to
    // the asked area).
    for (const auto& m : marks_) {
        const QRect at = m->rect_ & rect();
        if (m->hidden_ || at.isEmpty() || !event->region().intersects(at)) continue;
        p.save();
        p.setClipRect(at);
        p.translate(m->rect_.topLeft());
        m->look_(p, m->rect_.size());
        p.restore();
    }
}

PictureBox::~PictureBox() = default;

PictureMark* PictureBox::addMark(PictureMark::Look look) {
    marks_.push_back(std::unique_ptr<PictureMark>(new PictureMark(this, std::move(look))));
    return marks_.back().get();
}

void PictureMark::setGeometry(const QRect& r) {
    if (r == rect_) return;
    if (!hidden_) box_->update(rect_);
    rect_ = r;
    update();
}

void PictureMark::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    box_->update(rect_);
}

void PictureMark::update() {
    if (!hidden_) box_->update(rect_);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    picture_.resize(contentsRect().width(), contentsRect().height());
}

}  // namespace platform::qt
