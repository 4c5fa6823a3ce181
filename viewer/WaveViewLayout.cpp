/*
 * Provides window-free computations for the waveform viewer. It builds one header for the chosen
 * channels from the per-file headers, sizes the graph and its strips, and draws a strip's
 * background, grid and one reduced column onto a platform::Picture. It also turns column data into
 * the label, cursor and measurement texts. Channel ch's strip starts at row (stripHeight +
 * kStripGap) * ch. Column bars, pointer rows and mean rows all map a raw value to a row as centre
 * + factor × offset − factor × raw × slope. Values that cannot be used throw ViewerRunError; only
 * MakeViewHeader reports a bad file header by returning false.
 */
#include "viewer/WaveViewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTables.h"

namespace {

// Rounds to a 32-bit integer, halves to the even neighbour; a value that does not fit is a
// run-time failure of the caller's step.
int32_t Rounded(double v) {
    // RoundToInt32 returns an empty optional when the value does not fit.
    const auto r = RoundToInt32(v);
    if (!r) throw ViewerRunError("value does not fit a whole number");
    return *r;
}

}  // namespace

// ---------------------------------------------------------------- combined header

bool MakeViewHeader(const WaveViewFileInfo& info, HedInfo& h) {
    h.Version = "1";
    h.HorzUnits = "SEC";
    h.StorageMode = "INTERLACED";
    h.FileType = "INTEGER";
    h.XOffset = "0";
    // The sample count includes both ends and is computed in 64 bits; for example, FstDatNum 100
    // and LstDatNum 199 give 100.
    h.NumSamps = std::to_string(static_cast<int64_t>(info.LstDatNum) - info.FstDatNum + 1);
    h.Rate = std::to_string(info.SampleRate);
    // GetCsvItem counts items from 1, so the date is the first item of DateTime and the time the
    // second.
    h.Date = GetCsvItem(info.DateTime, 1);
    h.Time = GetCsvItem(info.DateTime, 2);
    // These lists are appended to below, and h may still hold a previous header.
    h.Series.clear();
    h.VertUnits.clear();
    h.Slope.clear();
    h.YOffset.clear();
    h.NumSeries.clear();

    int32_t counted = 0;
    const int32_t files = CountViewFiles(info);
    for (int32_t f = 0; f < files; ++f) {
        std::string text;
        HedInfo file;
        if (ReadTextFile(HeaderFilePath(info.FilePath[static_cast<size_t>(f)]), text) != 0) return false;
        if (CheckHedText(text) != 0) return false;
        if (ReadHedText(text, file) != 0) return false;
        const std::string& list = info.ChList[static_cast<size_t>(f)];
        // The item count is the comma count plus 1, so "1,3" selects two channels; an empty list
        // still counts as one item.
        const int32_t count = CountOccurrences(list, ",") + 1;
        for (int32_t d = 1; d <= count; ++d) {
            const auto c = ParseInt32(GetCsvItem(list, d));
            if (!c) throw ViewerRunError("channel list item is not a number");
            // Channel number c picks item c of each of the file's lists. Every item gets a
            // trailing comma, which TrimLastComma removes after the loop.
            h.Series += GetCsvItem(file.Series, *c) + ",";
            h.Slope += GetCsvItem(file.Slope, *c) + ",";
            h.VertUnits += GetCsvItem(file.VertUnits, *c) + ",";
            h.YOffset += GetCsvItem(file.YOffset, *c) + ",";
            ++counted;
        }
        // Only the first file supplies the data set name.
        if (f == 0) h.DataSet = file.DataSet;
    }
    h.Series = TrimLastComma(h.Series);
    h.VertUnits = TrimLastComma(h.VertUnits);
    h.Slope = TrimLastComma(h.Slope);
    h.YOffset = TrimLastComma(h.YOffset);
    // Every time shown is divided by the rate: a selection without a usable one has no header.
    if (info.SampleRate < 1) return false;
    h.NumSeries = std::to_string(counted);
    return true;
}

int32_t ViewChannelCount(const HedInfo& header) {
    const auto n = ParseInt32(header.NumSeries);
    if (!n || *n < 1) throw ViewerRunError("the combined header has no channels");
    return *n;
}

int32_t ViewRate(const HedInfo& header) {
    const auto rate = ParseInt32(header.Rate);
    if (!rate || *rate == 0) throw ViewerRunError("the combined header has no sampling rate");
    return *rate;
}

float ChannelSlope(const HedInfo& header, int32_t ch) {
    // ch is 0-based and CSV items are 1-based.
    const auto s = ParseSingle(GetCsvItem(header.Slope, ch + 1));
    if (!s) throw ViewerRunError("SLOPE item is not a number");
    return *s;
}

