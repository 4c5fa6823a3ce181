/*
 * Implements the converter window. The constructor lays out the widgets in twips, wires each
 * signal to its handler and ends in Form_Load, which sets the captions, centres the window, picks
 * the data folder and lists its files. The list keeps each file's header size in a hidden column,
 * and a row whose header size is empty is ghosted, so it can be neither checked nor converted.
 * cmdCSVSave_Click collects names and check marks, passes them with the panel's settings to
 * ConvertCheckedFiles, and locks the window through progress callbacks while the run lasts. The
 * handlers that set check marks block the list's signals so that lvwFileName_ItemCheck is not
 * re-entered.
 */
#include "datafiles/frmBin_CSV.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <exception>
#include <optional>

#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmBin_CSVFiles.h"
#include "datafiles/frmSelectFolder.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/Services.h"
#include "platform/qt/ElidedLabel.h"
#include "platform/qt/RunGuard.h"

namespace {

// Hidden fourth column holding the header size; ghosted tests whether its text is empty.
constexpr int kHeaderSizeColumn = 3;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// 15 twips per pixel, each value truncated on its own; e.g. 10395 twips wide gives 693 pixels.
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

}  // namespace

frmBin_CSV::frmBin_CSV(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Fixed at 717 x 443 pixels, so the window cannot be resized.
    setFixedSize(10755 / 15, 6645 / 15);

    // The one tab frames the list and the settings panel, which lie over its page.
    tbsSelect = new QTabBar(this);
    tbsSelect->addTab(QString());
    tbsSelect->setExpanding(false);
    tbsSelect->setGeometry(Twips(180, 180, 10395, 420));
    auto* page = new QFrame(this);
    page->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // The page starts 390 twips below the tab bar's top, 30 twips inside the bar's 420-twip
    // height, so it tucks under the tab. The list and the panel are created after it and are
    // therefore stacked above it.
    page->setGeometry(Twips(180, 180 + 390, 10395, 5775 - 390));

    lvwFileName = new QTreeWidget(this);
    lvwFileName->setGeometry(Twips(360, 840, 5265, 4935));
    lvwFileName->setRootIsDecorated(false);
    lvwFileName->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwFileName->setContextMenuPolicy(Qt::CustomContextMenu);
    lvwFileName->setIconSize(QSize(16, 16));

    picSet = new QWidget(this);
    picSet->setGeometry(Twips(5700, 780, 4815, 5115));
    Frame1 = new QGroupBox(picSet);
    Frame1->setGeometry(Twips(120, 0, 4575, 675));
    Frame2 = new QGroupBox(picSet);
    Frame2->setGeometry(Twips(120, 780, 4575, 675));
    for (int i = 0; i < 2; ++i) {
        QGroupBox* frame = i == 0 ? Frame1 : Frame2;
        txtFolder[i] = new QLineEdit(frame);
        txtFolder[i]->setGeometry(Twips(180, 300, 3855, 270));
        cmdFolder[i] = new QPushButton(QStringLiteral("..."), frame);
        cmdFolder[i]->setGeometry(Twips(4140, 300, 315, 255));
    }
    // The shared groups keep their pointers in division_ and coeff_; the window's own fields below
    // point at the same widgets.
    division_ = MakeCsvDivisionGroup(picSet, NarrowCsvDivision(120, 1560));
    fraCSVDivision = division_.frame;
    chkDivision = division_.check;
    cmbDivision = division_.sizes;
    Label1 = division_.unit;
    coeff_ = MakeCsvCoeffGroup(picSet, NarrowCsvCoeff(120, 2340));
    Frame3 = coeff_.frame;
    optCoeff = coeff_.options;
    Label2 = new QLabel(picSet);
    Label2->setGeometry(Twips(180, 3420, 4575, 315));
    cmdCSVSave = new QPushButton(picSet);
    cmdCSVSave->setGeometry(Twips(3000, 3720, 1695, 495));

    // The status line is as high as the text with its underscores, down to the bar.
    progressRow_ = MakeCsvProgressRow(this, {QRect(180, 6000, 9255, 240), QRect(180, 6240, 4155, 255),
                                             QRect(4440, 6300, 1155, 195), QRect(9540, 6060, 1035, 495)});
    lblPrg = progressRow_.status;
    pbrFile = progressRow_.bar;
    lblPrgCnt = progressRow_.count;
    cmdCancel = progressRow_.cancel;

    mnuAllSelect = new QMenu(this);
    mnuASelect = mnuAllSelect->addAction(QString());
    mnuACancel = mnuAllSelect->addAction(QString());

    // Every handler is guarded: an unexpected failure is reported and the window goes on.
    auto guarded = [this](auto handler) {
        // Accepts and ignores any signal arguments, such as clicked's bool. On failure it shows
        // the general file error text (0 is not in the file error table), enables the controls
        // again and clears the wait cursor, so a run that threw leaves the window working.
        return [this, handler](auto&&...) {
            try {
                handler();
            } catch (const std::exception&) {
                platform::MsgBox(GetFileErrorText(0), "", platform::MsgIcon::Exclamation);
                setControlsEnabled(-1);
                unsetCursor();
            }
        };
    };
    connect(cmdFolder[0], &QPushButton::clicked, this, guarded([this] { cmdFolder_Click(0); }));
    connect(cmdFolder[1], &QPushButton::clicked, this, guarded([this] { cmdFolder_Click(1); }));
    connect(cmdCSVSave, &QPushButton::clicked, this, guarded([this] { cmdCSVSave_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, guarded([this] { cmdCancel_Click(); }));
    connect(lvwFileName, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) {
                // Changes reported for the other columns are ignored.
                if (column == 0) lvwFileName_ItemCheck(item);
            });
    connect(lvwFileName, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Passed as button 2, the only button lvwFileName_MouseDown reacts to.
        lvwFileName_MouseDown(2, lvwFileName->viewport()->mapToGlobal(pos));
    });
    connect(mnuASelect, &QAction::triggered, this, [this] { mnuASelect_Click(); });
    connect(mnuACancel, &QAction::triggered, this, [this] { mnuACancel_Click(); });
    Form_Load();
}

