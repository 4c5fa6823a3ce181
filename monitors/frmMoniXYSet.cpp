/*
 * Edits one X-Y monitor record, gMoniXYSet[moniNum]: the constructor builds the axis boxes, the
 * colour swatches and the hidden caution group and fills the instrument and scale lists, and
 * loadMoniSet copies the record into those controls and draws the previews. While the dialog is
 * open, only the controls and previews change: swatch clicks recolour the previews, and the serial
 * and scale boxes check their texts on focus loss and Enter. cmdSet_Click is the one place that
 * writes the record; it then reinitialises the open window of that record, if there is one, and
 * unloads the dialog.
 */
#include "monitors/frmMoniXYSet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "core/NumberText.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "monitors/MoniWaveLogic.h"
#include "monitors/MonitorDialogParts.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniXY.h"
#include "platform/qt/QtServices.h"

namespace {

// The preview's stand-ins for the trace (a circular outline two pixels wide) and the pointer (a
// filled circle with a white outline).
class Shape : public QWidget {
public:
    // Mouse events pass through the shape to the picture box beneath it.
    Shape(QWidget* parent, bool filled) : QWidget(parent), filled_(filled) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // update() schedules a repaint, so the new colour shows without waiting for another paint.
    void setColour(uint32_t bgr) {
        colour_ = bgr;
        update();
    }

protected:
    // The outline is drawn from (1,1) with width and height less 2, so the two-pixel pen stays
    // inside the widget; the filled pointer uses the usual minus-one box for a one-pixel pen.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (filled_) {
            p.setPen(Qt::white);
            p.setBrush(platform::qt::ToQColor(colour_));
            p.drawEllipse(0, 0, width() - 1, height() - 1);
        } else {
            p.setPen(QPen(platform::qt::ToQColor(colour_), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(1, 1, width() - 2, height() - 2);
        }
    }

private:
    bool filled_;
    uint32_t colour_ = 0;
};

// w must be one of the four Shape widgets made in the constructor; the cast is unchecked.
void SetShape(QWidget* w, uint32_t bgr) { static_cast<Shape*>(w)->setColour(bgr); }

}  // namespace

