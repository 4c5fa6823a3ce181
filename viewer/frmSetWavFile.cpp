/*
 * Lets the user pick data files found by scanning the global data folder, one tab per file, tick
 * channels of the shown file and give a first and last data number, then hands the selection to
 * gWaveViewFileInfo. listWaveFiles scans into waveFiles_, viewFileInfo fills the header labels and
 * channel rows for one tab, showChChecks restores ticks from that file's ChList, and storeChChecks
 * writes the rows back into the file at curFile_ before a tab change or the view command. filling_
 * keeps the row-change handler quiet while the program itself sets check states. closing_ stops
 * focus handling once the dialog closes itself, and gDialogResult is 0 after a view and -1 after
 * any cancel; ShowDataFileChooser refuses a second chooser while one is open.
 */
#include "viewer/frmSetWavFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmSelectFolder.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "viewer/ChooserScanProgress.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Converts twip layout figures into pixels at 15 twips per pixel, truncating: Twips(120, 540,
// 3780, 3660) gives (8, 36, 252, 244).
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

}  // namespace

frmSetWavFile::frmSetWavFile(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // 9435 by 5850 twips gives a fixed 629 by 390 pixel window.
    setFixedSize(9435 / 15, 5850 / 15);

    tbsWavFile = new WaveFileTabs(this);
    tbsWavFile->setGeometry(Twips(120, 120, 9195, 360));
    lvwFileName = new QTreeWidget(this);
    lvwFileName->setGeometry(Twips(120, 540, 3780, 3660));
    lvwFileName->setRootIsDecorated(false);
    lvwFileName->setColumnCount(1);
    // A custom policy makes a right click emit customContextMenuRequested, which is routed to
    // lvwFileName_MouseDown below.
    lvwFileName->setContextMenuPolicy(Qt::CustomContextMenu);

    fraHedCap[0] = new QGroupBox(this);
    fraHedCap[0]->setGeometry(Twips(4020, 480, 5295, 2280));
    // Six caption and value rows, each 315 twips below the last: row i starts at 300 + 315 * i, so
    // row 5 starts at 1875 twips, 125 pixels.
    for (int i = 0; i < 6; ++i) {
        lblHedCap[static_cast<size_t>(i)] = new QLabel(fraHedCap[0]);
        lblHedCap[static_cast<size_t>(i)]->setGeometry(Twips(180, 300 + i * 315, 1500, 255));
        lblHedContents[static_cast<size_t>(i)] = new platform::qt::ElidedLabel(fraHedCap[0]);
        lblHedContents[static_cast<size_t>(i)]->setGeometry(Twips(1740, 300 + i * 315, 1860, 255));
        lblHedContents[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // The data set's row has no unit beside it: its box runs to the frame's edge, so that the
    // sentence shown there for a data file that cannot be read fits whole in either edition.
    lblHedContents[0]->setGeometry(Twips(1740, 300, 3435, 255));
    // The unit labels sit beside value row 3 (the rate) and row 5 (the sample count), at the same
    // 315-twip steps.
    lblHedCap[6] = new QLabel(QStringLiteral("[Hz]"), fraHedCap[0]);
    lblHedCap[6]->setGeometry(Twips(3660, 300 + 3 * 315, 660, 255));
    lblHedCap[7] = new QLabel(QStringLiteral("[Data]"), fraHedCap[0]);
    lblHedCap[7]->setGeometry(Twips(3660, 300 + 5 * 315, 660, 255));

    fraHedCap[1] = new QGroupBox(this);
    fraHedCap[1]->setGeometry(Twips(4020, 2820, 5295, 1380));
    lblHedCap[8] = new QLabel(fraHedCap[1]);
    lblHedCap[8]->setGeometry(Twips(180, 300, 4000, 225));
    txtFstDatNum = new QLineEdit(QStringLiteral("0"), fraHedCap[1]);
    txtFstDatNum->setGeometry(Twips(180, 540, 1260, 270));
    lblHedCap[10] = new QLabel(QStringLiteral("[Data]"), fraHedCap[1]);
    lblHedCap[10]->setGeometry(Twips(1500, 560, 600, 225));
    lblFstSecTime = new QLabel(fraHedCap[1]);
    lblFstSecTime->setGeometry(Twips(2160, 540, 1380, 270));
    lblFstSecTime->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblHedCap[12] = new QLabel(QStringLiteral("[Sec]"), fraHedCap[1]);
    lblHedCap[12]->setGeometry(Twips(3600, 560, 600, 225));
    lblHedCap[9] = new QLabel(fraHedCap[1]);
    lblHedCap[9]->setGeometry(Twips(180, 840, 4000, 225));
    txtLstDatNum = new QLineEdit(QStringLiteral("0"), fraHedCap[1]);
    txtLstDatNum->setGeometry(Twips(180, 1065, 1260, 270));
    lblHedCap[11] = new QLabel(QStringLiteral("[Data]"), fraHedCap[1]);
    lblHedCap[11]->setGeometry(Twips(1500, 1085, 600, 225));
    lblLstSecTime = new QLabel(fraHedCap[1]);
    lblLstSecTime->setGeometry(Twips(2160, 1065, 1380, 270));
    lblLstSecTime->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblHedCap[13] = new QLabel(QStringLiteral("[Sec]"), fraHedCap[1]);
    lblHedCap[13]->setGeometry(Twips(3600, 1085, 600, 225));

    lblHedCap[14] = new QLabel(this);
    lblHedCap[14]->setGeometry(Twips(120, 4320, 3000, 225));
    txtFolder = new QLineEdit(this);
    txtFolder->setGeometry(Twips(120, 4560, 8760, 285));
    txtFolder->setReadOnly(true);
    cmdFolder = new QPushButton(QStringLiteral("..."), this);
    cmdFolder->setGeometry(Twips(8940, 4560, 375, 285));
    cmdWaveView = new QPushButton(this);
    cmdWaveView->setGeometry(Twips(6060, 5040, 1560, 495));
    // Stays disabled until a tick change runs updateViewButton and the selection over all files is
    // usable.
    cmdWaveView->setEnabled(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(7755, 5040, 1560, 495));
    // With no auto-default button, Enter in a data number box reaches returnPressed instead of
    // pressing a button.
    for (QPushButton* b : {cmdFolder, cmdWaveView, cmdCancel}) b->setAutoDefault(false);

    // The first two items act on the shown file's rows only; the last two also rewrite the channel
    // list of every file.
    mnuLstSelect = new QMenu(this);
    mnuLAllSelect = mnuLstSelect->addAction(QString());
    mnuLAllCancel = mnuLstSelect->addAction(QString());
    mnuLstSelect->addSeparator();
    mnuTAllSelect = mnuLstSelect->addAction(QString());
    mnuTAllCancel = mnuLstSelect->addAction(QString());

    // Wraps a handler so that any std::exception it throws shows a message box instead of leaving
    // the slot; the variadic parameter swallows whatever arguments the signal carries, so one
    // wrapper fits every signal used here.
    auto guarded = [this](auto handler) {
        return [this, handler](auto&&...) {
            try {
                handler();
            } catch (const std::exception&) {
                platform::MsgBox(GetText(618), GetText(183), platform::MsgIcon::Exclamation);
            }
        };
    };
    tbsWavFile->onCurrentChanged = guarded([this] { tbsWavFile_Click(); });
    connect(lvwFileName, &QTreeWidget::itemChanged, this, guarded([this] {
                // itemChanged fires for every check state the program sets. Without filling_,
                // viewFileInfo's fresh unticked rows would be stored over the new file's ChList
                // before showChChecks could read it.
                if (!filling_) lvwFileName_ItemCheck();
            }));
    connect(lvwFileName, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        lvwFileName_MouseDown(2, lvwFileName->viewport()->mapToGlobal(pos));
    });
    connect(mnuLAllSelect, &QAction::triggered, this, guarded([this] { mnuLAllSelect_Click(); }));
    connect(mnuLAllCancel, &QAction::triggered, this, guarded([this] { mnuLAllCancel_Click(); }));
    connect(mnuTAllSelect, &QAction::triggered, this, guarded([this] { mnuTAllSelect_Click(); }));
    connect(mnuTAllCancel, &QAction::triggered, this, guarded([this] { mnuTAllCancel_Click(); }));
    connect(txtFstDatNum, &QLineEdit::returnPressed, this, guarded([this] { txtFstDatNum_KeyPress(); }));
    connect(txtLstDatNum, &QLineEdit::returnPressed, this, guarded([this] { txtLstDatNum_KeyPress(); }));
    // QLineEdit has no focus signals, so focus in and out of the two boxes are caught in
    // eventFilter.
    txtFstDatNum->installEventFilter(this);
    txtLstDatNum->installEventFilter(this);
    connect(cmdFolder, &QPushButton::clicked, this, guarded([this] { cmdFolder_Click(); }));
    connect(cmdWaveView, &QPushButton::clicked, this, guarded([this] { cmdWaveView_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, guarded([this] { cmdCancel_Click(); }));
    // Runs in the constructor, so the first scan happens before exec shows the window;
    // listWaveFiles therefore sees isVisible() false and gives the progress window another owner.
    Form_Load();
}

void frmSetWavFile::setCaptions() {
    setWindowTitle(Q(GetText(667)));
    lvwFileName->setHeaderLabels({Q(GetText(668))});
    fraHedCap[0]->setTitle(Q(GetText(192)));
    fraHedCap[1]->setTitle(Q(GetText(669)));
    // Caption texts in the order of the value rows: data set, date, time, rate, channel count,
    // sample count.
    const int ids[] = {194, 197, 198, 199, 202, 208};
    for (int i = 0; i < 6; ++i) lblHedCap[static_cast<size_t>(i)]->setText(Q(GetText(ids[i])));
    lblHedCap[8]->setText(Q(GetText(670)));
    lblHedCap[9]->setText(Q(GetText(671)));
    lblHedCap[14]->setText(Q(GetText(672)));
    cmdWaveView->setText(Q(GetText(507)));
    cmdCancel->setText(Q(GetText(165)));
    mnuLAllSelect->setText(Q(GetText(673)));
    mnuLAllCancel->setText(Q(GetText(674)));
    mnuTAllSelect->setText(Q(GetText(675)));
    mnuTAllCancel->setText(Q(GetText(676)));
}

void frmSetWavFile::Form_Load() {
    setCaptions();
    lvwFileName->header()->resizeSection(0, 3180 / 15);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // Centres on the primary screen: a 1920 by 1080 screen puts the 629 by 390 window at (645,
        // 345).
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    // The pointer shows the hourglass while the folder is scanned.
    platform::qt::BusyPointer busy;
    // Lets pending events run so the pointer change shows before the scan blocks.
    platform::pump().doEvents();
    try {
        listWaveFiles();
        if (!waveFiles_.empty()) {
            txtFstDatNum->setText(QStringLiteral("1"));
            // value() throws std::bad_optional_access when NumSamps does not parse; that is caught
            // below and leaves the last box at "0".
            txtLstDatNum->setText(Q(std::to_string(ParseInt32(waveFiles_[0].header.NumSamps).value())));
            viewSecTime();
        }
    } catch (const std::exception&) {
        // The load ends where it failed; the window keeps what was set up so far.
    }
    // Matches the first tab, which listWaveFiles showed through viewFileInfo(0).
    curFile_ = 0;
}

void frmSetWavFile::listWaveFiles() {
    waveFiles_.clear();
    // The folder text is rewritten through AddBackslash before use, so the scan, txtFolder and the
    // comparison in cmdFolder_Click all see the same text.
    gDataFolder = AddBackslash(gDataFolder);
    std::vector<ChooserFile> files;
    int32_t error = 0;
    {
        // The braces end the progress window before the list is filled; its owner is this dialog
        // when a folder change rescans, otherwise the owner window during the constructor's load.
        ChooserScanProgress progress(isVisible() ? this : platform::qt::OwnerWindow(), gDataFolder);
        error = ScanWaveFiles(gDataFolder, files,
                              [&progress](size_t read, size_t total) { return progress.step(read, total); });
    }
    filling_ = true;
    // The guard's destructor clears filling_ on every way out, including the throw and the early
    // return below.
    struct EndFilling {
        bool& f;
        ~EndFilling() { f = false; }
    } endFilling{filling_};
    txtFolder->setText(Q(gDataFolder));
    if (error != 0 || files.empty()) {
        // One tab with empty text stands for nothing listed; tbsWavFile_Click and
        // lvwFileName_MouseDown both test for that empty text.
        tbsWavFile->setTabs({QString()});
        lvwFileName->clear();
        for (platform::qt::ElidedLabel* l : lblHedContents) l->clear();
        // A scan the user stopped lists nothing and needs no message.
        if (error != 0 && error != kScanStopped) throw std::runtime_error(GetFileErrorText(error));
        return;
    }
    // waveFiles_ takes the scan only on success; after an error it stays empty from the clear
    // above.
    waveFiles_ = std::move(files);
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(waveFiles_.size()));
    for (const ChooserFile& f : waveFiles_) {
        const std::string& path = f.entry.FilePath;
        // The caption is the text after the last '/' plus ".dat": "/data/run1" gives "run1.dat",
        // and a path without '/' is used whole because npos + 1 wraps to 0.
        captions.append(Q(path.substr(path.find_last_of('/') + 1) + ".dat"));
    }
    tbsWavFile->setTabs(captions);
    viewFileInfo(0);
}

void frmSetWavFile::viewFileInfo(int32_t i) {
    const ChooserFile& f = waveFiles_[static_cast<size_t>(i)];
    const HedInfo& h = f.header;
    const auto samps = ParseInt32(h.NumSamps);
    const auto channels = ParseInt32(h.NumSeries);
    // Both counts must parse; otherwise the data set row gets the error text and the other five
    // rows dashes.
    if (!samps || !channels) {
        // A header that reads but promises more samples than its data file holds: the data file is
        // what cannot be read.
        lblHedContents[0]->setText(f.dataShort ? Q(GetText(250)) : QStringLiteral("Hedder Read Error"));
        for (int k = 1; k < 6; ++k) lblHedContents[static_cast<size_t>(k)]->setText(QStringLiteral("-----"));
        return;
    }
    const std::string values[] = {h.DataSet, h.Date, h.Time, h.Rate, h.NumSeries};
    for (int k = 0; k < 5; ++k) lblHedContents[static_cast<size_t>(k)]->setText(Q(values[k]));
    // The sample count is shown from its parsed number, the other values as the header holds them.
    lblHedContents[5]->setText(Q(std::to_string(*samps)));
    // Each tab shown resets the last data number to that file's sample count; the first data
    // number is kept.
    txtLstDatNum->setText(Q(std::to_string(*samps)));
    viewSecTime();
    // The name column is 200 pixels for more than 16 channels and 220 pixels otherwise.
    lvwFileName->header()->resizeSection(0, (*channels > 16 ? 3000 : 3300) / 15);
    filling_ = true;
    lvwFileName->clear();
    for (int32_t k = 1; k <= *channels; ++k) {
        // Row k is named by the k-th comma item of the header's Series text, k counted from 1.
        auto* item = new QTreeWidgetItem(lvwFileName, QStringList{Q(GetCsvItem(h.Series, k))});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    showChChecks(i);
    filling_ = false;
}

void frmSetWavFile::showChChecks(int32_t i) {
    const std::string& list = waveFiles_[static_cast<size_t>(i)].entry.ChList;
    if (list.empty()) return;
    // The item count is commas plus one: "1,3,5" gives 3. Items that do not parse or fall outside
    // 1 to the row count are skipped, so "2,40" with 8 rows ticks row 2 only.
    const int32_t items = CountOccurrences(list, ",") + 1;
    for (int32_t k = 1; k <= items; ++k) {
        const auto n = ParseInt32(GetCsvItem(list, k));
        if (n && *n >= 1 && *n <= lvwFileName->topLevelItemCount()) {
            lvwFileName->topLevelItem(*n - 1)->setCheckState(0, Qt::Checked);
        }
    }
}

void frmSetWavFile::storeChChecks() {
    // With no files lastFileIndex() is -1, so this returns and nothing is indexed.
    if (curFile_ < 0 || curFile_ > lastFileIndex()) return;
    ChooserFile& f = waveFiles_[static_cast<size_t>(curFile_)];
    // Only rows that exist and channels the file has are read.
    const int32_t n = std::min(ChooserChannelCount(f), lvwFileName->topLevelItemCount());
    std::string list;
    for (int32_t k = 1; k <= n; ++k) {
        // Rows 1 and 3 ticked build "1,3," before the trailing comma goes through TrimLastComma.
        if (lvwFileName->topLevelItem(k - 1)->checkState(0) == Qt::Checked) list += std::to_string(k) + ",";
    }
    f.entry.ChList = TrimLastComma(list);
}

void frmSetWavFile::updateViewButton() {
    storeChChecks();
    // The button follows the selection over all files, not just the shown one.
    cmdWaveView->setEnabled(ViewSelectionUsable(waveFiles_));
}

void frmSetWavFile::tbsWavFile_Click() {
    // The placeholder tab from an empty or failed scan has empty text and selects nothing.
    if (tbsWavFile->currentIndex() < 0 || tbsWavFile->tabText(tbsWavFile->currentIndex()).isEmpty()) return;
    if (waveFiles_.empty()) return;
    // The ticks are stored before curFile_ changes, so they go to the file being left.
    storeChChecks();
    curFile_ = static_cast<int16_t>(tbsWavFile->currentIndex());
    viewFileInfo(curFile_);
}

void frmSetWavFile::lvwFileName_ItemCheck() { updateViewButton(); }

void frmSetWavFile::lvwFileName_MouseDown(int button, const QPoint& globalPos, bool popUp) {
    if (button != 2) return;
    // A folder counts as listed when the first tab has text.
    const bool listed = tbsWavFile->count() > 0 && !tbsWavFile->tabText(0).isEmpty();
    for (QAction* a : {mnuLAllSelect, mnuLAllCancel, mnuTAllSelect, mnuTAllCancel}) a->setEnabled(listed);
    if (popUp) mnuLstSelect->popup(globalPos);
}

void frmSetWavFile::setRowChecks(bool checked) {
    // All rows change under filling_, so the callers store the result once through
    // updateViewButton rather than once per row.
    filling_ = true;
    for (int k = 0; k < lvwFileName->topLevelItemCount(); ++k) {
        lvwFileName->topLevelItem(k)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void frmSetWavFile::mnuLAllSelect_Click() {
    setRowChecks(true);
    updateViewButton();
}

void frmSetWavFile::mnuLAllCancel_Click() {
    setRowChecks(false);
    updateViewButton();
}

void frmSetWavFile::mnuTAllSelect_Click() {
    setRowChecks(true);
    for (ChooserFile& f : waveFiles_) {
        std::string list;
        // Every file gets all its channels: three channels give "1,2,3".
        for (int32_t k = 1; k <= ChooserChannelCount(f); ++k) list += (k > 1 ? "," : "") + std::to_string(k);
        f.entry.ChList = list;
    }
    updateViewButton();
}

void frmSetWavFile::mnuTAllCancel_Click() {
    setRowChecks(false);
    for (ChooserFile& f : waveFiles_) f.entry.ChList.clear();
    updateViewButton();
}

// ---------------------------------------------------------------- data numbers

bool frmSetWavFile::validate(QLineEdit* box) {
    // Any text ParseInt32 accepts passes; otherwise the box is restored and focused.
    if (ParseInt32(S(box->text()))) return true;
    showDatNumError(box);
    return false;
}

void frmSetWavFile::showDatNumError(QLineEdit* box) {
    platform::MsgBox(GetText(162), GetText(156), platform::MsgIcon::Exclamation);
    // The box gets back the number it held when it last took the focus.
    box->setText(Q(std::to_string(box == txtFstDatNum ? lastFstDatNum_ : lastLstDatNum_)));
    box->setFocus();
    box->selectAll();
}

void frmSetWavFile::txtFstDatNum_GotFocus() {
    if (!txtFstDatNum->text().isEmpty()) {
        if (const auto v = ParseInt32(S(txtFstDatNum->text()))) lastFstDatNum_ = *v;
    }
    txtFstDatNum->selectAll();
}

void frmSetWavFile::txtLstDatNum_GotFocus() {
    if (const auto v = ParseInt32(S(txtLstDatNum->text()))) lastLstDatNum_ = *v;
    txtLstDatNum->selectAll();
}

void frmSetWavFile::txtFstDatNum_KeyPress() {
    // On success the text is written back from the parsed number.
    if (validate(txtFstDatNum)) txtFstDatNum->setText(Q(std::to_string(*ParseInt32(S(txtFstDatNum->text())))));
    viewSecTime();
}

void frmSetWavFile::txtFstDatNum_LostFocus() {
    validate(txtFstDatNum);
    viewSecTime();
}

void frmSetWavFile::txtLstDatNum_KeyPress() {
    validate(txtLstDatNum);
    viewSecTime();
}

void frmSetWavFile::txtLstDatNum_LostFocus() {
    validate(txtLstDatNum);
    // Leaving the last box also writes the first box back from its parsed number, when it parses.
    if (const auto v = ParseInt32(S(txtFstDatNum->text()))) txtFstDatNum->setText(Q(std::to_string(*v)));
    viewSecTime();
}

void frmSetWavFile::viewSecTime() {
    const auto first = ParseInt32(S(txtFstDatNum->text())), last = ParseInt32(S(txtLstDatNum->text()));
    // The rate comes from the rate row's whole text, even when the label shows it shortened.
    const auto rate = ParseInt32(S(lblHedContents[3]->fullText()));
    // Any unparsed number or a zero rate leaves the seconds labels as they were; a zero rate is
    // never passed to DatNumSeconds.
    if (!first || !last || !rate || *rate == 0) return;
    lblFstSecTime->setText(Q(DatNumSeconds(*first, *rate)));
    lblLstSecTime->setText(Q(DatNumSeconds(*last, *rate)));
}

bool frmSetWavFile::eventFilter(QObject* watched, QEvent* event) {
    // Once the dialog closes itself, focus changes no longer validate, so closing shows no number
    // error.
    if (!closing_ && (watched == txtFstDatNum || watched == txtLstDatNum)) {
        const bool first = watched == txtFstDatNum;
        if (event->type() == QEvent::FocusIn) {
            first ? txtFstDatNum_GotFocus() : txtLstDatNum_GotFocus();
        } else if (event->type() == QEvent::FocusOut && isVisible()) {
            // The error box takes the focus itself; that loss is not a new edit to check.
            if (QApplication::activeModalWidget() == this || QApplication::activeModalWidget() == nullptr) {
                first ? txtFstDatNum_LostFocus() : txtLstDatNum_LostFocus();
            }
        }
    }
    // The base result is returned, so the boxes still get their own focus handling.
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- commands

void frmSetWavFile::cmdFolder_Click() {
    const std::string before = gDataFolder;
    // The folder dialog may change gDataFolder; the copy above tells whether it did.
    ShowSelectFolder(0, this);
    // The pointer shows the hourglass while the folder is scanned.
    platform::qt::BusyPointer busy;
    platform::pump().doEvents();
    // An unchanged folder keeps the list, curFile_ and all ticks.
    if (gDataFolder == before) return;
    curFile_ = 0;
    try {
        listWaveFiles();
        if (!waveFiles_.empty()) {
            txtFstDatNum->setText(QStringLiteral("1"));
            // Unlike the first load, an unparsed sample count leaves the last box as it was.
            if (const auto n = ParseInt32(waveFiles_[0].header.NumSamps)) txtLstDatNum->setText(Q(std::to_string(*n)));
            viewSecTime();
        }
    } catch (const std::exception& e) {
        // Here a scan error is shown with its own text, where the first load stays silent.
        platform::MsgBox(e.what(), GetText(183), platform::MsgIcon::Exclamation);
    }
    // Stays off after a folder change until a tick change runs updateViewButton.
    cmdWaveView->setEnabled(false);
}

void frmSetWavFile::cmdWaveView_Click() {
    // Text that does not parse counts as 0 and so fails the check below 1.
    const int32_t first = ParseInt32(S(txtFstDatNum->text())).value_or(0);
    const int32_t last = ParseInt32(S(txtLstDatNum->text())).value_or(0);
    // Order is checked first: first 5 and last 3 give text 716, while first 0 and last 3 give text
    // 717 and focus the first box.
    if (last < first) {
        platform::MsgBox(GetText(716), GetText(313), platform::MsgIcon::Exclamation, platform::MsgButtons::OkCancel);
        return;
    }
    if (first < 1 || last < 1) {
        platform::MsgBox(GetText(717), GetText(313), platform::MsgIcon::Exclamation, platform::MsgButtons::OkCancel);
        QLineEdit* box = first < 1 ? txtFstDatNum : txtLstDatNum;
        box->setFocus();
        box->selectAll();
        return;
    }
    // The shown file's ticks must be stored before the selection is built from waveFiles_.
    storeChChecks();
    if (!MakeChooserSelection(waveFiles_, first, last, gWaveViewFileInfo)) {
        // A viewer shows at most 128 files together: nothing is handed over, and the window stays
        // so that the user can untick files.
        const std::string text = gLangOffset == 5000
                                     ? "At most 128 files can be viewed together. Untick some files and try again."
                                     : "一度に表示できるファイルは128個までです。チェックを外してから表示してください。";
        platform::MsgBox(text, GetText(313), platform::MsgIcon::Exclamation);
        return;
    }
    // The word is the main window's to read: it says that a selection was handed over.
    gDialogResult = 0;
    // Set before accept() so the focus loss while closing is not checked and closeEvent keeps the
    // 0.
    closing_ = true;
    accept();
}

void frmSetWavFile::cmdCancel_Click() {
    gDialogResult = -1;
    closing_ = true;
    // Calls the base reject directly; the override below sets the same two values.
    QDialog::reject();
}

void frmSetWavFile::reject() {
    // Escape and the close box are a cancel.
    gDialogResult = -1;
    closing_ = true;
    QDialog::reject();
}

void frmSetWavFile::closeEvent(QCloseEvent* event) {
    // Keeps the 0 left by the view command; any other close counts as a cancel.
    if (!closing_) gDialogResult = -1;
    closing_ = true;
    QDialog::closeEvent(event);
}

void ShowDataFileChooser() {
    // A second Open given while the first chooser still scans its folder opens nothing: one click,
    // one chooser.
    static bool open = false;
    if (open) {
        // A refused call reports a cancel, so the caller sees no selection.
        gDialogResult = -1;
        return;
    }
    open = true;
    struct Closed {
        ~Closed() { open = false; }
    } closed;
    // The window lives on the stack under the active window; exec blocks until it closes.
    frmSetWavFile window(QApplication::activeWindow());
    window.exec();
}
