#include "monitors/frmMoniXY.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "core/mdlGlobal.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniXYSet.h"
#include "monitors/mdlMonitor.h"
#include "platform/qt/QtServices.h"
#include "core/mdlSettingText.h"

using platform::qt::ToQColor;

namespace {

constexpr int kScaleWidth = 62;
constexpr int kMinClientWidth = 280, kMinClientHeight = 132;

constexpr int kGraphLeft = 92, kGraphTop = 24, kGraphSide = 141;
constexpr int kPointSize = 6;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A pixel position that fits a widget coordinate (a point thousands of pixels away is simply off
// the graph).
int WidgetPx(double v) { return static_cast<int>(std::clamp<double>(RoundPx(v), -100000, 100000)); }

}  // namespace

frmMoniX_Y::frmMoniX_Y(QWidget* parent) : QWidget(parent) {
    // Load: the window serves the record it was opened for, for its whole life.
    moniNum = gMoniIndex;

    fraSet = new QFrame(this);
    fraSet->setFrameStyle(QFrame::Box | QFrame::Sunken);
    fraSet->setGeometry(4, 4, 61, 53);
    cmdSet = new QPushButton("Set", fraSet);
    cmdSet->setGeometry(4, 4, 53, 22);
    cmdReset = new QPushButton("Clear", fraSet);
    cmdReset->setGeometry(4, 26, 53, 22);
    for (QPushButton* b : {cmdSet, cmdReset}) {
        b->setFont(MonitorLabelFont(false));
        b->setAutoDefault(false);
    }
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });

    picWave = new platform::qt::PictureBox(this, false);
    picWave->setGeometry(kGraphLeft, kGraphTop, kGraphSide, kGraphSide);
    // A hidden widget gets its resize event only when shown; the pictures take their sizes now.
    picWave->picture().resize(kGraphSide, kGraphSide);
    picWaveSub.resize(kGraphSide, kGraphSide);
    // The pointer: a circle filled in the pointer colour with a white outline.
    shpPoint = picWave->addMark([this](QPainter& p, const QSize& size) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::white);
        p.setBrush(ToQColor(pointFill_));
        p.drawEllipse(0, 0, size.width() - 1, size.height() - 1);
    });
    shpPoint->setGeometry(QRect(-10, -10, kPointSize, kPointSize));

    sdrPos[0] = new QSlider(Qt::Vertical, this);
    sdrPos[0]->setGeometry(72, 16, 18, kGraphSide + 16);
    // The minimum at the top: a positive Y shift moves the zero down. The arrow keys and the wheel
    // move the knob the way they point, as they do on the X slider.
    sdrPos[0]->setInvertedAppearance(true);
    sdrPos[0]->setInvertedControls(true);
    sdrPos[1] = new QSlider(Qt::Horizontal, this);
    sdrPos[1]->setGeometry(84, 4, kGraphSide + 16, 18);
    for (int i = 0; i < 2; ++i) {
        QSlider* s = sdrPos[static_cast<size_t>(i)];
        s->setRange(-10, 10);
        s->setSingleStep(1);
        s->setPageStep(1);
        connect(s, &QSlider::valueChanged, this, [this, i] {
            if (!settingSlider_) sdrPos_Scroll(i);
        });
    }

    lblYCap1 = MonitorLabel(this, 4, 60, 20, 13);
    lblYCap1->setText("Y:");
    lblXCap1 = MonitorLabel(this, 4, 92, 20, 13);
    lblXCap1->setText("X:");
    for (size_t i = 0; i < 2; ++i) {
        const int dy = static_cast<int>(i) * 32;
        lblMonitor[i] = MonitorLabel(this, 4, 72 + dy, 61, 13, Qt::AlignRight | Qt::AlignVCenter);
        lblMonitor[i]->setAutoFillBackground(true);
        QPalette p = lblMonitor[i]->palette();
        p.setColor(QPalette::Window, Qt::white);
        lblMonitor[i]->setPalette(p);
        lblUnitNum[i] = MonitorLabel(this, 16, 84 + dy, 49, 13, Qt::AlignRight | Qt::AlignVCenter);
        lblSerNum[i] = MonitorLabel(this, 240, 2 + static_cast<int>(i) * 22, 93, 12);
        lblChNum[i] = MonitorLabel(this, 240, 12 + static_cast<int>(i) * 22, 77, 12, Qt::AlignRight | Qt::AlignVCenter);
        lblOffSet[i] = MonitorLabel(this, 0, 0, 45, 13, i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        // Wide enough for "1000ue/div"; a longer text widens it.
        lblScale[i] = MonitorLabel(this, 0, 0, kScaleWidth, 13, Qt::AlignRight | Qt::AlignVCenter);
    }
    lblYCap2 = MonitorLabel(this, 0, 0, 14, 13);
    lblYCap2->setText("Y:");
    lblXCap2 = MonitorLabel(this, 0, 0, 14, 13);
    lblXCap2->setText("X:");
    placeLabels();

    tmrResize = new MonitorResizeTimer(this, [this] { layoutMoni(); });
    // As small as it goes, the buttons and both values with their units keep their column beside a
    // small graph, and the labels right of it stay in the window.
    setMinimumSize(kMinClientWidth, kMinClientHeight);

    for (size_t i = 0; i < 2; ++i)
        for (QLabel* l : {lblMonitor[i], lblUnitNum[i], lblScale[i], lblOffSet[i]}) l->clear();
    hideMoniGraph();
}

