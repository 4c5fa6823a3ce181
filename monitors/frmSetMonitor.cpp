/*
 * Builds the monitor chooser: five group boxes of check boxes, one box per monitor window of each
 * kind, with each tick starting from whether that window's record is open. checkAt links a chooser
 * position to its box through MonitorAtChooserPosition, and both the text setup and cmdSet_Click
 * walk every position through it. Set writes one kTrue or kFalse per position into gMoniSelect and
 * raises gMoniSelectOK. Cancel goes through reject, which lowers the flag.
 */
#include "monitors/frmSetMonitor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "mainwin/mdlMainCommands.h"
#include "monitors/MonitorDialogParts.h"
#include "monitors/mdlMonitor.h"

namespace {

// The cell of one check box; each box is drawn 4 pixels narrower than its cell so neighbouring
// columns keep a gap.
constexpr int kBoxW = 105;
constexpr int kBoxH = 22;

// A group of check boxes in columns of `rows`, below the group's title.
template <size_t N>
void PlaceBoxes(QGroupBox* frame, std::array<QCheckBox*, N>& boxes, int rows) {
    for (size_t i = 0; i < N; ++i) {
        boxes[i] = new QCheckBox(frame);
        // Boxes fill a column top to bottom before moving right: with rows 8, box 9 lands in
        // column 1, row 1, at x 115, y 46.
        const int col = static_cast<int>(i) / rows;
        const int row = static_cast<int>(i) % rows;
        boxes[i]->setGeometry(10 + col * kBoxW, 24 + row * kBoxH, kBoxW - 4, kBoxH);
    }
}

QLabel* KindLabel(QGroupBox* frame) {
    // Stands where the frame's (blank) title would be.
    auto* l = new QLabel(frame);
    // The filled background hides the frame's border line behind the label text.
    l->setAutoFillBackground(true);
    l->move(8, 0);
    return l;
}

}  // namespace

frmSetMonitor::frmSetMonitor(QWidget* parent) : QDialog(parent) {
    setFixedSize(690, 364);
    lblCap = new QLabel(this);
    lblCap->setGeometry(12, 8, 660, 20);

    fraNumber = new QGroupBox(this);
    // Sized for 32 boxes in 4 columns of 8: 436 by 208 pixels, padding included.
    fraNumber->setGeometry(8, 32, 4 * kBoxW + 16, 8 * kBoxH + 32);
    fraWave = new QGroupBox(this);
    fraWave->setGeometry(452, 32, 2 * kBoxW + 16, 4 * kBoxH + 32);
    fraCircle = new QGroupBox(this);
    fraCircle->setGeometry(452, 160, 2 * kBoxW + 16, 4 * kBoxH + 32);
    // The two lower groups share the width of the numeric group, clear of the circle group.
    fraX_Y = new QGroupBox(this);
    fraX_Y->setGeometry(8, 252, 2 * kBoxW + 6, 2 * kBoxH + 32);
    fraBar = new QGroupBox(this);
    fraBar->setGeometry(228, 252, 2 * kBoxW + 6, 2 * kBoxH + 32);

    PlaceBoxes(fraNumber, chkNumMoni, 8);
    PlaceBoxes(fraWave, chkWaveMoni, 4);
    PlaceBoxes(fraCircle, chkCircleMoni, 4);
    PlaceBoxes(fraX_Y, chkX_YMoni, 2);
    PlaceBoxes(fraBar, chkBarMoni, 2);
    lblNumCap = KindLabel(fraNumber);
    lblWaveCap = KindLabel(fraWave);
    lblXYCap = KindLabel(fraX_Y);
    lblBarCap = KindLabel(fraBar);
    lblCircleCap = KindLabel(fraCircle);

    cmdSet = new QPushButton(this);
    cmdSet->setGeometry(452, 324, 108, 30);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(572, 324, 108, 30);
    // Without this, a focused button would become the default and Enter would press it.
    for (QPushButton* b : {cmdSet, cmdCancel}) b->setAutoDefault(false);
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    setMonitorTexts();
    // Kinds whose windows are not built into this program cannot be chosen.
    const std::pair<QGroupBox*, MonitorKind> frames[] = {{fraNumber, MonitorKind::Numeric},
                                                         {fraWave, MonitorKind::Wave},
                                                         {fraX_Y, MonitorKind::XY},
                                                         {fraBar, MonitorKind::Bar},
                                                         {fraCircle, MonitorKind::Circle}};
    // A disabled group keeps its boxes unchangeable, and cmdSet_Click then ignores their ticks.
    for (const auto& [frame, kind] : frames) frame->setEnabled(MonitorKindRegistered(kind));
    CentreOnScreen(this);
}

QCheckBox* frmSetMonitor::checkAt(int position) const {
    // Callers walk positions 0 to kMoniTotal-1 and use the result without a null check.
    if (position < 0 || position >= kMoniTotal) return nullptr;
    const MonitorRef ref = MonitorAtChooserPosition(position);
    const auto i = static_cast<size_t>(ref.index);
    switch (ref.kind) {
        case MonitorKind::Numeric: return chkNumMoni[i];
        case MonitorKind::Wave: return chkWaveMoni[i];
        case MonitorKind::XY: return chkX_YMoni[i];
        case MonitorKind::Bar: return chkBarMoni[i];
        case MonitorKind::Circle: return chkCircleMoni[i];
    }
    // Reached only for a kind value outside the five handled cases.
    return nullptr;
}

void frmSetMonitor::setMonitorTexts() {
    setWindowTitle(Q(GetText(753)));
    lblCap->setText(Q(GetText(752)));
    const QString monitor = Q(GetText(737));
    for (int position = 0; position < kMoniTotal; ++position) {
        const MonitorRef ref = MonitorAtChooserPosition(position);
        QCheckBox* box = checkAt(position);
        // The number shown counts from 1 within its kind, so index 0 reads "<monitor text> 1".
        box->setText(monitor + " " + QString::number(ref.index + 1));
        box->setChecked(MonitorRecordOpen(ref));
    }
    const std::pair<QLabel*, int> kinds[] = {
        {lblNumCap, 432}, {lblWaveCap, 431}, {lblXYCap, 430}, {lblBarCap, 738}, {lblCircleCap, 739}};
    for (const auto& [label, id] : kinds) {
        label->setText(Q(GetText(id)) + "  ");
        label->adjustSize();
    }
    // A title of 16 spaces opens a gap in the border where the kind label sits.
    for (QGroupBox* frame : {fraNumber, fraWave, fraX_Y, fraBar, fraCircle}) frame->setTitle(QString(16, ' '));
    cmdCancel->setText(Q(GetText(165)));
    cmdSet->setText(Q(GetText(137)));
}

void frmSetMonitor::cmdSet_Click() {
    for (int position = 0; position < kMoniTotal; ++position) {
        const MonitorRef ref = MonitorAtChooserPosition(position);
        // A kind that cannot be shown keeps its records as they are.
        const bool wanted = MonitorKindRegistered(ref.kind) ? checkAt(position)->isChecked() : MonitorRecordOpen(ref);
        gMoniSelect[static_cast<size_t>(position)] = wanted ? kTrue : kFalse;
    }
    // Set only after every position is written, so a reader of the flag sees a complete
    // gMoniSelect.
    gMoniSelectOK = kTrue;
    accept();
}

void frmSetMonitor::cmdCancel_Click() { reject(); }

void frmSetMonitor::reject() {
    gMoniSelectOK = kFalse;
    QDialog::reject();
}
