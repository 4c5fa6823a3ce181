#include "monitors/frmMoniBar.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "core/mdlGlobal.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniBarSet.h"
#include "monitors/mdlMonitor.h"
#include "platform/qt/QtServices.h"
#include "core/mdlSettingText.h"

using platform::qt::ToQColor;

namespace {

// Design places in pixels: the graph, the slider beside it and the room left around the graph for
// the slider at its left, the margin at its right and the channel panels under it.
constexpr int kGraphLeft = 92;
constexpr int kGraphTop = 12;
constexpr int kGraphRightMargin = 24;
constexpr int kPanelRoom = 66;
constexpr int kPanelWidth = 81;
constexpr int kMinClientWidth = kGraphLeft + 4 * kPanelWidth + kGraphRightMargin;
constexpr int kMinClientHeight = 130;
constexpr int kPanelHeight = 65;
constexpr uint32_t kLabelText = 0x404040;
constexpr const char* kGndLevelTip = "Gnd Level";

QString Q(const std::string& s) { return QString::fromStdString(s); }

QFont PanelFont() {
    QFont f("Arial");
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

QLabel* PanelLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align) {
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, h);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFont(PanelFont());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColor(kLabelText));
    l->setPalette(p);
    return l;
}

}  // namespace

frmMoniBar::frmMoniBar(QWidget* parent) : QWidget(parent) {
    // Load: the window serves the record it was opened for, for its whole life.
    moniNum = gMoniIndex;

    fraSet = new QFrame(this);
    fraSet->setGeometry(4, 4, 61, 53);
    cmdSet = new QPushButton("Set", fraSet);
    cmdSet->setGeometry(4, 4, 53, 22);
    cmdReset = new QPushButton("Clear", fraSet);
    cmdReset->setGeometry(4, 27, 53, 22);
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });

    picWave = new platform::qt::PictureBox(this, false);
    picWave->setGeometry(kGraphLeft, kGraphTop, 329, 127);
    picWave->picture().resize(picWave->width(), picWave->height());
    picWaveSub.resize(picWave->width(), picWave->height());

    sdrYPos = new QSlider(Qt::Vertical, this);
    sdrYPos->setRange(-10, 10);
    // The top of the track is -10: a positive offset moves the zero line, and the knob, down.
    sdrYPos->setInvertedAppearance(true);
    sdrYPos->setInvertedControls(true);
    sdrYPos->setGeometry(72, 4, 18, picWave->height() + 16);
    sdrYPos->setToolTip(kGndLevelTip);
    connect(sdrYPos, &QSlider::valueChanged, this, [this] { sdrYPos_Scroll(); });

    for (int k = 0; k < kBars; ++k) {
        auto* panel = new QWidget(this);
        panel->setGeometry(kGraphLeft + k * kPanelWidth, kGraphTop + picWave->height(), kPanelWidth, kPanelHeight);
        picCh[k] = panel;
        const Qt::Alignment left = Qt::AlignLeft, right = Qt::AlignRight;
        lblSerNum[k] = PanelLabel(panel, 0, 0, kPanelWidth, 13, left);
        lblChNum[k] = PanelLabel(panel, 0, 12, kPanelWidth, 13, left);
        lblScale[k] = PanelLabel(panel, 0, 24, kPanelWidth, 13, left);
        lblMonitor[k] = PanelLabel(panel, 8, 40, 61, 12, right);
        lblMonitor[k]->setAutoFillBackground(true);
        QPalette p = lblMonitor[k]->palette();
        p.setColor(QPalette::Window, Qt::white);
        lblMonitor[k]->setPalette(p);
        lblUnit[k] = PanelLabel(panel, 0, 51, 69, 13, right);
        for (QLabel* l : {lblSerNum[k], lblChNum[k], lblScale[k], lblUnit[k]}) l->setAttribute(Qt::WA_TranslucentBackground);
    }

    tmrResize = new MonitorResizeTimer(this, [this] { layoutMoni(); });
    // As small as it goes, the four channel panels sit side by side under a low graph.
    setMinimumSize(kMinClientWidth, kMinClientHeight);

    st.ClearPeaks();
    for (int k = 0; k < kBars; ++k)
        for (QLabel* l : {lblSerNum[k], lblChNum[k], lblScale[k], lblMonitor[k], lblUnit[k]}) l->clear();
    hideMoniGraph();
}

