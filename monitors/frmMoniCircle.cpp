#include "monitors/frmMoniCircle.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/NumberText.h"
#include "core/mdlGlobal.h"
#include "monitors/MoniBarLogic.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniCircleSet.h"
#include "monitors/mdlMonitor.h"
#include "platform/qt/QtServices.h"
#include "core/mdlSettingText.h"

using platform::qt::ToQColor;

namespace {

constexpr int kDialLeft = 76;
constexpr int kDialTop = 12;
constexpr int kLabelHeight = 13;
constexpr int kValueLeft = 4, kValueTop = 58;  // the value, with its unit under it
constexpr int kRightLabelsWidth = 96;         // Ser, Ch and Y right of the dial
// The smallest dial the window keeps: its scale labels then still clear the buttons and the value.
constexpr int kMinDialSide = 60;
constexpr uint32_t kLabelText = 0x404040;
constexpr uint32_t kButtonFaceSystem = 0x8000000Fu;

QString Q(const std::string& s) { return QString::fromStdString(s); }


QLabel* DialLabel(QWidget* parent, int x, int y, int w, Qt::Alignment align, bool transparent = true) {
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, kLabelHeight);
    l->setAlignment(align | Qt::AlignVCenter);
    QFont f("Arial");
    f.setPointSizeF(8.25);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColor(kLabelText));
    l->setPalette(p);
    if (transparent) l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// A label sized to its text, so that it can be centred on a point.
void FitToText(QLabel* l) { l->resize(std::max(1, l->fontMetrics().horizontalAdvance(l->text()) + 2), kLabelHeight); }

}  // namespace

uint32_t frmMoniCircle::WindowBackColor() { return platform::qt::ResolvedBgr(kButtonFaceSystem); }

frmMoniCircle::frmMoniCircle(QWidget* parent) : QWidget(parent) {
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
    picWave->setGeometry(kDialLeft, kDialTop, 100, 100);
    picWave->picture().resize(100, 100);
    picWave->picture().setBackColor(WindowBackColor());
    picWave->picture().cls();
    picSubCircle.resize(100, 100);
    // The frame buffer tells what changes in it, so that a frame restores and shows only those parts.
    picWaveSub.onDamage = [this](const QRect& r) {
        overDial_.add(r);
        changedSinceShown_.add(r);
    };
    picWaveSub.resize(100, 100);
    overDial_.setWhole(QRect(0, 0, 100, 100));

    const Qt::Alignment left = Qt::AlignLeft, right = Qt::AlignRight, centre = Qt::AlignHCenter;
    lblSerNum = DialLabel(this, kDialLeft + 100, kDialTop, 96, left);
    lblChNum = DialLabel(this, kDialLeft + 100, kDialTop + 14, 96, left);
    lblYScale = DialLabel(this, kDialLeft + 100, kDialTop + 28, 96, left);
    lblMonitor = DialLabel(this, kValueLeft, kValueTop, 61, right, false);
    lblMonitor->setAutoFillBackground(true);
    QPalette white = lblMonitor->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblMonitor->setPalette(white);
    lblUnitNum = DialLabel(this, 4, 72, 61, right);
    lblOffSet = DialLabel(this, kDialLeft, kDialTop + 100, 40, centre);
    lbl1_3Scale = DialLabel(this, 0, kDialTop + 50, kDialLeft - 2, right);
    lbl2_3Scale = DialLabel(this, kDialLeft, 0, 40, centre);
    lblFullScale = DialLabel(this, kDialLeft + 102, kDialTop + 50, 40, left);

    tmrResize = new MonitorResizeTimer(this, [this] { layoutMoni(); });
    // As small as it goes, the window still shows the smallest dial with the labels around it and
    // the value, its unit and the one-third label in the column under the buttons.
    setMinimumSize(kDialLeft + kMinDialSide + kRightLabelsWidth, kValueTop + 3 * (kLabelHeight + 1) + 1);

    st.ClearPeaks();
    for (QLabel* l : {lblSerNum, lblChNum, lblMonitor, lblUnitNum, lblYScale, lblOffSet}) l->clear();
    hideMoniGraph();
}

const MoniCircleSet& frmMoniCircle::record() const {
    return gMoniCircleSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniCircleCount - 1))];
}

MoniCircleSet& frmMoniCircle::recordToWrite() {
    return gMoniCircleSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniCircleCount - 1))];
}

