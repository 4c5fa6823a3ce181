// The viewer's arithmetic that needs no window: strip geometry, the grid, the label and caption
// texts, the combined header of the viewed channels, the painting of one reduced column onto a
// picture surface, and the cursor and measurement values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/mdlHedDataWork.h"
#include "platform/Picture.h"
#include "viewer/WaveColumnData.h"
#include "viewer/mdlWaveDataWork.h"

constexpr int32_t kStripGap = 3;
constexpr int32_t kTimeDivisions = 24;

// ---- combined header ----

// The header of the viewed channels: fixed fields, the range and rate of the selection, and the
// per-channel lists of every chosen channel in the combined order (file 0's first). Stops at the
// first header that cannot be read, fails its check or cannot be parsed, leaving NUM_SERIES empty.
// Returns true when every header was used; false also for a selection without a rate of at least 1.
bool MakeViewHeader(const WaveViewFileInfo& info, HedInfo& header);

// NUM_SERIES of a combined header as a channel count; ViewerRunError when it is not a number of
// at least 1 (such a header cannot be laid out).
int32_t ViewChannelCount(const HedInfo& header);
// RATE of a combined header as a whole number; ViewerRunError when it is not a number or 0 (every
// time shown is a division by it).
int32_t ViewRate(const HedInfo& header);
// The slope of combined channel ch (0-based); ViewerRunError when its SLOPE item is not a number.
float ChannelSlope(const HedInfo& header, int32_t ch);

// ---- geometry ----

// Columns of the graph: the room right of its left edge less 1.2 caption-panel widths, taken to
// the nearest multiple of 24 (halves to the even multiple), at least 24.
int32_t GraphWidthFor(int32_t innerWidth, int32_t graphLeft, int32_t captionWidth);
// The largest even strip height such that n strips and n - 1 gaps fit into `room` rows; at least 2.
int32_t StripHeightFor(float room, int32_t n);

struct StripGeometry {
    int32_t graphWidth = 24;
    int32_t stripHeight = 2;
    int32_t channels = 1;
    int32_t StripTop(int32_t ch) const { return (stripHeight + kStripGap) * ch; }
    int32_t ChCenter(int32_t ch) const;   // getChCenter(ch, 1)
    int32_t ChBottom(int32_t ch) const { return (ch + 1) * stripHeight + ch * kStripGap; }  // getChBottom(ch, 1)
    int32_t GraphHeight() const { return stripHeight * channels + (channels - 1) * kStripGap; }
};

// ---- grid ----

struct StripColors {
    uint32_t back = 0x404040, fore = 0xFF, base = 0x808080, grid = 0x808080;
};
constexpr uint32_t kButtonFace = 0x8000000F;  // system colour of button faces

// One strip's background with the gap rows below it, its centre line, its two dotted quarter lines
// and its 24 dotted time lines.
void DrawStripBack(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c, uint32_t gapColor);
void DrawBaseLine(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c);
void DrawQuarterLines(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c);
void DrawTimeGrid(platform::Picture& pic, const StripGeometry& g, int32_t ch, const StripColors& c);

// ---- column painting ----

// The previous column of a channel as it was drawn: raw extremes and rows after clipping.
struct DrawnColumn {
    int16_t max = 0, min = 0;
    float yMax = 0, yMin = 0;
};

// What a column painting needs of its channel.
struct ColumnScale {
    float factor = 0;   // pixels per physical unit
    int32_t y0 = 0;     // row of physical 0
    float slope = 1;
    int32_t top = 0;    // first row of the strip
    int32_t bottom = 0; // first row below the strip
    uint32_t color = 0xFF;
};

// Rows of the strip's base for a factor and offset: rounded(factor x offset + centre).
int32_t BaseRow(float factor, float offset, int32_t center);

// Skip flags of a redraw: a run of columns wholly above (or below) the strip is drawn once on the
// border and then left out until the wave comes back.
struct RedrawFlags {
    bool above = false, below = false;
};