// ---------------------------------------------------------------- geometry

int32_t GraphWidthFor(int32_t innerWidth, int32_t graphLeft, int32_t captionWidth) {
    // The caption term passes through float before the subtraction. For example, 1000 − 50 − 120 =
    // 830; 830 / 24 ≈ 34.58 rounds to 35, giving 840, so the width can exceed the room by up to
    // half a division.
    const double room = static_cast<double>(innerWidth - graphLeft) - static_cast<double>(static_cast<float>(1.2 * captionWidth));
    const int32_t width = kTimeDivisions * Rounded(room / kTimeDivisions);
    // At least one column per time division.
    return std::max(width, kTimeDivisions);
}

int32_t StripHeightFor(float room, int32_t n) {
    if (n < 1) throw ViewerRunError("no channels to lay out");
    // Subtracts the n − 1 gaps of 3 rows, splits the rest among n strips, then floors half of it
    // and doubles that to keep the height even. For example, room 400 and n 3 give (400 − 6) / 6 ≈
    // 65.67, which floors to 65, so the height is 130 and 3 × 130 + 6 = 396 rows fit.
    const double h = 2.0 * std::floor((static_cast<double>(room) - (3.0 * n - 3.0)) / (2.0 * n));
    return h < 2 ? 2 : static_cast<int32_t>(h);
}

int32_t StripGeometry::ChCenter(int32_t ch) const {
    // For example, height 130 puts channel 0's centre at 64.5, rounded to even 64, and channel 1's
    // at 197.5, rounded to 198.
    return Rounded((stripHeight - 1) / 2.0 + static_cast<double>(stripHeight) * ch + ch * 3.0);
}

// ---------------------------------------------------------------- grid

void DrawStripBack(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c, uint32_t gapColor) {
    const int32_t top = (g.stripHeight + kStripGap) * ch;
    pic.setDrawStyle(platform::DrawStyle::Solid);
    // The box reaches one column beyond each side of the graph and one row past the strip.
    pic.box(-1, top, g.graphWidth + 1, top + g.stripHeight + 1, c.back, true);
    // With kStripGap 3 this paints the two gap rows below the box's extra row.
    for (int32_t gap = 1; gap < kStripGap; ++gap) {
        pic.line(0, top + g.stripHeight + gap, g.graphWidth, top + g.stripHeight + gap, gapColor);
    }
}

void DrawBaseLine(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c) {
    pic.setDrawStyle(platform::DrawStyle::Solid);
    const int32_t y = g.ChCenter(ch);
    pic.line(0, y, g.graphWidth, y, c.base);
}

void DrawQuarterLines(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c) {
    pic.setDrawStyle(platform::DrawStyle::Dot);
    // For example, height 130 on channel 0 gives 32.5, rounded to 32, and the second line lies
    // half a strip lower at 97.
    const int32_t q = Rounded(g.stripHeight / 4.0 + static_cast<double>(g.stripHeight + kStripGap) * ch);
    pic.line(0, q, g.graphWidth, q, c.grid);
    pic.line(0, q + g.stripHeight / 2, g.graphWidth, q + g.stripHeight / 2, c.grid);
    pic.setDrawStyle(platform::DrawStyle::Solid);
}

void DrawTimeGrid(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c) {
    pic.setDrawStyle(platform::DrawStyle::Dot);
    for (int32_t k = 1; k <= kTimeDivisions; ++k) {
        // Computed in double so the lines spread evenly; k = 24 is the right edge. Width 840 puts
        // a line every 35 columns.
        const double x = static_cast<double>(k) * g.graphWidth / kTimeDivisions;
        pic.line(x, g.StripTop(ch) + 1, x, g.ChBottom(ch) + 1, c.grid);
    }
    pic.setDrawStyle(platform::DrawStyle::Solid);
}

// ---------------------------------------------------------------- column painting

int32_t BaseRow(float factor, float offset, int32_t center) {
    return Rounded(static_cast<double>(factor * offset) + center);
}

