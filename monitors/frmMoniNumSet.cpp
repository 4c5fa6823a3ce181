/*
 * Edits one record of gMoniNumSet, chosen by moniNum, for the numeric monitor. The constructor
 * lays out fixed controls, routes focus, leave and Enter events to three validated boxes, and
 * fills the text and choice lists. loadMoniSet must run after moniNum is set, because it copies
 * that record into the controls and seeds each box's last accepted value. The colour buttons
 * change only the swatches and previews. cmdSet_Click checks every box, writes the record, makes
 * an open window reload it and closes the dialog.
 */
#include "monitors/frmMoniNumSet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "core/NumberText.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "monitors/MonitorDialogParts.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniNum.h"
#include "platform/Services.h"

namespace {

// The system colour of a button face: a preview painted in it hides its sample text.
constexpr uint32_t kButtonFace = 0x8000000Fu;

}  // namespace

frmMoniNumSet::frmMoniNumSet(QWidget* parent) : MonitorSettingsDialog(parent) {
    setFixedSize(600, 330);

    // Three groups hold the controls: normal settings on the left, display settings on the right
    // and the caution band across the bottom.
    fraNormal = Put(new QGroupBox(this), 8, 8, 290, 190);
    lblSer = Put(new QLabel(fraNormal), 10, 26, 112, 20);
    cmbSerNum = PutEditableCombo(fraNormal, 125, 24, 150, 24);
    lblCh = Put(new QLabel(fraNormal), 10, 56, 112, 20);
    cmbChNum = Put(new QComboBox(fraNormal), 125, 54, 150, 24);
    lblMoni = Put(new QLabel(fraNormal), 10, 86, 112, 20);
    cmbMoniAve = Put(new QComboBox(fraNormal), 125, 84, 150, 24);
    lblCaption = Put(new QLabel(fraNormal), 10, 116, 112, 20);
    txtCaption = Put(new QLineEdit(fraNormal), 125, 114, 150, 24);
    chkCaution = Put(new QCheckBox(fraNormal), 10, 152, 270, 24);

    fraView = Put(new QGroupBox(this), 306, 8, 286, 190);
    lblPoint = Put(new QLabel(fraView), 10, 26, 112, 20);
    cmbPoint = Put(new QComboBox(fraView), 125, 24, 150, 24);
    lblBackColor = Put(new QLabel(fraView), 10, 60, 112, 20);
    lblForeColor = Put(new QLabel(fraView), 10, 90, 112, 20);
    picNmlBack = Put(new QWidget(fraView), 10, 122, 265, 56);
    // The sample label covers its whole parent, so the parent's back colour shows around the
    // centred text just as the preview needs.
    lblNmlFore = Put(new QLabel(picNmlBack), 0, 0, 265, 56);
    lblNmlFore->setAlignment(Qt::AlignCenter);

    fraAbnormal = Put(new QGroupBox(this), 8, 206, 584, 80);
    lblUpper = Put(new QLabel(fraAbnormal), 10, 24, 118, 20);
    txtUp = Put(new QLineEdit(fraAbnormal), 128, 22, 84, 24);
    lblLower = Put(new QLabel(fraAbnormal), 10, 52, 118, 20);
    txtDown = Put(new QLineEdit(fraAbnormal), 128, 50, 84, 24);
    lblBackColorAb = Put(new QLabel(fraAbnormal), 218, 24, 90, 20);
    lblForeColorAb = Put(new QLabel(fraAbnormal), 218, 52, 90, 20);
    picAbnBack = Put(new QWidget(fraAbnormal), 405, 20, 170, 54);
    lblAbnFore = Put(new QLabel(picAbnBack), 0, 0, 170, 54);
    lblAbnFore->setAlignment(Qt::AlignCenter);
    // The caution sample keeps this fixed text, while the normal sample is rewritten by
    // cmbPoint_Click with zero in the chosen digit pattern.
    lblAbnFore->setText("999999");
    for (QLabel* sample : {lblNmlFore, lblAbnFore}) {
        QFont f = sample->font();
        f.setPointSize(16);
        f.setBold(true);
        sample->setFont(f);
    }

    // Index i is shared with picColor, cmdColor, cmdColor_Click and loadMoniSet: 0 normal back, 1
    // normal fore, 2 caution back, 3 caution fore. The button sits 60 px right of its 56 px
    // swatch, leaving a 4 px gap. Both callbacks open the same picker.
    const std::array<QWidget*, 4> swatchParents{fraView, fraView, fraAbnormal, fraAbnormal};
    const std::array<QPoint, 4> swatchAt{QPoint(125, 56), QPoint(125, 86), QPoint(310, 22), QPoint(310, 50)};
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<size_t>(i);
        PutColourRow(
            swatchParents[k], QRect(swatchAt[k], QSize(56, 24)), QRect(swatchAt[k] + QPoint(60, 0), QSize(30, 24)),
            picColor[k], cmdColor[k], [this, i] { cmdColor_Click(i); }, [this, i] { cmdColor_Click(i); });
    }

    PutSetCancel(
        this, QRect(380, 294, 100, 28), QRect(490, 294, 100, 28), cmdSet, cmdCancel, [this] { cmdSet_Click(); },
        [this] { cmdCancel_Click(); });
    connect(chkCaution, &QCheckBox::clicked, this, [this] { chkCaution_Click(); });
    connect(cmbPoint, &QComboBox::activated, this, [this] { cmbPoint_Click(); });

    // Enter is passed on as key code 13 to the box's keyPress, while focus in and out go to
    // gotFocus and check.
    new FieldEvents(
        cmbSerNum, [this] { cmbSerNum_GotFocus(); }, [this] { cmbSerNum_LostFocus(); },
        [this] { cmbSerNum_KeyPress(13); });
    new FieldEvents(
        txtUp, [this] { txtUp_GotFocus(); }, [this] { txtUp_LostFocus(); }, [this] { txtUp_KeyPress(13); });
    new FieldEvents(
        txtDown, [this] { txtDown_GotFocus(); }, [this] { txtDown_LostFocus(); }, [this] { txtDown_KeyPress(13); });
    serNumBox.attach(cmbSerNum, SerialValue, SerialBoxText, fieldValid, [this] { cmdSet_Click(); });
    upBox.attach(txtUp, RealValue, RealBoxText, fieldValid, [this] { cmdSet_Click(); });
    downBox.attach(txtDown, RealValue, RealBoxText, fieldValid, [this] { cmdSet_Click(); });
    new FieldEvents(txtCaption, [this] { txtCaption_GotFocus(); }, nullptr, nullptr);

    // Load: centred, texts, lists.
    CentreOnScreen(this);
    setMoniSetTexts();
    FillInstrumentLists(cmbSerNum, cmbChNum);
    // Item index i stands for i + 1 readings, and the record's Speed stores the index itself. For
    // example, Speed 4 selects "5".
    for (int n = 1; n <= 100; ++n) cmbMoniAve->addItem(QString::number(n));
    // The list index matches the gDigitFormat index, and it is stored as rec.Point.
    for (const std::string& pattern : gDigitFormat) cmbPoint->addItem(Q(pattern));
}

