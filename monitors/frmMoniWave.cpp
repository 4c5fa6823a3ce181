/*
 * Draws a resizable live trace for one wave record. Monitoring turns each reading into a value,
 * tracks peaks, captures a baseline while OFFSET is on, and passes the value to plotWave. plotWave
 * scrolls an off-screen buffer (picWaveSub) left by the pixels the time axis reports, draws the
 * new segment at its right edge, and copies the buffer to the visible picture under a cached grid
 * stencil, by changed column spans when it can. setInitMoniNum reloads labels, colours, scale,
 * offset and baseline from the record, and must run after the record changes. layoutMoni, run
 * through the resize timer, sizes every picture to the window and starts a new trace.
 */
#include "monitors/frmMoniWave.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "core/NumberText.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniWavSet.h"
#include "monitors/mdlMonitor.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "core/mdlSettingText.h"

namespace {

// Design places in pixels.
constexpr int kWaveLeft = 92, kWaveTop = 16, kWaveWidth = 293, kWaveHeight = 101;
constexpr int kStripWidth = 10;
constexpr int kRightMargin = 48;  // room for the zero-level label right of the peak strip
constexpr int kSliderLeft = 72, kSliderTop = 9, kSliderWidth = 18;
constexpr int kMinClientWidth = 320, kMinClientHeight = 132;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Buttons share x 4 and are 22 high, so rows at y 4, 26, 48 and 70 stack without gaps inside the
// 97-high frame.
QPushButton* Button(QWidget* parent, const char* text, int y, bool checkable) {
    auto* b = new QPushButton(text, parent);
    b->setGeometry(4, y, 53, 22);
    b->setFont(MonitorLabelFont(false));
    b->setCheckable(checkable);
    b->setAutoDefault(false);
    return b;
}

// An auto-sized label: as wide as its text.
void FitWidth(QLabel* l) { l->resize(l->sizeHint().width(), l->height()); }

}  // namespace

