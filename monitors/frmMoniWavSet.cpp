/*
 * Builds the fixed-size settings layout, wires the colour rows, Set and Cancel, and the two
 * checked boxes, then fills the lists. loadMoniSet copies the wave record at moniNum into the
 * controls and draws the previews, and cmdSet_Click writes the controls back into that same record
 * and refreshes the wave window if it is open. The six swatches follow one order everywhere: Back,
 * Fore, CBack, CFore, Gnd, Grid. Loading, picking and storing all use that order, so a swatch
 * index always means the same record field. The previews draw from the swatch colours, except
 * enableCautionSet, which draws from the stored record.
 */
#include "monitors/frmMoniWavSet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "core/NumberText.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "platform/qt/QtServices.h"
#include "monitors/MoniWaveLogic.h"
#include "monitors/MonitorDialogParts.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniWave.h"

frmMoniWavSet::frmMoniWavSet(QWidget* parent) : MonitorSettingsDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(451, 261);

    fraNormal = Put(new QGroupBox(this), 8, 8, 433, 113);
    lblSer = Put(new QLabel(fraNormal), 12, 20, 108, 16);
    cmbSerNum = PutEditableCombo(fraNormal, 12, 36, 101, 22);
    lblCh = Put(new QLabel(fraNormal), 124, 20, 76, 16);
    cmbChNum = Put(new QComboBox(fraNormal), 124, 36, 69, 22);
    // The scale captions are the widest of the row ("Y軸スケール[/div]" in the Japanese edition):
    // each column starts far enough right of the one before for its caption to fit in full.
    lblYScale = Put(new QLabel(fraNormal), 200, 20, 112, 16);
    cmbYScale = PutEditableCombo(fraNormal, 200, 36, 85, 22);
    lblXScale = Put(new QLabel(fraNormal), 314, 20, 111, 16);
    cmbXScale = Put(new QComboBox(fraNormal), 314, 36, 105, 22);
    lblCaption = Put(new QLabel(fraNormal), 16, 64, 200, 16);
    txtCaption = Put(new QLineEdit(fraNormal), 12, 80, 405, 21);

    fraView = Put(new QGroupBox(this), 8, 128, 433, 85);
    picNmlBack = Put(new platform::qt::PictureBox(fraView, false), 8, 28, 145, 45);
    // The picture surface is sized to the box's 145 by 45 at once, so a preview drawn before the
    // dialog is first shown already has its final size.
    picNmlBack->picture().resize(145, 45);
    lblBackColor = Put(new QLabel(fraView), 188, 32, 62, 16);
    lblForeColor = Put(new QLabel(fraView), 188, 56, 62, 16);
    lblMainLineColor = Put(new QLabel(fraView), 324, 32, 62, 16);
    lblSubLineColor = Put(new QLabel(fraView), 324, 56, 62, 16);

    // Caution group and switch: outside the client area, loaded and saved only.
    chkCaution = Put(new QCheckBox(this), 464, 140, 120, 20);
    fraAbnormal = Put(new QGroupBox(this), 464, 8, 305, 129);
    // Only slots 7 to 10 of lblCap are filled, one row each, 24 px apart: y 20, 44, 68 and 92.
    for (int i = 7; i <= 10; ++i) lblCap[static_cast<size_t>(i)] = Put(new QLabel(fraAbnormal), 8, 20 + (i - 7) * 24, 60, 16);
    txtUp = Put(new QLineEdit(fraAbnormal), 72, 18, 70, 21);
    txtDown = Put(new QLineEdit(fraAbnormal), 72, 42, 70, 21);
    picAbnBack = Put(new platform::qt::PictureBox(fraAbnormal, false), 144, 76, 153, 45);
    picAbnBack->picture().resize(153, 45);

    struct SwatchPlace {
        QWidget* parent;
        int swatchX, swatchY, buttonX, buttonY;
    };
    // The place index is the swatch index, so rows 2 and 3 (the caution colours) sit in
    // fraAbnormal and the rest in fraView. Each button sits 4 px above its swatch (swatch y 28,
    // button y 24) because the button is 21 high and the swatch 17.
    const std::array<SwatchPlace, 6> places{{{fraView, 160, 28, 252, 24},
                                             {fraView, 160, 52, 252, 48},
                                             {fraAbnormal, 72, 68, 110, 66},
                                             {fraAbnormal, 72, 92, 110, 90},
                                             {fraView, 296, 28, 388, 24},
                                             {fraView, 296, 52, 388, 48}}};
    for (int i = 0; i < 6; ++i) {
        const auto k = static_cast<size_t>(i);
        const SwatchPlace& p = places[k];
        // i is captured by value, so each row's swatch and button report their own index.
        PutColourRow(
            p.parent, QRect(p.swatchX, p.swatchY, 25, 17), QRect(p.buttonX, p.buttonY, 25, 21), picColor[k],
            cmdColor[k], [this, i] { picColor_Click(i); }, [this, i] { cmdColor_Click(i); });
    }

    PutSetCancel(
        this, QRect(296, 220, 69, 33), QRect(372, 220, 69, 33), cmdSet, cmdCancel, [this] { cmdSet_Click(); },
        [this] { cmdCancel_Click(); });
    connect(chkCaution, &QCheckBox::clicked, this, [this] { chkCaution_Click(); });

    // The Enter callback of each checked box runs the whole Set path, which takes both boxes
    // again.
    serNumBox.attach(cmbSerNum, SerialValue, SerialBoxText, fieldValid, [this] { cmdSet_Click(); });
    yScaleBox.attach(cmbYScale, ScaleValue, RealBoxText, fieldValid, [this] { cmdSet_Click(); });
    // Only Enter is forwarded as a key, so the handler always receives 13, the carriage-return
    // code.
    new FieldEvents(
        cmbSerNum, [this] { cmbSerNum_GotFocus(); }, [this] { cmbSerNum_LostFocus(); },
        [this] { cmbSerNum_KeyPress(13); });
    new FieldEvents(
        cmbYScale, [this] { cmbYScale_GotFocus(); }, [this] { cmbYScale_LostFocus(); },
        [this] { cmbYScale_KeyPress(13); });
    new FieldEvents(txtCaption, [this] { txtCaption_GotFocus(); }, nullptr, nullptr);

    // Load: centred, texts, lists.
    CentreOnScreen(this);
    setMoniSetTexts();
    FillInstrumentLists(cmbSerNum, cmbChNum);
    // The list positions are the scale indices: loadMoniSet selects by TimeScaleIndex, and
    // cmdSet_Click stores the selected X index as Speed.
    for (const std::string& s : gYScaleText) cmbYScale->addItem(Q(s));
    for (const std::string& s : gTimeScaleText) cmbXScale->addItem(Q(s));
    // The normal preview passes 4.0 and the caution preview passes 1.8 as the divisor to
    // PreviewSinePoint.
    nmlWaveDivisor = 4.0f;
    abnWaveDivisor = 1.8f;
}