const MoniBarSet& frmMoniBar::record() const {
    return gMoniBarSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniBarCount - 1))];
}

MoniBarSet& frmMoniBar::recordToWrite() {
    return gMoniBarSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniBarCount - 1))];
}

void frmMoniBar::computeScales() {
    const MoniBarSet& rec = record();
    const int h = picWave->picture().height();
    for (int k = 0; k < kBars; ++k) {
        pxPerUnit[k] = BarPxPerUnit(h, rec.Full[k]);
        offsetPx[k] = BarOffsetPx(rec.Full[k], rec.Offset[k], pxPerUnit[k]);
    }
    centreY = BarCentreY(h);
}

void frmMoniBar::setInitMoniNum() {
    const MoniBarSet& rec = record();
    SetMonitorTitle(this, moniNum, rec.Caption);
    for (int k = 0; k < kBars; ++k) {
        lblSerNum[k]->setText(Q(SerialLabelText(rec.Ser[k])));
        lblChNum[k]->setText("Ch: " + QString::number(rec.Ch[k]));
        meterSlot[k] = FindMeterSlot(rec.Ser[k]);
        const std::string unit =
            meterSlot[k] >= 1 && meterSlot[k] <= kMaxMeters ? MonitorUnitName(meterSlot[k], rec.Ch[k]) : std::string();
        lblUnit[k]->setText(Q(unit));
        lblScale[k]->setText(Q(GeneralText(rec.Full[k]) + unit + "/div"));
        // A long scale with a long unit: a smaller letter rather than a cut text in the narrow panel.
        lblScale[k]->setFont(lblSerNum[k]->font());
        platform::qt::FitFontToWidth(lblScale[k], 6.5);
    }
    {
        // Only the user's moves spread the offset over the four bars; this one shows bar 0's.
        const QSignalBlocker quiet(sdrYPos);
        sdrYPos->setValue(rec.Offset[0]);
    }
    forgetFrame();
    const auto back = static_cast<uint32_t>(rec.Back);
    platform::qt::QtPicture& visible = picWave->picture();
    visible.setBackColor(back);
    visible.cls();
    visible.refresh();

    computeScales();
    picWaveSub.resize(visible.width(), visible.height());
    picWaveSub.setBackColor(back);
    sdrYPos->resize(sdrYPos->width(), picWave->height() + 16);

    st.Apply();
    panelRowWidth = 4 * picCh[0]->width();
}

void frmMoniBar::Monitoring(const std::vector<std::string>& moniData) {
    const MoniBarSet& rec = record();
    const std::array<int32_t, kBars> channels{rec.Ch[0], rec.Ch[1], rec.Ch[2], rec.Ch[3]};
    const MoniBarState::Frame f = st.Take(moniData, meterSlot, channels);
    showValueTexts();
    if (f.disconnectAll) {
        MoniDisConnect();
        return;
    }
    for (int k = 0; k < kBars; ++k)
        if (f.lostNow[k]) lblUnit[k]->clear();
    if (f.draw) {
        drawBars(f.value);
    } else {
        picWaveSub.cls();
        forgetFrame();
    }
}

void frmMoniBar::showValueTexts() {
    for (int k = 0; k < kBars; ++k) {
        const QString text = Q(st.valueText[k]);
        if (lblMonitor[k]->text() != text) lblMonitor[k]->setText(text);
    }
}