void frmMoniCircle::setInitMoniNum() {
    const MoniCircleSet& rec = record();
    SetMonitorTitle(this, moniNum, rec.Caption);
    lblSerNum->setText(Q(SerialLabelText(rec.Ser)));
    lblChNum->setText("Ch: " + QString::number(rec.Ch));
    meterSlot = FindMeterSlot(rec.Ser);
    const std::string unit =
        meterSlot >= 1 && meterSlot <= kMaxMeters ? MonitorUnitName(meterSlot, rec.Ch) : std::string();
    lblUnitNum->setText(Q(unit));

    const DialScaleTexts scale = DialScaleLabels(rec.Full, rec.Offset);
    lblOffSet->setText(Q(scale.start));
    lbl1_3Scale->setText(Q(scale.oneThird));
    lbl2_3Scale->setText(Q(scale.twoThirds));
    lblFullScale->setText(Q(scale.end));
    lblYScale->setText(Q("Y:" + GeneralText(rec.Full) + unit + "[FS]"));
    for (QLabel* l : {lblOffSet, lbl2_3Scale, lblFullScale, lblYScale}) FitToText(l);

    platform::qt::QtPicture& visible = picWave->picture();
    visible.setBackColor(WindowBackColor());
    degPerUnit = DialDegPerUnit(rec.Full, rec.Offset);
    dial = MakeDialGeometry(visible.width(), visible.height());

    picWaveSub.resize(visible.width(), visible.height());
    picWaveSub.setBackColor(static_cast<uint32_t>(rec.Back));
    picSubCircle.resize(visible.width(), visible.height());

    paintDial();
    layoutMoni();
    st.Apply();
}

void frmMoniCircle::Monitoring(const std::string& moniData) {
    if (moniData == kUnusedField) {
        lblMonitor->setText("unused");
        return;
    }
    if (!ParseReadingField(moniData)) return;
    // A reading for a window whose serial names no slot cannot be converted; the pass tells the
    // window that its instrument is gone instead.
    const auto value = ReadingToValue(moniData, meterSlot, record().Ch);
    if (!value) return;
    st.Take(*value);
    lblMonitor->setText(Q(GeneralText(*value)));
    drawNeedle(*value);
}

void frmMoniCircle::drawNeedle(float value) {
    const MoniCircleSet& rec = record();
    // The bare dial again where the last frame drew over it: the buffer is the dial all over.
    const platform::qt::PictureAreas over = std::exchange(overDial_, {});
    for (const QRect& r : over.areas())
        picWaveSub.copyFrom(picSubCircle, r.x(), r.y(), r.width(), r.height(), r.x(), r.y());
    overDial_.clear();
    drawDialPeaks();
    const DialRange range = ClassifyDialValue(value, rec.Full, rec.Offset);
    const auto fore = static_cast<uint32_t>(rec.Fore);
    if (range == DialRange::Inside) {
        drawNeedleLines(NeedleAt(dial, DialAngle(value, rec.Offset, degPerUnit)), fore);
        fillIndicator(false, static_cast<uint32_t>(rec.Back));
    } else {
        // The needle lies on its stop and the indicator box lights up in the peak colour of that end.
        drawNeedleLines(NeedleOnStop(dial, range), fore);
        fillIndicator(true, range == DialRange::AboveEnd ? kDialMaxColor : kDialMinColor);
    }
    showFrame();
}

void frmMoniCircle::drawDialPeaks() {
    const MoniCircleSet& rec = record();
    for (bool isMax : {true, false}) {
        const DialPeakMark m =
            DialPeak(dial, isMax ? st.maxValue : st.minValue, isMax, rec.Full, rec.Offset, degPerUnit);
        picWaveSub.line(m.line.from.x, m.line.from.y, m.line.to.x, m.line.to.y, m.color);
    }
}

void frmMoniCircle::drawNeedleLines(const DialNeedle& needle, uint32_t color) {
    picWaveSub.setDrawWidth(2);
    picWaveSub.line(needle.thick.from.x, needle.thick.from.y, needle.thick.to.x, needle.thick.to.y, color);
    picWaveSub.setDrawWidth(1);
    picWaveSub.line(needle.thin.from.x, needle.thin.from.y, needle.thin.to.x, needle.thin.to.y, color);
}

void frmMoniCircle::fillIndicator(bool outOfRange, uint32_t color) {
    const DialBox b = IndicatorFill(dial, outOfRange);
    picWaveSub.box(b.left, b.top, b.right, b.bottom, color, true);
}

void frmMoniCircle::showFrame() {
    platform::qt::QtPicture& visible = picWave->picture();
    // The visible dial is the buffer as last shown but where the buffer changed since.
    if (showWhole_) changedSinceShown_.setWhole(QRect(0, 0, picWaveSub.width(), picWaveSub.height()));
    for (const QRect& r : changedSinceShown_.areas())
        visible.copyFrom(picWaveSub, r.x(), r.y(), r.width(), r.height(), r.x(), r.y());
    changedSinceShown_.clear();
    showWhole_ = false;
    visible.refresh();
    ++frameCopies_;
}