frmMoniX_YSet::frmMoniX_YSet(QWidget* parent) : MonitorSettingsDialog(parent) {
    // A fixed-size dialog with a title and a close button only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(450, 385);

    fraNormal = Put(new QGroupBox(this), 8, 8, 433, 225);
    fraY = Put(new QGroupBox(fraNormal), 8, 20, 417, 69);
    fraX = Put(new QGroupBox(fraNormal), 8, 96, 417, 69);
    // Index 0 is the Y axis and 1 the X axis throughout; the lambdas capture i so each handler
    // knows its axis.
    for (int i = 0; i < 2; ++i) {
        const auto k = static_cast<size_t>(i);
        QGroupBox* f = i == 0 ? fraY : fraX;
        lblSer[k] = Put(new QLabel(f), 12, 20, 108, 16);
        cmbSerNum[k] = PutEditableCombo(f, 12, 36, 101, 22);
        lblCh[k] = Put(new QLabel(f), 124, 20, 76, 16);
        cmbChNum[k] = Put(new QComboBox(f), 124, 36, 69, 22);
        lblScale[k] = Put(new QLabel(f), 204, 20, 150, 16);
        cmbScale[k] = PutEditableCombo(f, 204, 36, 89, 22);
        // Each box validates its own text; Enter in either box runs cmdSet_Click.
        serNumBox[k].attach(cmbSerNum[k], SerialValue, SerialBoxText, fieldValid, [this] { cmdSet_Click(); });
        scaleBox[k].attach(cmbScale[k], ScaleValue, RealBoxText, fieldValid, [this] { cmdSet_Click(); });
        // The third callback passes 13, the Enter key code, to the KeyPress handler.
        new FieldEvents(
            cmbSerNum[k], [this, i] { cmbSerNum_GotFocus(i); }, [this, i] { cmbSerNum_LostFocus(i); },
            [this, i] { cmbSerNum_KeyPress(i, 13); });
        new FieldEvents(
            cmbScale[k], [this, i] { cmbScale_GotFocus(i); }, [this, i] { cmbScale_LostFocus(i); },
            [this, i] { cmbScale_KeyPress(i, 13); });
    }
    lblCaption = Put(new QLabel(fraNormal), 16, 172, 200, 16);
    txtCaption = Put(new QLineEdit(fraNormal), 12, 188, 405, 21);
    new FieldEvents(txtCaption, [this] { txtCaption_GotFocus(); }, nullptr, nullptr);

    fraView = Put(new QGroupBox(this), 8, 240, 433, 97);
    picNmlBack = Put(new platform::qt::PictureBox(fraView, false), 16, 20, 73, 65);
    picNmlBack->picture().resize(73, 65);
    shpWave = Put(new Shape(picNmlBack, false), 16, 12, 37, 37);
    shpPoint = Put(new Shape(picNmlBack, true), 44, 16, 9, 9);
    lblBackColor = Put(new QLabel(fraView), 132, 24, 100, 16);
    lblForeColor = Put(new QLabel(fraView), 132, 48, 100, 16);
    lblPoint = Put(new QLabel(fraView), 132, 72, 100, 16);
    lblMainLineColor = Put(new QLabel(fraView), 300, 24, 100, 16);
    lblSubLineColor = Put(new QLabel(fraView), 300, 48, 100, 16);

    // Caution switch and group: outside the client area, loaded and saved only.
    chkCaution = Put(new QCheckBox(this), 464, 240, 120, 20);
    fraAbnormal = Put(new QGroupBox(this), 464, 8, 305, 225);
    for (int i = 0; i < 2; ++i) {
        // Each axis has an upper and a lower limit row, 48 pixels below the previous axis: Y at 20
        // and 44, X at 68 and 92.
        txtUp[static_cast<size_t>(i)] = Put(new QLineEdit(fraAbnormal), 72, 20 + i * 48, 70, 21);
        txtDown[static_cast<size_t>(i)] = Put(new QLineEdit(fraAbnormal), 72, 44 + i * 48, 70, 21);
    }
    picAbnBack = Put(new platform::qt::PictureBox(fraAbnormal, false), 16, 120, 73, 65);
    picAbnBack->picture().resize(73, 65);
    shpCWave = Put(new Shape(picAbnBack, false), 16, 12, 37, 37);
    shpCPoint = Put(new Shape(picAbnBack, true), 44, 16, 9, 9);

    struct SwatchPlace {
        QWidget* parent;
        int x, y;
    };
    // Swatch k: Back, Fore, CBack, CFore, Gnd, Grid, Point, CPoint.
    const std::array<SwatchPlace, 8> places{{{fraView, 100, 22},
                                             {fraView, 100, 46},
                                             {fraAbnormal, 160, 120},
                                             {fraAbnormal, 160, 144},
                                             {fraView, 268, 22},
                                             {fraView, 268, 46},
                                             {fraView, 100, 70},
                                             {fraAbnormal, 160, 168}}};
    // The swatch index k must stay in the order of the list above, since loadMoniSet,
    // picColor_Click and cmdSet_Click all read picColor[k] by that order.
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<size_t>(i);
        const SwatchPlace& p = places[k];
        // In the view group, swatches at x 100 get their button at 234 and those at 268 at 400; in
        // the caution group the button sits 30 pixels to the right, e.g. 160 gives 190.
        const int buttonX = p.parent == fraView ? (p.x < 200 ? 234 : 400) : p.x + 30;
        PutColourRow(
            p.parent, QRect(p.x, p.y, 25, 17), QRect(buttonX, p.y - 2, 25, 21), picColor[k], cmdColor[k],
            [this, i] { picColor_Click(i); }, [this, i] { cmdColor_Click(i); });
    }

    PutSetCancel(
        this, QRect(300, 344, 69, 33), QRect(372, 344, 69, 33), cmdSet, cmdCancel, [this] { cmdSet_Click(); },
        [this] { cmdCancel_Click(); });
    connect(chkCaution, &QCheckBox::clicked, this, [this] { chkCaution_Click(); });

    // Load: centred, texts, lists (kept until the dialog unloads).
    CentreOnScreen(this);
    // The texts come before the lists; the lists are filled once and kept for the dialog's life.
    setMoniSetTexts();
    for (size_t i = 0; i < 2; ++i) {
        // Both axes get the same instrument lists and the same preset scales.
        FillInstrumentLists(cmbSerNum[i], cmbChNum[i]);
        for (const std::string& s : gYScaleText) cmbScale[i]->addItem(Q(s));
    }
}

void frmMoniX_YSet::setMoniSetTexts() {
    setWindowTitle(Q(GetText(765)));
    fraNormal->setTitle(Q(GetText(768)));
    // The two axis boxes differ only in the leading "Y" or "X".
    fraY->setTitle(Q("Y" + GetText(788) + GetText(789) + "[/div]"));
    fraX->setTitle(Q("X" + GetText(788) + GetText(789) + "[/div]"));
    for (size_t i = 0; i < 2; ++i) {
        lblSer[i]->setText(Q(GetText(210)));
        lblCh[i]->setText(Q(GetText(174)));
        lblScale[i]->setText(Q(GetText(774) + "[/div]"));
    }
    lblCaption->setText(Q(GetText(776)));
    fraView->setTitle(Q(GetText(769)));
    lblBackColor->setText(Q(GetText(777)));
    lblForeColor->setText(Q(GetText(780)));
    lblPoint->setText(Q(GetText(790)));
    lblMainLineColor->setText(Q(GetText(778)));
    lblSubLineColor->setText(Q(GetText(779)));
}

