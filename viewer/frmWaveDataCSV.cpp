#include "viewer/frmWaveDataCSV.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTreeView>

#include "core/NumberText.h"
#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "datafiles/CsvOptionParts.h"
#include "datafiles/mdlCsvWrite.h"
#include "platform/Services.h"
#include "viewer/CsvPreviewModel.h"
#include "viewer/CsvPreviewRows.h"
#include "viewer/mdlWaveDataWork.h"
#include "viewer/mdlWaveExport.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

}  // namespace

frmWaveDataCSV::frmWaveDataCSV(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // 2640 twips wider than the original layout, all of it given to the preview, so that the names of
    // the divided files show whole beside their sizes: a base name of twenty Japanese characters with
    // the six digits of the last of 429497 files, beside the figures of the largest view (up to
    // 2147483647, ten digits each).
    setFixedSize(12960 / 15, 4500 / 15);

    Frame2 = new QGroupBox(this);
    Frame2->setGeometry(Twips(120, 120, 4575, 675));
    lblFileName = new platform::qt::ElidedLabel(Frame2);
    lblFileName->setGeometry(Twips(180, 300, 3855, 270));
    lblFileName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblFileName->setAutoFillBackground(true);
    QPalette white = lblFileName->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblFileName->setPalette(white);
    cmdFileName = new QPushButton(QStringLiteral("..."), Frame2);
    cmdFileName->setGeometry(Twips(4140, 300, 315, 255));

    const CsvDivisionGroup division = MakeCsvDivisionGroup(this, NarrowCsvDivision(120, 900));
    fraCSVDivision = division.frame;
    chkDivision = division.check;
    cmbDivision = division.sizes;
    lblCap = division.unit;

    const CsvCoeffGroup coeff = MakeCsvCoeffGroup(this, NarrowCsvCoeff(120, 1680));
    Frame3 = coeff.frame;
    optCoeff = coeff.options;
    Label2 = new QLabel(this);
    Label2->setGeometry(Twips(180, 2760, 4575, 480));
    Label2->setWordWrap(true);

    lvwFileName = new QTreeView(this);
    lvwFileName->setGeometry(Twips(4860, 200, 7980, 3300));
    lvwFileName->setRootIsDecorated(false);
    // Every row is one line high: the view places rows without asking each for its height.
    lvwFileName->setUniformRowHeights(true);
    // The preview tells the files apart by their names: a path too long for its column loses the
    // start of its folder, never the name (the whole path is the row's tool tip).
    lvwFileName->setTextElideMode(Qt::ElideLeft);

    cmdCSVSave = new QPushButton(this);
    cmdCSVSave->setGeometry(Twips(9420, 3720, 1620, 495));
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(11220, 3720, 1620, 495));
    for (QPushButton* b : {cmdFileName, cmdCSVSave, cmdCancel}) b->setAutoDefault(false);

    auto guarded = [this](auto handler) {
        return [this, handler](auto&&...) {
            try {
                handler();
            } catch (const std::exception&) {
                platform::MsgBox(GetText(618), GetText(183), platform::MsgIcon::Exclamation);
            }
        };
    };
    connect(cmdFileName, &QPushButton::clicked, this, guarded([this] { cmdFileName_Click(); }));
    connect(chkDivision, &QCheckBox::clicked, this, guarded([this] { chkDivision_Click(); }));
    connect(cmdCSVSave, &QPushButton::clicked, this, guarded([this] { cmdCSVSave_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, guarded([this] { cmdCancel_Click(); }));

    // Load: centred, captions, the division sizes, the preview's columns.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    setWindowTitle(Q(GetText(433)));
    Frame2->setTitle(Q(GetText(637)));
    division.setCaptions();
    coeff.setCaptions();
    Label2->setText(Q(GetText(171)));
    cmdCSVSave->setText(Q(GetText(433)));
    cmdCancel->setText(Q(GetText(165)));
    division.fillSizes();
    preview_ = new CsvPreviewModel(Q(GetText(631)), Q(GetText(632)), style()->standardIcon(QStyle::SP_FileIcon), this);
    lvwFileName->setModel(preview_);
    // The size column is as wide as the widest row's figures (or its caption); the names take the
    // rest. It is sized by the dialog from every row, not by the view from the first rows it meets.
    QHeaderView* header = lvwFileName->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    fitColumns();
}

void frmWaveDataCSV::initSet(int32_t FNum, int32_t LNum) {
    FNum_ = FNum;
    LNum_ = LNum;
    showSinglePreview();
}

void frmWaveDataCSV::showSinglePreview() {
    preview_->setRows(
        CsvPreviewRows::Single(S(lblFileName->fullText()), static_cast<int64_t>(FNum_) + 1, static_cast<int64_t>(LNum_) + 1));
    fitColumns();
}

void frmWaveDataCSV::showDividedPreview() {
    const int64_t D = cmbDivision->currentText().toLongLong();
    const int64_t M = static_cast<int64_t>(LNum_) - FNum_ + 1;
    if (D >= M || D < 1) return;
    // The names the export writes, from the same rule; each made when the view shows its row.
    preview_->setRows(CsvPreviewRows::Divided(S(lblFileName->fullText()), M, D));
    fitColumns();
}

void frmWaveDataCSV::fitColumns() {
    QHeaderView* header = lvwFileName->header();
    const QFontMetricsF metrics(lvwFileName->font());
    std::array<double, 10> digitAdvance{};
    for (size_t d = 0; d < digitAdvance.size(); ++d)
        digitAdvance[d] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(u'0' + d)));
    int width = header->sectionSizeHint(1);
    if (preview_->rowCount() > 0) {
        const auto widest = static_cast<int>(preview_->rows().widestSizeRow(digitAdvance));
        width = std::max(width, lvwFileName->sizeHintForIndex(preview_->index(widest, 1)).width());
    }
    header->resizeSection(1, width);
}

void frmWaveDataCSV::cmdFileName_Click() {
    std::string title;
    const std::string path = ShowFileDialog(1, 4, "csv", GetDialogText(13), GetDialogText(14), title);
    if (path.empty()) return;
    lblFileName->setText(Q(path));
    chkDivision_Click();
}

void frmWaveDataCSV::chkDivision_Click() {
    if (chkDivision->isChecked()) showDividedPreview();
    else showSinglePreview();
}

void frmWaveDataCSV::cmdCSVSave_Click() {
    if (lblFileName->fullText().isEmpty()) {
        platform::MsgBox(GetText(182), GetText(183), platform::MsgIcon::Exclamation);
        return;
    }
    gWaveCsvInfo.CsvPath = S(lblFileName->fullText());
    if (chkDivision->isChecked()) {
        gWaveCsvInfo.Division = kTrue;
        gWaveCsvInfo.DivisionCount = cmbDivision->currentText().toInt();
    } else {
        gWaveCsvInfo.Division = kFalse;
        gWaveCsvInfo.DivisionCount = 0;
    }
    gWaveCsvInfo.UseCoeff = optCoeff[0]->isChecked() ? kTrue : kFalse;
    gWaveCsvInfo.Cancelled = kFalse;
    okPressed_ = true;
    accept();
}

void frmWaveDataCSV::cmdCancel_Click() {
    gWaveCsvInfo = WaveCsvInfo{};
    gWaveCsvInfo.Cancelled = kTrue;
    okPressed_ = false;
    reject();
}

void frmWaveDataCSV::done(int result) {
    // Cancel, Escape and the close box all leave the record cancelled.
    if (!okPressed_) gWaveCsvInfo.Cancelled = kTrue;
    QDialog::done(result);
}