// Paints column c as a bar from its maximum to its minimum, joined to the previous column's bar
// when the two do not overlap in value. With flags the redraw rules apply. Returns the column as
// drawn (the next column's previous). Rows outside the picture are clipped by the surface.
DrawnColumn PaintColumn(platform::Picture& pic, int32_t c, int16_t mx, int16_t mn, const ColumnScale& s,
                        const DrawnColumn* previous, RedrawFlags* flags);

// The full-scale candidate of a column: |slope| x the larger raw magnitude, |slope| for a zero
// column. The factor that maps it onto the strip is ((stripHeight - 2) / 2) / candidate;
// ViewerRunError when the candidate is 0 (a slope of 0).
float FullScaleCandidate(int16_t mx, int16_t mn, float slope);
float PixelFactorFor(int32_t stripHeight, float fullScale);

// ---- labels ----

// The number pattern of times for a RATE text ("" when it is none of the 17 sampling rates).
std::optional<std::string> TimePatternForRate(const std::string& rateText);
// A time in seconds with a pattern; "" gives the general text.
std::string FormatTime(double seconds, const std::string& pattern);
std::string FormatTime(float seconds, const std::string& pattern);

// The five time labels under the graph. `graphWidth` columns, viewStart/viewEnd 0-based samples.
std::array<std::string, 5> TimeLabelTexts(int32_t graphWidth, int32_t viewStart, int32_t viewEnd, int32_t rate,
                                          const std::string& pattern);

// The window caption: DATASET ".DAT", the USB mark when the first file lies in the temporary
// folder, and the time range.
std::string ViewCaption(const std::string& dataSet, const std::string& firstPath, const std::string& tempFolder,
                        int32_t viewStart, int32_t viewEnd, int32_t rate, const std::string& pattern);

// Cursor columns when a viewer opens: 5 and 10, or both 0 for fewer than 12 viewed samples.
std::pair<int32_t, int32_t> InitialCursorColumns(int32_t viewStart, int32_t viewEnd);

// ---- cursors and measurements ----

// The channel whose band of the picture holds Y: the picture height split evenly into n bands;
// 0 when none does.
int32_t ChannelAtY(float y, int32_t pictureHeight, int32_t n);

// The row of a cursor pointer over a raw sample, kept within the strip's rows.
int32_t PointerRow(int16_t raw, float slope, float factor, float offset, int32_t center, int32_t top,
                   int32_t stripHeight);

struct CursorReading {
    std::string value, time;
};
// The last column that holds samples, -1 when none does.
int32_t LastReadColumn(const WaveColumnData& col);
// The value and time a cursor at column position x shows: the first sample of its column; at the
// graph's last column, at the last column that holds samples or right of it, the last sample that
// exists (the end of the range, or where a data file shorter than its header ends). Times count
// from the first sample of the files: (viewStart + position) / rate. ViewerRunError when nothing
// is read.
CursorReading ReadCursor(const WaveColumnData& col, float x, int32_t graphWidth, float slope, int32_t rate,
                         int32_t viewStart, const std::string& pattern);

// The columns between two cursor positions, both ends included, in ascending order.
std::pair<int32_t, int32_t> CursorSection(float x1, float x2);

struct Extremes {
    bool found = false;          // false when no column of the section holds samples
    std::string maxValue, maxTime, minValue, minTime;
    int32_t maxColumn = 0, minColumn = 0;
};
// The physical maximum and minimum of a section with their times and columns: of equal extremes
// the leftmost column. A negative slope turns the raw minimum into the physical maximum.
Extremes MeasureExtremes(const WaveColumnData& col, int32_t first, int32_t last, float slope, int32_t rate,
                         int32_t viewStart, const std::string& pattern);

struct MeanResult {
    bool found = false;  // false when the section holds no samples
    double mean = 0;     // raw, sample-weighted
    std::string text;    // slope x mean, "0.#######"
};
MeanResult MeasureMean(const WaveColumnData& col, int32_t first, int32_t last, float slope);
// The row of the mean line, or nothing when it lies on or outside the strip's edges.
std::optional<int32_t> MeanRow(double mean, float slope, float factor, float offset, int32_t center, int32_t top,
                               int32_t stripHeight);