DrawnColumn PaintColumn(platform::Picture& pic, int32_t c, int16_t mx, int16_t mn, const ColumnScale& s,
                        const DrawnColumn* previous, RedrawFlags* flags) {
    // Larger physical values map to smaller rows. For example, y0 64, factor 0.5, slope 1 and mx
    // 100 give row 14.
    float yMax = static_cast<float>(s.y0 - static_cast<double>(s.factor * static_cast<float>(mx) * s.slope));
    float yMin = static_cast<float>(s.y0 - static_cast<double>(s.factor * static_cast<float>(mn) * s.slope));
    // A non-finite factor or slope would make the clamps below meaningless.
    if (!std::isfinite(yMax) || !std::isfinite(yMin)) throw ViewerRunError("column row is not a number");
    const auto top = static_cast<float>(s.top), bottom = static_cast<float>(s.bottom);
    // Judged before clamping, because after it both ends sit on the border.
    const bool bothAbove = yMax < top && yMin < top;
    const bool bothBelow = yMax > bottom && yMin > bottom;
    // The max keeps clamp's range valid should bottom lie above top.
    yMax = std::clamp(yMax, top, std::max(top, bottom));
    yMin = std::clamp(yMin, top, std::max(top, bottom));

    bool draw = true;
    // The first column wholly outside the strip on one side is drawn as a mark on that border.
    // Following columns on the same side are skipped, and the flag clears as soon as a column is
    // no longer wholly outside on that side.
    if (flags) {
        if (bothAbove) {
            if (flags->above) draw = false;
            flags->above = true;
        } else {
            flags->above = false;
        }
        if (bothBelow) {
            if (flags->below) draw = false;
            flags->below = true;
        } else {
            flags->below = false;
        }
    }
    if (draw) {
        pic.setDrawStyle(platform::DrawStyle::Solid);
        pic.line(c, yMax, c, yMin, s.color);
        pic.pset(c, yMin, s.color);
        if (c > 0 && previous) {
            // When this column lies wholly below the previous one in value, a joiner runs from the
            // previous minimum's row to this maximum's row. When it lies wholly above, the joiner
            // runs from the previous maximum's row to this minimum's row. Overlapping columns need
            // no joiner.
            if (mx < previous->min) {
                pic.line(c - 1, previous->yMin, c, yMax, s.color);
            } else if (mn > previous->max) {
                pic.line(c - 1, previous->yMax, c, yMin, s.color);
            }
        }
    }
    // Returned even for a skipped column, with its clamped rows, so the next joiner starts from
    // the border.
    return DrawnColumn{mx, mn, yMax, yMin};
}

float FullScaleCandidate(int16_t mx, int16_t mn, float slope) {
    // Taken in int32 so that −32768 does not overflow.
    const int32_t magnitude = std::max(std::abs(static_cast<int32_t>(mx)), std::abs(static_cast<int32_t>(mn)));
    float cand = std::fabs(slope) * static_cast<float>(magnitude);
    // An all-zero column still yields a nonzero candidate whenever the slope is nonzero.
    if (cand == 0) cand = std::fabs(slope);
    if (cand == 0 || !std::isfinite(cand)) throw ViewerRunError("no full scale for a slope of 0");
    return cand;
}

float PixelFactorFor(int32_t stripHeight, float fullScale) {
    if (fullScale == 0) throw ViewerRunError("full scale of 0");
    // (stripHeight − 2) / 2 rows lie between the centre and one row inside the edge. For example,
    // height 130 and full scale 10 give 6.4 pixels per unit.
    return static_cast<float>((stripHeight - 2) / 2.0 / fullScale);
}

// ---------------------------------------------------------------- labels

std::optional<std::string> TimePatternForRate(const std::string& rateText) {
    for (int i = 0; i < kSamplingCount; ++i) {
        // The two tables are parallel: a rate text's index picks its time pattern.
        if (gSamplingRateText[static_cast<size_t>(i)] == rateText) return gSamplingSecFormat[static_cast<size_t>(i)];
    }
    return std::nullopt;
}

std::string FormatTime(double seconds, const std::string& pattern) {
    return pattern.empty() ? GeneralText(seconds) : FormatNumber(seconds, pattern);
}

std::string FormatTime(float seconds, const std::string& pattern) {
    return pattern.empty() ? GeneralText(seconds) : FormatNumber(seconds, pattern);
}