frmMoniBar::FrameKey frmMoniBar::frameKey() const {
    const MoniBarSet& rec = record();
    const platform::qt::QtPicture& shown = picWave->picture();
    return {picWaveSub.width(),
            picWaveSub.height(),
            shown.width(),
            shown.height(),
            picWaveSub.backColor(),
            static_cast<uint32_t>(rec.Grid),
            static_cast<uint32_t>(rec.Gnd),
            centreY + offsetPx[0],
            bars};
}

void frmMoniBar::drawBars(const std::array<float, kBars>& values) {
    const int w = picWaveSub.width();
    const int h = picWaveSub.height();
    const int32_t ground = centreY + offsetPx[0];
    nextSlotRows_.resize(kBars, h);
    nextSlotRows_.setBackColor(picWaveSub.backColor());
    nextSlotRows_.cls();
    for (int k = 0; k < kBars; ++k) drawBar(nextSlotRows_, k, {k, k}, values[k]);
    const FrameKey key = frameKey();
    platform::qt::QtPicture& visible = picWave->picture();
    if (frameKnown_ && !wholeFrames_ && key == frameKey_ && BarSpansApart(bars, w)) {
        drawChangedRows(ground);
        ++rowFrames_;
    } else {
        picWaveSub.cls();
        for (int k = 0; k < kBars; ++k) drawBar(picWaveSub, k, bars[k], values[k]);
        copyWholeFrame(ground);
    }
    ++frameCopies_;
    slotRows_.resize(kBars, h);
    slotRows_.copyFrom(nextSlotRows_, 0, 0, kBars, h, 0, 0);
    frameKey_ = key;
    frameKnown_ = true;
    visible.refresh();
}

void frmMoniBar::drawBar(platform::Picture& on, int k, BarSpan span, float value) {
    if (st.valueText[k] != kBarUnusedText) drawBarPeaks(on, k, span);
    const int32_t zero = centreY + offsetPx[k];
    const double end = BarEndY(centreY, offsetPx[k], value, pxPerUnit[k], on.height());
    on.box(span.left, zero, span.right, end, static_cast<uint32_t>(record().Fore[k]), true);
}

void frmMoniBar::copyWholeFrame(int32_t ground) {
    // The grid and the ground line go over the bars in the buffer for the copy, so the graph takes
    // only the rows that differ from what it shows; the buffer then gets its own rows back, the bars
    // alone.
    const int w = picWaveSub.width();
    const int h = picWaveSub.height();
    std::vector<int32_t> rows;
    for (int32_t y : BarGridLines(h)) rows.push_back(y);
    rows.push_back(ground);
    std::erase_if(rows, [h](int32_t y) { return y < 0 || y >= h; });
    keptRows_.resize(w, std::max<int>(static_cast<int>(rows.size()), 1));
    for (size_t i = 0; i < rows.size(); ++i) keptRows_.copyFrom(picWaveSub, 0, rows[i], w, 1, 0, static_cast<int>(i));
    drawMoniGrid(picWaveSub);
    drawGroundLine(picWaveSub, ground);
    picWave->picture().copyFrom(picWaveSub, 0, 0, w, h, 0, 0);
    for (size_t i = 0; i < rows.size(); ++i) picWaveSub.copyFrom(keptRows_, 0, static_cast<int>(i), w, 1, 0, rows[i]);
}