MoniXYSet& frmMoniX_Y::record() const {
    return gMoniXYSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniXYCount - 1))];
}

void frmMoniX_Y::recomputeScale() {
    const MoniXYSet& rec = record();
    const platform::qt::QtPicture& g = picWave->picture();
    scale = MakeXYScale(g.width(), g.height(), rec.Full, rec.Offset);
}

void frmMoniX_Y::setSliderValue(int index, int value) {
    settingSlider_ = true;
    sdrPos[static_cast<size_t>(index)]->setValue(value);
    settingSlider_ = false;
}

void frmMoniX_Y::setInitMoniNum() {
    MoniXYSet& rec = record();
    SetMonitorTitle(this, moniNum, rec.Caption);
    lblSerNum[0]->setText("Y Ser: " + Q(FormatNumber(rec.Ser[0], "0000000")));
    lblSerNum[1]->setText("X Ser: " + Q(FormatNumber(rec.Ser[1], "0000000")));

    platform::qt::QtPicture& g = picWave->picture();
    g.setBackColor(static_cast<uint32_t>(rec.Back));
    g.cls();
    g.refresh();
    pointFill_ = static_cast<uint32_t>(rec.Point);
    shpPoint->update();

    for (size_t i = 0; i < 2; ++i) {
        lblChNum[i]->setText("Ch: " + QString::number(rec.Ch[i]));
        meterSlot[i] = FindMeterSlot(rec.Ser[i]);
        const bool haveSlot = meterSlot[i] >= 1 && meterSlot[i] <= kMaxMeters;
        lblUnitNum[i]->setText(haveSlot ? Q(MonitorUnitName(meterSlot[i], rec.Ch[i])) : QString());
        lblScale[i]->setText(Q(GeneralText(rec.Full[i])) + lblUnitNum[i]->text() + "/div");
        lblScale[i]->resize(std::max(kScaleWidth, lblScale[i]->sizeHint().width()), lblScale[i]->height());
        lblOffSet[i]->setText(Q(ZeroShiftText(rec.Full[i], rec.Offset[i])));
        setSliderValue(static_cast<int>(i), rec.Offset[i]);
    }
    recomputeScale();

    picWaveSub.resize(g.width(), g.height());
    picWaveSub.setBackColor(static_cast<uint32_t>(rec.Back));
    picWaveSub.cls();
    fullCopyPending_ = true;
    axisLive = {true, true};
    firstPoint = true;
    // A scale text wider than the layout left room for: the graph is made smaller now, not at the
    // next resize, so that the label stays in the window. (Before the first layout that one sees to it.)
    if (!picWave->isHidden() && std::max(lblScale[0]->geometry().right(), lblScale[1]->geometry().right()) >= width())
        layoutMoni();
}

