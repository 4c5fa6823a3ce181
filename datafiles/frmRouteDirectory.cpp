#include "datafiles/frmRouteDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <exception>
#include <optional>

#include "core/InstrumentCommand.h"
#include "core/NumberText.h"
#include "datafiles/mdlHedDataWork.h"
#include "core/TextCodec.h"
#include "core/clsMakeSpecialFolder.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmSelectFolder.h"
#include "datafiles/frmSetFileSer.h"
#include "datafiles/frmSetFileSerRules.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlCardTransfer.h"
#include "datafiles/mdlCsvWrite.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/Services.h"
#include "platform/qt/ElidedLabel.h"
#include "platform/qt/RunGuard.h"

std::vector<std::string> gMeterFileNames;
std::vector<std::string> gPcFileNames;
std::vector<bool> gRenameFlags;
std::vector<std::string> gSeriesNames;

namespace {

using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;

// Columns of the list: the name, then size, date, and the two one-twip columns the user does not
// see (header size, series).
constexpr int kColSize = 1;
constexpr int kColDate = 2;
constexpr int kColHeaderSize = 3;
constexpr int kColSeries = 4;
constexpr int32_t kPreviewMinHeader = 300;
// A file error without an error number of its own (a header file the program's readers would
// refuse): its box shows the general file error text.
constexpr int32_t kErrHeaderRefused = -1;
// The status of a run stopped while a file was converted: the run stops once that file is written
// whole; then what was finished last.
constexpr int32_t kTextStopsAfterFile = 835;
constexpr int32_t kTextFinishedThenCanceled = 836;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// After a failed exchange: an instrument that cannot be brought back in step is lost for the rest
// of the run, and the box of the exchange that failed has said all there is to say.
bool InstrumentLost(int32_t serial) { return InstrumentLostInRun(serial, kNotConnected); }

// The question before a file is replaced, asked again about a name taken during the row's save.
bool AskOverwrite(const std::string& path) {
    return ConfirmOverwrite(path) != 0;
}

// The data-file icon of the list rows (key "DAT" of the window's image list).
QIcon DataFileIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(14, 4), QPoint(14, 15), QPoint(2, 15)}));
    p.drawLine(10, 0, 10, 4);
    p.drawLine(10, 4, 14, 4);
    p.setPen(QColor(0, 0, 0x80));
    for (int y = 7; y <= 13; y += 2) p.drawLine(4, y, 12, y);
    return QIcon(pixmap);
}

int64_t SizeNumber(const std::string& text) { return static_cast<int64_t>(Val(text)); }

// A header as the card holds it: the text read carries one byte after the file (part of the
// read's contract), which does not belong in a file written from it.
std::string FileHeaderText(const std::string& text) {
    if (!text.empty() && text.back() == '\0') return text.substr(0, text.size() - 1);
    return text;
}

void AppendTempFile(const std::string& path) {
    if (mdiMain* main = mdiMain::Instance(); main && main->txtDelFile) main->txtDelFile->insertPlainText(Q(TempFileListLine(path) + "\n"));
}

}  // namespace