void frmMoniBar::drawChangedRows(int32_t ground) {
    // Outside the slots the buffer holds the back colour and the graph the back colour under the
    // grid and the ground line, now as in the last frame; within them only the rows whose colour
    // changed differ from the last frame.
    const int w = picWaveSub.width();
    const int h = picWaveSub.height();
    // Per row: 1 under the grid, 2 under the ground line.
    constexpr char kGrid = 1, kGround = 2;
    std::vector<char> under(static_cast<size_t>(h), 0);
    for (int32_t y : BarGridLines(h))
        if (y >= 0 && y < h) under[static_cast<size_t>(y)] |= kGrid;
    if (ground >= 0 && ground < h) under[static_cast<size_t>(ground)] |= kGround;
    const QImage& was = slotRows_.image();
    const QImage& now = nextSlotRows_.image();
    const uchar* const wasBits = was.constBits();
    const uchar* const nowBits = now.constBits();
    const auto colour = [nowBits, line = now.bytesPerLine()](int k, int y) {
        return reinterpret_cast<const QRgb*>(nowBits + line * y)[k];
    };
    // Bit k: row y of bar k's slot changed; and the first and last changed row of each slot.
    std::vector<uint8_t> changed(static_cast<size_t>(h), 0);
    std::array<int, kBars> first, last;
    first.fill(h);
    last.fill(-1);
    for (int y = 0; y < h; ++y) {
        const auto* before = reinterpret_cast<const QRgb*>(wasBits + was.bytesPerLine() * y);
        for (int k = 0; k < kBars; ++k) {
            if (before[k] == colour(k, y)) continue;
            changed[static_cast<size_t>(y)] |= static_cast<uint8_t>(1u << k);
            first[k] = std::min(first[k], y);
            last[k] = y;
        }
    }
    const auto isChanged = [&changed](int k, int y) { return (changed[static_cast<size_t>(y)] >> k & 1u) != 0; };

    platform::qt::QtPicture& visible = picWave->picture();
    for (int k = 0; k < kBars; ++k) {
        const int left = bars[k].left, width = bars[k].right - bars[k].left + 1;
        // The changed rows in runs of one colour into the buffer.
        for (int y = first[k]; y <= last[k];) {
            if (!isChanged(k, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end < last[k] && isChanged(k, end + 1) && colour(k, end + 1) == colour(k, y)) ++end;
            picWaveSub.box(left, y, bars[k].right, end, nextSlotRows_.point(k, y), true);
            y = end + 1;
        }
        // Runs of changed rows clear of the grid and the ground line onto the graph as they are.
        for (int y = first[k]; y <= last[k];) {
            if (!isChanged(k, y) || under[static_cast<size_t>(y)] != 0) {
                ++y;
                continue;
            }
            int end = y;
            while (end < last[k] && isChanged(k, end + 1) && under[static_cast<size_t>(end + 1)] == 0) ++end;
            visible.copyFrom(picWaveSub, left, y, width, end - y + 1, left, y);
            y = end + 1;
        }
    }
    // A changed row under the grid or the ground line takes them in the buffer for the copy, and
    // gets its own pixels back afterwards.
    for (int y = 0; y < h; ++y) {
        if (changed[static_cast<size_t>(y)] == 0 || under[static_cast<size_t>(y)] == 0) continue;
        keptRows_.resize(w, 1);
        keptRows_.copyFrom(picWaveSub, 0, y, w, 1, 0, 0);
        if ((under[static_cast<size_t>(y)] & kGrid) != 0) drawGridRow(picWaveSub, y);
        if ((under[static_cast<size_t>(y)] & kGround) != 0) drawGroundLine(picWaveSub, ground);
        for (int k = 0; k < kBars; ++k)
            if (isChanged(k, y)) visible.copyFrom(picWaveSub, bars[k].left, y, bars[k].right - bars[k].left + 1, 1, bars[k].left, y);
        picWaveSub.copyFrom(keptRows_, 0, 0, w, 1, 0, y);
    }
    // Where the whole frame's last drawing, the ground line, leaves it.
    picWaveSub.setCurrentXY(w - 1, ground);
}

void frmMoniBar::drawBarPeaks(platform::Picture& on, int k, BarSpan span) {
    for (bool isMax : {true, false}) {
        const float peak = isMax ? st.maxValue[k] : st.minValue[k];
        const BarPeakMark m = BarPeak(peak, isMax, centreY, offsetPx[k], pxPerUnit[k], on.height());
        on.line(span.left, m.y, span.right, m.y, m.color);
    }
}

void frmMoniBar::drawMoniGrid() { drawMoniGrid(picWave->picture()); }

void frmMoniBar::drawMoniGrid(platform::Picture& on) {
    for (int32_t y : BarGridLines(on.height())) drawGridRow(on, y);
}

void frmMoniBar::drawGridRow(platform::Picture& on, int32_t y) {
    on.setDrawStyle(platform::DrawStyle::Dot);
    on.line(0, y, on.width() - 1, y, static_cast<uint32_t>(record().Grid));
    on.setDrawStyle(platform::DrawStyle::Solid);
}

void frmMoniBar::drawGroundLine(int32_t y) { drawGroundLine(picWave->picture(), y); }

void frmMoniBar::drawGroundLine(platform::Picture& on, int32_t y) {
    on.line(0, y, on.width() - 1, y, static_cast<uint32_t>(record().Gnd));
}

void frmMoniBar::MoniDisConnect() {
    if (!st.DisconnectAll()) return;
    forgetFrame();
    showValueTexts();
    for (QLabel* l : lblUnit) l->clear();
    // The last bars stay under the grid: the loss shows in the labels, not by a blank graph.
    drawMoniGrid();
    drawGroundLine(centreY);
    picWave->picture().refresh();
}

void frmMoniBar::MoniLblDisconnect(int32_t chNum) {
    if (!st.DisconnectBar(chNum)) return;
    showValueTexts();
    lblUnit[static_cast<size_t>(chNum)]->clear();
}

void frmMoniBar::MoniNotUseCh() {
    forgetFrame();
    drawMoniGrid();
    drawGroundLine(centreY);
    picWave->picture().refresh();
}

void frmMoniBar::setUnitLabel() {
    const MoniBarSet& rec = record();
    for (int k = 0; k < kBars; ++k) {
        if (meterSlot[k] < 1 || meterSlot[k] > kMaxMeters) continue;
        lblUnit[k]->setText(Q(MonitorUnitName(meterSlot[k], rec.Ch[k])));
    }
}

void frmMoniBar::cmdReset_Click() {
    st.ClearPeaks();
    picWaveSub.cls();
    forgetFrame();
}

void frmMoniBar::cmdSet_Click() { frmMoniBarSet::ShowFor(moniNum); }

void frmMoniBar::sdrYPos_Scroll() {
    sdrYPos->setToolTip(kGndLevelTip);
    forgetFrame();
    MoniBarSet& rec = recordToWrite();
    for (int k = 0; k < kBars; ++k) {
        rec.Offset[k] = sdrYPos->value();
        offsetPx[k] = BarOffsetPx(rec.Full[k], rec.Offset[k], pxPerUnit[k]);
    }
}

void frmMoniBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tmrResize->resized();
}