void frmMoniX_Y::Monitoring(const std::vector<std::string>& mData) {
    std::array<std::string, 2> item;
    for (size_t i = 0; i < 2 && i < mData.size(); ++i) item[i] = mData[i];
    std::array<bool, 2> showsText{false, false};

    for (size_t i = 0; i < 2; ++i) {
        const XYField kind = ClassifyXYField(item[i]);
        if (kind == XYField::Unused || kind == XYField::Error) {
            lblMonitor[i]->setText(kind == XYField::Unused ? "unused" : "error");
            showsText[i] = true;
            item[i] = "0";
        }
    }
    if (item[0] == "*" && item[1] == "*") {
        MoniDisConnect();
        return;
    }
    for (size_t i = 0; i < 2; ++i) {
        if (item[i] == "*") {
            MoniLblDisconnect(static_cast<int32_t>(i));
            showsText[i] = true;
            item[i] = "0";
        } else {
            axisLive[i] = true;
        }
    }

    const MoniXYSet& rec = record();
    std::array<float, 2> value{0, 0};
    for (size_t i = 0; i < 2; ++i) {
        if (!axisLive[i]) continue;
        // A field turned into "0" above is no reading: it stands for 0.
        value[i] = ReadingToValue(item[i], meterSlot[i], rec.Ch[i]).value_or(0.0f);
        if (!showsText[i]) lblMonitor[i]->setText(Q(GeneralText(value[i])));
    }
    if (axisLive[0] && axisLive[1]) {
        shpPoint->show();
        plotXY(value[0], value[1]);
    } else {
        shpPoint->hide();
    }
    // The grid lies over the trace: drawn again where the trace was copied, all of it while the
    // graph waits for a whole copy of the buffer.
    platform::qt::QtPicture& g = picWave->picture();
    const QRect due = fullCopyPending_ ? QRect(0, 0, g.width(), g.height()) : gridDue_;
    gridDue_ = QRect();
    if (!due.isEmpty()) {
        DrawGridWithin(g, scale.centreX, scale.centreY, static_cast<uint32_t>(rec.Grid), static_cast<uint32_t>(rec.Gnd),
                       {due.left(), due.top(), due.right(), due.bottom()});
    }
    g.refresh();
}

void frmMoniX_Y::plotXY(float yValue, float xValue) {
    const MoniXYSet& rec = record();
    const XYPoint p = XYPointOf(yValue, xValue, scale);
    if (firstPoint) {
        lastX = p.x;
        lastY = p.y;
        firstPoint = false;
        newTrace_ = false;
        return;
    }
    // The first point after a relayout starts a trace of its own: the last one lies on the old
    // layout's scale.
    if (newTrace_) {
        lastX = p.x;
        lastY = p.y;
        newTrace_ = false;
    }
    const int W = picWaveSub.width(), H = picWaveSub.height();
    const auto fore = static_cast<uint32_t>(rec.Fore);
    // A point far off the graph (a small scale, a large reading) is cut to the graph's edge rather
    // than walked pixel by pixel; one that is no number draws nothing.
    double x1 = lastX, y1 = lastY, x2 = p.x, y2 = p.y;
    const bool inside = ClipSegment(x1, y1, x2, y2, -2, -2, W + 1, H + 1);
    if (inside) picWaveSub.line(x1, y1, x2, y2, fore);
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e6f && std::abs(p.y) < 1e6f)
        picWaveSub.pset(p.x, p.y, fore);

    platform::qt::QtPicture& g = picWave->picture();
    // Only the box around the new segment changed in the buffer, unless the graph was cleared or
    // laid out since the last copy.
    QRect changed(0, 0, W, H);
    if (!fullCopyPending_) {
        changed = inside ? QRect(QPoint(WidgetPx(std::min(x1, x2)) - 1, WidgetPx(std::min(y1, y2)) - 1),
                                 QPoint(WidgetPx(std::max(x1, x2)) + 1, WidgetPx(std::max(y1, y2)) + 1))
                                 .intersected(QRect(0, 0, W, H))
                           : QRect();
    }
    if (!changed.isEmpty()) {
        g.copyFrom(picWaveSub, changed.x(), changed.y(), changed.width(), changed.height(), changed.x(), changed.y());
        ++traceCopies_;
        lastCopy_ = changed;
        gridDue_ |= changed;
    }
    fullCopyPending_ = false;
    shpPoint->move(WidgetPx(p.x - kPointSize / 2.0), WidgetPx(p.y - kPointSize / 2.0));
    lastX = p.x;
    lastY = p.y;
}

void frmMoniX_Y::drawMoniGrid() {
    DrawDivisionGrid(picWave->picture(), scale.centreX, scale.centreY, static_cast<uint32_t>(record().Grid));
}

void frmMoniX_Y::drawMoniAxes() {
    DrawCentreLines(picWave->picture(), scale.centreX, scale.centreY, static_cast<uint32_t>(record().Gnd));
}

void frmMoniX_Y::MoniDisConnect() {
    if (!axisLive[0] && !axisLive[1]) return;
    axisLive = {false, false};
    drawMoniGrid();
    drawMoniAxes();
    picWave->picture().refresh();
    for (size_t i = 0; i < 2; ++i) {
        lblMonitor[i]->setText("---");
        lblUnitNum[i]->clear();
    }
}

