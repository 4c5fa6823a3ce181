#include "maintenance/frmUSBCheck.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>

#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "core/InstrumentCommand.h"
#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/frmSelectMeterCh.h"
#include "maintenance/MaintenanceUi.h"
#include "maintenance/mdlMaintenance.h"
#include "platform/Dialogs.h"
#include "platform/Services.h"
#include "platform/qt/EscapeKey.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "core/mdlSettingText.h"

using maint::Q;

namespace {

constexpr uint32_t kDoneColor = 0x80FFFF;
constexpr uint32_t kButtonFace = 0x8000000F;
constexpr uint32_t kArmedColor = 0x8080FF;
constexpr int32_t kWindowTimeoutSeconds = 20;
constexpr int32_t kNormalTimeoutSeconds = 7;
constexpr int32_t kProgramWriteSeconds = 15;
// Everything lies below the menu bar: at least 330 twips, more when the bar needs more height to
// show its items (set when the window is built, before any control is placed).
int gMenuTwips = 330;

QRect Twips(int left, int top, int width, int height) { return maint::Twips(left, top + gMenuTwips, width, height); }

const char* const kColumnCaptions[10] = {
    "1000μεﾚﾝｼﾞ", "2000μεﾚﾝｼﾞ", "5000μεﾚﾝｼﾞ", "10000μεﾚﾝｼﾞ", "20000μεﾚﾝｼﾞ",
    "1Vﾚﾝｼﾞ",     "2Vﾚﾝｼﾞ",     "5Vﾚﾝｼﾞ",     "10Vﾚﾝｼﾞ",     "20Vﾚﾝｼﾞ",
};
// The zero items of the ten visible columns: the strain ranges, then the voltage ranges.
constexpr int kColumnZeroItem[10] = {6, 9, 12, 15, 18, 30, 33, 36, 39, 42};
constexpr int kZeroItemsOfTab[5] = {6, 9, 12, 15, 18};
const char* const kZeroLineNames[5] = {"1000ue", "2000ue", "5000ue", "10000ue", "20000ue"};

// Log lines of the adjustment window.
const char* const kSentAdjust = "調整ｺﾏﾝﾄﾞを送信しました。";
const char* const kAccepted = "測定器はｺﾏﾝﾄﾞを受け付けました。";
const char* const kCommError = "通信ｴﾗｰが発生しました。";
const char* const kNotSupported = "ｻﾎﾟｰﾄしていない調整です。";
const char* const kOneMeterOnly = "この操作は測定器を1台だけ接続した時のみ行えます。";
const char* const kNoMeterText = "未接続";
const char* const kNotUpdated = "KM-5534はﾊﾞｰｼﾞｮﾝｱｯﾌﾟされていません。";
const char* const kMayNotWork = "KM-5534が正常動作しない可能性があるので、";
const char* const kTryAgain = "再度ﾊﾞｰｼﾞｮﾝｱｯﾌﾟ作業をしてください。";

// One packet carries 62 bytes of command besides its CR LF (a Japanese character takes two). A
// longer line would need a second packet: the write would not report 64, and the console would
// close the library and with it the link to every instrument. The box takes any line, typed or
// pasted, whole; Send refuses one that cannot go out as it stands.
constexpr size_t kConsoleBytes = 62;
const char* const kConsoleTooLong = "ｺﾏﾝﾄﾞが長すぎます。(62ﾊﾞｲﾄまで)";
// Followed by the character in brackets.
const char* const kConsoleCannotSend = "送信できない文字があります。";

bool IsVoltageButton(int index) { return (index >= 30 && index <= 44) || (index >= 54 && index <= 58); }

}  // namespace