frmMoniWave::frmMoniWave(QWidget* parent) : QWidget(parent) {
    // Load: the window serves the record it was opened for, for its whole life.
    moniNum = gMoniIndex;

    fraSet = new QFrame(this);
    fraSet->setFrameStyle(QFrame::Box | QFrame::Sunken);
    fraSet->setGeometry(4, 4, 61, 97);
    cmdSet = Button(fraSet, "Set", 4, false);
    cmdReset = Button(fraSet, "Clear", 26, false);
    // OFFSET and PAUSE are checkable, so their checked state is the switch their handlers read.
    chkOff = Button(fraSet, "OFFSET", 48, true);
    chkPause = Button(fraSet, "PAUSE", 70, true);
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    connect(chkOff, &QPushButton::clicked, this, [this] { chkOff_Click(); });
    connect(chkPause, &QPushButton::clicked, this, [this] { chkPause_Click(); });

    lblMonitor = MonitorLabel(this, 4, 104, 61, 13, Qt::AlignRight | Qt::AlignVCenter);
    // The white background needs autoFillBackground as well as the palette's Window colour.
    lblMonitor->setAutoFillBackground(true);
    {
        QPalette p = lblMonitor->palette();
        p.setColor(QPalette::Window, Qt::white);
        lblMonitor->setPalette(p);
    }
    lblUnitNum = MonitorLabel(this, 4, 116, 61, 15, Qt::AlignRight | Qt::AlignVCenter);

    sdrYPos = new QSlider(Qt::Vertical, this);
    // Step and page are both 1, so every key, wheel or page move changes the offset by exactly
    // one. The range is -10 to 10 and is stored as the record's Offset.
    sdrYPos->setRange(-10, 10);
    sdrYPos->setSingleStep(1);
    sdrYPos->setPageStep(1);
    // The minimum at the top: a positive zero shift moves the zero level down. The arrow keys and
    // the wheel move the knob the way they point.
    sdrYPos->setInvertedAppearance(true);
    sdrYPos->setInvertedControls(true);
    sdrYPos->setGeometry(kSliderLeft, kSliderTop, kSliderWidth, kWaveHeight + 15);
    // settingSlider_ is true only inside setSliderValue, so loading an offset from the record does
    // not run the scroll handler or write the value back.
    connect(sdrYPos, &QSlider::valueChanged, this, [this] {
        if (!settingSlider_) sdrYPos_Scroll();
    });

    lblSerNum = MonitorLabel(this, 96, 2, 76, 14);
    lblChNum = MonitorLabel(this, 172, 2, 60, 14);

    picWave = new platform::qt::PictureBox(this, false);
    picWave->setGeometry(kWaveLeft, kWaveTop, kWaveWidth, kWaveHeight);
    // A hidden widget gets its resize event only when shown; the pictures take their sizes now.
    picWave->picture().resize(kWaveWidth, kWaveHeight);
    picWaveSub.resize(kWaveWidth, kWaveHeight);
    picMaxMin = new platform::qt::PictureBox(this, false);
    // The peak strip starts 1 px right of the trace, at x 92 + 293 + 1 = 386.
    picMaxMin->setGeometry(kWaveLeft + kWaveWidth + 1, kWaveTop, kStripWidth, kWaveHeight);
    picMaxMin->picture().resize(kStripWidth, kWaveHeight);

    // The offset label sits 2 px right of the strip, at x 398. Its y is 16 + 101 / 2 - 7 = 16 + 50
    // - 7 = 59, which centres its 14 px height on the trace's middle row.
    lblOffSet = MonitorLabel(this, picMaxMin->x() + kStripWidth + 2, kWaveTop + kWaveHeight / 2 - 7, 46, 14);
    lblYScale = MonitorLabel(this, kWaveLeft, kWaveTop + kWaveHeight, 10, 14);
    // The X label's place here is temporary; setInitMoniNum and layoutMoni move it 10 px right of
    // the fitted Y label.
    lblXScale = MonitorLabel(this, kWaveLeft + 20, kWaveTop + kWaveHeight, 10, 14);

    tmrResize = new MonitorResizeTimer(this, [this] { layoutMoni(); });
    // As small as it goes, the buttons, the value and its unit keep their column and the scales fit
    // under the trace.
    setMinimumSize(kMinClientWidth, kMinClientHeight);

    isPaused = false;
    timeAxis.scrollCarry = 0;
    for (QLabel* l : {lblSerNum, lblChNum, lblMonitor, lblUnitNum, lblYScale, lblXScale, lblOffSet}) l->clear();
    // The graph stays hidden until the first layoutMoni with a usable size shows it.
    hideMoniGraph();
}

MoniWaveSet& frmMoniWave::record() const {
    // moniNum is clamped, so an out-of-range index reads the first or last record instead of past
    // the array.
    return gMoniWaveSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniWaveCount - 1))];
}

int frmMoniWave::graphWidth() const { return picWave->picture().width(); }
int frmMoniWave::graphHeight() const { return picWave->picture().height(); }

void frmMoniWave::recomputeScale() {
    const MoniWaveSet& rec = record();
    // The scale depends on the picture size as well as on Full and Offset, so it is recomputed
    // after every resize.
    scale = MakeWaveScale(graphWidth(), graphHeight(), rec.Full, rec.Offset);
}

void frmMoniWave::setSliderValue(int value) {
    settingSlider_ = true;
    sdrYPos->setValue(value);
    settingSlider_ = false;
}