void frmMoniX_Y::MoniLblDisconnect(int32_t chNum) {
    if (chNum < 0 || chNum > 1) return;
    const auto i = static_cast<size_t>(chNum);
    if (!axisLive[i]) return;
    axisLive[i] = false;
    lblMonitor[i]->setText("---");
    lblUnitNum[i]->clear();
}

void frmMoniX_Y::setUnitLabel() {
    const MoniXYSet& rec = record();
    for (size_t i = 0; i < 2; ++i)
        if (meterSlot[i] >= 1 && meterSlot[i] <= kMaxMeters)
            lblUnitNum[i]->setText(Q(MonitorUnitName(meterSlot[i], rec.Ch[i])));
}

void frmMoniX_Y::cmdSet_Click() { frmMoniX_YSet::ShowFor(moniNum); }

void frmMoniX_Y::cmdReset_Click() {
    picWaveSub.setBackColor(static_cast<uint32_t>(record().Back));
    picWaveSub.cls();
    fullCopyPending_ = true;
}

void frmMoniX_Y::sdrPos_Scroll(int Index) {
    if (Index < 0 || Index > 1) return;
    const auto i = static_cast<size_t>(Index);
    MoniXYSet& rec = record();
    const int pos = sdrPos[i]->value();
    lblOffSet[i]->setText(Q(ZeroShiftText(rec.Full[i], pos)));
    sdrPos[i]->setToolTip("Gnd Level");
    rec.Offset[i] = pos;
    scale.offsetPx[i] = OffsetPx(rec.Full[i], rec.Offset[i], scale.pxPerUnit[i]);
}

void frmMoniX_Y::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tmrResize->resized();
}

void frmMoniX_Y::tmrResize_Timer() { tmrResize->tick(); }

void frmMoniX_Y::hideMoniGraph() {
    for (QWidget* w : {static_cast<QWidget*>(picWave), static_cast<QWidget*>(sdrPos[0]), static_cast<QWidget*>(sdrPos[1])})
        w->hide();
}

void frmMoniX_Y::showMoniGraph() {
    for (QWidget* w : {static_cast<QWidget*>(picWave), static_cast<QWidget*>(sdrPos[0]), static_cast<QWidget*>(sdrPos[1])})
        w->show();
}

void frmMoniX_Y::placeLabels() {
    const int side = picWave->picture().width();
    const int top = picWave->y(), left = picWave->x();
    lblOffSet[0]->move(side + left + 2, RoundPx(side / 2.0 + top - lblOffSet[0]->height() / 2.0));
    lblOffSet[1]->move(RoundPx(side / 2.0 + left - lblOffSet[1]->width() / 2.0), side + top);
    const int r = RoundPx(sdrPos[1]->x() + sdrPos[1]->width() + 2.0);
    for (size_t i = 0; i < 2; ++i) {
        lblSerNum[i]->move(r, lblSerNum[i]->y());
        lblChNum[i]->move(r, lblChNum[i]->y());
    }
    lblYCap2->move(r, lblOffSet[0]->y() + lblOffSet[0]->height());
    lblXCap2->move(r, lblYCap2->y() + lblYCap2->height());
    lblScale[0]->move(r + lblYCap2->width() + 2, lblYCap2->y());
    lblScale[1]->move(r + lblXCap2->width() + 2, lblXCap2->y());
}

void frmMoniX_Y::layoutMoni() {
    MoniXYSet& rec = record();
    StoreMonitorFramePlace(this, rec);
    // A window too small for a graph keeps its last layout until the next resize.
    // Scale texts wider than the design room right of the graph make the graph smaller.
    const int scaleRoom = 10 + lblYCap2->width() + 2 + std::max(lblScale[0]->width(), lblScale[1]->width());
    const int side = std::min(XYGraphSide(width(), height(), picWave->x(), picWave->y()),
                              width() - picWave->x() - scaleRoom);
    if (side < 1) return;
    picWave->resize(side, side);
    picWave->picture().resize(side, side);
    // The buffer keeps the trace at its old pixel positions; new points use the new scale.
    picWaveSub.resize(side, side);
    recomputeScale();
    newTrace_ = true;

    platform::qt::QtPicture& g = picWave->picture();
    g.setBackColor(static_cast<uint32_t>(rec.Back));
    g.cls();
    drawMoniGrid();
    drawMoniAxes();
    g.refresh();
    fullCopyPending_ = true;

    sdrPos[0]->resize(sdrPos[0]->width(), side + 16);
    sdrPos[1]->resize(side + 16, sdrPos[1]->height());
    placeLabels();
    if (picWave->isHidden()) showMoniGraph();
}
