#include "viewer/frmWaveDataView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "core/NumberText.h"
#include "datafiles/mdlCsvWrite.h"
#include "datafiles/mdlHedDataWork.h"
#include "core/clsMakeSpecialFolder.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "viewer/mdlWaveExport.h"

using platform::qt::ToQColor;

namespace {

constexpr uint32_t kCursor1Color = 0xFF0000;
constexpr uint32_t kCursor2Color = 0xFF00FF;
constexpr uint32_t kMaxColor = 0xFF00;
constexpr uint32_t kMinColor = 0xFFFF00;
constexpr uint32_t kAveColor = 0xC0C0;
constexpr uint32_t kGraphBack = 0x404040;

// The gap rows between strips take the button face of the current palette.
uint32_t ButtonFace() { return platform::qt::ResolvedBgr(kButtonFace); }

QFont SmallFont() {
    QFont f("Noto Sans CJK JP");
    f.setPixelSize(10);
    return f;
}

// A label without frame or background: with no text it has nothing to paint (the readings of a
// caption panel stay empty until a cursor or a measurement is on), so its paint is skipped.
class TextLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!text().isEmpty()) QLabel::paintEvent(event);
    }
};

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new TextLabel(parent);
    l->setGeometry(x, y, w, h);
    l->setAlignment(align);
    l->setFont(SmallFont());
    // Labels made after the viewer is already on screen (the scale and unit labels are made when the
    // data is drawn) would otherwise stay hidden.
    l->show();
    return l;
}

// A scale or unit label left of the graph. Its size never changes, and is fixed: a new text (the
// scale changes while the data is drawn) then does not ask the window to lay itself out again.
QLabel* MakeAxisLabel(QWidget* parent) {
    QLabel* l = MakeLabel(parent, 2, 0, frmWaveDataView::kGraphLeft - 6, frmWaveDataView::kTimeLabelHeight,
                          Qt::AlignRight | Qt::AlignVCenter);
    l->setFixedSize(l->size());
    return l;
}

QFrame* MakeShape(QWidget* parent, int x, int y, int w, int h, uint32_t fill, bool filled = true) {
    auto* f = new QFrame(parent);
    f->setGeometry(x, y, w, h);
    if (filled) {
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, ToQColor(fill));
        f->setPalette(p);
    } else {
        f->setFrameShape(QFrame::Box);
    }
    return f;
}

}  // namespace

// Every data file of the selection opens and holds every viewed row (it may have been shortened
// since it was chosen). Otherwise the user is told which file, with the file-error box, and false
// comes back.
bool ViewDataFilesReadable(const WaveViewFileInfo& info) {
    for (int32_t f = 0; f < CountViewFiles(info); ++f) {
        const std::string path = DataFilePath(info.FilePath[static_cast<size_t>(f)]);
        const int32_t e = DataFileHoldsRows(path, info.ChCount[static_cast<size_t>(f)], info.LstDatNum);
        if (e == 0) continue;
        platform::MsgBox(FileFailureText(path, e), GetText(183), platform::MsgIcon::Exclamation);
        return false;
    }
    return true;
}

