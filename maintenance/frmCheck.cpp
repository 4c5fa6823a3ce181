#include "maintenance/frmCheck.h"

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
#include "platform/qt/QtServices.h"

using maint::Q;
using maint::Twips;

namespace {
constexpr uint32_t kButtonFace = 0x8000000F;
constexpr uint32_t kOpenColor = 0x8080FF;
}  // namespace

frmCheck::frmCheck(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setFixedSize(maint::Twips(0, 0, 10260, 7440).size());
    lblSer = new QLabel(this);
    lblSer->hide();

    // Open check
    fraOpen = new QGroupBox(this);
    fraOpen->setGeometry(Twips(120, 60, 4860, 2460));
    lblOpenCap = text(fraOpen, 120, 300, 4560, 255);
    for (int ch = 1; ch <= 4; ++ch) {
        const int top = 600 + (ch - 1) * 390;
        lblOpenCh[ch] = text(fraOpen, 360, top + 30, 1680, 255);
        lblCmtOpen[ch] = new QLabel(fraOpen);
        lblCmtOpen[ch]->setGeometry(Twips(2100, top, 1380, 315));
        lblCmtOpen[ch]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        lblCmtOpen[ch]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lblCmtOpen[ch]->setAutoFillBackground(true);
    }
    cmdOpenCheck = new QPushButton(fraOpen);
    cmdOpenCheck->setGeometry(Twips(3600, 1920, 1080, 390));

    // LED check
    fraLED = new QGroupBox(this);
    fraLED->setGeometry(Twips(120, 2580, 4860, 2160));
    const int ledColors[] = {0x00C000, 0x0000FF, -1};
    for (int i = 0; i < 3; ++i) {
        auto* pic = new QLabel(fraLED);
        pic->setGeometry(Twips(480 + i * 1560, 300, 600, 600));
        pic->setPixmap(maint::LedPicture(ledColors[i]));
    }
    // The arrows of the text stand in the gaps between the pictures.
    for (size_t i = 0; i < lblArrows.size(); ++i) {
        lblArrows[i] = text(fraLED, 1200 + static_cast<int>(i) * 1560, 480, 720, 255);
        lblArrows[i]->setAlignment(Qt::AlignCenter);
    }
    lblLEDCap1 = text(fraLED, 240, 1020, 4500, 255);
    lblLEDCap2 = text(fraLED, 240, 1290, 4500, 255);
    lblLEDCmt = text(fraLED, 240, 1680, 3000, 255);
    cmdLEDCheck = new QPushButton(fraLED);
    cmdLEDCheck->setGeometry(Twips(3600, 1620, 1080, 390));

    // ROM/RAM check
    fraROM = new QGroupBox(this);
    fraROM->setGeometry(Twips(120, 4800, 4860, 1920));
    lblROMCap = text(fraROM, 240, 300, 4500, 255);
    auto* romCap = text(fraROM, 360, 660, 720, 255);
    romCap->setText("ROM :");
    auto* ramCap = text(fraROM, 360, 1020, 720, 255);
    ramCap->setText("RAM :");
    lblROM = text(fraROM, 1140, 660, 1500, 255);
    lblRAM = text(fraROM, 1140, 1020, 1500, 255);
    lblCmtROM = text(fraROM, 240, 1440, 3240, 255);
    cmdROMCheck = new QPushButton(fraROM);
    cmdROMCheck->setGeometry(Twips(3600, 1380, 1080, 390));

    // CF card check
    fraCard = new QGroupBox(this);
    fraCard->setGeometry(Twips(5100, 60, 5040, 6660));
    lblCardCap = text(fraCard, 180, 300, 4680, 540);
    lblCardCap->setWordWrap(true);
    lblCardCap->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblCmtCard = text(fraCard, 180, 900, 3000, 255);
    std::array<QLabel**, 4> values{&lblSqAv, &lblSqMx, &lblRdAv, &lblRdMx};
    for (int i = 0; i < 4; ++i) {
        const int top = 1260 + i * 345;
        lblTimeCap[static_cast<size_t>(i)] = text(fraCard, 300, top, 2700, 255);
        *values[static_cast<size_t>(i)] = text(fraCard, 3000, top, 1020, 255);
        (*values[static_cast<size_t>(i)])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text(fraCard, 4080, top, 840, 255)->setText("[msec]");
    }
    lblCardIs = text(fraCard, 300, 2820, 2640, 255);
    lblCFCheck = new QLabel(fraCard);
    lblCFCheck->setGeometry(Twips(3000, 2700, 480, 480));
    lblCFCheck->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblCFCheck->setAlignment(Qt::AlignCenter);
    lblCFCheck->setAutoFillBackground(true);
    {
        QPalette p = lblCFCheck->palette();
        p.setColor(QPalette::Window, Qt::white);
        lblCFCheck->setPalette(p);
    }
    QFont gradeFont = font();
    gradeFont.setBold(true);
    gradeFont.setPointSize(12);
    lblCFCheck->setFont(gradeFont);
    lblSeeBelow = text(fraCard, 3600, 2820, 1380, 255);
    const int gradeTops[] = {3300, 4020, 5430};
    const int gradeHeights[] = {660, 1350, 660};
    const char* gradeNames[] = {"A", "B", "C"};
    for (size_t g = 0; g < 3; ++g) {
        fraGrade[g] = new QGroupBox(gradeNames[g], fraCard);
        fraGrade[g]->setGeometry(Twips(120, gradeTops[g], 4800, gradeHeights[g]));
        fraGrade[g]->setFont(gradeFont);
    }
    // Set explicitly, so that the explanations do not take the bold type of their frame's caption.
    QFont plain = font();
    plain.setBold(false);
    plain.setPointSizeF(font().pointSizeF());
    auto gradeText = [&](QGroupBox* box, int top) {
        QLabel* l = text(box, 180, top, 4560, 255);
        l->setFont(plain);
        return l;
    };
    lblGrade[0] = gradeText(fraGrade[0], 330);
    for (int i = 0; i < 4; ++i) lblGrade[static_cast<size_t>(1 + i)] = gradeText(fraGrade[1], 330 + i * 255);
    lblGrade[5] = gradeText(fraGrade[2], 330);
    cmdCFCheck2 = new QPushButton(fraCard);
    cmdCFCheck2->setGeometry(Twips(3840, 6150, 1080, 390));

    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(8820, 6870, 1320, 420));

    ConnectInstrumentCommand(cmdOpenCheck, this, [this] { cmdOpenCheck_Click(); });
    ConnectInstrumentCommand(cmdLEDCheck, this, [this] { cmdLEDCheck_Click(); });
    ConnectInstrumentCommand(cmdROMCheck, this, [this] { cmdROMCheck_Click(); });
    ConnectInstrumentCommand(cmdCFCheck2, this, [this] { cmdCFCheck2_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    KeepUsableWhileCommandsWait(cmdCancel);
    Form_Load();
}

QLabel* frmCheck::text(QWidget* parent, int left, int top, int width, int height) {
    auto* l = new QLabel(parent);
    l->setGeometry(Twips(left, top, width, height));
    return l;
}

void frmCheck::Form_Load() {
    setCaptions();
    maint::CentreOnScreen(this);
}

void frmCheck::setCaptions() {
    const QString check = Q(GetText(101));
    setWindowTitle(check);
    cmdOpenCheck->setText(check);
    cmdLEDCheck->setText(check);
    cmdROMCheck->setText(check);
    cmdCFCheck2->setText(check);
    cmdCancel->setText(Q(GetText(102)));
    fraOpen->setTitle(Q(GetText(122)));
    fraLED->setTitle(Q(GetText(105)));
    fraROM->setTitle(Q(GetText(103)));
    fraCard->setTitle(Q(GetText(109)));
    lblOpenCap->setText(Q(GetText(127)));
    for (int ch = 1; ch <= 4; ++ch) lblOpenCh[ch]->setText(Q(GetText(127 - ch)));
    const QStringList arrows = Q(GetText(106)).split(' ', Qt::SkipEmptyParts);
    for (size_t i = 0; i < lblArrows.size(); ++i)
        lblArrows[i]->setText(static_cast<qsizetype>(i) < arrows.size() ? arrows[static_cast<qsizetype>(i)] : QString());
    lblLEDCap1->setText(Q(GetText(107)));
    lblLEDCap2->setText(Q(GetText(108)));
    lblROMCap->setText(Q(GetText(104)));
    lblCardCap->setText(Q(GetText(754)));
    const int timeIds[] = {120, 118, 117, 116};
    for (size_t i = 0; i < 4; ++i) lblTimeCap[i]->setText(Q(GetText(timeIds[i])));
    lblCardIs->setText(Q(GetText(755)));
    lblSeeBelow->setText(Q(GetText(756)));
    for (size_t i = 0; i < lblGrade.size(); ++i) {
        lblGrade[i]->setText(Q(GetText(757 + static_cast<int>(i))));
        // The frames leave no room for a second line: a long explanation takes a smaller type.
        platform::qt::FitFontToWidth(lblGrade[i]);
    }
}

int32_t frmCheck::serial() const { return ParseInt32(lblSer->text().toStdString()).value_or(0); }

void frmCheck::showCheckStatus(int code) {
    switch (code) {
        case 1: lblCmtCard->setText(Q(GetText(128))); break;
        case 2: lblCmtCard->setText(Q(GetText(129))); break;
        case 3: lblLEDCmt->setText(Q(GetText(128))); break;
        case 4: lblLEDCmt->setText(Q(GetText(129))); break;
        case 7: platform::MsgBox(GetText(618), GetText(619), platform::MsgIcon::Exclamation); break;
        case 8: lblCmtROM->setText(Q(GetText(128))); break;
        case 9: lblROM->setText(Q(GetText(133))); break;
        case 10: lblRAM->setText(Q(GetText(133))); break;
        default: break;
    }
}

void frmCheck::cmdOpenCheck_Click() {
    for (int ch = 1; ch <= 4; ++ch) lblCmtOpen[ch]->clear();
    maint::BusyPointer busy;
    platform::pump().doEvents();
    // The check is a run, as every check is: its answer shows only once the instrument is seen in
    // step after it, and an answer in doubt (an extra line before or after it) ends with the run's
    // one box instead of blank or wrong channels.
    LinkRun run;
    const int32_t r = SendCHK(serial(), 2);
    if (!run.finish() || r != 0) return;
    const auto states = ParseOpenCheck(gRecvText);
    for (int ch = 1; ch <= 4; ++ch) {
        QLabel* label = lblCmtOpen[ch];
        const SensorState s = states[static_cast<size_t>(ch - 1)];
        if (s == SensorState::Blank) continue;
        const bool open = s == SensorState::Open;
        label->setText(Q(GetText(open ? 131 : 130)));
        QPalette p = label->palette();
        p.setColor(QPalette::Window, platform::qt::ToQColor(open ? kOpenColor : kButtonFace));
        label->setPalette(p);
    }
}

void frmCheck::cmdLEDCheck_Click() {
    showCheckStatus(3);
    maint::BusyPointer busy;
    platform::pump().doEvents();
    // The operator watches the LED; the reply carries nothing to show, but a refusal boxed as the
    // check's own must be its own, and one lost behind an extra line must not pass in silence.
    LinkRun run;
    SendCHK(serial(), 3);
    run.finish();
    showCheckStatus(4);
}

void frmCheck::cmdROMCheck_Click() {
    showCheckStatus(8);
    // A result of an earlier run must not stand beside a check that fails now.
    lblROM->clear();
    lblRAM->clear();
    maint::BusyPointer busy;
    platform::pump().doEvents();
    // The two checks are one run: an answer taken from another exchange (an extra END before a
    // refusal) must not show as "Normal".
    LinkRun run;
    const int32_t r = SendCHK(serial(), 0);
    int32_t ram = kNotConnected;
    // An instrument error of 10 or more means the instrument cannot run checks now: the RAM check
    // would only fail the same way.
    // An instrument lost by the ROM check has had its box: the RAM check would only add another.
    if (r < 10 && !run.outOfStep() && !InstrumentLostInRun(serial(), r)) ram = SendCHK(serial(), 1);
    if (run.finish()) {
        if (r == 0) showCheckStatus(9);
        if (ram == 0) showCheckStatus(10);
    }
    lblCmtROM->setText(Q(GetText(129)));
}

void frmCheck::cmdCFCheck2_Click() {
    showCheckStatus(1);
    lblCFCheck->clear();
    maint::BusyPointer busy;
    platform::pump().doEvents();
    // A run like the other checks: an answer in doubt (an extra line before or after it) ends with
    // the run's one box, and neither its times nor a grade from it are shown; the times of the last
    // good run stay, as they do when the check fails.
    LinkRun run;
    const int32_t r = SendCHK(serial(), 4);
    const bool answerStands = run.finish();
    std::array<QLabel*, 4> values{lblSqAv, lblSqMx, lblRdAv, lblRdMx};
    if (answerStands && r == 0) {
        for (int f = 1; f <= 4; ++f) values[static_cast<size_t>(f - 1)]->setText(Q(CardFieldText(gRecvText, f)));
    }
    showCheckStatus(2);
    if (!answerStands) return;
    if (r != 0) {
        lblCFCheck->setText(CardFailureGradesC(r) ? "C" : "");
        return;
    }
    std::array<std::string, 4> shown;
    for (size_t i = 0; i < 4; ++i) shown[i] = values[i]->text().toStdString();
    if (const auto grade = GradeCardTexts(shown)) {
        lblCFCheck->setText(Q(*grade));
    } else {
        showCheckStatus(7);
        lblCFCheck->clear();
    }
}

void frmCheck::cmdCancel_Click() { done(QDialog::Rejected); }
