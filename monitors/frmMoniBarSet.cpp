/*
 * Edits one record of gMoniBarSet: four bar boxes, each with serial, channel, scale per division
 * and colour, plus a caption and the back, ground-line and grid colours with a small preview. The
 * constructor builds and wires the controls, fills the texts and lists, and centres the dialog.
 * loadMoniSet copies the record into the controls. Each colour pick redraws the preview.
 * cmdSet_Click checks every box again, writes the record, reloads an open bar window and closes.
 * Both loadMoniSet and cmdSet_Click index gMoniBarSet by moniNum as it stands, so moniNum must
 * name a valid record before either runs.
 */
#include "monitors/frmMoniBarSet.h"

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
#include "monitors/MonitorDialogParts.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniBar.h"
#include "platform/qt/PictureQt.h"

namespace {

}  // namespace

frmMoniBarSet::frmMoniBarSet(QWidget* parent) : MonitorSettingsDialog(parent) {
    setFixedSize(730, 404);

    fraNormal = Put(new QGroupBox(this), 8, 8, 480, 352);
    for (int k = 0; k < kBarCount; ++k) {
        // Two columns by k % 2 and two rows by k / 2: bar 0 at (10, 22), bar 1 at (242, 22), bar 2
        // at (10, 170) and bar 3 at (242, 170).
        QGroupBox* f = Put(new QGroupBox(fraNormal), 10 + (k % 2) * 232, 22 + (k / 2) * 148, 226, 142);
        fraNum[k] = f;
        lblSer[k] = Put(new QLabel(f), 8, 24, 100, 20);
        cmbSerNum[k] = PutEditableCombo(f, 110, 22, 106, 24);
        lblCh[k] = Put(new QLabel(f), 8, 52, 100, 20);
        cmbChNum[k] = Put(new QComboBox(f), 110, 50, 106, 24);
        lblScale[k] = Put(new QLabel(f), 8, 80, 100, 20);
        cmbYScale[k] = PutEditableCombo(f, 110, 78, 106, 24);
        lblColor[k] = Put(new QLabel(f), 8, 108, 100, 20);
    }
    lblCaption = Put(new QLabel(fraNormal), 18, 322, 100, 20);
    txtCaption = Put(new QLineEdit(fraNormal), 120, 320, 348, 24);

    fraView = Put(new QGroupBox(this), 496, 8, 226, 352);
    picNmlBack = Put(new platform::qt::PictureBox(fraView), 10, 24, 206, 120);
    // The picture is sized to the contents rectangle, so the preview is drawn inside the box's
    // frame.
    picNmlBack->picture().resize(picNmlBack->contentsRect().width(), picNmlBack->contentsRect().height());
    lblBackColor = Put(new QLabel(fraView), 10, 164, 110, 20);
    lblMainLineColor = Put(new QLabel(fraView), 10, 196, 110, 20);
    lblSubLineColor = Put(new QLabel(fraView), 10, 228, 110, 20);

    // Colour slots 0 to 2 are back, ground line and grid, stacked 32 pixels apart in the view
    // frame; slots 3 to 6 are the bar colours, one in each bar's box. loadMoniSet, drawPreview and
    // cmdSet_Click rely on this numbering.
    for (int i = 0; i < kColorCount; ++i) {
        QWidget* parentBox = i < 3 ? static_cast<QWidget*>(fraView) : fraNum[i - 3];
        const QPoint at = i < 3 ? QPoint(126, 162 + 32 * i) : QPoint(110, 106);
        PutColourRow(
            parentBox, QRect(at, QSize(54, 24)), QRect(at + QPoint(58, 0), QSize(30, 24)), picColor[i], cmdColor[i],
            [this, i] { picColor_Click(i); }, [this, i] { cmdColor_Click(i); });
    }

    PutSetCancel(
        this, QRect(510, 368, 100, 28), QRect(620, 368, 100, 28), cmdSet, cmdCancel, [this] { cmdSet_Click(); },
        [this] { cmdCancel_Click(); });

    for (int k = 0; k < kBarCount; ++k) {
        serNumBox[k].attach(cmbSerNum[k], SerialValue, SerialBoxText, fieldValid, [this] { cmdSet_Click(); });
        yScaleBox[k].attach(cmbYScale[k], ScaleValue, RealBoxText, fieldValid, [this] { cmdSet_Click(); });
        // Focus gained, focus lost and the key handler reach the box of index k; the key handler
        // always passes 13, the carriage return.
        new FieldEvents(
            cmbSerNum[k], [this, k] { cmbSerNum_GotFocus(k); }, [this, k] { cmbSerNum_LostFocus(k); },
            [this, k] { cmbSerNum_KeyPress(k, 13); });
        new FieldEvents(
            cmbYScale[k], [this, k] { cmbYScale_GotFocus(k); }, [this, k] { cmbYScale_LostFocus(k); },
            [this, k] { cmbYScale_KeyPress(k, 13); });
    }
    new FieldEvents(txtCaption, [this] { txtCaption_GotFocus(); }, nullptr, nullptr);

    // Load: centred, texts, lists.
    CentreOnScreen(this);
    setMoniSetTexts();
    for (int k = 0; k < kBarCount; ++k) {
        FillInstrumentLists(cmbSerNum[k], cmbChNum[k]);
        for (const std::string& scale : gYScaleText) cmbYScale[k]->addItem(Q(scale));
    }
}