void frmMoniWavSet::setMoniSetTexts() {
    setWindowTitle(Q(GetText(764)));
    fraNormal->setTitle(Q(GetText(768)));
    lblSer->setText(Q(GetText(210)));
    lblCh->setText(Q(GetText(174)));
    // The scale captions are built by joining strings, for example "Y" plus the two texts plus
    // "[/div]".
    lblYScale->setText(Q("Y" + GetText(788) + GetText(774) + "[/div]"));
    lblXScale->setText(Q("X" + GetText(788) + GetText(774) + "[/div]"));
    lblCaption->setText(Q(GetText(776)));
    fraView->setTitle(Q(GetText(769)));
    lblBackColor->setText(Q(GetText(777)));
    lblForeColor->setText(Q(GetText(780)));
    lblMainLineColor->setText(Q(GetText(778)));
    lblSubLineColor->setText(Q(GetText(779)));
}

// This must run after moniNum is set, because every field comes from that record. The boxes' last
// values are set to the record's values so they agree with the texts just shown.
void frmMoniWavSet::loadMoniSet() {
    const MoniWaveSet& r = gMoniWaveSet[static_cast<size_t>(moniNum)];
    // The serial is padded to seven digits, so 1234 shows as 0001234.
    cmbSerNum->setEditText(Q(FormatNumber(r.Ser, "0000000")));
    // The channel is 1-based in the record and 0-based in the list. A stored 0 selects the first
    // entry, and anything above kChannels selects the last.
    cmbChNum->setCurrentIndex(std::clamp(r.Ch, 1, kChannels) - 1);
    cmbYScale->setEditText(Q(GeneralText(r.Full)));
    cmbXScale->setCurrentIndex(TimeScaleIndex(r.Speed));
    yScaleBox.last = r.Full;
    serNumBox.last = r.Ser;
    txtCaption->setText(Q(r.Caption));
    txtUp->setText(Q(GeneralText(r.CvalUp)));
    txtDown->setText(Q(GeneralText(r.CvalDown)));
    // The background is put in place before the preview is drawn, because the drawing starts by
    // clearing the picture.
    picNmlBack->picture().setBackColor(static_cast<uint32_t>(r.Back));
    const std::array<int32_t, 6> colours{r.Back, r.Fore, r.CBack, r.CFore, r.Gnd, r.Grid};
    for (size_t i = 0; i < colours.size(); ++i) picColor[i]->setColor(static_cast<uint32_t>(colours[i]));
    drawWaveSetPreview(picNmlBack, static_cast<uint32_t>(r.Fore), static_cast<uint32_t>(r.Gnd),
                       static_cast<uint32_t>(r.Grid), nmlWaveDivisor);
    // setChecked does not emit clicked, so the handler is called directly to bring the caution
    // controls in line with the loaded switch.
    chkCaution->setChecked(r.CvalOnOff != kFalse);
    chkCaution_Click();
}

