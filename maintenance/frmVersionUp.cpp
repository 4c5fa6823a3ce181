/*
 * A wizard that writes a program file into an instrument. The constructor lays out the controls,
 * and the first showing probes the instrument family into updateMeterType. imageSize() then turns
 * that family into the image size used both to check and read the file into prgBuffer and to write
 * it. cmdNext_Click moves through three steps, telling them apart by the Next button's current
 * caption, and the last step runs the write. While the probe or the write runs, a RunGuard refuses
 * closing, and both Cancel and the window's close go through RefuseOrDeferClose.
 */
#include "maintenance/frmVersionUp.h"

#include <QFrame>
#include <optional>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "maintenance/MaintenanceUi.h"
#include "maintenance/mdlMaintenance.h"
#include "platform/Dialogs.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"

using maint::Q;
using maint::Twips;

namespace {
// Seconds handed to RunProgramWrite for the instrument's final reply after the write.
constexpr int32_t kFinalReplySeconds = 40;
}  // namespace

// Positions are in twips via Twips. Form_Load comes last because setCaptions touches every control
// built above.
frmVersionUp::frmVersionUp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setFixedSize(Twips(0, 0, 6900, 4200).size());
    Label1 = new QLabel(this);
    Label1->setGeometry(Twips(240, 180, 6420, 270));
    Label2 = new QLabel(this);
    Label2->setGeometry(Twips(240, 480, 6420, 270));
    Label6 = new QLabel(this);
    Label6->setGeometry(Twips(240, 780, 6420, 270));

    Frame1 = new QFrame(this);
    Frame1->setGeometry(Twips(240, 1260, 6420, 1860));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    imgCaution = new QLabel(Frame1);
    imgCaution->setGeometry(Twips(180, 360, 600, 540));
    imgCaution->setPixmap(maint::CautionPicture());
    Label3 = new QLabel(Frame1);
    Label3->setGeometry(Twips(960, 360, 5340, 270));
    Label4 = new QLabel(Frame1);
    Label4->setGeometry(Twips(960, 840, 5340, 270));
    Label5 = new QLabel(Frame1);
    Label5->setGeometry(Twips(960, 1140, 5340, 270));
    // The caption sits over the frame's border, on the window's own background.
    lblCCap = new QLabel(this);
    lblCCap->setGeometry(Twips(420, 1140, 900, 240));
    lblCCap->setAlignment(Qt::AlignCenter);
    lblCCap->setAutoFillBackground(true);
    QFont bold = lblCCap->font();
    bold.setBold(true);
    lblCCap->setFont(bold);

    cmdNext = new QPushButton(this);
    cmdNext->setGeometry(Twips(3600, 3420, 1440, 420));
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(5220, 3420, 1440, 420));
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

void frmVersionUp::Form_Load() {
    setCaptions();
    maint::CentreOnScreen(this);
}

// The zero-delay timer runs askFamily only after the window has been painted. familyAsked_ keeps
// it to one probe per window, even if the window is shown again.
void frmVersionUp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The instrument is asked with the wizard on screen: a late answer keeps the user looking at a
    // busy window that says what it waits for, not at an empty screen.
    if (!familyAsked_) QTimer::singleShot(0, this, [this] { askFamily(); });
}

// Saves the texts of Label1 and Label2 and shows the waiting text. The destructor puts the saved
// texts back, so the step text the user was reading returns when the scope ends.
frmVersionUp::WaitingLines::WaitingLines(frmVersionUp& window)
    : window_(window), line1_(window.Label1->text()), line2_(window.Label2->text()) {
    window_.Label1->setText(Q(WaitingForInstrumentText()));
    window_.Label2->clear();
}

frmVersionUp::WaitingLines::~WaitingLines() {
    window_.Label1->setText(line1_);
    window_.Label2->setText(line2_);
}

// Both buttons stay disabled until the family is known, so no step can start with an unknown image
// size. A failed probe stores 0.
void frmVersionUp::askFamily() {
    if (familyAsked_) return;
    familyAsked_ = true;
    platform::RunGuard asking(this, platform::CloseDuringRun::Refuse, true);
    platform::qt::BusyPointer busy;
    cmdNext->setEnabled(false);
    cmdCancel->setEnabled(false);
    int32_t type = 0;
    {
        WaitingLines waiting(*this);
        // Pumps events so the waiting text is painted before the probe blocks.
        platform::pump().doEvents();
        if (!ProbeMeterType(type)) type = 0;
    }
    updateMeterType = type;
    maint::HandleInputQueuedDuringRun();
    cmdNext->setEnabled(true);
    cmdCancel->setEnabled(true);
}

// Gives meaningful sizes only after askFamily has stored the family; before that updateMeterType
// is 0.
int32_t frmVersionUp::imageSize() const { return ImageSizeForFamily(updateMeterType); }

void frmVersionUp::setCaptions() {
    setWindowTitle(Q(GetText(388)));
    Label1->setText(Q(GetText(395)));
    Label2->setText(Q(GetText(394)));
    Label6->clear();
    lblCCap->setText(Q(GetText(389)));
    Label3->setText(Q(GetText(392)));
    Label4->setText(Q(GetText(391)));
    Label5->setText(Q(GetText(390)));
    cmdNext->setText(Q(GetText(393)));
    cmdCancel->setText(Q(GetText(165)));
}