frmUSBCheck::frmUSBCheck(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("KM-5568 社内調整用画面　【警告】ﾎﾞﾀﾝを押すと調整がずれます。社外の方は絶対に押さないでください。"));

    menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);
    QAction* mnuHelp = menuBar->addAction(QStringLiteral("ﾍﾙﾌﾟ"));
    menuBar->move(0, 0);
    gMenuTwips = std::max(330, platform::qt::PixelsToTwips(menuBar->sizeHint().height()));
    menuBar->setFixedSize(maint::Twips(0, 0, 9600, gMenuTwips).size());
    // The client area below the bar keeps its size.
    setFixedSize(maint::Twips(0, 0, 9600, 10260 + gMenuTwips).size());
    connect(mnuHelp, &QAction::triggered, this, [this] { mnuHelp_Click(); });
    // Closed by its close box only: Escape would throw away the work log, the marks and the zero
    // values, and reopening takes the service entrance again.
    platform::KeepOpenOnEscape(this);

    auto label = [](QWidget* parent, const QString& text, QRect r) {
        auto* l = new QLabel(text, parent);
        l->setGeometry(r);
        return l;
    };
    auto button = [this](QWidget* parent, const QString& text, QRect r) {
        auto* b = new QPushButton(text, parent);
        b->setGeometry(r);
        // Enter in a text box must never press an adjustment button.
        b->setAutoDefault(false);
        b->setDefault(false);
        (void)this;
        return b;
    };

    // Instrument line
    label(this, QStringLiteral("調整しようとしている測定器は、"), Twips(180, 150, 2760, 255));
    lblMeter = label(this, QString(), Twips(2940, 150, 1260, 255));
    label(this, QStringLiteral("です。"), Twips(4200, 150, 720, 255));
    label(this, QStringLiteral("その測定器のｼﾘｱﾙﾅﾝﾊﾞは、"), Twips(180, 450, 2760, 255));
    lblSer = label(this, QString(), Twips(2940, 450, 1260, 255));
    label(this, QStringLiteral("です。"), Twips(4200, 450, 720, 255));
    cndSer = button(this, QStringLiteral("調整する測定器を変更"), Twips(6480, 180, 2940, 480));

    // Write frame
    Frame7 = new QGroupBox(QStringLiteral("測定器に情報を書き込む( 【注意】　1台接続時のみ有効 )"), this);
    Frame7->setGeometry(Twips(120, 840, 9360, 900));
    label(Frame7, QStringLiteral("ｼﾘｱﾙﾅﾝﾊﾞ"), maint::Twips(240, 420, 1080, 255));
    txtSer = new QLineEdit(QStringLiteral("0010001"), Frame7);
    txtSer->setGeometry(maint::Twips(1320, 360, 1200, 360));
    cmdSer = button(Frame7, QStringLiteral("ｼﾘｱﾙﾅﾝﾊﾞの書き込み開始"), maint::Twips(2640, 330, 2700, 420));
    cmdPrgWrite = button(Frame7, QStringLiteral("ﾌﾟﾛｸﾞﾗﾑの書き込み開始"), maint::Twips(6240, 330, 2880, 420));

    // Adjustment area
    fraAdjust = new QGroupBox(QStringLiteral("測定器の調整"), this);
    fraAdjust->setGeometry(Twips(120, 1860, 9360, 4260));
    tbsCh = new QTabBar(fraAdjust);
    for (int ch = 1; ch <= 4; ++ch) tbsCh->addTab(QString("    CH %1    ").arg(ch));
    tbsCh->setGeometry(maint::Twips(120, 270, 9120, 360));
    tbsCh->setExpanding(false);
    auto* panel = new QFrame(fraAdjust);
    panel->setGeometry(maint::Twips(120, 630, 9120, 3510));
    panel->setFrameStyle(QFrame::Box | QFrame::Raised);
    lblTab = label(panel, QStringLiteral("CH　1　調整"), maint::Twips(120, 150, 2880, 255));
    chkx10 = new QCheckBox(QStringLiteral("零調整×10ﾓｰﾄﾞ"), panel);
    chkx10->setGeometry(maint::Twips(3240, 120, 2400, 300));
    cmdColorClear = button(panel, QStringLiteral("ﾎﾞﾀﾝの色ｸﾘｱ"), maint::Twips(7260, 90, 1740, 390));

    // The adjustment grid: five strain columns above, five voltage columns below.
    for (int i = 0; i < kAdjustButtons; ++i) {
        cmdAdjust[static_cast<size_t>(i)] = button(panel, QString(), maint::Twips(-3000, -3000, 1395, 375));
        ConnectInstrumentCommand(cmdAdjust[static_cast<size_t>(i)], this, [this, i] { cmdAdjust_Click(i); });
        cmdAdjust[static_cast<size_t>(i)]->hide();
    }
    cmdAdjust[kAdjustInitialise]->setText(QStringLiteral("調整初期化ｺﾏﾝﾄﾞ送信"));
    for (int col = 0; col < 10; ++col) {
        const int left = 120 + (col % 5) * 1800;
        const int top = col < 5 ? 570 : 2010;
        lblColumn[static_cast<size_t>(col)] = label(panel, QString::fromUtf8(kColumnCaptions[col]),
                                                    maint::Twips(left, top, 1680, 255));
        const int zero = kColumnZeroItem[col];
        const char* captions[3] = {"零設定", "+FS設定", "-FS設定"};
        for (int k = 0; k < 3; ++k) {
            QPushButton* b = cmdAdjust[static_cast<size_t>(zero + k)];
            b->setText(QString::fromUtf8(captions[k]));
            b->setGeometry(maint::Twips(left, top + 270 + k * 390, 1395, 375));
            b->show();
        }
        QPushButton* minus = cmdAdjust[static_cast<size_t>(kZeroMinusFirst + col)];
        minus->setText(QStringLiteral("零(-)"));
        minus->setGeometry(maint::Twips(left + 735, top + 270, 675, 375));
    }
    for (int i = 0; i < kAdjustButtons; ++i)
        if (IsVoltageButton(i)) cmdAdjust[static_cast<size_t>(i)]->setEnabled(false);

    // Command line
    label(this, QStringLiteral("個別のｺﾏﾝﾄﾞ送信　（以下のﾃｷｽﾄﾎﾞｯｸｽにｺﾏﾝﾄﾞを入力し送信ﾎﾞﾀﾝをｸﾘｯｸ）"),
          Twips(180, 6240, 9300, 255));
    txtSendBox = new QLineEdit(this);
    txtSendBox->setGeometry(Twips(180, 6540, 7440, 360));
    txtSendBox->installEventFilter(this);
    cmdSend = button(this, QStringLiteral("送信"), Twips(7800, 6510, 1680, 420));

    // Logs
    label(this, QStringLiteral("作業記録"), Twips(180, 7140, 1500, 255));
    cmdManRes = button(this, QStringLiteral("作業記録ｸﾘｱ"), Twips(7800, 7050, 1680, 420));
    txtMain = new QPlainTextEdit(this);
    txtMain->setGeometry(Twips(180, 7560, 5520, 2580));
    txtMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMain->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSub = new QPlainTextEdit(this);
    txtSub->setGeometry(Twips(5820, 7560, 3660, 2580));
    txtSub->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSub->setLineWrapMode(QPlainTextEdit::NoWrap);

    connect(cndSer, &QPushButton::clicked, this, [this] { cndSer_Click(); });
    ConnectInstrumentCommand(cmdSer, this, [this] { cmdSer_Click(); });
    ConnectInstrumentCommand(cmdPrgWrite, this, [this] { cmdPrgWrite_Click(); });
    connect(cmdColorClear, &QPushButton::clicked, this, [this] { cmdColorClear_Click(); });
    // The Send button and Enter in the box give the same command: one waits at a time.
    sendCommand_ = InstrumentCommand(this, [this] { cmdSend_Click(); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { sendCommand_(); });
    KeepUsableWhileCommandsWait(cmdSend);
    connect(cmdManRes, &QPushButton::clicked, this, [this] { cmdManRes_Click(); });
    connect(tbsCh, &QTabBar::currentChanged, this, [this] { tbsCh_Click(); });
    Form_Load();
}