void frmMoniCircle::paintDial() {
    const MoniCircleSet& rec = record();
    const uint32_t face = WindowBackColor();
    platform::qt::QtPicture& p = picSubCircle;
    const double cx = dial.centreX, cy = dial.centreY, r = dial.radius;
    p.setBackColor(face);
    p.cls();
    // A new dial: the frame buffer may differ from it anywhere.
    overDial_.setWhole(QRect(0, 0, picWaveSub.width(), picWaveSub.height()));
    // The disc: wide circles of every radius, so that it reaches the rim without gaps.
    p.setDrawWidth(10);
    for (int i = 1; i <= dial.radius - 5; ++i) p.circle(cx, cy, i, static_cast<uint32_t>(rec.Back));
    p.setDrawWidth(1);
    p.circle(cx, cy, r + 2, kDialRimColor);
    // The hub, lit from the top left.
    p.arc(cx, cy, 0.19 * r, 40 * kDialRadPerDeg, 240 * kDialRadPerDeg, face);
    p.arc(cx, cy, 0.19 * r, 240 * kDialRadPerDeg, 40 * kDialRadPerDeg, kDialRimColor);
    // The indicator box, sunken: dark outline, light right and bottom edges.
    const DialBox o = IndicatorOutline(dial);
    p.box(o.left, o.top, o.right, o.bottom, kDialRimColor, false);
    p.line(o.right, o.top, o.right, o.bottom, face);
    p.line(o.left, o.bottom, o.right + 1, o.bottom, face);
    for (const DialLine& t : MinorTicks(dial)) p.line(t.from.x, t.from.y, t.to.x, t.to.y, static_cast<uint32_t>(rec.Grid));
    p.setDrawWidth(2);
    for (const DialLine& t : MajorTicks(dial)) p.line(t.from.x, t.from.y, t.to.x, t.to.y, static_cast<uint32_t>(rec.Gnd));
    p.setDrawWidth(1);
}

void frmMoniCircle::MoniDisConnect() {
    if (!st.Disconnect()) return;
    lblMonitor->setText("---");
    lblUnitNum->clear();
}

void frmMoniCircle::setUnitLabel() {
    if (meterSlot < 1 || meterSlot > kMaxMeters) return;
    lblUnitNum->setText(Q(MonitorUnitName(meterSlot, record().Ch)));
}

void frmMoniCircle::cmdReset_Click() {
    st.ClearPeaks();
    picWaveSub.cls();
}

void frmMoniCircle::cmdSet_Click() { frmMoniCircleSet::ShowFor(moniNum); }

void frmMoniCircle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tmrResize->resized();
}

void frmMoniCircle::tmrResize_Timer() { tmrResize->tick(); }

void frmMoniCircle::hideMoniGraph() { picWave->hide(); }

void frmMoniCircle::showMoniGraph() { picWave->show(); }

void frmMoniCircle::placeLabels() {
    const int L = picWave->x(), T = picWave->y(), W = picWave->width(), H = picWave->height();
    lblOffSet->move(RoundPixel(L + W / 2.0 - lblOffSet->width() / 2.0), T + H);
    // The value and its unit keep their place under the buttons at every size.
    lblMonitor->move(kValueLeft, kValueTop);
    lblUnitNum->move(kValueLeft, kValueTop + kLabelHeight + 1);
    // Level with the dial's centre; where that would be beside the buttons, the value or its unit,
    // which share its column, just below the unit instead.
    const int columnBottom = lblUnitNum->y() + lblUnitNum->height();
    int oneThirdTop = RoundPixel(T + H / 2.0 - lbl1_3Scale->height() / 2.0);
    if (oneThirdTop < columnBottom + 1) oneThirdTop = columnBottom + 1;
    lbl1_3Scale->move(lbl1_3Scale->x(), oneThirdTop);
    lbl2_3Scale->move(RoundPixel(L + W / 2.0 - lbl2_3Scale->width() / 2.0), lbl2_3Scale->y());
    lblFullScale->move(L + W + 2, std::max(RoundPixel(T + H / 2.0 - lblFullScale->height() / 2.0),
                                           lblYScale->y() + lblYScale->height()));
    for (QLabel* l : {lblSerNum, lblChNum, lblYScale}) l->move(L + W, l->y());
}

void frmMoniCircle::layoutMoni() {
    MoniCircleSet& rec = recordToWrite();
    StoreMonitorFramePlace(this, rec);
    // The labels right of the dial stay in the window: a scale text wider than their design room
    // makes the dial smaller.
    const int rightRoom = std::max({kRightLabelsWidth, lblYScale->width(), 2 + lblFullScale->width()});
    const int side = std::min(DialSide(width(), height(), picWave->x(), picWave->y()),
                              width() - picWave->x() - rightRoom);
    // Too small for a dial (only below the window's smallest size): the dial stays as it was.
    if (side < 1) {
        placeLabels();
        return;
    }
    picWave->resize(side, side);
    // The widget may be hidden, and a hidden widget hears of its new size only when shown.
    platform::qt::QtPicture& visible = picWave->picture();
    visible.resize(side, side);
    picWaveSub.resize(side, side);
    picSubCircle.resize(side, side);
    dial = MakeDialGeometry(side, side);

    visible.cls();
    showWhole_ = true;
    paintDial();
    placeLabels();

    // The bare dial until the next value.
    picWaveSub.copyFrom(picSubCircle, 0, 0, side, side, 0, 0);
    showFrame();
    if (picWave->isHidden()) showMoniGraph();
}