std::array<std::string, 5> TimeLabelTexts(int32_t graphWidth, int32_t viewStart, int32_t viewEnd, int32_t rate,
                                          const std::string& pattern) {
    if (rate == 0) throw ViewerRunError("sampling rate of 0");
    std::array<std::string, 5> t;
    const double r = rate;
    int64_t span;
    // When the view holds fewer samples than columns, each column shows one sample. The span is
    // then the graph width, and the right label is the time at the graph's edge. For example,
    // width 840, start 0, end 500 and rate 1000 give 0.84 on the right and 0.42 in the middle.
    if (static_cast<float>(graphWidth) > static_cast<double>(viewEnd) - viewStart) {
        span = graphWidth;  // one sample per column: the right label is the time at the graph's edge
        t[4] = FormatTime(static_cast<float>((static_cast<double>(graphWidth) + viewStart) / r), pattern);
    } else {
        span = static_cast<int64_t>(viewEnd) - viewStart;
        t[4] = FormatTime(viewEnd / r, pattern);
    }
    t[0] = FormatTime(viewStart / r, pattern);
    // The quarter points are floored to whole samples before the start is added.
    t[1] = FormatTime((std::floor(span / 4.0) + viewStart) / r, pattern);
    t[2] = FormatTime((std::floor(span / 2.0) + viewStart) / r, pattern);
    t[3] = FormatTime((std::floor(span / 4.0 * 3) + viewStart) / r, pattern);
    return t;
}

std::string ViewCaption(const std::string& dataSet, const std::string& firstPath, const std::string& tempFolder,
                        int32_t viewStart, int32_t viewEnd, int32_t rate, const std::string& pattern) {
    if (rate == 0) throw ViewerRunError("sampling rate of 0");
    // Files read from an instrument are downloaded into the temporary folder before they are
    // viewed; the mark tells such a view from one of the user's own files.
    const bool fromInstrument = !tempFolder.empty() && firstPath.find(tempFolder) != std::string::npos;
    // The time range is formatted from sample numbers divided by the rate.
    return dataSet + ".DAT" + (fromInstrument ? " [USB read]  " : "") + FormatTime(viewStart / static_cast<double>(rate), pattern) +
           " - " + FormatTime(viewEnd / static_cast<double>(rate), pattern) + "sec";
}

std::pair<int32_t, int32_t> InitialCursorColumns(int32_t viewStart, int32_t viewEnd) {
    if (static_cast<int64_t>(viewEnd) - viewStart < 11) return {0, 0};
    return {5, 10};
}

// ---------------------------------------------------------------- cursors and measurements

int32_t ChannelAtY(float y, int32_t pictureHeight, int32_t n) {
    if (n < 1) return 0;
    const auto band = static_cast<float>(static_cast<double>(pictureHeight) / n);
    for (int32_t i = 0; i < n; ++i) {
        const auto low = static_cast<float>(static_cast<double>(band) * i);
        const auto high = static_cast<float>(static_cast<double>(band) * (i + 1));
        // Each band excludes its top edge and includes its bottom edge. With height 300 and n 3, y
        // 100 is channel 0 and y 100.5 is channel 1; y 0, or a y outside the picture, falls
        // through to 0.
        if (low < y && y <= high) return i;
    }
    return 0;
}

int32_t PointerRow(int16_t raw, float slope, float factor, float offset, int32_t center, int32_t top,
                   int32_t stripHeight) {
    const auto a = static_cast<float>(-static_cast<double>(factor) * raw * slope);
    // The pointer's row is the sample's row moved up 2. The clamp keeps it within [top − 2, top +
    // stripHeight − 2].
    const auto b = static_cast<float>(static_cast<double>(offset) * factor + center - 2);
    int32_t y = Rounded(static_cast<double>(a) + b);
    if (y < top - 2) y = top - 2;
    if (y > top + stripHeight - 2) y = top + stripHeight - 2;
    return y;
}

namespace {
// The max keeps the clamp range valid when there are no columns.
int32_t ClampColumn(int32_t c, const WaveColumnData& col) { return std::clamp(c, 0, std::max(col.Columns() - 1, 0)); }
std::string ValueText(int16_t raw, float slope) { return GeneralText(static_cast<float>(raw) * slope); }
// The time of sample `index` of the viewed range, from its sample number: a start time held apart
// (in single precision above all) would move late samples of long recordings by several samples.
std::string TimeOfIndex(int32_t index, int32_t rate, int32_t viewStart, const std::string& pattern) {
    return FormatTime((static_cast<double>(viewStart) + index) / static_cast<double>(rate), pattern);
}
}  // namespace

int32_t LastReadColumn(const WaveColumnData& col) {
    // Scans from the right, so the first read column found is the last one.
    for (int32_t c = col.Columns() - 1; c >= 0; --c) {
        if (col.IsRead(c)) return c;
    }
    return -1;
}

