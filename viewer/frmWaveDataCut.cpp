/*
 * Builds the cut dialog at fixed positions, fills its check list with channel names from a comma
 * list, and keeps each channel's first and last section time in two vectors that are filled one
 * channel at a time. Ticking channels enables Cut and shows the section times of a ticked channel.
 * Cut writes the ticked channel numbers and the shown times to gWaveCutInfo. setInitSet must run
 * before setFstLstTime, which ignores any index beyond the vectors it sized. Any close other than
 * Cut leaves the result Cancelled through done.
 */
#include "viewer/frmWaveDataCut.h"

#include <QApplication>
#include <QHeaderView>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <algorithm>

#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"
#include "viewer/mdlWaveDataWork.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Twips to pixels at 15 twips a pixel, truncating: 3900 becomes 260 and 255 becomes 17.
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// A right-aligned white box for one section time, used for both the first and the last time.
QLabel* TimeLabel(QWidget* parent, const QRect& r) {
    auto* l = new QLabel(parent);
    l->setGeometry(r);
    // A styled frame: a plain sunken panel's light lower edge vanishes on the white box.
    l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    return l;
}

}  // namespace

frmWaveDataCut::frmWaveDataCut(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(4140 / 15, 5580 / 15);
    lblCaption = new QLabel(this);
    lblCaption->setGeometry(Twips(120, 120, 3900, 255));
    lvwChName = new QTreeWidget(this);
    lvwChName->setGeometry(Twips(120, 420, 3900, 3300));
    lvwChName->setRootIsDecorated(false);
    lvwChName->setColumnCount(1);
    lblSection = new QLabel(this);
    lblSection->setGeometry(Twips(120, 3840, 3900, 255));
    lblFstTime = TimeLabel(this, Twips(120, 4140, 1140, 285));
    Label2 = new QLabel(QStringLiteral("[sec] -"), this);
    Label2->setGeometry(Twips(1320, 4170, 720, 255));
    lblLstTime = TimeLabel(this, Twips(2100, 4140, 1140, 285));
    Label1 = new QLabel(QStringLiteral("[sec]"), this);
    Label1->setGeometry(Twips(3300, 4170, 600, 255));
    cmdWaveCut = new QPushButton(this);
    cmdWaveCut->setGeometry(Twips(840, 4800, 1500, 495));
    cmdWaveCut->setEnabled(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(2520, 4800, 1500, 495));
    for (QPushButton* b : {cmdWaveCut, cmdCancel}) b->setAutoDefault(false);

    // filling_ is set while setInitSet adds and unticks items, so the itemChanged signals fired
    // then do not reach the tick handler.
    connect(lvwChName, &QTreeWidget::itemChanged, this, [this] {
        if (!filling_) lvwChName_ItemCheck();
    });
    connect(cmdWaveCut, &QPushButton::clicked, this, [this] { cmdWaveCut_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Centred on the primary screen; with no screen the dialog keeps its default position.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    setWindowTitle(Q(GetText(700)));
    lblCaption->setText(Q(GetText(791)));
    lblSection->setText(Q(GetText(792)));
    cmdWaveCut->setText(Q(GetText(412)));
    cmdCancel->setText(Q(GetText(165)));
    lvwChName->setHeaderLabels({Q(GetText(668))});
    lvwChName->header()->resizeSection(0, 3180 / 15);
}

void frmWaveDataCut::setInitSet(int32_t lngNumSer, const std::string& strSer) {
    // The name column is 220 px wide for up to eight channels and 200 px beyond that.
    lvwChName->header()->resizeSection(0, (lngNumSer <= 8 ? 3300 : 3000) / 15);
    filling_ = true;
    lvwChName->clear();
    for (int32_t i = 1; i <= lngNumSer; ++i) {
        auto* item = new QTreeWidgetItem(lvwChName, QStringList{Q(GetCsvItem(strSer, i))});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    filling_ = false;
    // Both vectors are sized to the channel count, and a negative count leaves them empty, so
    // setFstLstTime has a bound to check against.
    fstTimes_.assign(static_cast<size_t>(std::max(lngNumSer, 0)), std::string());
    lstTimes_.assign(static_cast<size_t>(std::max(lngNumSer, 0)), std::string());
}

void frmWaveDataCut::setFstLstTime(int32_t lngCnt, const std::string& strF, const std::string& strL) {
    // An index outside the list is dropped without a word.
    if (lngCnt < 0 || static_cast<size_t>(lngCnt) >= fstTimes_.size()) return;
    fstTimes_[static_cast<size_t>(lngCnt)] = strF;
    lstTimes_[static_cast<size_t>(lngCnt)] = strL;
    fitTimeBoxes();
}

void frmWaveDataCut::fitTimeBoxes() {
    // Times at a rate outside the time table carry up to 15 significant digits.
    const QFontMetrics fm(lblFstTime->font());
    int widest = 0;
    for (const auto* times : {&fstTimes_, &lstTimes_}) {
        for (const std::string& t : *times) widest = std::max(widest, fm.horizontalAdvance(Q(t)));
    }
    // The text's room in a box: inside its frame, less QLabel's indent of half an "x" per side.
    const int inside = lblFstTime->contentsRect().width() - fm.horizontalAdvance(QLatin1Char('x'));
    // Nothing happens while the widest time fits, or once the last-time box already sits below the
    // first-time box, so the boxes are rearranged at most once.
    if (widest <= inside || lblLstTime->y() > lblFstTime->y()) return;
    // One line is a box's height plus a 4 px gap, so 285 twips (19 px) give a 23 px line, and the
    // dialog grows by 23 px.
    const int line = lblFstTime->height() + 4;
    // The boxes end at the dialog width less an 8 px margin, the unit label's width and a 4 px
    // gap, so the unit labels stay at the right edge.
    const int boxRight = width() - 8 - Label2->width() - 4;
    lblFstTime->setGeometry(lblFstTime->x(), lblFstTime->y(), boxRight - lblFstTime->x(), lblFstTime->height());
    Label2->move(boxRight + 4, Label2->y());
    lblLstTime->setGeometry(lblFstTime->x(), lblFstTime->y() + line, lblFstTime->width(), lblFstTime->height());
    Label1->move(boxRight + 4, Label2->y() + line);
    for (QWidget* b : {static_cast<QWidget*>(cmdWaveCut), static_cast<QWidget*>(cmdCancel)}) b->move(b->x(), b->y() + line);
    setFixedSize(width(), height() + line);
}

void frmWaveDataCut::lvwChName_ItemCheck() {
    int ticked = 0;
    for (int i = 0; i < lvwChName->topLevelItemCount(); ++i) ticked += lvwChName->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (ticked == 0) {
        cmdWaveCut->setEnabled(false);
        lblFstTime->clear();
        lblLstTime->clear();
        return;
    }
    cmdWaveCut->setEnabled(true);
    // Times already on show stay. Only empty boxes are filled, and the loop does not stop, so the
    // last ticked row's times are the ones shown.
    if (!lblFstTime->text().isEmpty()) return;
    for (int i = 0; i < lvwChName->topLevelItemCount(); ++i) {
        if (lvwChName->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
        lblFstTime->setText(Q(fstTimes_[static_cast<size_t>(i)]));
        lblLstTime->setText(Q(lstTimes_[static_cast<size_t>(i)]));
    }
}

void frmWaveDataCut::cmdWaveCut_Click() {
    std::string list;
    for (int i = 0; i < lvwChName->topLevelItemCount(); ++i) {
        // Channel numbers are 1-based: ticking rows 0 and 2 builds "1,3," before TrimLastComma.
        if (lvwChName->topLevelItem(i)->checkState(0) == Qt::Checked) list += std::to_string(i + 1) + ",";
    }
    // With nothing ticked the dialog stays open and the result is left alone.
    if (list.empty()) return;
    gWaveCutInfo.ChList = TrimLastComma(list);
    gWaveCutInfo.FstTime = S(lblFstTime->text());
    gWaveCutInfo.LstTime = S(lblLstTime->text());
    gWaveCutInfo.Cancelled = kFalse;
    okPressed_ = true;
    accept();
}

void frmWaveDataCut::cmdCancel_Click() {
    gWaveCutInfo.ChList.clear();
    gWaveCutInfo.FstTime.clear();
    gWaveCutInfo.LstTime.clear();
    gWaveCutInfo.Cancelled = kTrue;
    okPressed_ = false;
    reject();
}

// accept, reject, Esc and the window's close box all pass through here, and only Cut sets
// okPressed_.
void frmWaveDataCut::done(int result) {
    if (!okPressed_) gWaveCutInfo.Cancelled = kTrue;
    QDialog::done(result);
}