// ---------------------------------------------------------------- load and unload

void frmUSBCheck::Form_Load() {
    maint::CentreOnScreen(this);
    curRange = -1;
    int connected = 0;
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        if (gMeters[static_cast<size_t>(slot)].SerialNo == kNoSerial) continue;
        if (++connected == 1) adoptMeter(slot);
    }
    if (connected < 2) cndSer->setEnabled(false);
    if (connected == 0) {
        lblMeter->setText(QString::fromUtf8(kNoMeterText));
        lblSer->setText(QString::fromUtf8(kNoMeterText));
        adjSerial = 0;
        setZeroButtonsSingle();
    }
    for (int ch = 1; ch <= 4; ++ch) {
        clearAdjustMarks(ch);
        clearZeroValues(ch);
    }
    adjChannel = 1;
    prgLoaded = 0;
    maint::SetStatusPoll(false);
    Km5534SetReadTimeout(kWindowTimeoutSeconds);
}

void frmUSBCheck::adoptMeter(int slot) {
    const MeterInfo& m = gMeters[static_cast<size_t>(slot)];
    const int type = m.MeterType >= 0 && m.MeterType < kMeterTypeCount ? m.MeterType : 0;
    lblMeter->setText(Q(gMeterTypeName[static_cast<size_t>(type)]));
    lblSer->setText(Q(FormatNumber(m.SerialNo, "0000000")));
    adjSerial = m.SerialNo;
    if (HasCalibrationOutput(m.MeterType))
        setZeroButtonsPlusMinus();
    else
        setZeroButtonsSingle();
}

