/*
 * Provides a modal dialog that sets the instrument's clock. The constructor lays out the date and
 * time fields from fixed design coordinates divided by 15 and runs Form_Load for captions and
 * centring. On its first show the fields are filled once from the clock. An event filter routes
 * each field's focus and Enter events to checkField, which puts back the last good value of a
 * field that fails. Set checks every field again and sends the whole date with SendRTM to the
 * selected serial, closing the dialog only when that returns 0.
 */
#include "settings/frmDataTime.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "core/NumberText.h"
#include "core/InstrumentCommand.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/mdiMain.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "settings/mdlClockText.h"

namespace {

constexpr int kEnter = 13;

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Every design coordinate is divided by 15 with integer division; for example, the dialog's 6780
// by 1230 becomes 452 by 82 pixels.
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// Pixels kept free between a field's caption and the next field.
constexpr int kCaptionClearance = 3;

}  // namespace

frmDataTime::frmDataTime(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(6780 / 15, 1230 / 15);
    picDateTime = new QFrame(this);
    picDateTime->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picDateTime->setGeometry(Twips(60, 60, 6615, 615));
    Line1 = new QFrame(picDateTime);
    Line1->setGeometry(Twips(0, 480, 6600, 15));
    Line1->setStyleSheet("background-color: #808080;");
    Line2 = new QFrame(picDateTime);
    Line2->setGeometry(Twips(0, 495, 6600, 15));
    Line2->setStyleSheet("background-color: #FFFFFF;");

    // box is the field's left edge, width its width and label the caption's left edge, all in
    // design units. For example, the first field starts at 180/15 = 12 px and is 555/15 = 37 px
    // wide, and its caption sits at 780/15 = 52 px.
    struct Place {
        int box, width, label;
        QLabel** caption;
    };
    const Place places[6] = {{180, 555, 780, &lblY},   {1320, 375, 1740, &lblM}, {2280, 375, 2700, &lblD},
                             {3420, 375, 3840, &lblH}, {4380, 375, 4800, &lblN}, {5400, 375, 5820, &lblS}};
    for (int i = 0; i < 6; ++i) {
        const Place& p = places[i];
        auto* box = new QLineEdit(picDateTime);
        box->setGeometry(Twips(p.box, 120, p.width, 270));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setFrame(true);
        // The dialog filters each field's events; eventFilter finds the field's index by comparing
        // against txtDate.
        box->installEventFilter(this);
        txtDate[static_cast<size_t>(i)] = box;
        auto* label = new QLabel(picDateTime);
        label->move(p.label / 15, 180 / 15 - 2);
        *p.caption = label;
    }
    cmdSet = new QPushButton(this);
    cmdSet->setGeometry(Twips(4560, 660, 1035, 495));
    // With autoDefault off, no button becomes the dialog's default when it takes focus, so Enter
    // in a field is left to eventFilter.
    cmdSet->setAutoDefault(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(5640, 660, 1035, 495));
    cmdCancel->setAutoDefault(false);
    ConnectInstrumentCommand(cmdSet, this, [this] { cmdSet_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    KeepUsableWhileCommandsWait(cmdCancel);
    Form_Load();
}

void frmDataTime::setCaptions() {
    setWindowTitle(Q(GetText(158)));
    QLabel* labels[6] = {lblY, lblM, lblD, lblH, lblN, lblS};
    for (int i = 0; i < 6; ++i) {
        QLabel* label = labels[i];
        label->setText(Q(GetText(802 + i)));
        label->adjustSize();
        // The design leaves little room before the next field: a caption wider than that room
        // ("month", "minute") takes a smaller type rather than run up against the field.
        const int end = i + 1 < 6 ? txtDate[static_cast<size_t>(i + 1)]->x() - kCaptionClearance : picDateTime->width();
        if (label->x() + label->width() > end) {
            label->resize(end - label->x(), label->height());
            platform::qt::FitFontToWidth(label);
        }
    }
    cmdSet->setText(Q(GetText(137)));
    cmdCancel->setText(Q(GetText(102)));
}

void frmDataTime::Form_Load() {
    setCaptions();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Centres on the primary screen. For example, on a 1920-wide screen at x 0 the 452-pixel
        // dialog goes to x (1920 - 452) / 2 = 734.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}

void frmDataTime::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // activated_ limits Form_Activate to the first show, so showing the dialog again does not
    // overwrite what the user typed.
    if (!activated_) {
        activated_ = true;
        Form_Activate();
    }
}

void frmDataTime::Form_Activate() {
    // The fields show the moment the window opened; they do not run on.
    const ClockFields fields = ClockFieldsOf(platform::clock().now());
    for (int i = 0; i < kClockFields; ++i) {
        txtDate[static_cast<size_t>(i)]->setText(Q(fields[static_cast<size_t>(i)]));
        // savedText holds each field's last good value, which checkField puts back; a clock field
        // that does not parse saves 0.
        savedText[static_cast<size_t>(i)] = ParseInt16(fields[static_cast<size_t>(i)]).value_or(0);
    }
    txtDate[0]->setFocus();
}

void frmDataTime::txtDate_GotFocus(int Index) {
    // A field that does not parse when it gains focus keeps its earlier saved value.
    savedText[static_cast<size_t>(Index)] = ParseInt16(txtDate[static_cast<size_t>(Index)]->text().toStdString())
                                                .value_or(savedText[static_cast<size_t>(Index)]);
}

void frmDataTime::txtDate_KeyPress(int Index, int& KeyAscii) {
    if (KeyAscii != kEnter) return;
    // The key code is cleared to tell the caller that the key was handled.
    KeyAscii = 0;
    checkField(Index);
}

void frmDataTime::txtDate_LostFocus(int Index) { checkField(Index); }

void frmDataTime::checkField(int Index) {
    // checking_ stops re-entry: the message box takes focus from the field, and the FocusOut that
    // follows would otherwise check the same field again and show a second box.
    if (checking_) return;
    ClockFields fields;
    for (int i = 0; i < kClockFields; ++i) fields[static_cast<size_t>(i)] = txtDate[static_cast<size_t>(i)]->text().toStdString();
    const ClockFieldCheck result = CheckClockField(Index, fields);
    if (result == ClockFieldCheck::Accepted) return;
    checking_ = true;
    if (result == ClockFieldCheck::OutOfRange)
        platform::MsgBox(GetText(161), GetText(156), platform::MsgIcon::Information);
    else if (result == ClockFieldCheck::NotNumber)
        platform::MsgBox(GetText(162), GetText(156), platform::MsgIcon::Information);
    // The rejected text is replaced by the saved number. For TooLarge no message box is shown, so
    // nothing took the activation and the window is not re-activated.
    txtDate[static_cast<size_t>(Index)]->setText(QString::number(savedText[static_cast<size_t>(Index)]));
    // The message box took the activation; without a window manager handing it back the window gets
    // no focus events at all, and no field would be checked when it is left.
    if (result != ClockFieldCheck::TooLarge) activateWindow();
    checking_ = false;
}

bool frmDataTime::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < kClockFields; ++i) {
        if (watched != txtDate[static_cast<size_t>(i)]) continue;
        if (event->type() == QEvent::FocusIn) {
            txtDate_GotFocus(i);
        } else if (event->type() == QEvent::FocusOut) {
            txtDate_LostFocus(i);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                int ascii = kEnter;
                txtDate_KeyPress(i, ascii);
                // Returning true consumes Return and Enter in a field; any other event on a field
                // returns false and goes on to the field.
                return true;
            }
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void frmDataTime::cmdSet_Click() {
    ClockFields fields;
    for (int i = 0; i < kClockFields; ++i) fields[static_cast<size_t>(i)] = txtDate[static_cast<size_t>(i)]->text().toStdString();
    // The fields were checked one by one as they were left; a day that fitted the month then may not
    // fit the month now, and a field may not have been left at all. The whole date is checked again
    // and nothing is sent while any field is wrong.
    for (int i = 0; i < kClockFields; ++i) {
        const ClockFieldCheck result = CheckClockField(i, fields);
        if (result == ClockFieldCheck::Accepted) continue;
        platform::MsgBox(GetText(result == ClockFieldCheck::NotNumber ? 162 : 161), GetText(156),
                         platform::MsgIcon::Information);
        return;
    }
    // The dialog closes only when SendRTM returns 0; otherwise it stays open with the fields as
    // typed.
    if (SendRTM(gSelSerial, MakeClockText(fields)) == 0) accept();
}

void frmDataTime::cmdCancel_Click() { reject(); }

// The dialog lives on the stack and exec blocks until Set or Cancel closes it.
void ShowClockWindow() {
    frmDataTime window(mdiMain::Instance());
    window.exec();
}
