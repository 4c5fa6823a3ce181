/*
 * Builds and runs the circle monitor's settings dialog. The constructor lays out the controls,
 * wires each validated box to its focus and Enter handlers, and fills the instrument and scale
 * lists. loadMoniSet then copies the record for moniNum into the boxes and swatches and draws the
 * preview. A colour click writes the chosen colour into the record and redraws the preview from
 * it. cmdSet_Click checks serial, scale end and scale start, stores the rest, and re-initialises
 * the open circle window for that record, if there is one.
 */
#include "monitors/frmMoniCircleSet.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "monitors/MoniCircleLogic.h"
#include "monitors/MonitorDialogParts.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniCircle.h"
#include "platform/Services.h"
#include "platform/qt/PictureQt.h"

namespace {

// Maps a swatch index to the record field it edits, following the numbering in kSwatches. Indices
// 2 and 3, and any other, give nullptr, which picColor_Click takes to mean no colour belongs
// there.
int32_t* RecordColor(MoniCircleSet& rec, int index) {
    switch (index) {
        case 0: return &rec.Back;
        case 1: return &rec.Fore;
        case 4: return &rec.Gnd;
        case 5: return &rec.Grid;
        default: return nullptr;
    }
}

}  // namespace

frmMoniCircleSet::frmMoniCircleSet(QWidget* parent) : MonitorSettingsDialog(parent) {
    setFixedSize(660, 250);

    fraNormal = Put(new QGroupBox(this), 8, 8, 290, 196);
    lblSer = Put(new QLabel(fraNormal), 10, 26, 112, 20);
    cmbSerNum = PutEditableCombo(fraNormal, 125, 24, 150, 24);
    lblCh = Put(new QLabel(fraNormal), 10, 56, 112, 20);
    cmbChNum = Put(new QComboBox(fraNormal), 125, 54, 150, 24);
    lblPScale = Put(new QLabel(fraNormal), 10, 86, 112, 20);
    lblMScale = Put(new QLabel(fraNormal), 10, 116, 112, 20);
    for (int i = 0; i < 2; ++i) cmbScale[i] = PutEditableCombo(fraNormal, 125, 84 + 30 * i, 150, 24);
    lblCaption = Put(new QLabel(fraNormal), 10, 156, 112, 20);
    txtCaption = Put(new QLineEdit(fraNormal), 125, 154, 150, 24);

    fraView = Put(new QGroupBox(this), 306, 8, 346, 196);
    picNmlBack = Put(new platform::qt::PictureBox(fraView), 10, 26, 114, 114);
    picNmlBack->picture().resize(picNmlBack->contentsRect().width(), picNmlBack->contentsRect().height());
    lblBackColor = Put(new QLabel(fraView), 134, 26, 110, 20);
    lblForeColor = Put(new QLabel(fraView), 134, 66, 110, 20);
    lblMainLineColor = Put(new QLabel(fraView), 134, 106, 110, 20);
    lblSubLineColor = Put(new QLabel(fraView), 134, 146, 110, 20);
    // Rows go down by position in kSwatches, not by swatch index. Position n sits at y = 24 + 40n,
    // so swatch 4 (Gnd) is the third row at y 104, two pixels above lblMainLineColor at 106.
    for (size_t n = 0; n < kSwatches.size(); ++n) {
        const int i = kSwatches[n];
        const int y = 24 + 40 * static_cast<int>(n);
        PutColourRow(
            fraView, QRect(248, y, 54, 24), QRect(306, y, 30, 24), picColor[i], cmdColor[i],
            [this, i] { picColor_Click(i); }, [this, i] { cmdColor_Click(i); });
    }

    PutSetCancel(
        this, QRect(442, 214, 100, 28), QRect(552, 214, 100, 28), cmdSet, cmdCancel, [this] { cmdSet_Click(); },
        [this] { cmdCancel_Click(); });

    // Enter reaches each box's keyPress as key code 13, the same value a typed carriage return
    // gives.
    new FieldEvents(
        cmbSerNum, [this] { cmbSerNum_GotFocus(); }, [this] { cmbSerNum_LostFocus(); },
        [this] { cmbSerNum_KeyPress(13); });
    for (int i = 0; i < 2; ++i) {
        new FieldEvents(
            cmbScale[i], [this, i] { cmbScale_GotFocus(i); }, [this, i] { cmbScale_LostFocus(i); },
            [this, i] { cmbScale_KeyPress(i, 13); });
    }
    serNumBox.attach(cmbSerNum, SerialValue, SerialBoxText, fieldValid, [this] { cmdSet_Click(); });
    // The ends of the dial may be 0; only "Set" compares them.
    for (int k = 0; k < 2; ++k)
        scaleBox[k].attach(cmbScale[k], RealValue, RealBoxText, fieldValid, [this] { cmdSet_Click(); });
    new FieldEvents(txtCaption, [this] { txtCaption_GotFocus(); }, nullptr, nullptr);

    // Load: centred, texts, lists.
    CentreOnScreen(this);
    setMoniSetTexts();
    FillInstrumentLists(cmbSerNum, cmbChNum);
    for (const std::string& s : gFullScaleText) cmbScale[0]->addItem(Q(s));
    for (const std::string& s : gStartScaleText) cmbScale[1]->addItem(Q(s));
}