// Every text comes from the text table by number; bar k's frame takes 770 + k, so the four bars
// use 770 to 773.
void frmMoniBarSet::setMoniSetTexts() {
    setWindowTitle(Q(GetText(766)));
    fraNormal->setTitle(Q(GetText(768)));
    for (int k = 0; k < kBarCount; ++k) {
        fraNum[k]->setTitle(Q(GetText(770 + k)));
        lblSer[k]->setText(Q(GetText(210)));
        lblCh[k]->setText(Q(GetText(174)));
        lblScale[k]->setText(Q(GetText(774) + "[/div]"));
        lblColor[k]->setText(Q(GetText(775)));
    }
    lblCaption->setText(Q(GetText(776)));
    fraView->setTitle(Q(GetText(769)));
    lblBackColor->setText(Q(GetText(777)));
    lblMainLineColor->setText(Q(GetText(778)));
    lblSubLineColor->setText(Q(GetText(779)));
}

void frmMoniBarSet::loadMoniSet() {
    const MoniBarSet& rec = gMoniBarSet[static_cast<size_t>(moniNum)];
    txtCaption->setText(Q(rec.Caption));
    picColor[0]->setColor(static_cast<uint32_t>(rec.Back));
    picColor[1]->setColor(static_cast<uint32_t>(rec.Gnd));
    picColor[2]->setColor(static_cast<uint32_t>(rec.Grid));
    for (int k = 0; k < kBarCount; ++k) {
        cmbSerNum[k]->setEditText(Q(FormatNumber(rec.Ser[k], "0000000")));
        // Channels are stored from 1 and listed from index 0; a stored value outside 1 to
        // kChannels shows as the nearest end of the list.
        cmbChNum[k]->setCurrentIndex(std::clamp(rec.Ch[k], 1, kChannels) - 1);
        cmbYScale[k]->setEditText(Q(GeneralText(rec.Full[k])));
        picColor[3 + k]->setColor(static_cast<uint32_t>(rec.Fore[k]));
        // The boxes start from the record's values, so a check that rejects input has these values
        // to go back to.
        yScaleBox[k].last = rec.Full[k];
        serNumBox[k].last = rec.Ser[k];
    }
    drawPreview();
}