// Called when the window opens and after the settings dialog stores a record. The unit label is
// filled before the Y scale label, because the Y text includes it.
void frmMoniWave::setInitMoniNum() {
    MoniWaveSet& rec = record();
    SetMonitorTitle(this, moniNum, rec.Caption);
    lblSerNum->setText(Q(SerialLabelText(rec.Ser)));
    lblChNum->setText("Ch: " + QString::number(rec.Ch));
    FitWidth(lblSerNum);
    FitWidth(lblChNum);

    meterSlot = FindMeterSlot(rec.Ser);
    // Only slots 1 to kMaxMeters are valid. With no slot the unit stays blank and the Y label
    // carries no unit.
    const bool haveSlot = meterSlot >= 1 && meterSlot <= kMaxMeters;
    lblUnitNum->setText(haveSlot ? Q(MonitorUnitName(meterSlot, rec.Ch)) : QString());

    lblYScale->setText("Y:" + Q(GeneralText(rec.Full)) + lblUnitNum->text() + "/div");
    lblXScale->setText("X:" + Q(gTimeScaleText[static_cast<size_t>(TimeScaleIndex(rec.Speed))]) + "/div");
    FitWidth(lblYScale);
    FitWidth(lblXScale);
    lblXScale->move(lblYScale->x() + lblYScale->width() + 10, lblXScale->y());

    lblOffSet->setText(Q(ZeroShiftText(rec.Full, rec.Offset)));
    setSliderValue(rec.Offset);

    const auto back = static_cast<uint32_t>(rec.Back);
    platform::qt::QtPicture& wave = picWave->picture();
    wave.setBackColor(back);
    wave.cls();
    wave.refresh();
    traceRedrawn();
    recomputeScale();

    // The buffer is kept the same size as the visible picture, because the copy in plotWave
    // assumes one size for both.
    picWaveSub.resize(graphWidth(), graphHeight());
    picWaveSub.setBackColor(back);
    picWaveSub.cls();
    picMaxMin->picture().setBackColor(back);
    picMaxMin->picture().cls();

    picMaxMin->resize(picMaxMin->width(), graphHeight());
    // The slider stays 15 px taller than the graph, as in the constructor.
    sdrYPos->resize(sdrYPos->width(), graphHeight() + 15);

    // A capture in progress starts again from its first reading.
    baseSum = 0;
    baseCount = 0;
    // chkOff_Click runs only when the button's state actually changes. When it turns OFFSET on, it
    // starts a capture and zeroes basePx; the next line then restores the stored CupValue, which
    // applies until the new capture ends.
    if (rec.CupOn != kFalse) {
        if (!chkOff->isChecked()) {
            chkOff->setChecked(true);
            chkOff_Click();
        }
        basePx = RoundPx(rec.CupValue);
    } else {
        if (chkOff->isChecked()) {
            chkOff->setChecked(false);
            chkOff_Click();
        }
        basePx = 0;
    }

    drawPeakStrip();
    moniLive = true;
    // After restart, the next plotWave call only records the first point.
    timeAxis.restart();
}

void frmMoniWave::Monitoring(const std::string& moniData) {
    const auto reading = ParseReadingField(moniData);
    // A field that cannot be parsed is dropped. Only kUnusedField changes the display.
    if (!reading) {
        if (moniData == kUnusedField) showMoniUnused();
        return;
    }
    // While paused, readings are dropped entirely: no peaks, no baseline and no trace.
    if (isPaused) return;
    MoniWaveSet& rec = record();
    const bool haveSlot = meterSlot >= 1 && meterSlot <= kMaxMeters && rec.Ch >= 1 && rec.Ch <= kChannels;
    if (!haveSlot) return;
    moniLive = true;
    const MeterInfo& meter = gMeters[static_cast<size_t>(meterSlot)];
    const float v = ReadingToValue(*reading, meter, rec.Ch);

    if (baseCapture) {
        // The baseline sums raw readings, not converted values. After kBaselineReadings of them it
        // becomes a pixel shift, stored as CupValue so setInitMoniNum can restore it. The 1-based
        // channel indexes the meter's per-channel arrays.
        baseSum += *reading;
        ++baseCount;
        if (baseCount >= kBaselineReadings) {
            const auto c = static_cast<size_t>(rec.Ch);
            basePx = BaselinePx(scale.pxPerUnit, baseSum, kBaselineReadings, meter.Range[c], meter.Excitation[c],
                                meter.Coeff[c]);
            baseCapture = false;
            rec.CupValue = static_cast<float>(basePx);
        }
    }

    const PeakChange peak = UpdatePeaks(v, maxValue, minValue);
    // The strip is redrawn only when a peak actually moved.
    if (peak.max || peak.min) drawPeakStrip();
    lblMonitor->setText(Q(GeneralText(v)));
    plotWave(v);
}