void frmUSBCheck::done(int result) {
    if (!unloaded_) {
        unloaded_ = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void frmUSBCheck::reject() {
    if (platform::RefuseOrDeferClose(this)) return;
    QDialog::reject();
}

void frmUSBCheck::Form_Unload() {
    Km5534SetReadTimeout(kNormalTimeoutSeconds);
    maint::SetStatusPoll(true);
    gHiddenClickCount = 0;
}

// ---------------------------------------------------------------- logs

void frmUSBCheck::log(const std::string& line) { maint::AppendToLog(txtMain, line + "\r\n"); }

void frmUSBCheck::showCommStatus(int code) {
    if (code == -9) log(kCommError);
    platform::pump().doEvents();
}

void frmUSBCheck::cmdManRes_Click() {
    txtMain->clear();
    txtSub->clear();
}

// ---------------------------------------------------------------- channel adjustment

int16_t frmUSBCheck::adjMeterType() const {
    const int32_t slot = FindMeterSlot(adjSerial);
    return slot >= 1 ? gMeters[static_cast<size_t>(slot)].MeterType : int16_t{0};
}

void frmUSBCheck::setZeroButtonsSingle() {
    for (int col = 0; col < 10; ++col) {
        QPushButton* zero = cmdAdjust[static_cast<size_t>(kColumnZeroItem[col])];
        zero->setText(QStringLiteral("零設定"));
        zero->resize(maint::Twips(0, 0, 1395, 375).size());
        cmdAdjust[static_cast<size_t>(kZeroMinusFirst + col)]->hide();
    }
}

void frmUSBCheck::setZeroButtonsPlusMinus() {
    for (int col = 0; col < 10; ++col) {
        QPushButton* zero = cmdAdjust[static_cast<size_t>(kColumnZeroItem[col])];
        zero->setText(QStringLiteral("零(+)"));
        zero->resize(maint::Twips(0, 0, 735, 375).size());
        cmdAdjust[static_cast<size_t>(kZeroMinusFirst + col)]->show();
    }
}

void frmUSBCheck::cmdAdjust_Click(int Index) {
    if (Index < 0 || Index >= kAdjustButtons) return;
    if (adjSerial < 1) {
        platform::MsgBox(GetMeterErrorText(::kNotConnected), GetText(619), platform::MsgIcon::Exclamation);
        return;
    }
    // The adjustment-initialise button is never shown; its command is not sent from here.
    if (Index == kAdjustInitialise) return;
    sendAdjust(Index);
}

void frmUSBCheck::sendAdjust(int index) {
    const int16_t type = adjMeterType();
    const int16_t ch = static_cast<int16_t>(adjChannel);
    QPushButton* pressed = cmdAdjust[static_cast<size_t>(index)];
    // The press is one run: an answer is shown as taken (logged, the button marked) only once the
    // instrument is seen in step after it, so an "END" that was another exchange's never passes a
    // refused adjustment off as done.
    LinkRun run;
    std::vector<std::string> accepted;
    if (!HasCalibrationOutput(type) || !IsZeroButton(index)) {
        log(std::string(kSentAdjust) + "( CH " + std::to_string(ch) + " )");
        if (SendADJ(adjSerial, ch, static_cast<int16_t>(index), kAdjNoValue) != 0) {
            showCommStatus(-9);
            return;
        }
        accepted.push_back(kAccepted);
    } else {
        const ZeroStep zs = ZeroItemAndStep(index);
        // Adjusting the zero of a range the instrument is not switched to would shift another one.
        if (!changeRange(zs.item)) return;
        const int repeats = chkx10->isChecked() ? 10 : 1;
        for (int k = 1; k <= repeats && !run.outOfStep(); ++k) {
            int32_t& value = zeroValues[static_cast<size_t>(zs.item)][static_cast<size_t>(ch)];
            value += zs.step;
            if (SendADJ(adjSerial, ch, static_cast<int16_t>(zs.item), value) != 0) {
                showCommStatus(-9);
                continue;
            }
            accepted.push_back(repeats > 1 ? std::string(kAccepted) + " ×" + std::to_string(k)
                                           : std::string(kAccepted));
        }
    }
    if (!run.finish()) {
        // The range switch of this press may have read another exchange's answer: the range is not
        // known to be switched, and the next zero press switches it first.
        curRange = -1;
        if (!accepted.empty()) showCommStatus(-9);
        return;
    }
    for (const std::string& line : accepted) log(line);
    if (accepted.empty()) return;
    maint::SetButtonColor(pressed, kDoneColor);
    adjDone[static_cast<size_t>(index)][static_cast<size_t>(ch)] = kTrue;
}

bool frmUSBCheck::changeRange(int item) {
    const auto range = RangeOfItem(item);
    if (!range) {
        log(kNotSupported);
        return false;
    }
    if (*range == curRange) return true;
    const std::string rangeName = gRangeFile[static_cast<size_t>(*range)];
    const int16_t type = adjMeterType();
    if ((type == 1 || type == 3) && SendSET(adjSerial, RangeSetParam(type, *range)) != 0) {
        // The range stays as it was, so the next press tries the switch again.
        log(rangeName + "ﾚﾝｼﾞへの変更に失敗しました。");
        return false;
    }
    log(rangeName + "ﾚﾝｼﾞに変更しました。");
    curRange = *range;
    return true;
}

void frmUSBCheck::clearAdjustMarks(int ch) {
    for (int i = 0; i < kAdjustInitialise; ++i) {
        adjDone[static_cast<size_t>(i)][static_cast<size_t>(ch)] = 0;
        maint::SetButtonColor(cmdAdjust[static_cast<size_t>(i)], kButtonFace);
    }
}

void frmUSBCheck::clearZeroValues(int ch) {
    for (int i = 0; i < kAdjustInitialise; ++i) zeroValues[static_cast<size_t>(i)][static_cast<size_t>(ch)] = 0;
}

void frmUSBCheck::showAdjustMarks() {
    for (int i = 0; i < kAdjustButtons; ++i)
        maint::SetButtonColor(cmdAdjust[static_cast<size_t>(i)],
                              adjDone[static_cast<size_t>(i)][static_cast<size_t>(adjChannel)] == kTrue ? kDoneColor
                                                                                                       : kButtonFace);
}

void frmUSBCheck::cmdColorClear_Click() {
    for (int i = 0; i < kAdjustButtons; ++i) {
        adjDone[static_cast<size_t>(i)][static_cast<size_t>(adjChannel)] = 0;
        maint::SetButtonColor(cmdAdjust[static_cast<size_t>(i)], kButtonFace);
    }
}

void frmUSBCheck::tbsCh_Click() {
    const int n = tbsCh->currentIndex() + 1;
    if (n < 1 || n > 4) return;
    adjChannel = n;
    lblTab->setText(QString("CH %1 を調整します。").arg(n));
    showAdjustMarks();
    if (!HasCalibrationOutput(adjMeterType())) return;
    std::string lines = "CH " + std::to_string(n) + " 零調整値\r\n";
    for (int i = 0; i < 5; ++i)
        lines += std::string(kZeroLineNames[i]) + "調整値  ( " +
                 std::to_string(zeroValues[static_cast<size_t>(kZeroItemsOfTab[i])][static_cast<size_t>(n)]) + " )\r\n";
    maint::AppendToLog(txtSub, lines);
}

void frmUSBCheck::cndSer_Click() {
    const int32_t chosen = ShowMeterChooser(3);
    if (chosen == -1 || chosen == 0 || chosen == kNoSerial) return;
    const int32_t slot = FindMeterSlot(chosen);
    if (slot < 1) return;
    adoptMeter(slot);
    // The running zero values and the range belong to the instrument they were sent to: carried
    // over, the first press would shift the new instrument's zero by the old one's whole
    // adjustment, on a range it was never switched to.
    curRange = -1;
    for (int ch = 1; ch <= 4; ++ch) {
        clearAdjustMarks(ch);
        clearZeroValues(ch);
        for (int i = kAdjustInitialise; i < kAdjustButtons; ++i) adjDone[static_cast<size_t>(i)][static_cast<size_t>(ch)] = 0;
    }
    showAdjustMarks();
}

// ---------------------------------------------------------------- command console

bool frmUSBCheck::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtSendBox && txtSendBox->isEnabled() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return txtSendBox_KeyPress(13);
    }
    return QDialog::eventFilter(watched, event);
}