frmRouteDirectory::frmRouteDirectory(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(12960 / 15, 6480 / 15);

    lvwFileName = new QTreeWidget(this);
    lvwFileName->setGeometry(Twips(120, 120, 6300, 5280));
    lvwFileName->setRootIsDecorated(false);
    lvwFileName->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwFileName->viewport()->installEventFilter(this);

    tbsSelect = new QTabBar(this);
    tbsSelect->setGeometry(Twips(6540, 120, 6300, 375));
    tbsSelect->setExpanding(false);
    for (int i = 0; i < 3; ++i) tbsSelect->addTab(QString());

    auto makePage = [this] {
        auto* page = new QWidget(this);
        page->setGeometry(Twips(6540, 495, 6300, 4905));
        page->setAutoFillBackground(true);
        return page;
    };
    picWave = makePage();
    lblHedCap = new QLabel(picWave);
    lblHedCap->setGeometry(Twips(120, 120, 6060, 255));
    txtHead = new QPlainTextEdit(picWave);
    txtHead->setGeometry(Twips(120, 420, 6060, 3750));
    txtHead->setReadOnly(true);
    txtHead->setLineWrapMode(QPlainTextEdit::NoWrap);
    cmdRun = new QPushButton(picWave);
    cmdRun->setGeometry(Twips(4560, 4290, 1620, 495));

    picBinSave = makePage();
    cmdFileSerNameChange = new QPushButton(picBinSave);
    cmdFileSerNameChange->setGeometry(Twips(120, 240, 6060, 495));
    fraFolder = new QGroupBox(picBinSave);
    fraFolder->setGeometry(Twips(120, 960, 6060, 855));
    txtFolder[0] = new QLineEdit(fraFolder);
    txtFolder[0]->setGeometry(Twips(120, 360, 5220, 330));
    cmdFolder[0] = new QPushButton(QStringLiteral("..."), fraFolder);
    cmdFolder[0]->setGeometry(Twips(5400, 345, 540, 360));
    cmdBinSave = new QPushButton(picBinSave);
    cmdBinSave->setGeometry(Twips(4560, 4290, 1620, 495));

    picCSVSave = makePage();
    // The page is wider and taller than the converter's panel, so its groups have a layout of their
    // own: the coefficient group holds the note on strain below its choices, and the division
    // sizes take a line of their own below the check box.
    coeff_ = MakeCsvCoeffGroup(picCSVSave,
                               {QRect(120, 60, 6060, 1500), {QRect(120, 270, 5820, 300), QRect(120, 600, 5820, 300)}});
    Frame3 = coeff_.frame;
    optCoeff = coeff_.options;
    Label2 = new QLabel(Frame3);
    Label2->setGeometry(Twips(120, 930, 5820, 570));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Frame2 = new QGroupBox(picCSVSave);
    Frame2->setGeometry(Twips(120, 1620, 6060, 855));
    txtFolder[1] = new QLineEdit(Frame2);
    txtFolder[1]->setGeometry(Twips(120, 360, 5220, 330));
    cmdFolder[1] = new QPushButton(QStringLiteral("..."), Frame2);
    cmdFolder[1]->setGeometry(Twips(5400, 345, 540, 360));
    division_ = MakeCsvDivisionGroup(picCSVSave, {QRect(120, 2535, 6060, 1140), QRect(120, 330, 5820, 300),
                                                  QRect(360, 690, 1500, 330), QRect(1980, 730, 1500, 255)});
    fraCSVDivision = division_.frame;
    chkDivision = division_.check;
    cmbDivision = division_.sizes;
    Label1 = division_.unit;
    cmdCSVSave = new QPushButton(picCSVSave);
    cmdCSVSave->setGeometry(Twips(4560, 4290, 1620, 495));

    progressRow_ = MakeCsvProgressRow(this, {QRect(120, 5490, 11200, 255), QRect(120, 5820, 9300, 300),
                                             QRect(9540, 5840, 900, 255), QRect(11580, 5760, 1260, 495)});
    lblPrg = progressRow_.status;
    pbrFile = progressRow_.bar;
    lblPrgCnt = progressRow_.count;
    cmdCancel = progressRow_.cancel;

    mnuAllSelect = new QMenu(this);
    mnuASelect = mnuAllSelect->addAction(QString());
    mnuACancel = mnuAllSelect->addAction(QString());

    // Every handler is guarded: an unexpected failure shows a box and the window goes on.
    auto guarded = [this](auto handler) {
        return [this, handler](auto&&...) {
            try {
                (this->*handler)();
            } catch (const std::exception&) {
                MsgBox(GetFileErrorText(0), GetText(336), MsgIcon::Exclamation);
            }
        };
    };
    connect(tbsSelect, &QTabBar::currentChanged, this, guarded(&frmRouteDirectory::tbsSelect_Click));
    // The header preview reads from the instrument: it waits for the monitor cycle as every
    // instrument command does, and then shows the row the user clicked last.
    connect(lvwFileName, &QTreeWidget::itemClicked, this, InstrumentCommand(this, [this] {
                if (QTreeWidgetItem* item = lvwFileName->currentItem()) lvwFileName_ItemClick(item);
            }));
    connect(mnuASelect, &QAction::triggered, this, guarded(&frmRouteDirectory::mnuASelect_Click));
    connect(mnuACancel, &QAction::triggered, this, guarded(&frmRouteDirectory::mnuACancel_Click));
    connect(cmdFileSerNameChange, &QPushButton::clicked, this, guarded(&frmRouteDirectory::cmdFileSerNameChange_Click));
    ConnectInstrumentCommand(cmdRun, this, guarded(&frmRouteDirectory::cmdRun_Click));
    ConnectInstrumentCommand(cmdBinSave, this, guarded(&frmRouteDirectory::cmdBinSave_Click));
    ConnectInstrumentCommand(cmdCSVSave, this, guarded(&frmRouteDirectory::cmdCSVSave_Click));
    connect(cmdCancel, &QPushButton::clicked, this, guarded(&frmRouteDirectory::cmdCancel_Click));
    KeepUsableWhileCommandsWait(cmdCancel);
    connect(cmdFolder[0], &QPushButton::clicked, this, [this] { cmdFolder_Click(0); });
    connect(cmdFolder[1], &QPushButton::clicked, this, [this] { cmdFolder_Click(1); });

    cmdRun->setEnabled(false);
    Form_Load();
}

void frmRouteDirectory::setCaptions() {
    setWindowTitle(Q(GetText(240)));
    tbsSelect->setTabText(0, Q(GetText(507)));
    tbsSelect->setTabText(1, Q(GetText(525)));
    tbsSelect->setTabText(2, Q(GetText(527)));
    cmdRun->setText(Q(GetText(507)));
    lblHedCap->setText(Q(GetText(192)));
    cmdFileSerNameChange->setText(Q(GetText(691)));
    fraFolder->setTitle(Q(GetText(637)));
    cmdBinSave->setText(Q(GetText(434)));
    coeff_.setCaptions();
    Label2->setText(Q(GetText(171)));
    Frame2->setTitle(Q(GetText(637)));
    division_.setCaptions();
    cmdCSVSave->setText(Q(GetText(433)));
    progressRow_.setCaptions();
    mnuASelect->setText(Q(GetText(677)));
    mnuACancel->setText(Q(GetText(678)));
}