void frmMoniCircleSet::setMoniSetTexts() {
    setWindowTitle(Q(GetText(767)));
    fraNormal->setTitle(Q(GetText(768)));
    lblSer->setText(Q(GetText(210)));
    lblCh->setText(Q(GetText(174)));
    lblPScale->setText(Q("+" + GetText(774)));
    lblMScale->setText(Q("-" + GetText(774)));
    lblCaption->setText(Q(GetText(776)));
    fraView->setTitle(Q(GetText(769)));
    lblBackColor->setText(Q(GetText(777)));
    lblForeColor->setText(Q(GetText(780)));
    lblMainLineColor->setText(Q(GetText(778)));
    lblSubLineColor->setText(Q(GetText(779)));
}

void frmMoniCircleSet::loadMoniSet() {
    MoniCircleSet& rec = gMoniCircleSet[static_cast<size_t>(moniNum)];
    cmbSerNum->setEditText(Q(FormatNumber(rec.Ser, "0000000")));
    // The stored channel is clamped into 1..kChannels before it picks a list row. A record with Ch
    // 0 shows row 0 (channel 1), and one above kChannels shows the last row.
    cmbChNum->setCurrentIndex(std::clamp(rec.Ch, 1, kChannels) - 1);
    cmbScale[0]->setEditText(Q(GeneralText(rec.Full)));
    cmbScale[1]->setEditText(QString::number(rec.Offset));
    // last holds the values the boxes were loaded with. The start is an int in the record and is
    // kept here as a float.
    scaleBox[0].last = rec.Full;
    scaleBox[1].last = static_cast<float>(rec.Offset);
    serNumBox.last = rec.Ser;
    txtCaption->setText(Q(rec.Caption));
    // The swatches start from the record's colours; picColor_Click writes swatch and record
    // together, so they stay in step.
    for (int i : kSwatches) picColor[i]->setColor(static_cast<uint32_t>(*RecordColor(rec, i)));
    drawPreview();
}

void frmMoniCircleSet::drawPreview() {
    // From the record: a colour chosen here is in the record already.
    const MoniCircleSet& rec = gMoniCircleSet[static_cast<size_t>(moniNum)];
    platform::qt::QtPicture& p = picNmlBack->picture();
    // Example: a 112-pixel square picture gives cx = cy = 56 and r = 50. The disc is then circles
    // of radius 1 to 46 drawn 10 pixels wide, whose ink reaches about radius 51, and the 1-wide
    // circle at r + 1 closes its edge.
    const double cx = p.width() / 2.0, cy = p.height() / 2.0, r = std::min(cx, cy) - 6;
    p.setBackColor(frmMoniCircle::WindowBackColor());
    p.cls();
    p.setDrawWidth(10);
    for (int i = 1; i <= static_cast<int>(r) - 4; ++i) p.circle(cx, cy, i, static_cast<uint32_t>(rec.Back));
    p.setDrawWidth(1);
    p.circle(cx, cy, r + 1, static_cast<uint32_t>(rec.Back));
    p.line(cx - r, cy, cx + r, cy, static_cast<uint32_t>(rec.Gnd));
    p.line(cx, cy - r, cx, cy + r, static_cast<uint32_t>(rec.Gnd));
    // Angles run counter-clockwise from 3 o'clock, hence y = cy - r·sin, so 30 and 60 degrees land
    // in the upper right quarter. The ticks are 6 pixels long, from r - 6 to r, and skip the
    // quarter points that the Gnd diameters already mark.
    for (int a : {30, 60, 120, 150, 210, 240}) {
        const double rad = a * kDialRadPerDeg;
        p.line(cx + (r - 6) * std::cos(rad), cy - (r - 6) * std::sin(rad), cx + r * std::cos(rad),
               cy - r * std::sin(rad), static_cast<uint32_t>(rec.Grid));
    }
    p.setDrawWidth(2);
    // The needle points to the upper left at 135 degrees. Its end, 0.7r along both axes, lies
    // about 0.99r from the centre.
    p.line(cx, cy, cx - 0.7 * r, cy - 0.7 * r, static_cast<uint32_t>(rec.Fore));
    p.setDrawWidth(1);
    p.refresh();
}

