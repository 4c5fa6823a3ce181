/*
 * Builds the start dialog, runs the connection sequence once it is on screen, then lists the
 * instruments that were found and keeps their clocks shown. The constructor lays the widgets out
 * in twips and centres the dialog. showEvent queues Form_Activate, which runs ConnectMeters under
 * a run guard with a TextBoxLog writing into the text box. It then adds one checkable row per
 * filled gMeters slot and starts the one-second timer. The timer and the Set button send SendSTA
 * and then read the clock out of the reply it left behind. OK is the only path that sets gStartOK.
 */
#include "link/frmStart.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include "core/NumberText.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/mdlConnect.h"
#include "link/mdlMeterFields.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"

namespace {

using platform::qt::TwipsToPixels;

constexpr const char* kMakerLine = "Zendal Co., Ltd.";
constexpr int kClockIntervalMs = 1000;
// Each row stores its gMeters slot number under this role, and the timer and the Set button read
// it back to find the instrument.
constexpr int kSlotRole = Qt::UserRole;

// Geometry in twips.
constexpr int kFormWidth = 6600, kFormHeight = 7080;
constexpr int kMargin = 240, kInnerWidth = 6120;
constexpr int kSerialColumnWidth = 1900, kClockColumnWidth = 3900;

// Each of the four values is converted from twips to pixels on its own, so the rectangle keeps its
// twips proportions at any screen density.
QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The dialog's text box as the connection log: text only ever goes to its end, and the user
// cannot type into it.
class TextBoxLog : public ConnectLogBox {
public:
    explicit TextBoxLog(QPlainTextEdit* box) : box_(box) {}
    void Clear() override { box_->clear(); }
    // The log's lines end in CR LF and are cut down to one line break. The text is inserted
    // through a cursor at the document's end rather than appended as a paragraph, so a piece that
    // does not end a line continues the current line. The view then scrolls to the bottom.
    void Append(const std::string& text) override {
        QString t = Q(text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QTextCursor cursor(box_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(t);
        box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->maximum());
    }

private:
    QPlainTextEdit* box_;
};

// The clock text RTM expects: two-digit year, then month, day, hour, minute and second without
// leading zeros ("26/1/5/9:3:7").
std::string ClockTextOf(const platform::DateTime& t) {
    // The year is taken modulo 100 and padded by the "00" pattern, so 2007 becomes "07"; the other
    // fields are written without padding.
    return FormatNumber(static_cast<int32_t>(t.year % 100), "00") + "/" + std::to_string(t.month) + "/" +
           std::to_string(t.day) + "/" + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
           std::to_string(t.second);
}

}  // namespace

frmStart::frmStart(QWidget* parent) : QDialog(parent) {
    setObjectName("frmStart");
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblProduct_ = new QLabel(this);
    lblProduct_->setObjectName("lblProduct");
    QFont productFont = lblProduct_->font();
    productFont.setPointSize(12);
    productFont.setBold(true);
    lblProduct_->setFont(productFont);
    lblVersion_ = new QLabel(this);
    lblVersion_->setObjectName("lblVersion");
    lblMaker_ = new QLabel(this);
    lblMaker_->setObjectName("lblMaker");
    lblMaker_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(Twips(kMargin, 930, kInnerWidth, 30));

    txtComment_ = new QPlainTextEdit(this);
    txtComment_->setObjectName("txtComment");
    txtComment_->setReadOnly(true);
    txtComment_->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    lvwCnnt5534_ = new QTreeWidget(this);
    lvwCnnt5534_->setObjectName("lvwCnnt5534");
    lvwCnnt5534_->setRootIsDecorated(false);
    lvwCnnt5534_->setItemsExpandable(false);
    lvwCnnt5534_->setColumnCount(2);

    cmdSet_ = new QPushButton(this);
    cmdSet_->setObjectName("cmdSet");
    cmdSet_->setAutoDefault(false);
    cmdOK_ = new QPushButton(this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setAutoDefault(false);
    connect(cmdSet_, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    tmrDateTime_ = new QTimer(this);
    tmrDateTime_->setObjectName("tmrDateTime");
    tmrDateTime_->setInterval(kClockIntervalMs);
    connect(tmrDateTime_, &QTimer::timeout, this, [this] { tmrDateTime_Timer(); });

    // Form_Load
    setCaptions();
    placeControls();
    // If there is no primary screen, the dialog stays wherever Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
}

frmStart::~frmStart() = default;

// Reports whether the run guard on this dialog is held; both Form_Activate and cmdSet_Click take
// that guard.
bool frmStart::connecting() const { return platform::IsRunHeld(this); }

void frmStart::setCaptions() {
    setWindowTitle(QStringLiteral("KM-5568\u3000CONTROLLER - ") + kMakerLine);
    lblProduct_->setText(QStringLiteral("KM-9190   - KM-5568 CONTROLLER -"));
    lblVersion_->setText(QStringLiteral("Version 1.0F"));
    lblMaker_->setText(kMakerLine);
    lvwCnnt5534_->setHeaderLabels({QStringLiteral("Ser.No"), QStringLiteral("KM-5568  ") + Q(GetText(158))});
    lvwCnnt5534_->clear();
    cmdSet_->setText(Q(GetText(666)));
    cmdOK_->setText(QStringLiteral("OK"));
}

void frmStart::placeControls() {
    // The fixed size and absolute geometry keep every control at its twips position, and the user
    // cannot resize the dialog.
    setFixedSize(TwipsToPixels(kFormWidth), TwipsToPixels(kFormHeight));
    lblProduct_->setGeometry(Twips(kMargin, 180, kInnerWidth, 400));
    lblVersion_->setGeometry(Twips(kMargin, 600, 3000, 285));
    lblMaker_->setGeometry(Twips(kMargin + 3000, 600, kInnerWidth - 3000, 285));
    txtComment_->setGeometry(Twips(kMargin, 1080, kInnerWidth, 3000));
    lvwCnnt5534_->setGeometry(Twips(kMargin, 4200, kInnerWidth, 2100));
    // Stretching is off so that the two columns keep exactly the widths set below.
    lvwCnnt5534_->header()->setStretchLastSection(false);
    lvwCnnt5534_->setColumnWidth(0, TwipsToPixels(kSerialColumnWidth));
    lvwCnnt5534_->setColumnWidth(1, TwipsToPixels(kClockColumnWidth));
    cmdSet_->setGeometry(Twips(3360, 6480, 1440, 420));
    cmdOK_->setGeometry(Twips(4920, 6480, 1440, 420));
}

void frmStart::setButtonsEnabled(bool enabled) {
    cmdSet_->setEnabled(enabled);
    cmdOK_->setEnabled(enabled);
}

void frmStart::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once the window is on screen the sequence runs, so the user watches the log grow.
    if (!activated_) QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frmStart::Form_Activate() {
    // showEvent checks the flag only before queuing, so two shows before the queued call runs
    // would queue it twice; this check makes the second call return at once.
    if (activated_) return;
    activated_ = true;
    // The guard refuses a close for as long as the sequence runs. It lives until the function
    // returns, after the buttons are enabled again.
    platform::RunGuard busy(this, platform::CloseDuringRun::Refuse, true);
    setButtonsEnabled(false);

    TextBoxLog log(txtComment_);
    // gConnectResult is stored whatever the outcome. On any result other than kConnectDone the
    // list stays empty and the timer never starts.
    gConnectResult = ConnectMeters(true, log);

    if (gConnectResult == kConnectDone) {
        // Slots are numbered from 1, and a slot whose DevIndex is 0 or less holds no instrument. A
        // serial number of 1234 is shown as "0001234".
        for (int slot = 1; slot <= kMaxMeters; ++slot) {
            if (gMeters[slot].DevIndex <= 0) continue;
            auto* item = new QTreeWidgetItem(lvwCnnt5534_);
            item->setText(0, Q(FormatNumber(gMeters[slot].SerialNo, "0000000")));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            item->setData(0, kSlotRole, slot);
        }
        tmrDateTime_->start();
    }

    setButtonsEnabled(true);
}

void frmStart::showMeterClock(QTreeWidgetItem* item) {
    // Both values come from the reply of the SendSTA that ran just before, so a caller must send
    // SendSTA first and check that it succeeded.
    const std::string date = GetMeterDate();
    const std::string time = GetMeterTime();
    // A status line without a readable clock would show as "20  ": keep what the row showed.
    if (date.empty() || time.empty()) return;
    item->setText(1, Q("20" + date + "  " + time));
}

void frmStart::tmrDateTime_Timer() {
    // Another exchange or run is in progress: skip this tick.
    if (gUsbBusy == 1 || platform::InstrumentRunActive()) return;
    // The clock display is refreshed in the background: a click meanwhile still counts.
    platform::BackgroundExchanges background;
    // Rows are checked one after another, each with its own status request, so one tick costs as
    // many exchanges as there are rows.
    for (int r = 0; r < lvwCnnt5534_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = lvwCnnt5534_->topLevelItem(r);
        const int slot = item->data(0, kSlotRole).toInt();
        // After a failed request the reply buffer holds another instrument's clock.
        if (SendSTA(gMeters[slot].DevIndex) != 0) continue;
        showMeterClock(item);
    }
}

void frmStart::cmdSet_Click() {
    // The guard refuses a close while the clocks are being written.
    platform::RunGuard busy(this, platform::CloseDuringRun::Refuse, true);
    for (int r = 0; r < lvwCnnt5534_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = lvwCnnt5534_->topLevelItem(r);
        if (item->checkState(0) != Qt::Checked) continue;
        const int slot = item->data(0, kSlotRole).toInt();
        // SendRTM shows its own "USB Error" box; the next ticked row is set all the same.
        SendRTM(gMeters[slot].SerialNo, ClockTextOf(platform::clock().now()));
        // The status is read back to show the clock that was just set; if that fails, the row
        // keeps its earlier text.
        if (SendSTA(gMeters[slot].DevIndex) != 0) continue;
        showMeterClock(item);
    }
}

void frmStart::cmdOK_Click() {
    // The timer is stopped before accept so that no tick sends a status request while the dialog
    // closes.
    gStartOK = 1;
    tmrDateTime_->stop();
    accept();
}

void frmStart::closeEvent(QCloseEvent* event) {
    // The close box waits for the sequence (the run's guard refuses it); afterwards it leaves
    // without OK (gStartOK stays 0).
    tmrDateTime_->stop();
    QDialog::closeEvent(event);
}

void frmStart::keyPressEvent(QKeyEvent* event) {
    // The dialog has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        // Accepting Escape here stops QDialog's own handling, which would call reject and close
        // the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmStart::reject() {
    // While the run guard is held, the close is refused or deferred, and the timer keeps running.
    if (platform::RefuseOrDeferClose(this)) return;
    tmrDateTime_->stop();
    QDialog::reject();
}

void ShowStartDialog() {
    // exec blocks until accept or reject, and the dialog lives on this stack frame until it
    // returns.
    frmStart dialog;
    dialog.exec();
}