void frmRouteDirectory::Form_Load() {
    setCaptions();
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    meterSerial_ = gDialogResult;
    gDialogResult = 0;  // only the view command sets it to 1

    picWave->show();
    picBinSave->hide();
    picCSVSave->hide();
    currentPage_ = 1;
    {
        const QSignalBlocker block(tbsSelect);
        tbsSelect->setCurrentIndex(0);
    }

    lvwFileName->setColumnCount(5);
    lvwFileName->setHeaderLabels({Q(GetText(631)), Q(GetText(632)), Q(GetText(633)), QStringLiteral("HeadderSize"),
                                  QStringLiteral("Series")});
    // The name and date columns are 2400 twips wide so that a name beside its check
    // box and icon, and date and time, show whole in the program's font; the two last columns
    // carry data the user does not see.
    const int widths[] = {2400, 1200, 2400, 1, 1};
    lvwFileName->header()->setMinimumSectionSize(0);
    lvwFileName->header()->setStretchLastSection(false);
    for (int c = 0; c < 5; ++c) lvwFileName->setColumnWidth(c, widths[c] / 15);
    lvwFileName->clear();

    CardProgress& progress = cardProgress();
    const int32_t n = gDirDatCount;
    if (n == 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{cmdCSVSave, cmdBinSave, cmdFileSerNameChange, cmdRun,
                                                          cmdFolder[0], cmdFolder[1], cmbDivision, chkDivision,
                                                          optCoeff[0], optCoeff[1]})
            w->setEnabled(false);
        progress.close();
        return;
    }

    gMeterFileNames.assign(static_cast<size_t>(n), {});
    gPcFileNames.assign(static_cast<size_t>(n), {});
    gRenameFlags.assign(static_cast<size_t>(n), false);
    gSeriesNames.assign(static_cast<size_t>(n), {});

    // One header per row: the load owns the program until the last row has been read.
    std::optional<platform::RunGuard> loading(std::in_place, this, platform::CloseDuringRun::Refuse, true);
    progress.open(GetText(689), GetText(690));
    // The progress window says why the load stands still while the link is brought back in step.
    std::optional<LinkRecoveryNotice> waiting(std::in_place, [&progress](bool on) {
        progress.open(on ? WaitingForInstrumentText() : GetText(689), GetText(690));
    });
    progress.draw(0);
    platform::pump().doEvents();

    const QIcon icon = DataFileIcon();
    // Once the instrument is lost or out of step, the rest of the rows are listed without asking it.
    LinkRun run;
    bool asking = true;
    for (int32_t i = 1; i <= n; ++i) {
        const std::string& row = gDirRows[static_cast<size_t>(i)];
        auto* item = new QTreeWidgetItem(lvwFileName);
        item->setIcon(0, icon);
        item->setText(0, Q(GetCsvItem(row, 1)));
        for (int c = 1; c <= 3; ++c) item->setText(c, Q(GetCsvItem(row, c + 1)));
        const std::string name = GetCsvItem(row, 1);
        gMeterFileNames[static_cast<size_t>(i - 1)] = name;
        gPcFileNames[static_cast<size_t>(i - 1)] = name;

        std::string text;
        HedInfo header;
        std::string series;
        if (asking) {
            readMeterHeader(meterSerial_, CutRight(name, 4), static_cast<int32_t>(Val(GetCsvItem(row, 4))), text,
                            header);
            if (!headerExchangeFailed_) series = GetLineKeyValue(text, "SERIES");
            if (run.outOfStep()) {
                ShowLinkOutOfStep();
                asking = false;
            } else if (headerExchangeFailed_ && InstrumentLost(meterSerial_)) {
                asking = false;
            }
        }
        gSeriesNames[static_cast<size_t>(i - 1)] = series;
        item->setText(kColSeries, Q(series));

        progress.draw(static_cast<float>(i) / static_cast<float>(n));
        platform::pump().doEvents();
    }
    // The headers' series stand only once the instrument is seen in step after the last of them;
    // taken from answers in doubt, they are not the instrument's and none is shown.
    if (!run.finish()) {
        for (int32_t i = 1; i <= n; ++i) {
            gSeriesNames[static_cast<size_t>(i - 1)].clear();
            if (QTreeWidgetItem* item = lvwFileName->topLevelItem(i - 1))
                item->setText(kColSeries, QString());
        }
    }
    waiting.reset();
    // The load is over for the user once its progress window has left the screen: the guard ends
    // after it, so a close given until then is the load's and refused.
    progress.close();
    loading.reset();

    division_.fillSizes();
    savedChecks_.assign(static_cast<size_t>(n), false);
    checkBoxesOn_ = true;
    setCheckBoxes(false);

    if (IsFolderMissing(gDataFolder) != 0 || IsFileMissing(gDataFolder) == 0) gDataFolder = AddBackslash(GetProgramFolder());
    txtFolder[0]->setText(Q(gDataFolder));
    txtFolder[1]->setText(Q(gDataFolder));
}

void frmRouteDirectory::Form_Unload() {
    if (mdiMain* main = mdiMain::Instance(); main && main->tmrStatus) main->tmrStatus->start();
}

void frmRouteDirectory::reject() {
    // A run in progress cannot be left half way (its guard also swallows Escape and the close box).
    if (platform::RefuseOrDeferClose(this)) return;
    QDialog::reject();
}

void frmRouteDirectory::done(int result) {
    // Every way out (Cancel, the close box, Escape, the view command) ends here.
    Form_Unload();
    QDialog::done(result);
}