void frmMoniCircleSet::picColor_Click(int Index) {
    MoniCircleSet& rec = gMoniCircleSet[static_cast<size_t>(moniNum)];
    int32_t* field = RecordColor(rec, Index);
    if (!field) return;
    const int32_t colour = SelectColor();
    // SelectColor answers -1 when no colour was chosen; swatch and record then stay as they were.
    if (colour == -1) return;
    picColor[Index]->setColor(static_cast<uint32_t>(colour));
    *field = colour;
    drawPreview();
}

// ---- validated boxes ----

void frmMoniCircleSet::cmbSerNum_GotFocus() { serNumBox.gotFocus(); }

void frmMoniCircleSet::cmbSerNum_LostFocus() { serNumBox.check(); }

void frmMoniCircleSet::cmbSerNum_KeyPress(int KeyAscii) { serNumBox.keyPress(KeyAscii); }

void frmMoniCircleSet::cmbScale_GotFocus(int Index) { scaleBox[Index].gotFocus(); }

void frmMoniCircleSet::cmbScale_LostFocus(int Index) { scaleBox[Index].check(); }

void frmMoniCircleSet::cmbScale_KeyPress(int Index, int KeyAscii) { scaleBox[Index].keyPress(KeyAscii); }

// ---- buttons ----

void frmMoniCircleSet::cmdSet_Click() {
    // The boxes are read through their checks again: a click on "Set" need not have left a box,
    // and a start that does not fit a whole number must not reach the record.
    const auto serial = serNumBox.take();
    if (!serial) return;
    const auto full = scaleBox[0].take();
    if (!full) return;
    // The start is parsed from the text as an int32 rather than taken through scaleBox[1]. So a
    // start such as 12.5 fails here, and the box is restored before returning.
    const auto offset = ParseInt32(S(cmbScale[1]->currentText()));
    if (!offset) {
        ShowInvalidInput();
        scaleBox[1].restore();
        return;
    }
    // Both values are compared as doubles, so a float end and an int start meet exactly. An end of
    // 10 with a start of 10 is refused with a warning; an end of 10.5 with a start of 10 passes.
    if (static_cast<double>(*full) == static_cast<double>(*offset)) {
        platform::MsgBox("+ｽｹｰﾙと-ｽｹｰﾙは同じ値に設定できません。", "入力ｴﾗｰ", platform::MsgIcon::Exclamation);
        return;
    }

    MoniCircleSet& rec = gMoniCircleSet[static_cast<size_t>(moniNum)];
    rec.Ser = *serial;
    // Row index 0 is channel 1, the inverse of the mapping in loadMoniSet.
    rec.Ch = cmbChNum->currentIndex() + 1;
    rec.Full = *full;
    rec.Offset = *offset;
    rec.Caption = S(txtCaption->text());
    // The colours are copied back from the swatches: the same values picColor_Click already wrote
    // into the record.
    for (int i : kSwatches) *RecordColor(rec, i) = static_cast<int32_t>(picColor[i]->color());
    // A window closed meanwhile is left closed; its record carries the settings.
    if (auto* window = MonitorForm<frmMoniCircle>(MonitorKind::Circle, moniNum)) window->setInitMoniNum();
    // The dialog closes only on this path; every failed check above returns and leaves it open.
    unloadMe();
}
