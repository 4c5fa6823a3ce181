#include "maintenance/frmCal.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/NumberText.h"
#include "core/InstrumentCommand.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/mdlUSBCommand.h"
#include "maintenance/MaintenanceUi.h"
#include "maintenance/mdlMaintenance.h"
#include "platform/Services.h"
#include "core/mdlSettingText.h"

using maint::Q;
using maint::Twips;

frmCal::frmCal(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setFixedSize(Twips(0, 0, 5400, 4560).size());
    lblSer = new QLabel(this);
    lblSer->hide();
    fraCal = new QGroupBox(this);
    fraCal->setGeometry(Twips(120, 60, 5160, 3780));
    lblCap = new QLabel(fraCal);
    lblCap->setGeometry(Twips(180, 300, 4800, 780));
    lblCap->setWordWrap(true);
    lblCap->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Top to bottom: +CAL (1), CAL OFF (0), -CAL (2).
    const int order[] = {1, 0, 2};
    for (int row = 0; row < 3; ++row) {
        const int i = order[row];
        cmdCal[static_cast<size_t>(i)] = new QPushButton(fraCal);
        cmdCal[static_cast<size_t>(i)]->setGeometry(Twips(480, 1200 + row * 840, 4200, 720));
        cmdCal[static_cast<size_t>(i)]->setIconSize(QSize(64, 32));
        ConnectInstrumentCommand(cmdCal[static_cast<size_t>(i)], this, [this, i] { cmdCal_Click(i); });
    }
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(3960, 3960, 1320, 420));
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    KeepUsableWhileCommandsWait(cmdCancel);
    Form_Load();
}

void frmCal::Form_Load() {
    setCaptions();
    maint::CentreOnScreen(this);
    calOutputOn = 0;
    for (int i = 0; i < 3; ++i) showPicture(i, false);
    maint::SetStatusPoll(false);
}

void frmCal::setCaptions() {
    setWindowTitle(Q(GetText(679)));
    fraCal->setTitle(Q(GetText(679)));
    lblCap->setText(Q(GetText(683)));
    cmdCal[1]->setText(Q(GetText(680)));
    cmdCal[0]->setText(Q(GetText(681)));
    cmdCal[2]->setText(Q(GetText(682)));
    cmdCancel->setText(Q(GetText(165)));
}

int32_t frmCal::serial() const { return ParseInt32(lblSer->text().toStdString()).value_or(0); }

void frmCal::showPicture(int i, bool active) {
    activePicture[static_cast<size_t>(i)] = active;
    cmdCal[static_cast<size_t>(i)]->setIcon(QIcon(maint::CalPicture(i, active)));
}

void frmCal::showCalNotSupported() {
    platform::MsgBox(GetText(684), GetText(679), platform::MsgIcon::Exclamation);
}

void frmCal::cmdCal_Click(int Index) {
    if (Index < 0 || Index > 2) return;
    const int32_t slot = FindMeterSlot(serial());
    const int16_t type = slot >= 1 ? gMeters[static_cast<size_t>(slot)].MeterType : int16_t{0};
    if (!HasCalibrationOutput(type)) {
        showCalNotSupported();
        return;
    }
    // The switch is a run: its answer stands once the instrument is seen in step after it, and a
    // refusal that was another exchange's reply ends with the one out-of-step box.
    LinkRun run;
    const int32_t r = SendCAL(serial(), static_cast<int16_t>(Index));
    // An output switched on is switched off at the close, and so is one the instrument may have
    // switched on: a +CAL or -CAL whose answer came late, never, or in doubt has been carried out
    // all the same as far as anyone knows, and switching off what is off costs one command.
    if (r == 0 || Index != 0) calOutputOn = kTrue;
    // A failure that lost the instrument is known now, not one more box later at the close.
    InstrumentLostInRun(serial(), r);
    run.finish();
    // The active picture marks the button pressed last, also when its command failed.
    for (int i = 0; i < 3; ++i) showPicture(i, false);
    showPicture(Index, true);
}

void frmCal::cmdCancel_Click() { done(QDialog::Rejected); }

void frmCal::done(int result) {
    if (!unloaded_) {
        unloaded_ = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void frmCal::Form_Unload() {
    // An instrument lost while the window was open has had its one box: the close asks it nothing
    // more, and a model question that loses it switches nothing off.
    if (GetDeviceIndex(serial()) >= 1) {
        const int32_t met = SendMET(serial());
        const int32_t slot = FindMeterSlot(serial());
        const int16_t type = slot >= 1 ? gMeters[static_cast<size_t>(slot)].MeterType : int16_t{0};
        if (!InstrumentLostInRun(serial(), met) && SwitchCalibrationOffAtClose(calOutputOn, met, type))
            SendCAL(serial(), 0);
    }
    maint::SetStatusPoll(true);
}