// Draws in layers: clear, grid, centre lines, then kPreviewSinePoints trace points. Each layer
// covers the one before it, and refresh shows the result.
void frmMoniWavSet::drawWaveSetPreview(platform::qt::PictureBox* box, uint32_t fore, uint32_t gnd, uint32_t grid,
                                       float divisor) {
    platform::qt::QtPicture& p = box->picture();
    p.cls();
    const int sw = p.width(), sh = p.height();
    const int32_t cx = RoundPx(sw / 2.0), cy = RoundPx(sh / 2.0);
    DrawDivisionGrid(p, cx, cy, grid);
    DrawCentreLines(p, cx, cy, gnd);
    for (int k = 0; k < kPreviewSinePoints; ++k) {
        const PreviewPoint pt = PreviewSinePoint(k, sw, sh, divisor);
        p.pset(pt.x, pt.y, fore);
    }
    p.refresh();
}

// Both previews take the ground and grid colours from swatches 4 and 5. Only the trace colour
// differs: swatch 1 for normal, swatch 3 for caution.
void frmMoniWavSet::drawNormalPreview() {
    drawWaveSetPreview(picNmlBack, picColor[1]->color(), picColor[4]->color(), picColor[5]->color(), nmlWaveDivisor);
}

void frmMoniWavSet::drawCautionPreview() {
    drawWaveSetPreview(picAbnBack, picColor[3]->color(), picColor[4]->color(), picColor[5]->color(), abnWaveDivisor);
}

void frmMoniWavSet::setCautionControlsEnabled(bool enabled) {
    // The list covers the caution group, its four labels, both limit boxes and the two caution
    // colour buttons.
    for (QWidget* w : std::initializer_list<QWidget*>{fraAbnormal, lblCap[7], lblCap[8], lblCap[9], lblCap[10], txtUp,
                                                      txtDown, cmdColor[2], cmdColor[3]})
        w->setEnabled(enabled);
}

void frmMoniWavSet::enableCautionSet() {
    setCautionControlsEnabled(true);
    const MoniWaveSet& r = gMoniWaveSet[static_cast<size_t>(moniNum)];
    // The colours come from the stored record, not from the swatches, so colours picked but not
    // yet set are not shown here.
    picAbnBack->picture().setBackColor(static_cast<uint32_t>(r.CBack));
    drawWaveSetPreview(picAbnBack, static_cast<uint32_t>(r.CFore), static_cast<uint32_t>(r.Gnd),
                       static_cast<uint32_t>(r.Grid), abnWaveDivisor);
}