void frmBin_CSV::setCaptions() {
    setWindowTitle(Q(GetText(166)));
    tbsSelect->setTabText(0, Q(GetText(527)));
    Frame1->setTitle(Q(GetText(636)));
    Frame2->setTitle(Q(GetText(637)));
    division_.setCaptions();
    coeff_.setCaptions();
    Label2->setText(Q(GetText(171)));
    cmdCSVSave->setText(Q(GetText(433)));
    progressRow_.setCaptions();
    mnuASelect->setText(Q(GetText(677)));
    mnuACancel->setText(Q(GetText(678)));
}

void frmBin_CSV::Form_Load() {
    setCaptions();
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Centred on the primary screen; without one, the window keeps its default place.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    lvwFileName->setColumnCount(4);
    lvwFileName->setHeaderLabels({Q(GetText(631)), Q(GetText(632)), Q(GetText(633)), QStringLiteral("HeadderSize")});
    lvwFileName->setColumnWidth(0, 2000 / 15);
    lvwFileName->setColumnWidth(1, 1200 / 15);
    lvwFileName->setColumnWidth(2, 1750 / 15);
    lvwFileName->setColumnHidden(kHeaderSizeColumn, true);
    lvwFileName->clear();
    // A data folder that no longer exists falls back to the program's folder, and both the read
    // field and the save field start with it.
    if (IsFolderMissing(gDataFolder) != 0) gDataFolder = GetProgramFolder();
    txtFolder[0]->setText(Q(gDataFolder));
    txtFolder[1]->setText(Q(gDataFolder));
    listDataFiles();
    division_.fillSizes();
}

bool frmBin_CSV::ghosted(const QTreeWidgetItem* item) const {
    return item->text(kHeaderSizeColumn).isEmpty();
}

void frmBin_CSV::listDataFiles() {
    // Blocks itemChanged while the rows are built, so setting each check state does not run
    // lvwFileName_ItemCheck.
    const QSignalBlocker block(lvwFileName);
    lvwFileName->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const DataFileEntry& entry : ListDataFiles(gDataFolder)) {
        auto* item = new QTreeWidgetItem(lvwFileName, {Q(entry.name), Q(entry.size), Q(entry.date), Q(entry.headerSize)});
        item->setIcon(0, icon);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setCheckState(0, Qt::Unchecked);
        // A data file without its header cannot be converted: greyed and never checked.
        if (ghosted(item)) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    }
    // The name column is 2000 twips wide, or as wide as its longest name needs.
    lvwFileName->resizeColumnToContents(0);
    lvwFileName->setColumnWidth(0, std::max(2000 / 15, lvwFileName->columnWidth(0)));
}

void frmBin_CSV::setControlsEnabled(int32_t flag) {
    if (flag != -1 && flag != 0) return;
    const bool on = flag == -1;
    // Cancel is in the list too, so while a run holds the window it is disabled along with the
    // rest.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdFolder[0], cmdFolder[1], txtFolder[0], txtFolder[1],
                                                      chkDivision, cmbDivision, optCoeff[0], optCoeff[1], cmdCSVSave,
                                                      cmdCancel, lvwFileName}) {
        w->setEnabled(on);
    }
}