namespace {

// Before anything is drawn as data: every data file of the selection must be readable
// (ViewDataFilesReadable), and every viewed channel needs a SLOPE that is a number other than 0
// (the pixel factor divides by it). Otherwise the user is told with the file-error or header-error
// box and false comes back.
bool ViewFilesUsable(const WaveViewFileInfo& info, const HedInfo& header, int32_t channels) {
    if (!ViewDataFilesReadable(info)) return false;
    for (int32_t i = 0; i < channels; ++i) {
        bool usable = false;
        try {
            usable = ChannelSlope(header, i) != 0;
        } catch (const std::exception&) {
        }
        if (!usable) {
            platform::MsgBox(GetDataFileErrorText(2), GetDataFileErrorText(21), platform::MsgIcon::Exclamation);
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- LineControl

LineControl::LineControl(QWidget* parent, uint32_t bgr) : QWidget(parent), color_(bgr) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void LineControl::setPoints(double x1, double y1, double x2, double y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    const int l = static_cast<int>(std::lround(std::min(x1, x2))), r = static_cast<int>(std::lround(std::max(x1, x2)));
    const int t = static_cast<int>(std::lround(std::min(y1, y2))), b = static_cast<int>(std::lround(std::max(y1, y2)));
    setGeometry(l, t, r - l + 1, b - t + 1);
    update();
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ToQColor(color_));
    const QPoint o = pos();
    p.drawLine(QPointF(x1_ - o.x(), y1_ - o.y()), QPointF(x2_ - o.x(), y2_ - o.y()));
}

// ---------------------------------------------------------------- window

frmWaveDataView::frmWaveDataView(QWidget* parent) : QWidget(parent) {
    resize(1000, 600);
    auto button = [this](const char* text, int x, int w) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setGeometry(x, 8, w, 22);
        b->setEnabled(false);
        return b;
    };
    auto check = [this](const char* text, int x, int w) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setGeometry(x, 8, w, 22);
        c->setEnabled(false);
        return c;
    };
    cmdSave = button("Save", kGraphLeft, 60);
    cmdCSVSave = button("Save csv", kGraphLeft + 64, 70);
    cmdPrinter = button("Print", kGraphLeft + 138, 60);
    chkCur = check("Cursor", kGraphLeft + 216, 70);
    chkCurUnion = check("Cur uni", kGraphLeft + 290, 76);
    chkCurMaxMin = check("max/min", kGraphLeft + 370, 80);
    chkCurAve = check("ave", kGraphLeft + 454, 50);
    cmdCurCut = button("Cut", kGraphLeft + 508, 60);
    QObject::connect(chkCur, &QCheckBox::toggled, this, [this] { chkCur_Click(); });
    QObject::connect(chkCurUnion, &QCheckBox::toggled, this, [this] { chkCurUnion_Click(); });
    QObject::connect(chkCurMaxMin, &QCheckBox::toggled, this, [this] { chkCurMaxMin_Click(); });
    QObject::connect(chkCurAve, &QCheckBox::toggled, this, [this] { chkCurAve_Click(); });
    QObject::connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    QObject::connect(cmdCSVSave, &QPushButton::clicked, this, [this] { cmdCSVSave_Click(); });
    QObject::connect(cmdPrinter, &QPushButton::clicked, this, [this] { cmdPrinter_Click(); });
    QObject::connect(cmdCurCut, &QPushButton::clicked, this, [this] { cmdCurCut_Click(); });

    picWaveGraph = new platform::qt::PictureBox(this, false);
    picWaveGraph->setGeometry(kGraphLeft, kGraphTop, 240, 100);
    picWaveGraph->picture().setBackColor(kGraphBack);
    picWaveGraph->picture().cls();
    picWaveGraph->installEventFilter(this);
    for (int k = 0; k < 5; ++k) {
        lblTime[static_cast<size_t>(k)] =
            MakeLabel(this, kGraphLeft, kGraphTop, kTimeLabelWidth, kTimeLabelHeight, Qt::AlignCenter);
    }
    unloadMe = false;
    workCancel = false;
}

frmWaveDataView::~frmWaveDataView() = default;

void frmWaveDataView::closeEvent(QCloseEvent* event) {
    // A close requested while the window's own work runs (drawing, save, CSV export, print) never
    // arrives here: the work's run guard holds it back until the work has stopped.
    Form_QueryUnload();
    event->accept();
}

void frmWaveDataView::Form_QueryUnload() { unloadMe = true; }

void frmWaveDataView::unloadSelf() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

void frmWaveDataView::showEvent(QShowEvent* event) {
    // The window's own filter goes ahead of its frame's (the frame installs its filter when it
    // takes the window in), so the window can keep its layout requests to itself.
    installEventFilter(this);
    QWidget::showEvent(event);
}

bool frmWaveDataView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::LayoutRequest) {
        // The window has no layout: its controls are placed by hand. A control shown or given a
        // new text asks for one all the same, and the frame would only work out its smallest size
        // again (measuring its title), which its own layout requests have it do anyway.
        return true;
    }
    if (watched == picWaveGraph) {
        // Only mouse events are taken as mouse events: the picture also gets child and paint events.
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(event);
                picWaveGraph_MouseDown(m->button(), static_cast<float>(m->position().x()), static_cast<float>(m->position().y()));
                return true;
            }
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(event);
                picWaveGraph_MouseMove(static_cast<float>(m->position().x()), static_cast<float>(m->position().y()));
                return true;
            }
            case QEvent::MouseButtonRelease:
                picWaveGraph_MouseUp();
                return true;
            default:
                break;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto it = std::find(picSelecter.begin(), picSelecter.end(), watched);
        if (it != picSelecter.end()) {
            picSelecter_Click(static_cast<int32_t>(it - picSelecter.begin()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- opening

bool frmWaveDataView::setWaveFileInfo() {
    fileInfo_ = gWaveViewFileInfo;
    const bool ok = MakeViewHeader(fileInfo_, viewHeader_);
    setViewRange();
    return ok;
}

void frmWaveDataView::closeForUnusableHeader() {
    ShowBadHeaderMessage();
    unloadSelf();
}

void frmWaveDataView::makeViewHeader() { MakeViewHeader(fileInfo_, viewHeader_); }

void frmWaveDataView::setViewRange() {
    viewStart_ = fileInfo_.FstDatNum - 1;
    viewEnd_ = fileInfo_.LstDatNum - 1;
    printStart = viewStart_;
    printEnd = viewEnd_;
}

void frmWaveDataView::initWaveViewWork() {
    chkCurUnion->setChecked(true);
    cursorUnion = true;
    cursorOn = false;
    chkCur->setChecked(false);
    dragging = false;
    WaveFormViewFormatSet();
    readAhead_ = StartWaveReadAhead(fileInfo_, geo_.graphWidth, true);
    drawWaveGrid();
    loadChControls();
    placeChCaptions();
    loadScaleLabels();
    placeAxisLabels();
    loadUnitLabels();
    placeUnitLabels();
    loadCursorLines();
    placeCursorLines();
    loadPointers();
    placePointers();
    loadLevelLines();
    placeLevelLines();
    loadSelectors();
    placeSelectors();
    laidOut_ = true;
}

void frmWaveDataView::WaveFormViewFormatSet() {
    n_ = ViewChannelCount(viewHeader_);
    const auto n = static_cast<size_t>(n_);
    chFullScale.assign(n, 0.0f);
    chOffSet.assign(n, 0.0f);
    chPixelFactor.assign(n, 32767.0f);
    chBackColor.assign(n, 0x404040);
    chForeColor.assign(n, 0xFF);
    chBaseColor.assign(n, 0x808080);
    chGridColor.assign(n, 0x808080);
    chCapFront.assign(n, false);

    // The window fills the main frame's client area, at its top left corner.
    QSize inner = size();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = sub->mdiArea()) {
            sub->setGeometry(QRect(QPoint(0, 0), area->viewport()->size()));
        }
        inner = sub->contentsRect().size();
    }
    geo_.channels = n_;
    geo_.graphWidth = GraphWidthFor(inner.width(), kGraphLeft, kCaptionWidth);
    const auto room = static_cast<float>(inner.height() - kGraphTop - 2 * kTimeLabelHeight);
    geo_.stripHeight = StripHeightFor(room, n_);
    // The visible picture is cleared to its new size in one fill (the box's own resizing then
    // finds its picture of the right size already). The grid picture is not filled: the strips'
    // backs and the gap rows between them, drawn next, cover every pixel of it. The off-screen
    // picture takes its size and pixels from the grid once the grid is drawn.
    picWaveGraph->picture().setBackColor(kGraphBack);
    picWaveGraph->picture().clear(geo_.graphWidth, geo_.GraphHeight());
    picWaveGrid.setBackColor(kGraphBack);
    picWaveGrid.clearUnfilled(geo_.graphWidth, geo_.GraphHeight());
    picWaveGraph->setGeometry(kGraphLeft, kGraphTop, geo_.graphWidth, geo_.GraphHeight());
    picWaveSub.setBackColor(kGraphBack);
    picWaveSub.setCurrentXY(0, 0);
}

StripColors frmWaveDataView::colorsOf(int32_t ch) const {
    const auto i = static_cast<size_t>(ch);
    return StripColors{chBackColor[i], chForeColor[i], chBaseColor[i], chGridColor[i]};
}

void frmWaveDataView::drawWaveGrid() {
    for (int32_t i = 0; i < n_; ++i) DrawStripBack(picWaveGrid, geo_, i, colorsOf(i), ButtonFace());
    for (int32_t i = 0; i < n_; ++i) DrawBaseLine(picWaveGrid, geo_, i, colorsOf(i));
    for (int32_t i = 0; i < n_; ++i) DrawQuarterLines(picWaveGrid, geo_, i, colorsOf(i));
    for (int32_t i = 0; i < n_; ++i) DrawTimeGrid(picWaveGrid, geo_, i, colorsOf(i));
    picWaveSub.copyWhole(picWaveGrid);
    stripAsGrid_.assign(static_cast<size_t>(n_), true);
}

void frmWaveDataView::drawStripGrid(int32_t ch) {
    setStripAsGrid(ch, false);
    DrawStripBack(picWaveGrid, geo_, ch, colorsOf(ch), ButtonFace());
    DrawBaseLine(picWaveGrid, geo_, ch, colorsOf(ch));
    DrawQuarterLines(picWaveGrid, geo_, ch, colorsOf(ch));
    DrawTimeGrid(picWaveGrid, geo_, ch, colorsOf(ch));
}

// ---------------------------------------------------------------- per-channel controls

void frmWaveDataView::loadChControls() {
    for (int32_t i = static_cast<int32_t>(picChCap.size()); i < n_; ++i) {
        auto* cap = new QFrame(this);
        cap->setFrameShape(QFrame::Panel);
        cap->setFrameShadow(QFrame::Raised);
        cap->setAutoFillBackground(true);
        cap->resize(kCaptionWidth, kCaptionHeight);
        picChCap.push_back(cap);
        lblCHCap.push_back(MakeLabel(cap, 4, 2, 84, 16));
        QFont bold = SmallFont();
        bold.setBold(true);
        lblCHCap.back()->setFont(bold);
        shpSet.push_back(MakeShape(cap, 89, 2, 33, 18, 0, false));
        auto* set = new QPushButton(QString::fromUtf8("Set"), cap);
        set->setGeometry(90, 3, 31, 16);
        set->setFont(SmallFont());
        set->setEnabled(false);
        cmdSet.push_back(set);
        auto row = [&](uint32_t key, std::vector<QFrame*>& shp, std::vector<QLabel*>& value,
                       std::vector<QLabel*>* time) {
            shp.push_back(MakeShape(cap, 0, 0, 7, 7, key));
            value.push_back(MakeLabel(cap, 0, 0, 0, 0, Qt::AlignRight | Qt::AlignVCenter));
            if (time) time->push_back(MakeLabel(cap, 0, 0, 0, 0, Qt::AlignRight | Qt::AlignVCenter));
        };
        row(kCursor1Color, shpCurData1, lblCurData1, &lblCurTime1);
        row(kCursor2Color, shpCurData2, lblCurData2, &lblCurTime2);
        row(kMaxColor, shpMaxData1, lblMaxDat, &lblMaxCnt);
        row(kMinColor, shpMaxData2, lblMinDat, &lblMinCnt);
        row(kAveColor, shpAveData, lblAve, nullptr);
        arrangeCaption(static_cast<size_t>(i));
        const int ch = i;
        QObject::connect(set, &QPushButton::clicked, this, [this, ch] { cmdSet_Click(ch); });
        cap->show();
        cap->raise();
    }
}

namespace {
// A caption panel's rows: cursor 1, cursor 2, maximum and minimum with their times, then the mean.
constexpr int kCaptionRowsTop = 22, kCaptionLine = 13, kCaptionRowStep = 14;
constexpr int kValueLeft = 13, kValueWidth = 55, kTimeLeft = 68, kTimeWidth = 56;
constexpr int kRowRight = 121;  // right edge of the texts, left of the panel's frame
}  // namespace

void frmWaveDataView::arrangeCaption(size_t k) {
    const std::array<QFrame*, 5> keys{shpCurData1[k], shpCurData2[k], shpMaxData1[k], shpMaxData2[k], shpAveData[k]};
    const std::array<QLabel*, 5> values{lblCurData1[k], lblCurData2[k], lblMaxDat[k], lblMinDat[k], lblAve[k]};
    const std::array<QLabel*, 4> times{lblCurTime1[k], lblCurTime2[k], lblMaxCnt[k], lblMinCnt[k]};
    int y = kCaptionRowsTop;
    for (size_t r = 0; r < keys.size(); ++r) {
        keys[r]->move(4, y + 3);
        if (r == times.size()) {
            // The mean has no time: its value takes the whole row.
            values[r]->setGeometry(kValueLeft, y, kRowRight - kValueLeft, kCaptionLine);
            y += kCaptionRowStep;
        } else if (!tallCaptions_) {
            values[r]->setGeometry(kValueLeft, y, kValueWidth, kCaptionLine);
            times[r]->setGeometry(kTimeLeft, y, kTimeWidth, kCaptionLine);
            y += kCaptionRowStep;
        } else {
            // The time on a line of its own under its value, both as wide as the row.
            values[r]->setGeometry(kValueLeft, y, kRowRight - kValueLeft, kCaptionLine);
            times[r]->setGeometry(4, y + kCaptionLine, kRowRight - 4, kCaptionLine);
            y += 2 * kCaptionLine;
        }
    }
    picChCap[k]->resize(kCaptionWidth, tallCaptions_ ? y : kCaptionHeight);
}

void frmWaveDataView::fitCaptionTexts() {
    if (tallCaptions_) return;
    const auto fits = [](const QLabel* l) {
        return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width();
    };
    for (size_t k = 0; k < picChCap.size() && !tallCaptions_; ++k) {
        for (const QLabel* l : {lblCurData1[k], lblCurTime1[k], lblCurData2[k], lblCurTime2[k], lblMaxDat[k],
                                lblMaxCnt[k], lblMinDat[k], lblMinCnt[k], lblAve[k]}) {
            if (!fits(l)) {
                tallCaptions_ = true;
                break;
            }
        }
    }
    if (!tallCaptions_) return;
    // Once a text has needed it, every panel of the viewer keeps the taller arrangement, so the
    // panels do not change their shape while a cursor is dragged.
    for (size_t k = 0; k < picChCap.size(); ++k) arrangeCaption(k);
}

void frmWaveDataView::placeChCaptions() {
    for (int32_t i = 0; i < n_; ++i) {
        picChCap[static_cast<size_t>(i)]->move(kGraphLeft + picWaveGraph->width() + 10, kGraphTop + geo_.StripTop(i));
    }
}

void frmWaveDataView::loadScaleLabels() {
    for (int32_t i = static_cast<int32_t>(lblFS_P.size()); i < n_; ++i) {
        lblFS_P.push_back(MakeAxisLabel(this));
        lblGND.push_back(MakeAxisLabel(this));
        lblFS_M.push_back(MakeAxisLabel(this));
    }
}

void frmWaveDataView::placeAxisLabels() {
    const int gt = kGraphTop;
    for (int32_t i = 0; i < n_; ++i) {
        const auto k = static_cast<size_t>(i);
        lblFS_P[k]->move(lblFS_P[k]->x(), gt + geo_.StripTop(i));
        lblGND[k]->move(lblGND[k]->x(), gt + geo_.ChCenter(i) - lblGND[k]->height() / 2);
        lblFS_M[k]->move(lblFS_M[k]->x(), gt + geo_.ChBottom(i) - lblFS_M[k]->height());
    }
    placeTimeLabels();
}

void frmWaveDataView::placeTimeLabels() {
    const int gt = kGraphTop, gl = kGraphLeft;
    const int q = static_cast<int>(std::nearbyint(picWaveGraph->width() / 4.0));
    const int top = gt + picWaveGraph->height();
    lblTime[0]->move(gl, top);
    lblTime[0]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int k = 1; k <= 3; ++k) lblTime[static_cast<size_t>(k)]->move(gl + k * q - lblTime[static_cast<size_t>(k)]->width() / 2, top);
    lblTime[4]->move(gl + 4 * q - lblTime[4]->width(), top);
    lblTime[4]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void frmWaveDataView::loadUnitLabels() {
    for (int32_t i = static_cast<int32_t>(lblUnit.size()); i < n_; ++i) {
        lblUnit.push_back(MakeAxisLabel(this));
    }
}

void frmWaveDataView::placeUnitLabels() {
    for (int32_t i = 0; i < n_; ++i) {
        QLabel* l = lblUnit[static_cast<size_t>(i)];
        l->move(l->x(), kGraphTop + geo_.ChCenter(i) + l->height());
    }
}

void frmWaveDataView::loadCursorLines() {
    for (int32_t i = static_cast<int32_t>(linCursor1.size()); i < n_; ++i) {
        linCursor1.push_back(new LineControl(picWaveGraph, kCursor1Color));
        linCursor2.push_back(new LineControl(picWaveGraph, kCursor2Color));
    }
}

void frmWaveDataView::placeCursorLines() {
    const auto [x1, x2] = InitialCursorColumns(viewStart_, viewEnd_);
    for (int32_t i = 0; i < n_; ++i) {
        const auto k = static_cast<size_t>(i);
        linCursor1[k]->setPoints(x1, geo_.StripTop(i), x1, geo_.ChBottom(i) + 1);
        linCursor2[k]->setPoints(x2, geo_.StripTop(i), x2, geo_.ChBottom(i) + 1);
    }
}

void frmWaveDataView::loadPointers() {
    for (int32_t i = static_cast<int32_t>(shpPointer1.size()); i < n_; ++i) {
        shpPointer1.push_back(MakeShape(picWaveGraph, 0, 0, 5, 5, kCursor1Color));
        shpPointer2.push_back(MakeShape(picWaveGraph, 0, 0, 5, 5, kCursor2Color));
        shpPointer1.back()->setAttribute(Qt::WA_TransparentForMouseEvents);
        shpPointer2.back()->setAttribute(Qt::WA_TransparentForMouseEvents);
        shpPointer1.back()->hide();
        shpPointer2.back()->hide();
        shpPointer1.back()->raise();
        shpPointer2.back()->raise();
    }
}

void frmWaveDataView::placePointers() {
    for (int32_t i = 0; i < n_; ++i) {
        const auto k = static_cast<size_t>(i);
        shpPointer1[k]->move(static_cast<int>(std::lround(linCursor1[k]->X1() - 2)), geo_.ChCenter(i) - 2);
        shpPointer2[k]->move(static_cast<int>(std::lround(linCursor2[k]->X1() - 2)), geo_.ChCenter(i) - 2);
    }
}

void frmWaveDataView::loadLevelLines() {
    for (int32_t i = static_cast<int32_t>(linMax.size()); i < n_; ++i) {
        linMax.push_back(new LineControl(picWaveGraph, kMaxColor));
        linMin.push_back(new LineControl(picWaveGraph, kMinColor));
        linAve.push_back(new LineControl(picWaveGraph, kAveColor));
    }
}

void frmWaveDataView::placeLevelLines() {
    for (int32_t i = 0; i < n_; ++i) {
        const auto k = static_cast<size_t>(i);
        linMax[k]->setPoints(0, geo_.StripTop(i), 0, geo_.ChBottom(i));
        linMin[k]->setPoints(0, geo_.StripTop(i), 0, geo_.ChBottom(i));
    }
}

void frmWaveDataView::loadSelectors() {
    for (int32_t i = static_cast<int32_t>(picSelecter.size()); i < n_; ++i) {
        auto* sel = new QFrame(this);
        sel->setFrameShape(QFrame::Panel);
        sel->setFrameShadow(QFrame::Raised);
        sel->setAutoFillBackground(true);
        QPalette p = sel->palette();
        p.setColor(QPalette::Window, ToQColor(0x808080));
        sel->setPalette(p);
        sel->resize(10, 14);
        sel->setCursor(Qt::PointingHandCursor);
        sel->installEventFilter(this);
        picSelecter.push_back(sel);
        sel->show();
    }
}

void frmWaveDataView::placeSelectors() {
    for (int32_t i = 0; i < n_; ++i) {
        const auto k = static_cast<size_t>(i);
        picSelecter[k]->move(picChCap[k]->x() + picChCap[k]->width() - 1, picChCap[k]->y());
        picSelecter[k]->raise();
    }
}

// ---------------------------------------------------------------- labels

void frmWaveDataView::setTimeLabels() {
    if (auto pattern = TimePatternForRate(viewHeader_.Rate)) timeFormat_ = *pattern;
    const int32_t rate = ViewRate(viewHeader_);
    const auto texts = TimeLabelTexts(picWaveGraph->width(), viewStart_, viewEnd_, rate, timeFormat_);
    startTime_ = viewStart_ / static_cast<double>(rate);
    for (size_t k = 0; k < texts.size(); ++k) {
        QLabel* label = lblTime[k];
        label->setText(QString::fromStdString(texts[k]));
        // A rate outside the table gives times in the general number form, up to 15 digits: the
        // label grows to show them whole and is placed again by its new width.
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() + 4;
        label->resize(std::max(kTimeLabelWidth, needed), label->height());
    }
    placeTimeLabels();
}

void frmWaveDataView::setScaleLabels() {
    for (int32_t i = 0; i < n_; ++i) {
        const auto k = static_cast<size_t>(i);
        lblGND[k]->setText(QString::fromStdString(GeneralText(chOffSet[k])));
        lblFS_P[k]->setText(QString::fromStdString(GeneralText(chFullScale[k] + chOffSet[k])));
        lblFS_M[k]->setText(QString::fromStdString(GeneralText(chOffSet[k] - chFullScale[k])));
    }
}

void frmWaveDataView::showUnitLabels() {
    for (int32_t i = 0; i < n_; ++i) {
        lblUnit[static_cast<size_t>(i)]->setText(
            QString::fromStdString("[" + GetCsvItem(viewHeader_.VertUnits, i + 1) + "]"));
    }
}

void frmWaveDataView::showChCaptions() {
    for (int32_t i = 0; i < n_; ++i) {
        lblCHCap[static_cast<size_t>(i)]->setText(QString::fromStdString(GetCsvItem(viewHeader_.Series, i + 1)));
    }
}

// ---------------------------------------------------------------- drawing

void frmWaveDataView::waveViewWork(bool autoSw) {
    WaveReadAheadPtr ahead = std::move(readAhead_);  // stopped at any return before the reading
    try {
        setTimeLabels();
        setScaleLabels();
        showUnitLabels();
        showChCaptions();
        clsMakeSpecialFolder folders;
        const std::string tmp = AddBackslash(folders.GetCommonAppDataPath_WithZendal("Zendal")) + "tmp";
        const std::string caption = ViewCaption(viewHeader_.DataSet, fileInfo_.FilePath[0], tmp, viewStart_, viewEnd_,
                                                ViewRate(viewHeader_), timeFormat_);
        setWindowTitle(QString::fromStdString(caption));
    } catch (const std::exception&) {
        return;  // a header that cannot give the labels (a rate of 0): nothing is drawn
    }
    if (!ViewFilesUsable(fileInfo_, viewHeader_, n_)) return;  // nothing drawn, the commands stay disabled
    readWaveData(autoSw, std::move(ahead));
    if (workCancel) return;
    if (unloadMe) {
        unloadSelf();
        return;
    }
    // A file shortened while it was being read has left columns unread: told as at the start, and
    // the half-drawn view offers no command.
    if (!ViewDataFilesReadable(fileInfo_)) return;
    wideGraph_ = picWaveGraph->width() > Val(viewHeader_.NumSamps);
    cmdSave->setEnabled(true);
    cmdCSVSave->setEnabled(true);
    cmdPrinter->setEnabled(true);
    chkCur->setEnabled(true);
    for (auto* b : cmdSet) b->setEnabled(true);
}

void frmWaveDataView::readWaveData(bool autoSw, WaveReadAheadPtr ahead) {
    const auto n = static_cast<size_t>(n_);
    last_.assign(n, DrawnColumn{});
    hasLast_.assign(n, false);
    repaintAt_.assign(n, -1);
    drawnTo_.assign(n, -1);
    // The first showing comes at the screen's pace too, so a drawing shorter than that paints each
    // strip once, whatever its scale did meanwhile; so does the first serving of events, so a
    // drawing shorter than a frame paints the window once, when it is complete.
    lastShownMs_ = lastServedMs_ = platform::clock().monotonicMs();
    // The first showing copies the whole off-screen picture: columns that no sample reaches (a
    // range shorter than the graph) and strips whose scale never grows still show their grid.
    unshown_ = QRegion(0, 0, geo_.graphWidth, geo_.GraphHeight());
    platform::RunGuard busy(this, platform::CloseDuringRun::Defer);
    drawing_ = true;
    struct EndDrawing {
        bool& flag;
        ~EndDrawing() { flag = false; }
    } end{drawing_};
    try {
        slopes_.assign(n, 1.0f);
        for (int32_t i = 0; i < n_; ++i) slopes_[static_cast<size_t>(i)] = ChannelSlope(viewHeader_, i);
        WaveReadHooks hooks;
        hooks.columnDone = [this, autoSw](int32_t chBase, int32_t m, int32_t col) {
            for (int32_t j = 0; j < m; ++j) {
                if (chBase + j < n_) drawWaveColumn(chBase + j, col, autoSw);
            }
            showDirty(false);
        };
        // Events are served at the screen's pace: each serving paints the windows that changed,
        // and a newly shown window is painted whole.
        hooks.serveEvents = [this] {
            const int64_t ms = platform::clock().monotonicMs();
            if (ms - lastServedMs_ < kScreenFrameMs) return;
            lastServedMs_ = ms;
            platform::pump().doEvents();
        };
        // A close requested meanwhile is held back until the drawing has stopped after its column.
        hooks.stopRequested = [this, &busy] {
            if (busy.closeRequested()) unloadMe = true;
            return workCancel || unloadMe;
        };
        ReadWaveColumns(fileInfo_, geo_.graphWidth, true, viewColumns_, hooks, std::move(ahead));
    } catch (const std::exception&) {
        // A failure ends the reading; what was drawn stays.
    }
    try {
        showDirty();
    } catch (const std::exception&) {
    }
    if (viewColumns_.size() < n) viewColumns_.resize(n, WaveColumnData(geo_.graphWidth));
}

ColumnScale frmWaveDataView::scaleOf(int32_t ch) const {
    const auto k = static_cast<size_t>(ch);
    ColumnScale s;
    s.factor = chPixelFactor[k];
    s.y0 = BaseRow(s.factor, chOffSet[k], geo_.ChCenter(ch));
    s.slope = slopes_[k];
    s.top = geo_.StripTop(ch);
    s.bottom = s.top + geo_.stripHeight;
    s.color = chForeColor[k];
    return s;
}

void frmWaveDataView::drawWaveColumn(int32_t ch, int32_t col, bool autoSw) {
    const auto k = static_cast<size_t>(ch);
    const WaveColumnData& c = viewColumns_[k];
    const int16_t mx = c.MaxDat[static_cast<size_t>(col)], mn = c.MinDat[static_cast<size_t>(col)];
    const float cand = FullScaleCandidate(mx, mn, slopes_[k]);
    const float fNew = PixelFactorFor(geo_.stripHeight, cand);
    if ((autoSw && chPixelFactor[k] > fNew) || (chFullScale[k] == 0 && cand != 0)) {
        chPixelFactor[k] = fNew;
        chFullScale[k] = cand;
        // The strip and its scale labels are repainted from the reduction when it is next shown:
        // the same picture as repainting it now, without repainting it at every growth in between.
        repaintAt_[k] = col;
        drawnTo_[k] = col;
        markStrip(ch);
        return;
    }
    const ColumnScale s = scaleOf(ch);
    if (repaintAt_[k] >= 0) {
        drawnTo_[k] = col;  // painted after the strip's repaint
    } else {
        last_[k] = PaintColumn(picWaveSub, col, mx, mn, s, col > 0 && hasLast_[k] ? &last_[k] : nullptr, nullptr);
        hasLast_[k] = true;
        setStripAsGrid(ch, false);
    }
    dirtyLeft_ = std::min(dirtyLeft_, std::max(col - 1, 0));
    dirtyRight_ = std::max(dirtyRight_, col);
    dirtyTop_ = std::min(dirtyTop_, s.top);
    dirtyBottom_ = std::max(dirtyBottom_, s.bottom);
}

void frmWaveDataView::paintColumns(int32_t ch, int32_t lastCol) {
    repaintStrip(ch, lastCol);
    markStrip(ch);
}

void frmWaveDataView::repaintStrip(int32_t ch, int32_t lastCol) {
    const auto k = static_cast<size_t>(ch);
    const int32_t top = geo_.StripTop(ch);
    if (stripAsGrid(ch)) {
        // Nothing drawn on the empty strip yet (a first draw's first growth): of the restoring
        // below only the row under the strip, which the fill covers, would change.
        picWaveSub.box(0, top + geo_.stripHeight, geo_.graphWidth, top + geo_.stripHeight, picWaveSub.backColor(), true);
    } else {
        picWaveSub.box(0, top, geo_.graphWidth, top + geo_.stripHeight, picWaveSub.backColor(), true);
        picWaveSub.copyFrom(picWaveGrid, 0, top, geo_.graphWidth, geo_.stripHeight, 0, top);
    }
    const ColumnScale s = scaleOf(ch);
    const WaveColumnData& c = viewColumns_[k];
    RedrawFlags flags;
    DrawnColumn prev{};
    bool havePrev = false;
    for (int32_t col = 0; col <= lastCol && col < c.Columns(); ++col) {
        if (!c.IsRead(col)) continue;
        prev = PaintColumn(picWaveSub, col, c.MaxDat[static_cast<size_t>(col)], c.MinDat[static_cast<size_t>(col)], s,
                           havePrev ? &prev : nullptr, &flags);
        havePrev = true;
    }
    setStripAsGrid(ch, !havePrev);
    last_[k] = prev;
    hasLast_[k] = havePrev;
}

void frmWaveDataView::markStrip(int32_t ch) {
    const int32_t top = geo_.StripTop(ch);
    dirtyLeft_ = 0;
    dirtyRight_ = std::max(dirtyRight_, geo_.graphWidth - 1);
    dirtyTop_ = std::min(dirtyTop_, top);
    dirtyBottom_ = std::max(dirtyBottom_, top + geo_.stripHeight);
}

void frmWaveDataView::showDirty(bool now) {
    if (dirtyRight_ >= dirtyLeft_ && dirtyBottom_ >= dirtyTop_) {
        unshown_ += QRect(dirtyLeft_, dirtyTop_, dirtyRight_ - dirtyLeft_ + 1, dirtyBottom_ - dirtyTop_ + 1);
    }
    dirtyLeft_ = INT32_MAX;
    dirtyRight_ = -1;
    dirtyTop_ = INT32_MAX;
    dirtyBottom_ = -1;
    if (unshown_.isEmpty()) return;
    // While drawing, the picture is shown at the screen's pace rather than after every column; a
    // strip whose scale grew, which is repainted whole, at most 20 times a second.
    const int64_t ms = platform::clock().monotonicMs();
    const bool rescaled = std::any_of(repaintAt_.begin(), repaintAt_.end(), [](int32_t c) { return c >= 0; });
    if (!now && ms - lastShownMs_ < (rescaled ? 50 : kScreenFrameMs)) return;
    lastShownMs_ = ms;
    paintDeferredStrips();
    // Only what changed since the last showing goes onto the visible picture.
    for (const QRect& r : unshown_) {
        picWaveGraph->picture().copyFrom(picWaveSub, r.x(), r.y(), r.width(), r.height(), r.x(), r.y());
    }
    unshown_ = QRegion();
    picWaveGraph->picture().refresh();
}

void frmWaveDataView::paintDeferredStrips() {
    for (int32_t ch = 0; ch < static_cast<int32_t>(repaintAt_.size()); ++ch) {
        const auto k = static_cast<size_t>(ch);
        const int32_t from = repaintAt_[k];
        if (from < 0) continue;
        repaintAt_[k] = -1;
        const std::string text = GeneralText(chFullScale[k]);
        lblFS_P[k]->setText(QString::fromStdString(text));
        lblFS_M[k]->setText(QString::fromStdString("-" + text));
        repaintStrip(ch, from);
        // Then the columns read since, as they would have been painted one by one.
        const ColumnScale s = scaleOf(ch);
        const WaveColumnData& c = viewColumns_[k];
        for (int32_t col = from + 1; col <= drawnTo_[k] && col < c.Columns(); ++col) {
            if (!c.IsRead(col)) continue;
            last_[k] = PaintColumn(picWaveSub, col, c.MaxDat[static_cast<size_t>(col)], c.MinDat[static_cast<size_t>(col)],
                                   s, col > 0 && hasLast_[k] ? &last_[k] : nullptr, nullptr);
            hasLast_[k] = true;
            setStripAsGrid(ch, false);
        }
    }
}

void frmWaveDataView::redrawChannel(int32_t ch) {
    drawStripGrid(ch);
    if (ch < static_cast<int32_t>(viewColumns_.size())) paintColumns(ch, geo_.graphWidth - 1);
    showDirty();
}

void frmWaveDataView::readWaveDataForPrinter(int32_t columns, std::vector<WaveColumnData>& printColumns,
                                             const std::function<void(int32_t ch, int32_t col)>& printWaveColumn) {
    WaveReadHooks hooks;
    hooks.columnDone = [&](int32_t chBase, int32_t m, int32_t col) {
        for (int32_t j = 0; j < m; ++j) {
            if (printWaveColumn) printWaveColumn(chBase + j, col);
        }
    };
    ReadWaveColumns(fileInfo_, columns, false, printColumns, hooks);
}

// ---------------------------------------------------------------- cursors and measurements

int32_t frmWaveDataView::getMouseCh(float Y) const { return ChannelAtY(Y, picWaveGraph->height(), n_); }

void frmWaveDataView::picWaveGraph_MouseDown(Qt::MouseButton button, float X, float Y) {
    mouseCh = getMouseCh(Y);
    if (button != Qt::LeftButton || mouseCh >= static_cast<int32_t>(linCursor1.size())) return;
    const auto k = static_cast<size_t>(mouseCh);
    auto within = [X](double x) { return static_cast<float>(X - 5) < x && x < static_cast<float>(X + 5); };
    if (within(linCursor2[k]->X1())) {
        dragCursor = 1;
        dragging = true;
    }
    if (within(linCursor1[k]->X1())) {
        dragCursor = 0;
        dragging = true;
    }
    if (dragging) {
        if (cursorUnion) {
            for (int32_t i = 0; i < n_; ++i) CursorMove(i, dragCursor, X);
        }
    } else {
        picSelecter_Click(mouseCh);
    }
}

void frmWaveDataView::picWaveGraph_MouseMove(float X, float) {
    if (!dragging || !cursorOn) return;
    if (X < 0) X = 0;
    if (wideGraph_) {
        const double lastSample = Val(viewHeader_.NumSamps) - 1;
        if (static_cast<double>(X) > lastSample) X = static_cast<float>(lastSample);
    } else if (X > static_cast<float>(picWaveGraph->width() - 1)) {
        X = static_cast<float>(picWaveGraph->width() - 1);
    }
    if (cursorUnion) {
        for (int32_t i = 0; i < n_; ++i) CursorMove(i, dragCursor, X);
    } else {
        CursorMove(mouseCh, dragCursor, X);
    }
}

void frmWaveDataView::picWaveGraph_MouseUp() { dragging = false; }

void frmWaveDataView::CursorMove(int32_t chNum, int32_t CurNum, float X) {
    if (chNum < 0 || chNum >= n_ || chNum >= static_cast<int32_t>(linCursor1.size())) return;
    if (CurNum != 0 && CurNum != 1) return;
    const auto k = static_cast<size_t>(chNum);
    QLabel* value = CurNum == 0 ? lblCurData1[k] : lblCurData2[k];
    try {
        const float s = ChannelSlope(viewHeader_, chNum);
        if (k >= viewColumns_.size() || viewColumns_[k].Columns() == 0) throw ViewerRunError("nothing read yet");
        const WaveColumnData& col = viewColumns_[k];
        // A cursor stops at the last sample that exists: a graph wider than the data, or a data file
        // shorter than its header, leaves columns on the right that hold nothing to read.
        if (const int32_t lastRead = LastReadColumn(col); lastRead >= 0 && X > static_cast<float>(lastRead)) {
            X = static_cast<float>(lastRead);
        }
        const int32_t c = std::clamp(static_cast<int32_t>(std::nearbyint(X)), 0, col.Columns() - 1);
        const int32_t y = PointerRow(col.FstDat[static_cast<size_t>(c)], s, chPixelFactor[k], chOffSet[k],
                                     geo_.ChCenter(chNum), geo_.StripTop(chNum), geo_.stripHeight);
        LineControl* line = CurNum == 0 ? linCursor1[k] : linCursor2[k];
        QFrame* pointer = CurNum == 0 ? shpPointer1[k] : shpPointer2[k];
        QLabel* time = CurNum == 0 ? lblCurTime1[k] : lblCurTime2[k];
        line->setPoints(X, line->Y1(), X, line->Y2());
        pointer->move(static_cast<int>(std::nearbyint(X - 2)), y);
        const CursorReading r = ReadCursor(col, X, picWaveGraph->width(), s, ViewRate(viewHeader_), viewStart_,
                                           timeFormat_);
        value->setText(QString::fromStdString(r.value));
        time->setText(QString::fromStdString(r.time));
    } catch (const std::exception&) {
        value->setText(QStringLiteral("OVER"));
    }
    fitCaptionTexts();
}

void frmWaveDataView::chkCur_Click() {
    if (!laidOut_) {
        cursorOn = chkCur->isChecked();
        return;
    }
    if (chkCur->isChecked()) {
        for (int32_t i = 0; i < n_; ++i) {
            const auto k = static_cast<size_t>(i);
            linCursor1[k]->show();
            shpPointer1[k]->show();
            linCursor2[k]->show();
            shpPointer2[k]->show();
            CursorMove(i, 0, static_cast<float>(linCursor1[k]->X1()));
            CursorMove(i, 1, static_cast<float>(linCursor2[k]->X1()));
        }
        for (QWidget* w : {static_cast<QWidget*>(cmdCurCut), static_cast<QWidget*>(chkCurUnion),
                           static_cast<QWidget*>(chkCurMaxMin), static_cast<QWidget*>(chkCurAve)}) {
            w->setEnabled(true);
        }
        cursorOn = true;
    } else {
        for (int32_t i = 0; i < n_; ++i) {
            const auto k = static_cast<size_t>(i);
            linCursor1[k]->hide();
            shpPointer1[k]->hide();
            linCursor2[k]->hide();
            shpPointer2[k]->hide();
        }
        for (QWidget* w : {static_cast<QWidget*>(cmdCurCut), static_cast<QWidget*>(chkCurUnion),
                           static_cast<QWidget*>(chkCurMaxMin), static_cast<QWidget*>(chkCurAve)}) {
            w->setEnabled(false);
        }
        cursorOn = false;
    }
}

void frmWaveDataView::chkCurUnion_Click() { cursorUnion = chkCurUnion->isChecked(); }

void frmWaveDataView::chkCurMaxMin_Click() {
    const bool on = chkCurMaxMin->isChecked();
    for (int32_t i = 0; i < n_ && i < static_cast<int32_t>(linMax.size()); ++i) {
        const auto k = static_cast<size_t>(i);
        if (!on) {
            linMax[k]->hide();
            linMin[k]->hide();
            continue;
        }
        try {
            const auto [first, last] = CursorSection(static_cast<float>(linCursor1[k]->X1()), static_cast<float>(linCursor2[k]->X1()));
            const Extremes e = MeasureExtremes(viewColumns_.at(k), first, last, ChannelSlope(viewHeader_, i),
                                               ViewRate(viewHeader_), viewStart_, timeFormat_);
            lblMaxDat[k]->setText(QString::fromStdString(e.maxValue));
            lblMaxCnt[k]->setText(QString::fromStdString(e.maxTime));
            lblMinDat[k]->setText(QString::fromStdString(e.minValue));
            lblMinCnt[k]->setText(QString::fromStdString(e.minTime));
            if (!e.found) continue;  // nothing but columns right of the data between the cursors
            linMax[k]->setPoints(e.maxColumn, linMax[k]->Y1(), e.maxColumn, linMax[k]->Y2());
            linMin[k]->setPoints(e.minColumn, linMin[k]->Y1(), e.minColumn, linMin[k]->Y2());
            linMax[k]->show();
            linMin[k]->show();
        } catch (const std::exception&) {
            lblMaxDat[k]->setText(QStringLiteral("OVER"));
            lblMinDat[k]->setText(QStringLiteral("OVER"));
        }
    }
    fitCaptionTexts();
}

void frmWaveDataView::chkCurAve_Click() {
    const bool on = chkCurAve->isChecked();
    for (int32_t i = 0; i < n_ && i < static_cast<int32_t>(linAve.size()); ++i) {
        const auto k = static_cast<size_t>(i);
        if (!on) {
            linAve[k]->hide();
            continue;
        }
        try {
            const auto [first, last] = CursorSection(static_cast<float>(linCursor1[k]->X1()), static_cast<float>(linCursor2[k]->X1()));
            const float s = ChannelSlope(viewHeader_, i);
            const MeanResult m = MeasureMean(viewColumns_.at(k), first, last, s);
            lblAve[k]->setText(QString::fromStdString(m.text));
            if (!m.found) continue;
            if (const auto y = MeanRow(m.mean, s, chPixelFactor[k], chOffSet[k], geo_.ChCenter(i), geo_.StripTop(i),
                                       geo_.stripHeight)) {
                linAve[k]->setPoints(linCursor1[k]->X1(), *y, linCursor2[k]->X1(), *y);
                linAve[k]->show();
            }
        } catch (const std::exception&) {
            lblAve[k]->setText(QStringLiteral("OVER"));
        }
    }
    fitCaptionTexts();
}

void frmWaveDataView::picSelecter_Click(int32_t Index) { toggleChCapFront(Index); }

void frmWaveDataView::toggleChCapFront(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(picChCap.size()) || Index >= static_cast<int32_t>(chCapFront.size())) return;
    const auto k = static_cast<size_t>(Index);
    if (!chCapFront[k]) {
        chCapFront[k] = true;
        picChCap[k]->raise();
        picSelecter[k]->raise();
        return;
    }
    chCapFront[k] = false;
    for (int32_t i = 0; i < n_; ++i) {
        chCapFront[static_cast<size_t>(i)] = false;
        picChCap[static_cast<size_t>(i)]->raise();
        picSelecter[static_cast<size_t>(i)]->raise();
    }
}