CursorReading ReadCursor(const WaveColumnData& col, float x, int32_t graphWidth, float slope, int32_t rate,
                         int32_t viewStart, const std::string& pattern) {
    if (rate == 0) throw ViewerRunError("sampling rate of 0");
    const int32_t lastRead = LastReadColumn(col);
    if (lastRead < 0 || col.LastCnt < 0) throw ViewerRunError("nothing read");
    const int32_t c = ClampColumn(Rounded(x), col);
    // Left of both the graph's last column and the last read column, the cursor shows the first
    // sample of its column (FstDat at StartCnt).
    if (x < static_cast<float>(graphWidth - 1) && c < lastRead) {
        const auto i = static_cast<size_t>(c);
        return {ValueText(col.FstDat[i], slope), TimeOfIndex(col.StartCnt[i], rate, viewStart, pattern)};
    }
    // At the last column that holds data or right of it: the last sample that exists.
    return {ValueText(col.LastDat, slope), TimeOfIndex(col.LastCnt, rate, viewStart, pattern)};
}

std::pair<int32_t, int32_t> CursorSection(float x1, float x2) {
    if (x1 <= x2) return {Rounded(x1), Rounded(x2)};
    return {Rounded(x2), Rounded(x1)};
}

Extremes MeasureExtremes(const WaveColumnData& col, int32_t first, int32_t last, float slope, int32_t rate,
                         int32_t viewStart, const std::string& pattern) {
    Extremes e;
    if (rate == 0) throw ViewerRunError("sampling rate of 0");
    first = ClampColumn(first, col);
    last = ClampColumn(last, col);
    int16_t mx = 0, mn = 0;
    int32_t mxAt = 0, mnAt = 0;
    for (int32_t c = first; c <= last; ++c) {
        const auto i = static_cast<size_t>(c);
        // Columns right of the data hold no samples: they have no extremes to offer.
        if (!col.IsRead(c)) continue;
        // The first read column seeds both extremes. The strict comparisons then keep the leftmost
        // of equal extremes.
        if (!e.found || col.MaxDat[i] > mx) {
            mx = col.MaxDat[i];
            mxAt = col.MaxCnt[i];
            e.maxColumn = c;
        }
        if (!e.found || col.MinDat[i] < mn) {
            mn = col.MinDat[i];
            mnAt = col.MinCnt[i];
            e.minColumn = c;
        }
        e.found = true;
    }
    if (!e.found) return e;
    if (slope >= 0) {
        e.maxValue = ValueText(mx, slope);
        e.maxTime = TimeOfIndex(mxAt, rate, viewStart, pattern);
        e.minValue = ValueText(mn, slope);
        e.minTime = TimeOfIndex(mnAt, rate, viewStart, pattern);
    } else {
        // With a negative slope the raw minimum is the physical maximum, so the columns, values
        // and times trade places.
        std::swap(e.maxColumn, e.minColumn);
        e.maxValue = ValueText(mn, slope);
        e.maxTime = TimeOfIndex(mnAt, rate, viewStart, pattern);
        e.minValue = ValueText(mx, slope);
        e.minTime = TimeOfIndex(mxAt, rate, viewStart, pattern);
    }
    return e;
}

MeanResult MeasureMean(const WaveColumnData& col, int32_t first, int32_t last, float slope) {
    MeanResult m;
    first = ClampColumn(first, col);
    last = ClampColumn(last, col);
    int64_t total = 0;
    // Summed in 64 bits; a zero total means no column in the section holds samples.
    for (int32_t c = first; c <= last; ++c) total += col.DatCnt[static_cast<size_t>(c)];
    if (total == 0) return m;  // no samples between the cursors: there is no mean to show
    for (int32_t c = first; c <= last; ++c) {
        const auto i = static_cast<size_t>(c);
        // Weights each column's average by its share of the samples, which gives the mean of all
        // samples. For example, 10 samples averaging 2 and 30 averaging 4 give 0.25 × 2 + 0.75 × 4
        // = 3.5.
        m.mean += static_cast<double>(col.DatCnt[i]) / static_cast<double>(total) * col.AveDat[i];
    }
    m.found = true;
    m.text = FormatNumber(static_cast<double>(slope) * m.mean, "0.#######");
    return m;
}

std::optional<int32_t> MeanRow(double mean, float slope, float factor, float offset, int32_t center, int32_t top,
                               int32_t stripHeight) {
    const auto a = static_cast<float>(-static_cast<double>(factor) * mean * slope);
    // This is the same mapping as PointerRow without the 2-row lift.
    const auto b = static_cast<float>(static_cast<double>(offset) * factor + center);
    const auto y = RoundToInt32(static_cast<double>(a) + b);
    // A row that does not fit, or lies on or outside the strip's edges, yields nothing instead of
    // throwing.
    if (!y || !(top < *y && *y < top + stripHeight)) return std::nullopt;
    return *y;
}