void frmBin_CSV::cmdFolder_Click(int index) {
    // Index 0 is the read folder and 1 the save folder. Either field then shows gDataFolder as it
    // stands after the dialog, and only a change of read folder relists the files.
    ShowSelectFolder(index == 0 ? 0 : 1, this);
    txtFolder[index]->setText(Q(gDataFolder));
    if (index == 0) listDataFiles();
}

void frmBin_CSV::cmdCSVSave_Click() {
    std::vector<std::string> rows;
    std::vector<bool> checked;
    for (int i = 0; i < lvwFileName->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvwFileName->topLevelItem(i);
        rows.push_back(S(item->text(0)));
        // Every row is passed with its check mark, and a ghosted row is always passed as
        // unchecked.
        checked.push_back(item->checkState(0) == Qt::Checked && !ghosted(item));
    }
    CsvConvertSettings settings;
    settings.readFolder = S(txtFolder[0]->text());
    settings.saveFolder = S(txtFolder[1]->text());
    settings.division = chkDivision->isChecked();
    // The combo's text parsed as a number; an empty text gives 0.
    settings.divisionSize = cmbDivision->currentText().toInt();
    // True when the second choice, coefficients not applied, is checked.
    settings.raw = optCoeff[1]->isChecked();

    // The run cannot be interrupted: from its start Escape and the close box do nothing.
    std::optional<platform::RunGuard> running;
    CsvConvertProgress progress;
    progress.begin = [&] {
        // The guard exists only once the converter calls begin, and it lasts until this function
        // returns.
        running.emplace(this, platform::CloseDuringRun::Refuse);
        setControlsEnabled(0);
        setCursor(Qt::WaitCursor);
        // Lets the disabled controls and the wait cursor show before the conversion starts its
        // work.
        platform::pump().doEvents();
        pbrFile->show();
        pbrFile->setValue(0);
        lblPrgCnt->setText(QStringLiteral("0%"));
    };
    progress.show = [this](int32_t percent, const std::string& path, const std::string& doing) {
        pbrFile->setValue(percent);
        lblPrgCnt->setText(QString::number(percent) + "%");
        lblPrg->setPathText(Q(path), Q(doing));
    };
    progress.doEvents = [] { platform::pump().doEvents(); };
    ConvertCheckedFiles(rows, checked, settings, progress);
    // A run that never called begin changed nothing, so nothing is restored. If
    // ConvertCheckedFiles throws, unwinding destroys the guard and the guarded wrapper restores
    // the controls.
    if (running) {
        unsetCursor();
        setControlsEnabled(-1);
    }
}

void frmBin_CSV::cmdCancel_Click() {
    // When RefuseOrDeferClose reports true the window stays open; otherwise the main window's
    // status timer is started, if there is one, and the window closes.
    if (platform::RefuseOrDeferClose(this)) return;
    if (mdiMain* main = mdiMain::Instance(); main && main->tmrStatus) main->tmrStatus->start();
    close();
}

// Unchecks every ghosted row whose name matches the changed item; the blocker keeps these
// setCheckState calls from re-entering this handler.
void frmBin_CSV::lvwFileName_ItemCheck(QTreeWidgetItem* item) {
    const QSignalBlocker block(lvwFileName);
    for (int i = 0; i < lvwFileName->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvwFileName->topLevelItem(i);
        if (row->text(0) == item->text(0) && ghosted(row)) row->setCheckState(0, Qt::Unchecked);
    }
}

void frmBin_CSV::lvwFileName_MouseDown(int button, const QPoint& globalPos) {
    if (button == 2) mnuAllSelect->popup(globalPos);
}

void frmBin_CSV::mnuASelect_Click() {
    // Ghosted rows are skipped, so they stay unchecked.
    const QSignalBlocker block(lvwFileName);
    for (int i = 0; i < lvwFileName->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvwFileName->topLevelItem(i);
        if (!ghosted(row)) row->setCheckState(0, Qt::Checked);
    }
}

void frmBin_CSV::mnuACancel_Click() {
    // Unchecks every row, ghosted or not, with the list's signals blocked.
    const QSignalBlocker block(lvwFileName);
    for (int i = 0; i < lvwFileName->topLevelItemCount(); ++i) lvwFileName->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void RegisterCsvConverter() {
    gMainWindowHooks.showCsvConverter = [] {
        // Lives on the stack: exec blocks until the window closes, and the window is destroyed
        // when the hook returns.
        frmBin_CSV window(mdiMain::Instance());
        window.exec();
    };
}