bool frmUSBCheck::txtSendBox_KeyPress(int KeyAscii) {
    if (KeyAscii != 13) return false;
    sendCommand_();
    return true;
}

void frmUSBCheck::cmdSend_Click() {
    if (adjSerial < 1) {
        platform::MsgBox(GetMeterErrorText(::kNotConnected), GetText(619), platform::MsgIcon::Exclamation);
        return;
    }
    const std::string typed = txtSendBox->text().toStdString();
    // The code page's stand-in "?" would send another command than the one shown, and so would a
    // pasted line break or tab, which the box shows as a blank.
    if (const std::string character = ConsoleUnsendableCharacter(
            typed, [this](char32_t cp) { return maint::ShowsAlone(txtMain->font(), cp); });
        !character.empty()) {
        log(kConsoleCannotSend + ("(" + character + ")"));
        return;
    }
    const std::string text = Utf8ToCp932(typed);
    if (text.size() > kConsoleBytes) {
        log(kConsoleTooLong);
        return;
    }
    // Bytes of an earlier reply must not show as part of this one.
    replyBytes.fill(0);
    // A failed exchange (an adjustment answered late, this console's own command) leaves the link
    // marked: the next command first brings it back in step and shows its own reply, never the
    // late one of the command before.
    if (ConsoleExchange(GetDeviceIndex(adjSerial), text, replyBytes) > 0) {
        showReplyDump();
        return;
    }
    showCommStatus(-9);
}