void frmMoniWave::plotWave(float v) {
    const MoniWaveSet& rec = record();
    const int64_t now = platform::clock().monotonicMs();
    const int W = picWaveSub.width();
    const int H = picWaveSub.height();
    const float y = ClampTraceY(WaveY(v, scale, basePx));
    const WaveTimeAxis::Step step =
        timeAxis.advance(now, gTimeScaleSpan[static_cast<size_t>(TimeScaleIndex(rec.Speed))], W);
    // On the first step after a restart nothing is drawn; only the point is kept, to start the
    // next segment.
    if (step.started) {
        lastY = y;
        newTrace_ = false;
        return;
    }
    shiftPx = step.shiftPx;
    const auto back = static_cast<uint32_t>(rec.Back);
    const auto fore = static_cast<uint32_t>(rec.Fore);
    // Scrolled by spans: only the rows where a column's trace and that of the column it takes over
    // differ are written, in the buffer and on the screen, instead of moving every pixel.
    const bool bySpans = shiftPx > 0 && shiftPx < W && spanPassReady(W, H, back, fore);
    // A shift of W or more skips both scrolls, and the clearing box below then covers the whole
    // width.
    if (bySpans) {
        picWaveSub.setColumnRuns(traceColumns_.scroll(shiftPx));
    } else if (shiftPx > 0 && shiftPx < W) {
        picWaveSub.copyFrom(picWaveSub, shiftPx, 0, W - shiftPx, H, 0, 0);
    }
    // When no column has passed, lastY is kept, so the next segment still starts from the last
    // point drawn.
    if (shiftPx < 1) {
        timeAxis.taken(now);
        return;
    }
    const int right = W - 1;
    const int left = W - shiftPx;
    // Clears the new columns. For example, with W 293 and a shift of 3, columns 290 to 292 are
    // cleared. left can be negative only when the shift exceeds W, and it is clamped to -1.
    picWaveSub.box(std::max(left, -1), 0, right, H, back, true);
    // The first point after a relayout starts a trace of its own: the last one lies on the old
    // layout's scale and rows.
    double x1 = left, y1 = lastY, x2 = right, y2 = y;
    // The segment runs from the previous y at the first new column to the new y at the last one.
    // It is clipped to a box 2 px beyond each edge, and the end pixel is set even when the segment
    // is skipped.
    if (!newTrace_ && ClipSegment(x1, y1, x2, y2, -2, -2, W + 1, H + 1)) picWaveSub.line(x1, y1, x2, y2, fore);
    picWaveSub.pset(right, y, fore);

    // The buffer goes to the screen with the grid and the centre lines laid over it in the same
    // pass (the buffer and the graph are always of one size): the pixels changed, or all of them.
    platform::qt::QtPicture& wave = picWave->picture();
    const QImage& sub = picWaveSub.image();
    const auto* bits = reinterpret_cast<const uint32_t*>(sub.constBits());
    const qsizetype stride = sub.bytesPerLine() / static_cast<qsizetype>(sizeof(uint32_t));
    // The new columns too differ from what the picture shows only where their spans changed.
    const std::vector<platform::ColumnRun>* changed = bySpans ? &traceColumns_.scan(bits, stride, left, right) : nullptr;
    // This path is taken only when the scan still matches the trace's form; then only the changed
    // spans are stamped.
    if (changed && traceColumns_.valid()) {
        wave.setColumnRunsStamped(*changed, grid_);
        ++spanPasses_;
    } else if (bySpans) {
        // New columns not of the trace's form: shown whole, and the spans are taken again once
        // the buffer is all of that form again.
        wave.copyStamped(picWaveSub, grid_);
    } else {
        wave.copyStamped(picWaveSub, gridStencil());
        // What the scroll by spans starts from: the buffer's columns, when the picture shows the
        // buffer under the grid.
        if (wave.image().size() == sub.size() && grid_.size() == sub.size() &&
            picWaveSub.drawMode() == platform::DrawMode::Copy && !wholeTraceOnly_) {
            traceColumns_.rebuild(bits, stride, W, H, platform::qt::PixelOf(back), platform::qt::PixelOf(fore));
            stampedFor_ = gridTakenFor_;
        } else {
            traceColumns_.invalidate();
        }
    }
    ++traceCopies_;
    timeAxis.taken(now);
    wave.refresh();
    lastY = y;
    newTrace_ = false;
}