// The record is indexed directly by moniNum, so moniNum must already name a record.
void frmMoniX_YSet::loadMoniSet() {
    const MoniXYSet& r = gMoniXYSet[static_cast<size_t>(moniNum)];
    txtCaption->setText(Q(r.Caption));
    for (size_t i = 0; i < 2; ++i) {
        cmbSerNum[i]->setEditText(Q(FormatNumber(r.Ser[i], "0000000")));
        // The stored channel is clamped to 1..kChannels and made zero-based: Ch 1 selects item 0,
        // and Ch 0 also selects item 0.
        cmbChNum[i]->setCurrentIndex(std::clamp(r.Ch[i], 1, kChannels) - 1);
        cmbScale[i]->setEditText(Q(GeneralText(r.Full[i])));
        txtUp[i]->setText(Q(GeneralText(r.CvalUp[i])));
        txtDown[i]->setText(Q(GeneralText(r.CvalDown[i])));
        // The boxes' last accepted values start as the record's, matching the texts just set.
        scaleBox[i].last = r.Full[i];
        serNumBox[i].last = r.Ser[i];
    }
    picNmlBack->picture().setBackColor(static_cast<uint32_t>(r.Back));
    // Same order as the swatches: Back, Fore, CBack, CFore, Gnd, Grid, Point, CPoint.
    const std::array<int32_t, 8> colours{r.Back, r.Fore, r.CBack, r.CFore, r.Gnd, r.Grid, r.Point, r.CPoint};
    for (size_t k = 0; k < colours.size(); ++k) picColor[k]->setColor(static_cast<uint32_t>(colours[k]));
    SetShape(shpWave, static_cast<uint32_t>(r.Fore));
    SetShape(shpCWave, static_cast<uint32_t>(r.CFore));
    SetShape(shpPoint, static_cast<uint32_t>(r.Point));
    SetShape(shpCPoint, static_cast<uint32_t>(r.CPoint));
    // Only the normal preview is drawn here; the caution side is left to chkCaution_Click, called
    // last.
    drawXYSetPreview(picNmlBack, static_cast<uint32_t>(r.Gnd), static_cast<uint32_t>(r.Grid));
    // Any value other than kFalse checks the box.
    chkCaution->setChecked(r.CvalOnOff != kFalse);
    chkCaution_Click();
}

// cls clears to the back colour set beforehand, so callers set it first. The centre is half the
// picture's size, rounded: a 73 by 65 picture gives 36.5 and 32.5 before RoundPx.
void frmMoniX_YSet::drawXYSetPreview(platform::qt::PictureBox* box, uint32_t gnd, uint32_t grid) {
    platform::qt::QtPicture& p = box->picture();
    p.cls();
    const int32_t cx = RoundPx(p.width() / 2.0), cy = RoundPx(p.height() / 2.0);
    DrawDivisionGrid(p, cx, cy, grid);
    DrawCentreLines(p, cx, cy, gnd);
    p.refresh();
}

// Switches the caution group and the CBack and CFore buttons together.
void frmMoniX_YSet::setCautionControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{fraAbnormal, cmdColor[2], cmdColor[3]}) w->setEnabled(enabled);
}

// Draws the caution preview from the stored CBack, Gnd and Grid, not from the swatches as edited.
void frmMoniX_YSet::enableCautionSet() {
    setCautionControlsEnabled(true);
    const MoniXYSet& r = gMoniXYSet[static_cast<size_t>(moniNum)];
    picAbnBack->picture().setBackColor(static_cast<uint32_t>(r.CBack));
    drawXYSetPreview(picAbnBack, static_cast<uint32_t>(r.Gnd), static_cast<uint32_t>(r.Grid));
}

// Blanks the caution preview along with disabling its controls.
void frmMoniX_YSet::disableCautionSet() {
    setCautionControlsEnabled(false);
    BlankPreview(picAbnBack);
}