void frmUSBCheck::showReplyDump() {
    maint::AppendToLog(txtMain, ReplyDumpHex(replyBytes));
    maint::AppendToLog(txtSub, ReplyDumpText(replyBytes));
}

// ---------------------------------------------------------------- serial number

void frmUSBCheck::cmdSer_Click() {
    const auto text = SerialTextFromInput(txtSer->text().toStdString());
    if (!text) {
        platform::MsgBox("ｼﾘｱﾙﾅﾝﾊﾞが不正です。", "ｴﾗｰ", platform::MsgIcon::Exclamation);
        return;
    }
    // SLN goes to the first instrument the library lists, whichever one is being adjusted.
    if (CountConnectedMeters() != 1) {
        log(kOneMeterOnly);
        return;
    }
    const int32_t r = WriteSerialNumber(*text, [this](const std::string& line) { maint::AppendToLog(txtMain, line); });
    if (r == 0) lblSer->setText(Q(*text));
}

// ---------------------------------------------------------------- program write

bool frmUSBCheck::readProgramFile(const std::string& path) {
    const int32_t error = ReadProgramFile(path, kImageSize5534, prgBuffer);
    if (error == 0) return true;
    log(error == kErrBadFileName    ? "ﾌｧｲﾙ名が不正です。"
        : error == kErrFileNotFound ? "ﾌｧｲﾙが見つかりません。"
                                    : "ﾌｧｲﾙを読み込めません。");
    return false;
}