bool frmMoniWave::spanPassReady(int width, int height, uint32_t back, uint32_t fore) {
    // Span passes need copy drawing mode and a column map built for the same size and colours. The
    // map must also match the grid stamp the picture currently shows.
    if (wholeTraceOnly_ || picWaveSub.drawMode() != platform::DrawMode::Copy) return false;
    // The grid is taken again first when the scale, the colours or the size changed since.
    gridStencil();
    const platform::qt::QtPicture& wave = picWave->picture();
    return stampedFor_ == gridTakenFor_ && wave.width() == width && wave.height() == height &&
           traceColumns_.holds(width, height, platform::qt::PixelOf(back), platform::qt::PixelOf(fore));
}

void frmMoniWave::drawMoniGrid() {
    DrawDivisionGrid(picWave->picture(), scale.centreX, scale.centreY, static_cast<uint32_t>(record().Grid));
}

void frmMoniWave::drawMoniAxes() {
    DrawCentreLines(picWave->picture(), scale.centreX, scale.centreY, static_cast<uint32_t>(record().Gnd));
}

// The stencil is keyed by size, centre, grid colour and ground colour. Any change, such as a new
// grid colour from the settings, makes the next call take it again. Otherwise the cached stencil
// is returned.
const platform::qt::PictureStencil& frmMoniWave::gridStencil() {
    const platform::qt::QtPicture& wave = picWave->picture();
    const MoniWaveSet& rec = record();
    const std::array<int32_t, 6> now{wave.width(), wave.height(), scale.centreX, scale.centreY, rec.Grid, rec.Gnd};
    if (now != gridTakenFor_) {
        grid_.take(wave.width(), wave.height(), [&](platform::Picture& p) {
            DrawDivisionGrid(p, scale.centreX, scale.centreY, static_cast<uint32_t>(rec.Grid));
            DrawCentreLines(p, scale.centreX, scale.centreY, static_cast<uint32_t>(rec.Gnd));
        });
        gridTakenFor_ = now;
    }
    return grid_;
}

void frmMoniWave::drawPeakStrip() {
    platform::qt::QtPicture& strip = picMaxMin->picture();
    strip.setBackColor(static_cast<uint32_t>(record().Back));
    strip.cls();
    const int W = strip.width(), H = strip.height();
    for (auto [value, colour] : {std::pair{maxValue, kMaxMarkColour}, std::pair{minValue, kMinMarkColour}}) {
        // Marks use the same WaveY, scale and basePx as the trace, so each mark lines up with the
        // row its peak value was drawn at. The max mark is drawn first, so the min mark lies over
        // it when they share a row.
        const PeakMark m = PeakStripMark(WaveY(value, scale, basePx), H, colour);
        strip.line(0, m.row, W, m.row, m.colour);
    }
    strip.refresh();
}

void frmMoniWave::showMoniUnused() {
    lblMonitor->setText("unused");
    traceRedrawn();
    drawMoniGrid();
    drawMoniAxes();
    picWave->picture().refresh();
    picMaxMin->picture().setBackColor(static_cast<uint32_t>(record().Back));
    picMaxMin->picture().cls();
    picMaxMin->picture().refresh();
}

void frmMoniWave::MoniDisConnect() {
    // moniLive is set again by Monitoring and setInitMoniNum, so a disconnect repaints only once
    // per live period.
    if (!moniLive) return;
    moniLive = false;
    lblMonitor->setText("---");
    lblUnitNum->clear();
    traceRedrawn();
    drawMoniGrid();
    drawMoniAxes();
    picWave->picture().refresh();
}

void frmMoniWave::setUnitLabel() {
    if (meterSlot < 1 || meterSlot > kMaxMeters) return;
    lblUnitNum->setText(Q(MonitorUnitName(meterSlot, record().Ch)));
}

// Re-targets the shared settings dialog to this window's record.
void frmMoniWave::cmdSet_Click() { frmMoniWavSet::ShowFor(moniNum); }