void frmMoniBarSet::drawPreview() {
    platform::qt::QtPicture& p = picNmlBack->picture();
    const int w = p.width(), h = p.height();
    p.setBackColor(picColor[0]->color());
    p.cls();
    p.setDrawStyle(platform::DrawStyle::Dot);
    // Dotted lines at each eighth of the height except the middle, which the ground line takes; at
    // h = 120 they fall on rows 15, 30, 45, 75, 90 and 105.
    for (int i : {1, 2, 3, 5, 6, 7}) p.line(0, h * i / 8, w - 1, h * i / 8, picColor[2]->color());
    p.setDrawStyle(platform::DrawStyle::Solid);
    // Four sample bars of different heights, in the bar window's slots.
    const auto spans = BarSpans(w);
    // Heights are fractions of the picture height, measured up from the middle; at h = 120, bar 0
    // runs from row 60 up to row 24, and bar 2 runs down to row 86.
    const std::array<double, kBarCount> heights{0.30, 0.18, -0.22, 0.40};
    for (int k = 0; k < kBarCount; ++k)
        p.box(spans[k].left, h / 2, spans[k].right, h / 2 - heights[k] * h, picColor[3 + k]->color(), true);
    // The ground line is drawn after the bars, so it lies over their bases.
    p.line(0, h / 2, w - 1, h / 2, picColor[1]->color());
    p.refresh();
}

void frmMoniBarSet::picColor_Click(int Index) {
    if (Index < 0 || Index >= kColorCount) return;
    const int32_t colour = SelectColor();
    // On -1 from the colour picker, the slot and the preview stay as they were.
    if (colour == -1) return;
    picColor[Index]->setColor(static_cast<uint32_t>(colour));
    drawPreview();
}

// ---- validated boxes ----

void frmMoniBarSet::cmbSerNum_GotFocus(int Index) { serNumBox[Index].gotFocus(); }

void frmMoniBarSet::cmbSerNum_LostFocus(int Index) { serNumBox[Index].check(); }

void frmMoniBarSet::cmbSerNum_KeyPress(int Index, int KeyAscii) { serNumBox[Index].keyPress(KeyAscii); }

// Only a scale the check would take is remembered: 0 is never brought back.
void frmMoniBarSet::cmbYScale_GotFocus(int Index) { yScaleBox[Index].gotFocus(); }

void frmMoniBarSet::cmbYScale_LostFocus(int Index) { yScaleBox[Index].check(); }

void frmMoniBarSet::cmbYScale_KeyPress(int Index, int KeyAscii) { yScaleBox[Index].keyPress(KeyAscii); }

// ---- buttons ----

void frmMoniBarSet::cmdSet_Click() {
    // Every box is read through its check again: a click on "Set" need not have left the box
    // first, and a text that is no serial or a scale of 0 must never reach the record.
    std::array<int32_t, kBarCount> serial{};
    std::array<float, kBarCount> scale{};
    for (int k = 0; k < kBarCount; ++k) {
        // An empty result from either check ends Set at once. Nothing is written, because the
        // record is touched only after all four bars have passed.
        const auto s = serNumBox[k].take();
        if (!s) return;
        const auto f = yScaleBox[k].take();
        if (!f) return;
        serial[k] = *s;
        scale[k] = *f;
    }

    // The record is written only here, and only after all four bars have passed their checks.
    MoniBarSet& rec = gMoniBarSet[static_cast<size_t>(moniNum)];
    rec.Caption = S(txtCaption->text());
    rec.Back = static_cast<int32_t>(picColor[0]->color());
    rec.Gnd = static_cast<int32_t>(picColor[1]->color());
    rec.Grid = static_cast<int32_t>(picColor[2]->color());
    for (int k = 0; k < kBarCount; ++k) {
        rec.Ser[k] = serial[k];
        // The list index goes back to a channel number counted from 1.
        rec.Ch[k] = cmbChNum[k]->currentIndex() + 1;
        rec.Full[k] = scale[k];
        rec.Fore[k] = static_cast<int32_t>(picColor[3 + k]->color());
    }
    // A window closed meanwhile is left closed; its record carries the settings.
    if (auto* window = MonitorForm<frmMoniBar>(MonitorKind::Bar, moniNum)) window->setInitMoniNum();
    // The dialog unloads only after a complete write; a failed check returns earlier and leaves it
    // open.
    unloadMe();
}