void frmUSBCheck::cmdPrgWrite_Click() {
    if (prgLoaded == 1) {
        writeProgram();
        return;
    }
    // PWE and the image go to the first instrument the library lists; with several connected
    // that may be another one than the operator means.
    if (CountConnectedMeters() != 1) {
        log(kOneMeterOnly);
        return;
    }
    std::string fileTitle;
    const std::string path =
        ShowFileDialog(0, platform::kFileHideReadOnly, "prg", GetDialogText(1), GetDialogText(17) + GetDialogText(20), fileTitle);
    if (path.empty()) return;
    int32_t error = 0;
    switch (CheckProgramFile(path, kImageSize5534, error)) {
        case ProgramFileCheck::NotProgramFile: log("指定されたﾌｧｲﾙはﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙではありません。"); return;
        case ProgramFileCheck::FileError:
            log(error == kErrFileNotFound ? "ﾌｧｲﾙが見つかりません。" : "ﾌｧｲﾙを読み込めません。");
            return;
        case ProgramFileCheck::Ok: break;
    }
    if (!readProgramFile(path)) return;
    log("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙを読み込みました。");
    log("ﾊﾞｰｼﾞｮﾝｱｯﾌﾟを行なう場合は、再度ﾎﾞﾀﾝを押してください。");
    prgLoaded = 1;
    maint::SetButtonColor(cmdPrgWrite, kArmedColor);
    Km5534SetReadTimeout(kNormalTimeoutSeconds);
}

void frmUSBCheck::writeProgram() {
    Km5534SetReadTimeout(kProgramWriteSeconds);
    log("ﾌﾟﾛｸﾞﾗﾑﾃﾞｰﾀ送信中です。(PWE...1/2/3)");
    ProgramWriteResult result;
    {
        // Until its final reply the instrument may be half written: the window stays open through
        // the write to log how it ended, and no command of its own goes in between.
        maint::ControlsOff controls(this);
        platform::RunGuard writing(this, platform::CloseDuringRun::Refuse, true);
        platform::pump().doEvents();
        result = RunProgramWrite(prgBuffer, kImageSize5534, kProgramWriteSeconds, [this] {
            log("更新中。(READ_A...)");
            platform::pump().doEvents();
        });
        maint::HandleInputQueuedDuringRun();
    }
    switch (result) {
        case ProgramWriteResult::CommandError:
            log("ﾌﾟﾛｸﾞﾗﾑｺﾏﾝﾄﾞｴﾗｰが発生しました。");
            log(kNotUpdated);
            break;
        case ProgramWriteResult::SendError:
            log("ﾌﾟﾛｸﾞﾗﾑ送信ｴﾗｰが発生しました。");
            log(kNotUpdated);
            break;
        case ProgramWriteResult::NoReply:
            log("ﾌﾟﾛｸﾞﾗﾑ受信ｴﾗｰが発生しﾊﾞｰｼﾞｮﾝｱｯﾌﾟに失敗しました。");
            log(kMayNotWork);
            log(kTryAgain);
            break;
        case ProgramWriteResult::UpdateError:
            log("ﾌﾟﾛｸﾞﾗﾑ更新ｴﾗｰが発生しﾊﾞｰｼﾞｮﾝｱｯﾌﾟに失敗しました。");
            log(kMayNotWork);
            log(kTryAgain);
            break;
        case ProgramWriteResult::Success:
            log("ﾊﾞｰｼﾞｮﾝｱｯﾌﾟが正常に終了しました。");
            log("測定を行なう場合は、電源を再投入してください。");
            break;
    }
    prgLoaded = 0;
    maint::SetButtonColor(cmdPrgWrite, kButtonFace);
    Km5534SetReadTimeout(kNormalTimeoutSeconds);
}