void frmMoniWave::cmdReset_Click() {
    // With the peaks back at their start values, the next reading counts as a new peak and redraws
    // the strip, which is left blank here until then.
    maxValue = kPeakMaxStart;
    minValue = kPeakMinStart;
    const auto back = static_cast<uint32_t>(record().Back);
    picWaveSub.setBackColor(back);
    picWaveSub.cls();
    traceRedrawn();
    picMaxMin->picture().setBackColor(back);
    picMaxMin->picture().cls();
    picMaxMin->picture().refresh();
}

void frmMoniWave::chkOff_Click() {
    MoniWaveSet& rec = record();
    // Turning OFFSET on starts a new capture of kBaselineReadings readings with no shift
    // meanwhile. Turning it off drops the shift at once.
    if (chkOff->isChecked()) {
        rec.CupOn = kTrue;
        baseSum = 0;
        baseCount = 0;
        baseCapture = true;
        basePx = 0;
    } else {
        rec.CupOn = kFalse;
        baseCapture = false;
        basePx = 0;
    }
}

void frmMoniWave::chkPause_Click() {
    isPaused = chkPause->isChecked();
    // Only the moment of resuming is passed to the time axis; the readings dropped during the
    // pause are not plotted.
    if (!isPaused) timeAxis.resume(platform::clock().monotonicMs());
}

void frmMoniWave::sdrYPos_Scroll() {
    MoniWaveSet& rec = record();
    const int pos = sdrYPos->value();
    lblOffSet->setText(Q(ZeroShiftText(rec.Full, pos)));
    sdrYPos->setToolTip("Gnd Level");
    // The offset is stored in the record, and only the scale's offset is updated. Columns already
    // drawn keep their rows, while the peak marks move at once.
    rec.Offset = pos;
    scale.offsetPx = OffsetPx(rec.Full, rec.Offset, scale.pxPerUnit);
    drawPeakStrip();
}

void frmMoniWave::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes only arm the timer; layoutMoni runs once the timer fires.
    tmrResize->resized();
}

void frmMoniWave::tmrResize_Timer() { tmrResize->tick(); }

void frmMoniWave::hideMoniGraph() {
    for (QWidget* w : {static_cast<QWidget*>(picWave), static_cast<QWidget*>(picMaxMin), static_cast<QWidget*>(sdrYPos)})
        w->hide();
}

void frmMoniWave::showMoniGraph() {
    for (QWidget* w : {static_cast<QWidget*>(picWave), static_cast<QWidget*>(picMaxMin), static_cast<QWidget*>(sdrYPos)})
        w->show();
}

void frmMoniWave::layoutMoni() {
    MoniWaveSet& rec = record();
    // The window place is stored first, even when the size is too small for a trace.
    StoreMonitorFramePlace(this, rec);
    // A window too small for a trace keeps its last layout until the next resize.
    const int W = width() - kWaveLeft - kStripWidth - 1 - kRightMargin;
    const int H = height() - 2 * kWaveTop;
    if (W < 1 || H < 1) return;
    picWave->resize(W, H);
    picWave->picture().resize(W, H);
    picWaveSub.resize(W, H);
    traceRedrawn();
    // The whole picture is redrawn empty, so the old trace is lost, and newTrace_ stops the next
    // segment from joining points on the old scale.
    newTrace_ = true;
    picMaxMin->setGeometry(kWaveLeft + W + 1, kWaveTop, kStripWidth, H);
    picMaxMin->picture().resize(kStripWidth, H);
    recomputeScale();
    drawPeakStrip();

    platform::qt::QtPicture& wave = picWave->picture();
    wave.setBackColor(static_cast<uint32_t>(rec.Back));
    wave.cls();
    drawMoniGrid();
    drawMoniAxes();
    wave.refresh();

    lblOffSet->move(picMaxMin->x() + kStripWidth + 2, RoundPx(H / 2.0 + kWaveTop - lblOffSet->height() / 2.0));
    const int b = H + kWaveTop;
    lblYScale->move(lblYScale->x(), b);
    lblXScale->move(lblYScale->x() + lblYScale->width() + 10, b);
    sdrYPos->resize(sdrYPos->width(), H + 15);
    // Shows the graph on the first layout with a usable size.
    if (picWave->isHidden()) showMoniGraph();
}