void frmMoniNumSet::setMoniSetTexts() {
    setWindowTitle(Q(GetText(763)));
    fraNormal->setTitle(Q(GetText(768)));
    lblSer->setText(Q(GetText(210)));
    lblCh->setText(Q(GetText(174)));
    lblMoni->setText(Q(GetText(787)));
    lblCaption->setText(Q(GetText(776)));
    chkCaution->setText(Q(GetText(782)));
    fraView->setTitle(Q(GetText(769)));
    lblPoint->setText(Q(GetText(783)));
    lblBackColor->setText(Q(GetText(777)));
    lblForeColor->setText(Q(GetText(786)));
    fraAbnormal->setTitle(Q(GetText(781)));
    lblUpper->setText(Q(GetText(784)));
    lblLower->setText(Q(GetText(785)));
    lblBackColorAb->setText(Q(GetText(777)));
    lblForeColorAb->setText(Q(GetText(786)));
}

void frmMoniNumSet::loadMoniSet() {
    const MoniNumSet& rec = gMoniNumSet[static_cast<size_t>(moniNum)];
    cmbSerNum->setEditText(Q(FormatNumber(rec.Ser, "0000000")));
    // Ch counts from 1 but the list from 0, so out-of-range values are clamped first. For example,
    // Ch 0 selects channel 1.
    cmbChNum->setCurrentIndex(std::clamp(rec.Ch, 1, kChannels) - 1);
    // A Speed that RoundToInt32 cannot convert selects index 0, which is one reading.
    cmbMoniAve->setCurrentIndex(std::clamp(RoundToInt32(rec.Speed).value_or(0), 0, 99));
    txtCaption->setText(Q(rec.Caption));
    txtUp->setText(Q(GeneralText(rec.CvalUp)));
    txtDown->setText(Q(GeneralText(rec.CvalDown)));
    // The seeded last values are what restore and check fall back to when the text fails.
    upBox.last = rec.CvalUp;
    downBox.last = rec.CvalDown;
    serNumBox.last = rec.Ser;
    const std::array<int32_t, 4> colours{rec.Back, rec.Fore, rec.CBack, rec.CFore};
    for (size_t i = 0; i < 4; ++i) picColor[i]->setColor(static_cast<uint32_t>(colours[i]));
    SetBackColor(picNmlBack, static_cast<uint32_t>(rec.Back));
    SetForeColor(lblNmlFore, static_cast<uint32_t>(rec.Fore));
    cmbPoint->setCurrentIndex(std::clamp(rec.Point, 0, kDigitFormatCount - 1));
    // setCurrentIndex does not emit activated and setChecked does not emit clicked, so both
    // previews are refreshed by direct calls.
    cmbPoint_Click();
    chkCaution->setChecked(rec.CvalOnOff != kFalse);
    chkCaution_Click();
}