bool frmRouteDirectory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvwFileName->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) lvwFileName_MouseDown(2, mouse->globalPosition().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

int32_t frmRouteDirectory::readMeterHeader(int32_t serial, const std::string& name, int32_t size, std::string& text,
                                           HedInfo& header) {
    int32_t result = 1;
    headerExchangeFailed_ = false;
    const int32_t read = ReadHedFromMeter(serial, name, size, text);
    if (read != 0) {
        headerExchangeFailed_ = true;
        return read;
    }
    const int32_t check = CheckHedText(text);
    const int32_t parse = check == 0 ? ReadHedText(text, header) : 0;
    if (check != 0 || parse != 0) {
        // What came may not have been this header at all: the next exchange brings the link back
        // in step first.
        DiscardMeterTransfer(serial);
        MsgBox(GetText(538), GetText(249), MsgIcon::Exclamation);
        return check != 0 ? check : parse;
    }
    result = 0;
    return result;
}

void frmRouteDirectory::lvwFileName_ItemClick(QTreeWidgetItem* item) {
    if (!item) return;
    clickedItemText_ = S(item->text(0));
    if (clickedItemText_ == shownItemText_) return;
    showHeader();
    shownItemText_ = clickedItemText_;
    if (currentPage_ == 1) cmdRun->setEnabled(true);
}

void frmRouteDirectory::showHeader() {
    // A run of the window (a download) reads its own headers.
    if (platform::IsRunHeld(this)) return;

    const QList<QTreeWidgetItem*> selected = lvwFileName->selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? lvwFileName->currentItem() : selected.back();
    if (!item || !picWave->isVisibleTo(this)) return;
    const std::string text = S(item->text(0));
    const int32_t headerSize = static_cast<int32_t>(Val(S(item->text(kColHeaderSize))));
    if (text.empty() || headerSize < kPreviewMinHeader) return;

    std::string header;
    HedInfo record;
    readMeterHeader(meterSerial_, CutRight(text, 4), headerSize, header, record);
    if (header.size() < 2) return;
    txtHead->setPlainText(Q(CutRight(header, 2)));
    viewRow_ = lvwFileName->indexOfTopLevelItem(item) + 1;
}

void frmRouteDirectory::setRowTexts(const std::vector<std::string>& names) {
    for (int32_t i = 0; i < rowCount() && i < static_cast<int32_t>(names.size()); ++i)
        lvwFileName->topLevelItem(i)->setText(0, Q(names[static_cast<size_t>(i)]));
}

void frmRouteDirectory::setCheckBoxes(bool on) {
    if (on == checkBoxesOn_) return;
    savedChecks_.resize(static_cast<size_t>(rowCount()), false);
    for (int32_t i = 0; i < rowCount(); ++i) {
        QTreeWidgetItem* item = lvwFileName->topLevelItem(i);
        if (on) {
            item->setCheckState(0, savedChecks_[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
        } else {
            savedChecks_[static_cast<size_t>(i)] = item->data(0, Qt::CheckStateRole).isValid() &&
                                                   item->checkState(0) == Qt::Checked;
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    checkBoxesOn_ = on;
}

void frmRouteDirectory::tbsSelect_Click() {
    const int page = tbsSelect->currentIndex() + 1;
    picWave->setVisible(page == 1);
    picBinSave->setVisible(page == 2);
    picCSVSave->setVisible(page == 3);
    if (page == 1) {
        setCheckBoxes(false);
        setRowTexts(gMeterFileNames);
        currentPage_ = 1;
    } else if (page == 2) {
        setCheckBoxes(true);
        setRowTexts(gPcFileNames);
        txtHead->setPlainText(QString());
        txtFolder[0]->setText(Q(gDataFolder));
        currentPage_ = 2;
        cmdRun->setEnabled(false);
    } else {
        setCheckBoxes(true);
        setRowTexts(gMeterFileNames);
        txtHead->setPlainText(QString());
        txtFolder[1]->setText(Q(gDataFolder));
        currentPage_ = 3;
        cmdRun->setEnabled(false);
    }
    lvwFileName->clearSelection();
    lvwFileName->setCurrentItem(nullptr);
    shownItemText_.clear();
    lvwFileName->setFocus();
}

void frmRouteDirectory::selectPage(int page) { tbsSelect->setCurrentIndex(page - 1); }

void frmRouteDirectory::lvwFileName_MouseDown(int button, const QPoint& globalPos) {
    if (button != 2 || currentPage_ == 1) return;
    mnuAllSelect->popup(globalPos);
}

void frmRouteDirectory::mnuASelect_Click() {
    for (int32_t r = 1; r <= gDirDatCount && r <= rowCount(); ++r) setRowChecked(r, true);
}

void frmRouteDirectory::mnuACancel_Click() {
    for (int32_t r = 1; r <= gDirDatCount && r <= rowCount(); ++r) setRowChecked(r, false);
}

int32_t frmRouteDirectory::rowCount() const { return lvwFileName->topLevelItemCount(); }

bool frmRouteDirectory::rowChecked(int32_t row) const {
    if (row < 1 || row > rowCount()) return false;
    if (!checkBoxesOn_) return savedChecks_.at(static_cast<size_t>(row - 1));
    return lvwFileName->topLevelItem(row - 1)->checkState(0) == Qt::Checked;
}

void frmRouteDirectory::setRowChecked(int32_t row, bool checked) {
    if (row < 1 || row > rowCount()) return;
    if (checkBoxesOn_) lvwFileName->topLevelItem(row - 1)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    else savedChecks_.at(static_cast<size_t>(row - 1)) = checked;
}

std::string frmRouteDirectory::rowText(int32_t row, int column) const {
    if (row < 1 || row > rowCount()) return {};
    return S(lvwFileName->topLevelItem(row - 1)->text(column));
}

void frmRouteDirectory::setStatus(const std::string& text) { lblPrg->setText(Q(text)); }

void frmRouteDirectory::setStatus(const std::string& path, const std::string& doing) {
    lblPrg->setPathText(Q(path), Q(doing));
}

void frmRouteDirectory::setBusyPointer(bool busy) {
    if (busy) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

// ---- Downloads and saves ----

// Cancel stays usable: during a run it stops the run.
void frmRouteDirectory::disableControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{tbsSelect, txtFolder[0], txtFolder[1], cmdFolder[0],
                                                      cmdFolder[1], chkDivision, cmbDivision, optCoeff[0], optCoeff[1],
                                                      cmdCSVSave, cmdBinSave, cmdFileSerNameChange})
        w->setEnabled(false);
    if (currentPage_ == 1) cmdRun->setEnabled(false);
}

void frmRouteDirectory::enableControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{tbsSelect, cmdCancel, txtFolder[0], txtFolder[1], cmdFolder[0],
                                                      cmdFolder[1], chkDivision, cmbDivision, optCoeff[0], optCoeff[1],
                                                      cmdCSVSave, cmdBinSave, cmdFileSerNameChange})
        w->setEnabled(true);
    if (currentPage_ == 1) cmdRun->setEnabled(true);
}

// A run of the window that Cancel stops. Cancel is the one control that stays usable while the run
// waits for the instrument; its click (handled inside that wait) only asks the run to stop. The
// status line says when the program waits for the instrument: after the click, until the exchange
// in flight has returned, and while the link is brought back in step.
class frmRouteDirectory::StoppableRun {
public:
    explicit StoppableRun(frmRouteDirectory& window)
        : window_(window),
          outer_(window.run_),
          usable_(window.cmdCancel),
          waiting_([&window, this](bool on) {
              if (on) {
                  beforeTail_ = window.lblPrg->tailText();
                  beforePath_ = window.lblPrg->fullText().chopped(beforeTail_.size());
                  window.lblPrg->setText(Q(WaitingForInstrumentText()));
              } else {
                  window.lblPrg->setPathText(beforePath_, beforeTail_);
              }
          }) {
        window.cmdCancel->setEnabled(true);
        window.run_ = &run_;
    }
    ~StoppableRun() { window_.run_ = outer_; }
    StoppableRun(const StoppableRun&) = delete;
    StoppableRun& operator=(const StoppableRun&) = delete;

private:
    frmRouteDirectory& window_;
    LinkRun run_;
    LinkRun* outer_;
    platform::UsableDuringRun usable_;
    QString beforePath_, beforeTail_;  // the status the notice stands in for
    LinkRecoveryNotice waiting_;
};

bool frmRouteDirectory::stopped() const { return run_ && run_->stopRequested(); }

bool frmRouteDirectory::runEndsQuietly() { return stopped() || InstrumentLost(meterSerial_); }

void frmRouteDirectory::cmdCancel_Click() {
    if (run_) {
        // The run ends once the exchange in flight has returned; the window stays open. While a
        // downloaded file is converted no instrument is asked: the conversion writes the file under
        // way whole and the run stops there.
        if (!run_->stopRequested()) {
            run_->requestStop();
            setStatus(converting_ ? GetText(kTextStopsAfterFile) : WaitingForInstrumentText());
        }
        return;
    }
    if (platform::RefuseOrDeferClose(this)) return;
    close();
}

void frmRouteDirectory::cmdFolder_Click(int index) {
    try {
        ShowSelectFolder(1, this);
        txtFolder[static_cast<size_t>(index)]->setText(Q(gDataFolder));
    } catch (const std::exception&) {
        MsgBox(GetFileErrorText(0), "", MsgIcon::Exclamation);
    }
}

void frmRouteDirectory::cmdBinSave_Click() { runSave(0); }

void frmRouteDirectory::cmdCSVSave_Click() { runSave(1); }

void frmRouteDirectory::runSave(int32_t mode) {
    {
        // Locked for the whole run: Escape and the close box do nothing, and no other command
        // reaches the instrument until the last row has ended.
        platform::RunGuard busy(this, platform::CloseDuringRun::Refuse, true);
        StoppableRun run(*this);
        disableControls();
        platform::pump().doEvents();
        saveCheckedFiles(mode);
        enableControls();
    }
    platform::pump().doEvents();
}

std::string frmRouteDirectory::binDataPath(int32_t row) const {
    const std::string folder = S(txtFolder[0]->text());
    const std::string name = saveRun_.FreeName(folder, CutRight(rowText(row), 4), SaveRun::PairFiles);
    return name.empty() ? std::string() : AddBackslash(folder) + name + ".dat";
}

bool frmRouteDirectory::outputNamesStorable(int32_t mode, int32_t row) {
    const std::string name = CutRight(rowText(row), 4);
    // The PC name becomes a file name inside the chosen folder, never a path of its own, and one
    // the saved header can carry (the editor's rule); the pair's names, numbered or not, fit.
    if (mode == 0) return PcFileNameRefusal(name).empty() && !binDataPath(row).empty();
    // Numbered files: the most rows the data file can hold (one channel) give the most names and
    // the longest numbers, so the names written after the transfer fit as well.
    return IsPlainFileName(name) &&
           !CsvOutputName(csvRequest(row), SizeNumber(rowText(row, kColSize)) / 2).empty();
}

CsvWriteRequest frmRouteDirectory::csvRequest(int32_t row) {
    CsvWriteRequest request;
    request.name = CutRight(rowText(row), 4);
    request.targetFolder = S(txtFolder[1]->text());
    request.divided = chkDivision->isChecked();
    request.divisionSize = static_cast<int32_t>(Val(S(cmbDivision->currentText())));
    request.physical = optCoeff[0]->isChecked();
    request.divideRule = CsvDivideRule::WheneverChecked;
    request.overwriteAsk = CsvOverwriteAsk::NumberedFilesOnly;
    request.run = &saveRun_;
    return request;
}

void frmRouteDirectory::saveCheckedFiles(int32_t mode) {
    const int32_t rows = rowCount();
    if (rows == 0) return;
    saveRun_ = SaveRun();
    // A folder of many files takes a moment to read, once for the whole run.
    saveRun_.beforeRead = [this](const std::string& folder) {
        setStatus(folder, GetText(kTextReadingFolder));
        platform::pump().doEvents();
    };
    bool any = false;
    for (int32_t r = 1; r <= rows; ++r) any = any || rowChecked(r);
    if (!any) {
        setStatus(GetText(743));
    } else {
        for (int32_t r = 1; r <= rows && !stopped(); ++r) {
            if (!rowChecked(r)) continue;  // the check state at the moment the run reaches the row
            if (SizeNumber(rowText(r, kColSize)) == 0) {
                MsgBox(GetText(744), GetText(183), MsgIcon::Exclamation);
                continue;
            }
            const std::string base = CutRight(rowText(r), 4);
            bool failed = false;
            fileError_ = 0;
            rowRefused_ = false;
            stoppedAfter_.clear();
            // The question is about the file the save replaces: the pair or the CSV file the name
            // means in whatever letter case it exists there, never one this run wrote (the divided
            // CSV asks file by file as it writes). Names the folder cannot store are refused first,
            // before anything of the row is asked or read.
            bool refused = false;
            if (!outputNamesStorable(mode, r)) {
                failed = true;
                fileError_ = kErrBadFileName;
            } else if (mode == 0) {
                refused = !ConfirmPairSave(SavedPairPaths(binDataPath(r), &saveRun_), AskOverwrite, saveRun_);
            } else if (!chkDivision->isChecked()) {
                const CsvWriteRequest request = csvRequest(r);
                refused = PrepareSave(AddBackslash(request.targetFolder) + CsvOutputName(request, 0) + ".csv",
                                      AskOverwrite, &saveRun_)
                              .refused;
            }
            if (refused) {
                setStatus(GetText(745));
                continue;
            }
            if (!failed && mode == 0) downloadFile(0, r, failed);
            else if (!failed) saveCsvFile(r, failed);
            if (rowRefused_) {
                // A file took the row's name during its save and the user kept it: as a No before.
                setStatus(GetText(745));
                continue;
            }
            if (failed && runEndsQuietly()) {
                // No other row is read: no question for this one, no boxes for the rest. A run that
                // lost its instrument, or found its link out of step (a transfer whose bytes may not
                // all be the file's), says once which rows it leaves unsaved, instead of the link's
                // own box; one the user stopped says nothing.
                if (!stopped()) {
                    const bool outOfStep = run_->outOfStep();
                    setStatus(GetText(outOfStep ? 381 : 330));
                    showRowsNotSaved(r);
                    if (outOfStep) NoteLinkOutOfStepShown();
                }
                break;
            }
            if (failed) {
                // A file that could not be written or read is a file error of that file; only a
                // link failure is a USB error.
                const int answer =
                    fileError_ != 0
                        ? MsgBox(base + "\r\n" + GetFileErrorText(fileError_), GetText(183), MsgIcon::Exclamation,
                                 MsgButtons::OkCancel)
                        : MsgBox(GetText(745), GetText(619), MsgIcon::Exclamation, MsgButtons::OkCancel);
                if (answer != platform::kOk) {
                    setStatus(GetText(381));
                    break;
                }
            }
            setStatus(GetText(747));
        }
    }
    // A run stopped during a conversion says which file it finished; nothing else was written.
    if (stopped())
        setStatus(stoppedAfter_, stoppedAfter_.empty() ? GetText(745) : GetText(kTextFinishedThenCanceled));
    gDialogResult = 0;
    lblPrgCnt->clear();
    pbrFile->hide();
}

void frmRouteDirectory::showRowsNotSaved(int32_t failedRow) {
    std::string names = rowText(failedRow);
    for (int32_t r = failedRow + 1; r <= rowCount(); ++r)
        if (rowChecked(r)) names += ", " + rowText(r);
    // Nothing more can be saved: the box only tells, it offers no going on.
    MsgBox(names + "\r\n" + GetText(745), GetText(619), MsgIcon::Exclamation);
}

void frmRouteDirectory::downloadFile(int32_t mode, int32_t row, bool& failed) {
    failed = false;
    // Every failure leaves the status saying what failed, so a view command that ends here does
    // not go on showing the transfer as under way.
    auto failureExit = [&](const std::string& path, const std::string& doing) {
        setStatus(path, doing);
        setBusyPointer(false);
        failed = true;
        platform::pump().doEvents();
    };
    setBusyPointer(true);
    platform::pump().doEvents();
    pbrFile->setValue(0);
    pbrFile->show();
    lblPrgCnt->setText(QStringLiteral("0%"));
    platform::pump().doEvents();

    if (row < 1 || row > rowCount() || row > static_cast<int32_t>(gMeterFileNames.size())) {
        failureExit({}, GetText(250));
        return;
    }
    const std::string cardName = gMeterFileNames[static_cast<size_t>(row - 1)];
    const int32_t headerSize = static_cast<int32_t>(Val(rowText(row, kColHeaderSize)));
    setStatus(cardName, "  " + GetText(564));
    platform::pump().doEvents();

    HedInfo header;
    if (readMeterHeader(meterSerial_, cardName + ".HED", headerSize, headerText_, header) != 0) {
        if (!runEndsQuietly()) ShowBadHeaderMessage();
        failureExit(cardName, "  " + GetText(538));
        return;
    }

    std::string base;
    SavedPair pair;
    if (mode == 0) {
        // Never over a pair this run wrote (a row named as an earlier one but for letter case); the
        // run has checked that the names fit (outputNamesStorable).
        const std::string dataPath = binDataPath(row);
        if (dataPath.empty()) {
            fileError_ = kErrBadFileName;
            failureExit({}, GetFileErrorText(kErrBadFileName));
            return;
        }
        base = CutRight(dataPath, 4);
        pair = SavedPairPaths(dataPath, &saveRun_);
    } else {
        const platform::DateTime now = platform::clock().now();
        base = AddBackslash(clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal")) + "tmp/" +
               FormatNumber(now.year, "0000") + "_" + FormatNumber(now.month, "00") + "_" +
               FormatNumber(now.day, "00") + "_" + FormatNumber(now.hour, "00") + "_" +
               FormatNumber(now.minute, "00") + "_" + FormatNumber(now.second, "00");
        tempBasePath_ = base;
        pair = {base + ".dat", base + ".hed"};
    }

    StagedFile data(pair.data);
    int32_t fileError = 0;
    const CopyResult copied = CopyMeterDataFile(
        meterSerial_, cardName, SizeNumber(rowText(row, kColSize)), data,
        [this](double percent) {
            pbrFile->setValue(static_cast<int>(percent));
            lblPrgCnt->setText(Q(std::to_string(RoundToInt32(percent).value_or(0)) + "%"));
        },
        &fileError);
    fileError_ = fileError;
    if (copied == CopyResult::CommandFailed && !runEndsQuietly())
        MsgBox(GetText(250), GetText(251), MsgIcon::Exclamation);
    if (copied != CopyResult::Done) {
        if (copied == CopyResult::WriteFailed)
            failureExit(pair.data, "  " + GetFileErrorText(fileError));
        else
            failureExit(cardName, "  " + GetText(250));
        return;
    }

    std::string headerFileText = FileHeaderText(headerText_);
    if (mode == 0) {
        // A row whose header could not be read at load has no series list of its own yet: it keeps
        // the one of the header just read.
        if (const std::string series = rowText(row, kColSeries); !series.empty()) header.Series = series;
        // Never a header that could not be made (the card's text is not written in its place),
        // nor one that the program's own readers would refuse. DATASET is the base name, whatever
        // the letter case of the header file it replaces.
        const bool made = MakeHedText(header, headerText_, base + ".hed") == 0;
        headerFileText = headerText_;
        HedInfo written;
        const std::string asWritten = headerFileText + "\r\n";
        if (!made || CheckHedText(asWritten) != 0 || ReadHedText(asWritten, written) != 0) {
            // A file error of the row, which the run shows once with its question: a name the
            // header's code page cannot hold is an invalid file name.
            fileError_ = FirstCharacterNotInCp932(CutRight(rowText(row), 4)).empty() ? kErrHeaderRefused
                                                                                     : kErrBadFileName;
            failureExit(pair.header, "  " + GetFileErrorText(fileError_));
            return;
        }
    }
    pbrFile->setValue(100);
    lblPrgCnt->setText(QStringLiteral("100%"));
    platform::pump().doEvents();
    // The pair is put in place data first, header last: a new header never stands beside old
    // data, and the staged header of data that could not be placed is removed unplaced. The user's
    // files replace only what was agreed to; a name taken since is asked about for both files
    // before either is placed, so that a No leaves neither replaced, and a header that cannot take
    // its name after all takes the data back. The temporary downloads are the program's own.
    PlaceRule dataRule{true, {}, {}}, headerRule{true, {}, {}};
    if (mode == 0) {
        dataRule = saveRun_.RuleFor(pair.data, AskOverwrite);
        headerRule = saveRun_.RuleFor(pair.header, AskOverwrite);
    }
    StagedFile headerFile(pair.header);
    int32_t placed = headerFile.open();
    if (placed == 0) placed = headerFile.write(TextFileBytes(headerFileText));
    if (placed == 0) placed = CommitPair(data, dataRule, headerFile, headerRule);
    if (placed == kPlaceRefused) {
        rowRefused_ = true;
        failureExit({}, GetText(745));
        return;
    }
    if (placed != 0) {
        fileError_ = placed;
        failureExit(base, "  " + GetFileErrorText(placed));
        return;
    }
    if (mode != 0) {
        AppendTempFile(pair.data);
        AppendTempFile(pair.header);
    } else {
        saveRun_.Wrote(pair.data);
        saveRun_.Wrote(pair.header);
    }
    setStatus(cardName, GetText(742));
    platform::pump().doEvents();
    setBusyPointer(false);
}

void frmRouteDirectory::saveCsvFile(int32_t row, bool& failed) {
    failed = false;
    setBusyPointer(true);
    platform::pump().doEvents();
    bool downloadFailed = false;
    downloadFile(1, row, downloadFailed);
    // Without the whole data file in the temporary folder there is nothing to convert; a stopped
    // run asks the instrument nothing more.
    if (downloadFailed || stopped()) {
        setBusyPointer(false);
        failed = true;
        return;
    }
    pbrFile->setValue(0);
    lblPrgCnt->setText(QStringLiteral("0%"));
    platform::pump().doEvents();

    const std::string name = CutRight(rowText(row), 4);
    const int32_t headerSize = static_cast<int32_t>(Val(rowText(row, kColHeaderSize)));
    HedInfo source;
    if (!IsPlainFileName(name) || readMeterHeader(meterSerial_, name + ".HED", headerSize, headerText_, source) != 0) {
        ShowBadHeaderMessage();
        setBusyPointer(false);
        failed = true;
        return;
    }
    ReadHedText(headerText_, source);

    CsvWriteRequest request = csvRequest(row);
    request.source = source;
    request.dataPath = tempBasePath_ + ".dat";

    CsvWriteCallbacks callbacks;
    callbacks.confirmOverwrite = AskOverwrite;
    // Once Cancel has been clicked the status keeps saying how the run stops.
    callbacks.progressed = [this](int32_t percent, const std::string& path) {
        pbrFile->setValue(percent);
        lblPrgCnt->setText(Q(std::to_string(percent) + "%"));
        if (!stopped()) setStatus(path, GetText(740));
        platform::pump().doEvents();
    };
    callbacks.ended = [this](const std::string& path) {
        if (!stopped()) setStatus(path, GetText(741));
        platform::pump().doEvents();
    };
    callbacks.stopRequested = [this] { return stopped(); };
    converting_ = true;
    const CsvWriteOutcome outcome = WriteRecordingCsv(request, callbacks);
    converting_ = false;
    if (outcome.result == CsvWriteResult::Failed) fileError_ = outcome.fileError;
    // NAME.csv was asked about before the transfer: a No to a file that took its name since ends the
    // row as that No would have. A numbered file's No is the writing's refusal, with its box.
    if (outcome.result == CsvWriteResult::Refused && !request.divided) rowRefused_ = true;
    if (stopped() && !outcome.written.empty()) stoppedAfter_ = outcome.written.back();
    setBusyPointer(false);
    failed = outcome.result != CsvWriteResult::Done;
}

void frmRouteDirectory::cmdRun_Click() {
    // The window is locked until the download has ended; it closes itself only after that.
    std::optional<platform::RunGuard> busy(std::in_place, this, platform::CloseDuringRun::Refuse, true);
    std::optional<StoppableRun> run(std::in_place, *this);
    disableControls();
    platform::pump().doEvents();
    try {
        bool failed = false;
        downloadFile(2, viewRow_, failed);
        if (failed || stopped()) {
            if (stopped()) setStatus(GetText(745));
            // The status says what failed; the bar no longer stands as if the transfer went on.
            pbrFile->hide();
            lblPrgCnt->clear();
            enableControls();
            return;
        }
        const auto& viewPair = gMainWindowHooks.viewDownloadedPair;
        if (viewPair && !viewPair(tempBasePath_, headerText_)) throw std::runtime_error("unreadable header");
    } catch (const std::exception&) {
        MsgBox(GetFileErrorText(0), GetText(336), MsgIcon::Exclamation);
        enableControls();
        return;
    }
    enableControls();
    run.reset();
    platform::pump().doEvents();
    gDialogResult = 1;
    busy.reset();
    close();
}

void frmRouteDirectory::cmdFileSerNameChange_Click() {
    std::vector<bool> checked;
    for (int32_t r = 1; r <= rowCount(); ++r) checked.push_back(rowChecked(r));
    ShowFileSerEditor(checked, gPcFileNames, gSeriesNames, gRenameFlags, this);
    // Confirmed or not, the rows show what the arrays hold now.
    for (int32_t i = 0; i < rowCount() && i < static_cast<int32_t>(gPcFileNames.size()); ++i) {
        QTreeWidgetItem* item = lvwFileName->topLevelItem(i);
        item->setText(0, Q(gPcFileNames[static_cast<size_t>(i)]));
        item->setText(kColSeries, Q(gSeriesNames[static_cast<size_t>(i)]));
    }
}

void ShowCardReader() {
    frmRouteDirectory window(mdiMain::Instance());
    window.exec();
}