void frmMoniBar::tmrResize_Timer() { tmrResize->tick(); }

void frmMoniBar::hideMoniGraph() {
    forgetFrame();
    picWave->hide();
    sdrYPos->hide();
}

void frmMoniBar::showMoniGraph() {
    picWave->show();
    sdrYPos->show();
}

void frmMoniBar::layoutMoni() {
    forgetFrame();
    MoniBarSet& rec = recordToWrite();
    StoreMonitorFramePlace(this, rec);
    const int w = width() - picWave->x() - kGraphRightMargin;
    const int h = height() - picWave->y() - kPanelRoom;
    // Too small for a graph: everything stays as it was until the window grows again.
    if (w < 1 || h < 1) return;
    picWave->resize(w, h);
    // The widget may be hidden, and a hidden widget hears of its new size only when shown.
    platform::qt::QtPicture& visible = picWave->picture();
    visible.resize(w, h);
    picWaveSub.resize(w, h);

    computeScales();
    bars = BarSpans(w);

    visible.cls();
    drawMoniGrid();
    drawGroundLine(centreY);
    visible.refresh();

    const auto lefts = BarPanelLefts(picWave->x(), w, picCh[0]->width(), panelRowWidth);
    for (int k = 0; k < kBars; ++k) picCh[k]->move(lefts[k], picWave->y() + h);
    sdrYPos->resize(sdrYPos->width(), h + 16);
    if (picWave->isHidden()) showMoniGraph();
}