void frmMoniNumSet::setCautionControlsEnabled(bool enabled) {
    // The caution swatches picColor[2] and [3] are not in this list, so they stay enabled. Only
    // their buttons and the band's fields are toggled.
    for (QWidget* w : std::initializer_list<QWidget*>{fraAbnormal, lblUpper, lblLower, lblBackColorAb, lblForeColorAb,
                                                      txtUp, txtDown, cmdColor[2], cmdColor[3]})
        w->setEnabled(enabled);
}

void frmMoniNumSet::enableCautionSet() {
    setCautionControlsEnabled(true);
    // From the record, not from the swatches: a colour picked since shows only after "Set".
    const MoniNumSet& rec = gMoniNumSet[static_cast<size_t>(moniNum)];
    SetBackColor(picAbnBack, static_cast<uint32_t>(rec.CBack));
    SetForeColor(lblAbnFore, static_cast<uint32_t>(rec.CFore));
}

// Painting both the caution preview's back and its text in the button-face colour hides the sample
// while caution is off. The swatches keep their colours.
void frmMoniNumSet::disableCautionSet() {
    setCautionControlsEnabled(false);
    SetBackColor(picAbnBack, kButtonFace);
    SetForeColor(lblAbnFore, kButtonFace);
}

void frmMoniNumSet::cmbPoint_Click() {
    // With no selection (index -1) the first pattern is used.
    const int p = std::clamp(cmbPoint->currentIndex(), 0, kDigitFormatCount - 1);
    lblNmlFore->setText(Q(FormatNumber(0.0, gDigitFormat[static_cast<size_t>(p)])));
}