// Error mapping: kErrBadFileName gives text 182, kErrFileNotFound gives 184, and any other nonzero
// code gives 356. The path is shown on the line above the text.
bool frmVersionUp::readProgramFile(const std::string& path) {
    const int32_t error = ReadProgramFile(path, imageSize(), prgBuffer);
    if (error == 0) return true;
    const int id = error == kErrBadFileName ? 182 : error == kErrFileNotFound ? 184 : 356;
    platform::MsgBox(path + "\r\n" + GetText(id), GetText(183), platform::MsgIcon::Exclamation);
    return false;
}

// The step is taken from the Next caption: 393 (intro), then 397 (choose file), then 400 (write).
// These three texts must stay distinct, and setCaptions starts the wizard at 393.
void frmVersionUp::cmdNext_Click() {
    const std::string step = cmdNext->text().toStdString();
    if (step == GetText(393)) {
        Label1->setText(Q(GetText(396)));
        Label2->hide();
        cmdNext->setText(Q(GetText(397)));
        return;
    }
    if (step == GetText(397)) {
        std::string fileTitle;
        const std::string path = ShowFileDialog(0, platform::kFileHideReadOnly, "prg", GetDialogText(1),
                                                GetDialogText(17) + GetDialogText(20), fileTitle);
        // An empty path means the file dialog was cancelled, so the wizard stays at the
        // choose-file step.
        if (path.empty()) return;
        int32_t error = 0;
        switch (CheckProgramFile(path, imageSize(), error)) {
            case ProgramFileCheck::NotProgramFile:
                platform::MsgBox(GetText(357), GetText(398), platform::MsgIcon::Information);
                return;
            // Only a missing file gets a message here. Any other error returns quietly, leaving
            // the step unchanged.
            case ProgramFileCheck::FileError:
                if (error == kErrFileNotFound)
                    platform::MsgBox(GetText(184), GetText(183), platform::MsgIcon::Exclamation);
                return;
            case ProgramFileCheck::Ok: break;
        }
        // prgBuffer is filled only after the check passes. If reading fails, the message has
        // already been shown and the step stays at 397.
        if (!readProgramFile(path)) return;
        Label1->setText(Q(GetText(358)));
        Label2->setText(Q(GetText(399)));
        Label2->show();
        cmdNext->setText(Q(GetText(400)));
        return;
    }
    if (step == GetText(400)) runWrite();
}

// Next is re-enabled only after CommandError or SendError. Its caption is still text 400, so a
// second click retries the write. Cancel comes back in every outcome.
void frmVersionUp::runWrite() {
    cmdNext->setEnabled(false);
    cmdCancel->setEnabled(false);
    Label1->setText(Q(GetText(360)));
    Label2->setText("PWE...1/2/3");
    ProgramWriteResult result;
    {
        // Until its final reply the instrument may be half written: the wizard stays open through
        // the write to say how it ended, whatever the user asks meanwhile.
        platform::RunGuard writing(this, platform::CloseDuringRun::Refuse, true);
        // While the link is brought back in step the instrument is not being written: the labels
        // say what the wizard waits for, and the step it was at comes back afterwards.
        std::optional<WaitingLines> waiting;
        // A true call emplaces WaitingLines, which saves whatever the labels show at that moment.
        // A false call resets it, which restores them.
        LinkRecoveryNotice recovery([&waiting, this](bool on) {
            if (on) waiting.emplace(*this);
            else waiting.reset();
        });
        // Lets the write-phase labels paint before RunProgramWrite blocks.
        platform::pump().doEvents();
        // The callback switches the labels to the read phase and pumps events so the new text
        // appears during the run.
        result = RunProgramWrite(prgBuffer, imageSize(), kFinalReplySeconds, [this] {
            Label1->setText(Q(GetText(364)));
            Label2->setText("READ_A...");
            platform::pump().doEvents();
        });
        // Queued input is handled while the guard is still held, before closing becomes possible
        // again.
        maint::HandleInputQueuedDuringRun();
    }
    cmdCancel->setEnabled(true);
    switch (result) {
        case ProgramWriteResult::CommandError:
            Label1->setText(Q(GetText(361)));
            Label2->setText(Q(GetText(362)));
            cmdNext->setEnabled(true);
            break;
        case ProgramWriteResult::SendError:
            Label1->setText(Q(GetText(363)));
            Label2->setText(Q(GetText(362)));
            cmdNext->setEnabled(true);
            break;
        case ProgramWriteResult::NoReply:
        case ProgramWriteResult::UpdateError:
            Label1->setText(Q(GetText(result == ProgramWriteResult::NoReply ? 365 : 370)));
            Label2->setText(Q(GetText(366)));
            Label6->setText(Q(GetText(367)));
            break;
        case ProgramWriteResult::Success:
            Label1->setText(Q(GetText(368)));
            Label2->setText(Q(GetText(369)));
            // After a successful write, Cancel's caption becomes text 808.
            cmdCancel->setText(Q(GetText(808)));
            break;
    }
}

// Cancel uses the same close check as reject, so neither closes the wizard while a refusing
// RunGuard is active.
void frmVersionUp::cmdCancel_Click() {
    if (platform::RefuseOrDeferClose(this)) return;
    done(QDialog::Rejected);
}

void frmVersionUp::reject() {
    if (platform::RefuseOrDeferClose(this)) return;
    QDialog::reject();
}
