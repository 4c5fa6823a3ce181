#include "mainwin/frmSelectMeterCh.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "mainwin/mdlMainCommands.h"
#include "mainwin/mdlMeterStatus.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QRect Twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

}  // namespace

frmSelectMeterCh::frmSelectMeterCh(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(5550 / 15, 1605 / 15);
    fraMeter = new QGroupBox(this);
    fraMeter->setGeometry(Twips(120, 180 - 120, 5295, 735 + 120));
    lblMeter = new QLabel(fraMeter);
    lblMeter->setGeometry(Twips(300, 360 + 60, 660, 240));
    cmbMeter = new QComboBox(fraMeter);
    cmbMeter->setGeometry(Twips(960, 300 + 60, 1575, 330));
    lblChannel = new QLabel(fraMeter);
    // Takes the room between the two lists, less a few pixels on each side, and centres its text
    // there, so that "Channel" shows whole in this platform's font without touching either list
    // (the Japanese caption also takes a smaller type).
    lblChannel->setGeometry(Twips(2580, 360 + 60, 795, 240));
    lblChannel->setAlignment(Qt::AlignCenter);
    cmbChannel = new QComboBox(fraMeter);
    cmbChannel->setGeometry(Twips(3420, 300 + 60, 1575, 330));
    cmdRun = new QPushButton(this);
    cmdRun->setGeometry(Twips(3300, 1020, 1035, 495));
    cmdRun->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(4380, 1020, 1035, 495));
    connect(cmdRun, &QPushButton::clicked, this, [this] { cmdRun_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

void frmSelectMeterCh::setCaptions() {
    setWindowTitle(Q(GetText(254)));
    fraMeter->setTitle(Q(GetText(254)));
    cmdCancel->setText(Q(GetText(165)));
    cmdRun->setText(Q(GetText(241)));
    lblChannel->setText(Q(GetText(174)));
    platform::qt::FitFontToWidth(lblChannel);
    lblMeter->setText(Q(GetText(255)));
}

void frmSelectMeterCh::Form_Load() {
    setCaptions();
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    // Closing by the close box answers as Cancel does.
    gSelSerial = -1;
    gSelChannel = -1;
    const bool balance = gSelectMode == 1;
    if (gSelectMode == 1 || gSelectMode == 3 || gSelectMode == 4) {
        cmbChannel->setEnabled(balance);
        lblChannel->setEnabled(balance);
        if (balance) {
            for (int id = 258; id <= 262; ++id) cmbChannel->addItem(Q(GetText(id)));
            cmbChannel->setCurrentIndex(0);
        }
        for (int32_t serial : ChooserSerials()) {
            cmbMeter->addItem(serial == kNoSerial ? Q(GetText(256)) : Q(SerialText(serial)));
        }
        cmbMeter->setCurrentIndex(0);
        if (balance) cmbMeter->addItem(Q(GetText(257)));
    }
    cmdRun->setText(Q(GetText(balance ? 263 : 241)));
}

void frmSelectMeterCh::cmdRun_Click() {
    const int channelPos = cmbChannel->count() == 0 ? -1 : cmbChannel->currentIndex();
    const ChooserAnswer answer = ResolveChooser(gSelectMode, cmbMeter->currentIndex(), channelPos);
    gSelSerial = answer.serial;
    gSelChannel = answer.channel;
    if (answer.refused) {
        platform::MsgBox(GetText(620), "Error", platform::MsgIcon::Information);
    }
    accept();
}

void frmSelectMeterCh::cmdCancel_Click() {
    gSelSerial = -1;
    gSelChannel = -1;
    reject();
}

void frmSelectMeterCh::closeEvent(QCloseEvent* event) {
    if (result() != QDialog::Accepted) {
        gSelSerial = -1;
        gSelChannel = -1;
    }
    QDialog::closeEvent(event);
}

int32_t ShowMeterChooser(int16_t mode) {
    gSelectMode = mode;
    // Owned by a window on screen: the window system may still name a window that was just hidden
    // (a run's progress window on its way out) as the active one, and deleting it would take the
    // chooser with it.
    frmSelectMeterCh chooser(platform::qt::OwnerWindow());
    chooser.exec();
    return gSelSerial;
}