void frmMoniNumSet::cmdColor_Click(int Index) {
    // Indices outside 0..3 are ignored. When SelectColor returns -1, the swatch and the preview
    // stay as they were.
    if (Index < 0 || Index > 3) return;
    const int32_t colour = SelectColor();
    if (colour == -1) return;
    const auto c = static_cast<uint32_t>(colour);
    picColor[static_cast<size_t>(Index)]->setColor(c);
    switch (Index) {
        case 0: SetBackColor(picNmlBack, c); break;
        case 1: SetForeColor(lblNmlFore, c); break;
        case 2: SetBackColor(picAbnBack, c); break;
        case 3: SetForeColor(lblAbnFore, c); break;
    }
}

// ---- validated boxes ----

void frmMoniNumSet::cmbSerNum_GotFocus() { serNumBox.gotFocus(); }

// Leaving the box validates it at once, rather than waiting for Set.
void frmMoniNumSet::cmbSerNum_LostFocus() { serNumBox.check(); }

void frmMoniNumSet::cmbSerNum_KeyPress(int KeyAscii) { serNumBox.keyPress(KeyAscii); }

// A number beyond the range of a 32-bit real cannot be stored: the limit boxes refuse it like any
// other text that is no number.
void frmMoniNumSet::txtUp_GotFocus() { upBox.gotFocus(); }

void frmMoniNumSet::txtUp_LostFocus() { upBox.check(); }

void frmMoniNumSet::txtUp_KeyPress(int KeyAscii) { upBox.keyPress(KeyAscii); }

void frmMoniNumSet::txtDown_GotFocus() { downBox.gotFocus(); }

void frmMoniNumSet::txtDown_LostFocus() { downBox.check(); }

void frmMoniNumSet::txtDown_KeyPress(int KeyAscii) { downBox.keyPress(KeyAscii); }

// ---- buttons ----

void frmMoniNumSet::cmdSet_Click() {
    // Every box is checked again here: a click on "Set" need not have left the box first.
    const auto serial = serNumBox.take();
    // Each take stops the Set at the first box that fails, so the record is left untouched.
    if (!serial) return;
    const auto up = upBox.take();
    if (!up) return;
    const auto down = downBox.take();
    if (!down) return;
    // Equal limits are refused too. For example, up 10 and down 10 show the message and put the
    // lower box back to its last accepted value.
    if (*down >= *up) {
        platform::MsgBox("上限値より下限値を小さい値にしてください。", "入力ｴﾗｰ", platform::MsgIcon::Information);
        downBox.restore();
        return;
    }

    // The record is written only after all three boxes and the limit order have passed.
    MoniNumSet& rec = gMoniNumSet[static_cast<size_t>(moniNum)];
    rec.Ser = *serial;
    // The list index is converted back to a 1-based channel, undoing the -1 from loadMoniSet.
    rec.Ch = cmbChNum->currentIndex() + 1;
    // The index is stored, not the count. For example, choosing "10" stores 9.
    rec.Speed = static_cast<float>(cmbMoniAve->currentIndex());
    rec.Point = cmbPoint->currentIndex();
    rec.Caption = S(txtCaption->text());
    rec.CvalUp = *up;
    rec.CvalDown = *down;
    rec.Back = static_cast<int32_t>(picColor[0]->color());
    rec.Fore = static_cast<int32_t>(picColor[1]->color());
    rec.CBack = static_cast<int32_t>(picColor[2]->color());
    rec.CFore = static_cast<int32_t>(picColor[3]->color());
    // The flag is stored as kTrue or kFalse, and loadMoniSet reads any value other than kFalse as
    // on.
    rec.CvalOnOff = chkCaution->isChecked() ? kTrue : kFalse;
    // A window closed meanwhile is left closed; its record carries the settings.
    if (auto* window = MonitorForm<frmMoniNum>(MonitorKind::Numeric, moniNum)) window->setInitMoniNum();
    // The dialog closes only on a successful Set. Every refused check above returns first and
    // leaves it open.
    unloadMe();
}