// SelectColor returning -1 leaves the swatch and the previews as they were.
void frmMoniX_YSet::picColor_Click(int Index) {
    if (Index < 0 || Index > 7) return;
    const int32_t colour = SelectColor();
    if (colour == -1) return;
    const auto c = static_cast<uint32_t>(colour);
    picColor[static_cast<size_t>(Index)]->setColor(c);
    // The previews show the swatches as they stand, so a grid and a centre-line colour picked one
    // after the other are both seen before "Set".
    const uint32_t gnd = picColor[4]->color(), grid = picColor[5]->color();
    // Swatches 4 and 5 redraw only the normal preview; the caution preview takes the current Gnd
    // and Grid only when its own back colour, swatch 2, is picked.
    switch (Index) {
        case 0:
            picNmlBack->picture().setBackColor(c);
            drawXYSetPreview(picNmlBack, gnd, grid);
            break;
        case 1: SetShape(shpWave, c); break;
        case 2:
            picAbnBack->picture().setBackColor(c);
            drawXYSetPreview(picAbnBack, gnd, grid);
            break;
        case 3: SetShape(shpCWave, c); break;
        case 4:
        case 5: drawXYSetPreview(picNmlBack, gnd, grid); break;
        case 6: SetShape(shpPoint, c); break;
        case 7: SetShape(shpCPoint, c); break;
    }
}

// ---- validated boxes ----

void frmMoniX_YSet::cmbSerNum_GotFocus(int i) { serNumBox[static_cast<size_t>(i)].gotFocus(); }

// Leaving a box checks its text.
void frmMoniX_YSet::cmbSerNum_LostFocus(int i) { serNumBox[static_cast<size_t>(i)].check(); }

void frmMoniX_YSet::cmbSerNum_KeyPress(int i, int KeyAscii) { serNumBox[static_cast<size_t>(i)].keyPress(KeyAscii); }

void frmMoniX_YSet::cmbScale_GotFocus(int i) { scaleBox[static_cast<size_t>(i)].gotFocus(); }

void frmMoniX_YSet::cmbScale_LostFocus(int i) { scaleBox[static_cast<size_t>(i)].check(); }

void frmMoniX_YSet::cmbScale_KeyPress(int i, int KeyAscii) { scaleBox[static_cast<size_t>(i)].keyPress(KeyAscii); }

// ---- buttons ----

void frmMoniX_YSet::cmdSet_Click() {
    // The boxes are checked again here: "Set" reached by a path that never left a box (the Enter of
    // another box) must not store a scale of 0, which would leave the window without a scale.
    std::array<int32_t, 2> serial{};
    // Both axes are validated in full before anything is written, so a failed box leaves the
    // record unchanged.
    std::array<float, 2> full{};
    // The order is Y serial, Y scale, X serial, X scale; the first box whose take() yields nothing
    // stops the whole Set.
    for (int i = 0; i < 2; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto s = serNumBox[k].take();
        if (!s) return;
        const auto f = scaleBox[k].take();
        if (!f) return;
        serial[k] = *s;
        full[k] = *f;
    }
    // From here on the record is overwritten field by field with the dialog's values.
    MoniXYSet& r = gMoniXYSet[static_cast<size_t>(moniNum)];
    for (size_t i = 0; i < 2; ++i) {
        r.Ser[i] = serial[i];
        // The zero-based list index is stored as a one-based channel, the reverse of loadMoniSet.
        r.Ch[i] = cmbChNum[i]->currentIndex() + 1;
        r.Full[i] = full[i];
        // The limit boxes are out of sight and unchecked: a text that is no number keeps the value.
        if (auto up = ParseSingle(S(txtUp[i]->text()))) r.CvalUp[i] = *up;
        if (auto down = ParseSingle(S(txtDown[i]->text()))) r.CvalDown[i] = *down;
    }
    // The caption is stored as typed; an empty caption is stored as well.
    r.Caption = S(txtCaption->text());
    r.Back = static_cast<int32_t>(picColor[0]->color());
    r.Fore = static_cast<int32_t>(picColor[1]->color());
    r.CBack = static_cast<int32_t>(picColor[2]->color());
    r.CFore = static_cast<int32_t>(picColor[3]->color());
    r.Gnd = static_cast<int32_t>(picColor[4]->color());
    r.Grid = static_cast<int32_t>(picColor[5]->color());
    r.Point = static_cast<int32_t>(picColor[6]->color());
    r.CPoint = static_cast<int32_t>(picColor[7]->color());
    // The record keeps kTrue or kFalse, not the check box's bool.
    r.CvalOnOff = chkCaution->isChecked() ? kTrue : kFalse;
    // A window closed meanwhile is left closed; its record carries the settings.
    if (auto* window = MonitorForm<frmMoniX_Y>(MonitorKind::XY, moniNum)) window->setInitMoniNum();
    // The dialog unloads only after the window has taken the new settings.
    unloadMe();
}