void frmMoniWavSet::disableCautionSet() {
    setCautionControlsEnabled(false);
    BlankPreview(picAbnBack);
}

void frmMoniWavSet::picColor_Click(int Index) {
    // Indexes outside 0 to 5 are ignored. SelectColor returning -1 leaves the swatch and both
    // previews unchanged.
    if (Index < 0 || Index > 5) return;
    const int32_t colour = SelectColor();
    if (colour == -1) return;
    const auto c = static_cast<uint32_t>(colour);
    picColor[static_cast<size_t>(Index)]->setColor(c);
    // Index 0 and index 2 also change a preview background. Index 3 redraws only the caution
    // preview. Indexes 1, 4 and 5 redraw only the normal preview.
    switch (Index) {
        case 0:
            picNmlBack->picture().setBackColor(c);
            drawNormalPreview();
            break;
        case 2:
            picAbnBack->picture().setBackColor(c);
            drawCautionPreview();
            break;
        case 3:
            drawCautionPreview();
            break;
        default:
            drawNormalPreview();
            break;
    }
}

// ---- validated boxes ----

void frmMoniWavSet::cmbSerNum_GotFocus() { serNumBox.gotFocus(); }

void frmMoniWavSet::cmbSerNum_LostFocus() { serNumBox.check(); }

void frmMoniWavSet::cmbSerNum_KeyPress(int KeyAscii) { serNumBox.keyPress(KeyAscii); }

void frmMoniWavSet::cmbYScale_GotFocus() { yScaleBox.gotFocus(); }

void frmMoniWavSet::cmbYScale_LostFocus() { yScaleBox.check(); }

void frmMoniWavSet::cmbYScale_KeyPress(int KeyAscii) { yScaleBox.keyPress(KeyAscii); }

// ---- buttons ----

void frmMoniWavSet::cmdSet_Click() {
    // The boxes are checked again here: "Set" reached by a path that never left a box (the Enter of
    // the other box) must not store a scale of 0, which would leave the window without a scale.
    const auto serial = serNumBox.take();
    // Both boxes are taken before any field is written, so an invalid box leaves the whole record
    // and the dialog as they were.
    if (!serial) return;
    const auto full = yScaleBox.take();
    if (!full) return;
    MoniWaveSet& r = gMoniWaveSet[static_cast<size_t>(moniNum)];
    r.Ser = *serial;
    // The 0-based list index goes back to the 1-based channel.
    r.Ch = cmbChNum->currentIndex() + 1;
    r.Full = *full;
    // No selection gives index -1, which is stored as 0.
    r.Speed = static_cast<float>(std::max(0, cmbXScale->currentIndex()));
    r.Caption = S(txtCaption->text());
    // The limit boxes are out of sight and unchecked: a text that is no number keeps the value.
    if (auto up = ParseSingle(S(txtUp->text()))) r.CvalUp = *up;
    if (auto down = ParseSingle(S(txtDown->text()))) r.CvalDown = *down;
    // The swatch order matches loadMoniSet, so loading and then setting without a pick writes the
    // same colours back.
    r.Back = static_cast<int32_t>(picColor[0]->color());
    r.Fore = static_cast<int32_t>(picColor[1]->color());
    r.CBack = static_cast<int32_t>(picColor[2]->color());
    r.CFore = static_cast<int32_t>(picColor[3]->color());
    r.Gnd = static_cast<int32_t>(picColor[4]->color());
    r.Grid = static_cast<int32_t>(picColor[5]->color());
    r.CvalOnOff = chkCaution->isChecked() ? kTrue : kFalse;
    // A window closed meanwhile is left closed; its record carries the settings.
    if (auto* window = MonitorForm<frmMoniWave>(MonitorKind::Wave, moniNum)) window->setInitMoniNum();
    // The dialog unloads only after the record and the window are updated.
    unloadMe();
}
