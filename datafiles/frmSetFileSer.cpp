/*
 * Builds the editor's fixed-size modal window and runs it. ShowFileSerEditor fills the list with
 * the checked rows in order, sets the rename flags, primes the two boxes from row 1 and hands over
 * the caller's arrays. On first show, Form_Activate records each row's starting name and comma
 * count. Clicking a row loads it into the boxes, and Enter writes a box back to the current row
 * once the checks in frmSetFileSerRules accept it. The prefix and all-series buttons rewrite every
 * row. Set copies the rows into the arrays; Cancel leaves them untouched.
 */
#include "datafiles/frmSetFileSer.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "datafiles/frmSetFileSerRules.h"
#include "platform/Services.h"

namespace {

// The only key code the KeyPress handlers act on; the returnPressed connections pass it.
constexpr int kEnterKey = 13;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Converts twip geometry to pixels at 15 per pixel by integer division: Twips(120, 120, 6360,
// 2400) gives (8, 8, 424, 160).
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

}  // namespace

frmSetFileSer::frmSetFileSer(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // 6600 / 15 = 440 and 6555 / 15 = 437 pixels.
    setFixedSize(6600 / 15, 6555 / 15);

    lvwFileName = new QTreeWidget(this);
    lvwFileName->setGeometry(Twips(120, 120, 6360, 2400));
    lvwFileName->setRootIsDecorated(false);
    lvwFileName->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwFileName->setColumnCount(2);
    lvwFileName->setColumnWidth(0, 2000 / 15);
    lvwFileName->setColumnWidth(1, 2950 / 15);

    fraCap[0] = new QGroupBox(this);
    fraCap[0]->setGeometry(Twips(120, 2640, 6360, 1380));
    lblCap[0] = new QLabel(fraCap[0]);
    lblCap[0]->setGeometry(Twips(180, 360, 1200, 255));
    txtFileName = new QLineEdit(fraCap[0]);
    txtFileName->setGeometry(Twips(1440, 315, 3600, 315));
    Label2 = new QLabel(QStringLiteral(".DAT"), fraCap[0]);
    Label2->setGeometry(Twips(5100, 360, 600, 255));
    lblCap[1] = new QLabel(fraCap[0]);
    lblCap[1]->setGeometry(Twips(180, 720, 6000, 255));
    txtSerName = new QLineEdit(fraCap[0]);
    txtSerName->setGeometry(Twips(180, 975, 6000, 315));

    fraCap[1] = new QGroupBox(this);
    fraCap[1]->setGeometry(Twips(120, 4140, 6360, 780));
    lblCap[2] = new QLabel(fraCap[1]);
    lblCap[2]->setGeometry(Twips(180, 375, 1200, 255));
    txtAutoFileName = new QLineEdit(fraCap[1]);
    txtAutoFileName->setGeometry(Twips(1440, 330, 1500, 315));
    lblCap[3] = new QLabel(fraCap[1]);
    lblCap[3]->setGeometry(Twips(3000, 375, 1980, 255));
    cmdFAutoSet = new QPushButton(fraCap[1]);
    cmdFAutoSet->setGeometry(Twips(5040, 285, 1200, 405));

    fraCap[2] = new QGroupBox(this);
    fraCap[2]->setGeometry(Twips(120, 5040, 6360, 780));
    lblCap[4] = new QLabel(fraCap[2]);
    lblCap[4]->setGeometry(Twips(180, 375, 1200, 255));
    txtAutoSerName = new QLineEdit(fraCap[2]);
    txtAutoSerName->setGeometry(Twips(1440, 330, 3480, 315));
    cmdSAutoSet = new QPushButton(fraCap[2]);
    cmdSAutoSet->setGeometry(Twips(5040, 285, 1200, 405));
    // Form_Activate enables it only when every row's series has the same comma count.
    cmdSAutoSet->setEnabled(false);

    cmdSet = new QPushButton(this);
    cmdSet->setGeometry(Twips(4200, 5940, 1035, 495));
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(5340, 5940, 1035, 495));
    // Enter in the name and series boxes applies them to the row; it must not press a button.
    for (QPushButton* button : {cmdFAutoSet, cmdSAutoSet, cmdSet, cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(lvwFileName, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* clicked) {
        // Editor rows are 1-based, so the list's 0-based index is shifted by one.
        lvwFileName_ItemClick(lvwFileName->indexOfTopLevelItem(clicked) + 1);
    });
    connect(txtFileName, &QLineEdit::returnPressed, this, [this] { txtFileName_KeyPress(kEnterKey); });
    connect(txtSerName, &QLineEdit::returnPressed, this, [this] { txtSerName_KeyPress(kEnterKey); });
    connect(cmdFAutoSet, &QPushButton::clicked, this, [this] { cmdFAutoSet_Click(); });
    connect(cmdSAutoSet, &QPushButton::clicked, this, [this] { cmdSAutoSet_Click(); });
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

void frmSetFileSer::setCaptions() {
    setWindowTitle(Q(GetText(691)));
    // The frame caption joins two texts.
    fraCap[0]->setTitle(Q(GetText(691) + GetText(748)));
    lblCap[0]->setText(Q(GetText(694)));
    lblCap[1]->setText(Q(GetText(696)));
    fraCap[1]->setTitle(Q(GetText(692)));
    lblCap[2]->setText(Q(GetText(694)));
    lblCap[3]->setText(Q(GetText(697)));
    cmdFAutoSet->setText(Q(GetText(698)));
    fraCap[2]->setTitle(Q(GetText(693)));
    lblCap[4]->setText(Q(GetText(695)));
    cmdSAutoSet->setText(Q(GetText(698)));
    cmdSet->setText(Q(GetText(137)));
    cmdCancel->setText(Q(GetText(165)));
    // The second column holds the series names and is captioned so.
    lvwFileName->setHeaderLabels({Q(GetText(631)), Q(GetText(695))});
}

void frmSetFileSer::Form_Load() {
    setCaptions();
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Centres on the primary screen; for a 1920 x 1080 screen at (0, 0), the 440 x 437 dialog
        // goes to (740, 321). With no screen, the position is left as it is.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    // Arms the one-time snapshot that Form_Activate takes on the next show.
    firstActivate_ = true;
}

void frmSetFileSer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, but Form_Activate acts only while firstActivate_ is set.
    Form_Activate();
}

void frmSetFileSer::addRow(const std::string& name, const std::string& series) {
    // The item is appended to the list, so the k-th addRow call becomes row k.
    auto* row = new QTreeWidgetItem(lvwFileName, {Q(name), Q(series)});
    row->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
}

int32_t frmSetFileSer::rowCount() const { return lvwFileName->topLevelItemCount(); }

QTreeWidgetItem* frmSetFileSer::item(int32_t row) const {
    // Row 0 and rows past the end give null, including currentRow_'s initial value of 0.
    return row >= 1 && row <= rowCount() ? lvwFileName->topLevelItem(row - 1) : nullptr;
}

std::string frmSetFileSer::rowName(int32_t row) const {
    const QTreeWidgetItem* it = item(row);
    return it ? S(it->text(0)) : std::string();
}

std::string frmSetFileSer::rowSeries(int32_t row) const {
    const QTreeWidgetItem* it = item(row);
    return it ? S(it->text(1)) : std::string();
}

void frmSetFileSer::setCardReaderRows(std::vector<std::string>* pcFileNames, std::vector<std::string>* seriesNames,
                                      const std::vector<bool>* renameFlags) {
    // Only the pointers are kept; the vectors must outlive the dialog, which ShowFileSerEditor
    // ensures by passing its caller's vectors across exec.
    pcFileNames_ = pcFileNames;
    seriesNames_ = seriesNames;
    renameFlags_ = renameFlags;
}

void frmSetFileSer::Form_Activate() {
    if (!firstActivate_) return;
    // The comma rule and the prefix always refer to the rows as they were when the editor opened.
    const int32_t m = rowCount();
    // Index 0 stays unused so both vectors are indexed by the 1-based row.
    startNames_.assign(static_cast<size_t>(m) + 1, std::string());
    seriesCommaCounts_.assign(static_cast<size_t>(m) + 1, 0);
    for (int32_t k = 1; k <= m; ++k) {
        startNames_[static_cast<size_t>(k)] = rowName(k);
        seriesCommaCounts_[static_cast<size_t>(k)] = CountOccurrences(rowSeries(k), ",");
    }
    // At least two rows, all with row 1's count: counts 2, 2, 3 leave the button disabled, and so
    // does a single row.
    bool same = m >= 2;
    for (int32_t k = 2; k <= m && same; ++k) same = seriesCommaCounts_[static_cast<size_t>(k)] == seriesCommaCounts_[1];
    cmdSAutoSet->setEnabled(same);
    firstActivate_ = false;
    // Enter in a box before any click applies to row 1, the row ShowFileSerEditor primed the boxes
    // from.
    currentRow_ = 1;
}

void frmSetFileSer::lvwFileName_ItemClick(int32_t row) {
    if (!item(row)) return;
    currentRow_ = row;
    lvwFileName->setCurrentItem(item(row));
    const std::string name = rowName(row);
    // A row with an empty name leaves both boxes as they were.
    if (name.empty()) return;
    // CutRight(name, 4) is shown in the box; txtFileName_KeyPress appends ".DAT" again on Enter.
    txtFileName->setText(Q(CutRight(name, 4)));
    const std::string series = rowSeries(row);
    // An empty series keeps the box's previous text.
    if (!series.empty()) txtSerName->setText(Q(series));
}

void frmSetFileSer::txtFileName_KeyPress(int keyCode) {
    if (keyCode != kEnterKey) return;
    const std::string name = S(txtFileName->text());
    QTreeWidgetItem* row = item(currentRow_);
    // The check sees the name without ".DAT". On refusal the row keeps its old name.
    if (row && nameAccepted(name)) row->setText(0, Q(name + ".DAT"));
}

bool frmSetFileSer::nameAccepted(const std::string& name) {
    // What the binary save would refuse is refused here, before any transfer, and the user is
    // told why; the box keeps the text for correction.
    const std::string refusal = PcFileNameRefusal(name);
    if (refusal.empty()) return true;
    // The refused name goes on its own line above the reason, unless it is empty.
    platform::MsgBox((name.empty() ? std::string() : name + "\r\n") + refusal, GetText(183),
                     platform::MsgIcon::Exclamation);
    return false;
}

bool frmSetFileSer::seriesAccepted(const std::string& series, int32_t commaCount) {
    // CheckSeriesText decides which single refusal applies. Each refusal shows its own box and
    // keeps the row's series unchanged.
    switch (CheckSeriesText(series, commaCount)) {
        case SeriesCheck::CountDiffers:
            platform::MsgBox(GetText(699), GetText(541), platform::MsgIcon::Exclamation);
            return false;
        case SeriesCheck::BlankItem:
            platform::MsgBox(GetText(162), GetText(541), platform::MsgIcon::Exclamation);
            return false;
        case SeriesCheck::NotSaved:
            platform::MsgBox(SeriesRefusal(series), GetText(541), platform::MsgIcon::Exclamation);
            return false;
        case SeriesCheck::Ok:
            break;
    }
    return true;
}

void frmSetFileSer::txtSerName_KeyPress(int keyCode) {
    if (keyCode != kEnterKey) return;
    QTreeWidgetItem* row = item(currentRow_);
    // Without a snapshot count for the row (Form_Activate has not run), nothing is applied.
    if (!row || static_cast<size_t>(currentRow_) >= seriesCommaCounts_.size()) return;
    const std::string series = S(txtSerName->text());
    // The text is held to the comma count the row had when the editor opened, not to its current
    // series.
    if (seriesAccepted(series, seriesCommaCounts_[static_cast<size_t>(currentRow_)])) row->setText(1, Q(series));
}

void frmSetFileSer::cmdFAutoSet_Click() {
    const std::string prefix = S(txtAutoFileName->text());
    // Every name the prefix makes must be one the save takes (an empty prefix gives back the
    // names the rows opened with).
    if (!prefix.empty()) {
        // Every prefixed name is checked before any row changes, so the first refusal shows its
        // box and leaves all rows untouched. For prefix "A_" and start name "X.DAT", the name
        // checked is "A_" + CutRight("X.DAT", 4).
        for (int32_t k = 1; k <= rowCount() && static_cast<size_t>(k) < startNames_.size(); ++k)
            if (!nameAccepted(prefix + CutRight(startNames_[static_cast<size_t>(k)], 4))) return;
    }
    for (int32_t k = 1; k <= rowCount() && static_cast<size_t>(k) < startNames_.size(); ++k) {
        // The prefix is added to the starting name, which keeps its ".DAT". "A_" gives "A_X.DAT"
        // however often it is clicked, and an empty prefix restores the starting names.
        item(k)->setText(0, Q(prefix + startNames_[static_cast<size_t>(k)]));
    }
}

void frmSetFileSer::cmdSAutoSet_Click() {
    // With no snapshot, there is no row 1 count to check against.
    if (seriesCommaCounts_.size() < 2) return;
    const std::string series = S(txtAutoSerName->text());
    // Row 1's count stands for all rows, because the button is enabled only when every count is
    // equal.
    if (!seriesAccepted(series, seriesCommaCounts_[1])) return;
    for (int32_t k = 1; k <= rowCount(); ++k) item(k)->setText(1, Q(series));
}

void frmSetFileSer::cmdSet_Click() {
    if (pcFileNames_ && seriesNames_ && renameFlags_) {
        int32_t k = 1;
        // k walks editor rows and j walks the flags; the k-th set flag takes row k. With flags F,
        // T, T, entries 1 and 2 take rows 1 and 2. This matches ShowFileSerEditor adding rows in
        // flag order.
        for (size_t j = 0; j < renameFlags_->size() && k <= rowCount(); ++j) {
            if (!(*renameFlags_)[j]) continue;
            if (j < pcFileNames_->size()) (*pcFileNames_)[j] = rowName(k);
            if (j < seriesNames_->size()) (*seriesNames_)[j] = rowSeries(k);
            ++k;
        }
    }
    // Without the arrays, confirming only closes the dialog.
    accept();
}

// Nothing is written back.
void frmSetFileSer::cmdCancel_Click() { reject(); }

bool ShowFileSerEditor(const std::vector<bool>& checked, std::vector<std::string>& pcFileNames,
                       std::vector<std::string>& seriesNames, std::vector<bool>& renameFlags, QWidget* parent) {
    const size_t n = pcFileNames.size();
    // Entries past the end of checked count as unchecked.
    auto isChecked = [&](size_t i) { return i < checked.size() && checked[i]; };
    bool any = false;
    for (size_t i = 0; i < n; ++i) any = any || isChecked(i);
    // Nothing is checked, so the rename flags are left as they were.
    if (!any) return false;

    frmSetFileSer editor(parent ? parent : QApplication::activeWindow());
    // All flags are cleared, then set only for the rows added below.
    renameFlags.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (!isChecked(i)) continue;
        editor.addRow(pcFileNames[i], i < seriesNames.size() ? seriesNames[i] : std::string());
        renameFlags[i] = true;
    }
    editor.txtFileName->setText(Q(CutRight(editor.rowName(1), 4)));
    // The flags have already been set at this point, yet the editor is not shown.
    if (editor.rowSeries(1).empty()) return false;
    editor.txtSerName->setText(Q(editor.rowSeries(1)));
    editor.setCardReaderRows(&pcFileNames, &seriesNames, &renameFlags);
    // The exec result is not used, so the function returns true whether the user confirmed or
    // cancelled.
    editor.exec();
    return true;
}
