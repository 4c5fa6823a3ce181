/*
 * Builds the channel settings dialog, loads setInitSet's values into two text boxes and four
 * colour swatches, and redraws a preview in those colours whenever a colour changes. An event
 * filter checks the boxes: on entry the current value is remembered, and on exit a text that does
 * not parse, or a full scale of zero, is refused with a message and the remembered value is put
 * back. Enter in a box runs the same check and then confirms the dialog. Set and Cancel both copy
 * the boxes and the colours into gWaveSetPara and differ only in Cancelled. done marks every other
 * close Cancelled and sets closing_, so no check runs while the dialog goes away.
 */
#include "viewer/frmWaveDataSet.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "core/NumberText.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "viewer/mdlWaveDataWork.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// A value outside the int32 range becomes 0.
int32_t Rounded(double v) { return RoundToInt32(v).value_or(0); }

}  // namespace

frmWaveDataSet::frmWaveDataSet(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(6420 / 15, 4440 / 15);

    Frame1 = new QGroupBox(this);
    Frame1->setGeometry(Twips(120, 120, 2895, 735));
    txtFullScale = new QLineEdit(Frame1);
    txtFullScale->setGeometry(Twips(180, 330, 1800, 285));
    Frame2 = new QGroupBox(this);
    Frame2->setGeometry(Twips(120, 960, 2895, 735));
    txtOffSet = new QLineEdit(Frame2);
    txtOffSet->setGeometry(Twips(180, 330, 1800, 285));
    lblUnit[0] = new QLabel(Frame1);
    lblUnit[0]->setGeometry(Twips(2040, 345, 780, 255));
    lblUnit[1] = new QLabel(Frame2);
    lblUnit[1]->setGeometry(Twips(2040, 345, 780, 255));

    fraView = new QGroupBox(this);
    fraView->setGeometry(Twips(3120, 120, 3180, 3540));
    picWaveBack = new platform::qt::PictureBox(fraView, true);
    picWaveBack->setGeometry(Twips(180, 300, 2820, 1620));
    // The preview picture takes the box's inside size, without its frame.
    picWaveBack->picture().resize(picWaveBack->contentsRect().width(), picWaveBack->contentsRect().height());
    // Pointers to the four label members let the loop fill them. Rows start at 2040 twips and are
    // 360 twips (24 px) apart.
    QLabel** names[] = {&lblBackColor, &lblForeColor, &lblMainLineColor, &lblSubLineColor};
    for (int i = 0; i < 4; ++i) {
        const int top = 2040 + i * 360;
        *names[i] = new QLabel(fraView);
        (*names[i])->setGeometry(Twips(180, top + 30, 1380, 255));
        picColor[static_cast<size_t>(i)] = new QFrame(fraView);
        picColor[static_cast<size_t>(i)]->setGeometry(Twips(1620, top, 900, 300));
        picColor[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        picColor[static_cast<size_t>(i)]->setAutoFillBackground(true);
        // A release on a swatch opens the colour choice through eventFilter, the same as its "..."
        // button.
        picColor[static_cast<size_t>(i)]->installEventFilter(this);
        cmdColor[static_cast<size_t>(i)] = new QPushButton(QStringLiteral("..."), fraView);
        cmdColor[static_cast<size_t>(i)]->setGeometry(Twips(2580, top, 420, 300));
        cmdColor[static_cast<size_t>(i)]->setAutoDefault(false);
        connect(cmdColor[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { cmdColor_Click(i); });
    }
    cmdSet = new QPushButton(this);
    cmdSet->setGeometry(Twips(3120, 3780, 1500, 495));
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(Twips(4800, 3780, 1500, 495));
    for (QPushButton* b : {cmdSet, cmdCancel}) b->setAutoDefault(false);
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(txtFullScale, &QLineEdit::returnPressed, this, [this] { txtFullScale_KeyPress(); });
    connect(txtOffSet, &QLineEdit::returnPressed, this, [this] { txtOffSet_KeyPress(); });
    // The filter sees both boxes' focus events, which drive the checks.
    txtFullScale->installEventFilter(this);
    txtOffSet->installEventFilter(this);

    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move((r.width() - width()) / 2, (r.height() - height()) / 2);
    }
    setCaptions();
}

void frmWaveDataSet::setCaptions() {
    setWindowTitle(Q(GetText(401)));
    Frame1->setTitle(Q(GetText(403)));
    Frame2->setTitle(Q(GetText(402)));
    fraView->setTitle(Q(GetText(769)));
    lblBackColor->setText(Q(GetText(777)));
    lblForeColor->setText(Q(GetText(780)));
    lblMainLineColor->setText(Q(GetText(778)));
    lblSubLineColor->setText(Q(GetText(779)));
    cmdSet->setText(Q(GetText(137)));
    cmdCancel->setText(Q(GetText(165)));
}

// Index 0 to 3 is back, fore, base and grid, the order that drawSetPreview and fillResult read
// colors_ in. No range check is made.
void frmWaveDataSet::setSwatch(int Index, int32_t color) {
    colors_[static_cast<size_t>(Index)] = color;
    QPalette p = picColor[static_cast<size_t>(Index)]->palette();
    p.setColor(QPalette::Window, platform::qt::ToQColor(static_cast<uint32_t>(color)));
    picColor[static_cast<size_t>(Index)]->setPalette(p);
}

void frmWaveDataSet::setInitSet(float full, float offset, int32_t back, int32_t fore, int32_t base, int32_t grid) {
    txtFullScale->setText(Q(GeneralText(full)));
    txtOffSet->setText(Q(GeneralText(offset)));
    setSwatch(0, back);
    setSwatch(1, fore);
    setSwatch(2, base);
    setSwatch(3, grid);
    // The restore values start as the opening values, and each entry into a box refreshes them.
    oldFullScale_ = full;
    oldOffSet_ = offset;
    drawSetPreview();
}

void frmWaveDataSet::drawSetPreview() {
    platform::Picture& pic = picWaveBack->picture();
    pic.setBackColor(static_cast<uint32_t>(colors_[0]));
    pic.cls();
    // With W = 180, cx = 90 and the dotted lines fall at 90 ± 18, 36, 54 and 72. That gives four
    // per side, a tenth of the width apart, so the outer tenth on each side holds none.
    const double W = pic.width(), H = pic.height();
    const int32_t cx = Rounded(W * 0.5), cy = Rounded(H * 0.5);
    const auto grid = static_cast<uint32_t>(colors_[3]), base = static_cast<uint32_t>(colors_[2]);
    pic.setDrawWidth(1);
    pic.setDrawStyle(platform::DrawStyle::Dot);
    for (int k = 1; k <= 4; ++k) {
        const int32_t d = Rounded(W / 10 * k);
        pic.line(cx - d, 0, cx - d, H, grid);
        pic.line(cx + d, 0, cx + d, H, grid);
    }
    for (int k = 1; k <= 4; ++k) {
        const int32_t d = Rounded(H / 10 * k);
        pic.line(0, cy - d, W, cy - d, grid);
        pic.line(0, cy + d, W, cy + d, grid);
    }
    pic.setDrawStyle(platform::DrawStyle::Solid);
    pic.line(0, cy, W, cy, base);
    pic.line(cx, 0, cx, H, base);
    // A sine of a quarter of the height over about five periods (6.28 per 360 points).
    for (int k = 0; k < 1750; ++k) {
        pic.pset(k * W / 1750, Rounded(H * 0.25 * std::sin(k * 6.28 / 360) * -1 + cy), static_cast<uint32_t>(colors_[1]));
    }
    pic.refresh();
}

void frmWaveDataSet::txtFullScale_GotFocus() {
    txtFullScale->selectAll();
    // A text that does not parse leaves the last remembered value in place.
    if (const auto v = ParseSingle(S(txtFullScale->text()))) oldFullScale_ = *v;
}

void frmWaveDataSet::txtOffSet_GotFocus() {
    txtOffSet->selectAll();
    if (const auto v = ParseSingle(S(txtOffSet->text()))) oldOffSet_ = *v;
}

void frmWaveDataSet::txtFullScale_LostFocus() {
    const auto v = ParseSingle(S(txtFullScale->text()));
    // Zero is refused along with text that is not a number.
    if (v && *v != 0) {
        inputValid_ = true;
        return;
    }
    // The message comes first, then the old value returns and the focus goes back into the box, so
    // the user stays on it.
    platform::MsgBox(GetText(157), GetText(156), platform::MsgIcon::Exclamation);
    restoreFullScale();
    inputValid_ = false;
}

void frmWaveDataSet::txtOffSet_LostFocus() {
    // The offset must also fit a float, or confirming could not take it over.
    if (ParseSingle(S(txtOffSet->text()))) {
        inputValid_ = true;
        return;
    }
    platform::MsgBox(GetText(157), GetText(156), platform::MsgIcon::Exclamation);
    restoreOffset();
    inputValid_ = false;
}

void frmWaveDataSet::restoreFullScale() {
    txtFullScale->setText(Q(GeneralText(oldFullScale_)));
    txtFullScale->setFocus();
    txtFullScale->selectAll();
}

void frmWaveDataSet::restoreOffset() {
    txtOffSet->setText(Q(GeneralText(oldOffSet_)));
    txtOffSet->setFocus();
    txtOffSet->selectAll();
}

void frmWaveDataSet::txtFullScale_KeyPress() {
    txtFullScale_LostFocus();
    // Enter checks the box as leaving it would. A valid value confirms the whole dialog, while a
    // refused one keeps the dialog open on the restored value.
    if (inputValid_) cmdSet_Click();
    else restoreFullScale();
}

void frmWaveDataSet::txtOffSet_KeyPress() {
    txtOffSet_LostFocus();
    if (inputValid_) cmdSet_Click();
    else restoreOffset();
}

void frmWaveDataSet::picColor_Click(int Index) {
    const int32_t c = SelectColor();
    // A negative result from the colour choice leaves the swatch and the preview unchanged.
    if (c < 0) return;
    setSwatch(Index, c);
    drawSetPreview();
}

void frmWaveDataSet::fillResult() {
    // Both boxes were checked when they lost the focus; a text that still does not read as a
    // number keeps the value the dialog was opened with.
    gWaveSetPara.FullScale = ParseSingle(S(txtFullScale->text())).value_or(oldFullScale_);
    gWaveSetPara.OffSet = ParseSingle(S(txtOffSet->text())).value_or(oldOffSet_);
    gWaveSetPara.BackColor = colors_[0];
    gWaveSetPara.ForeColor = colors_[1];
    gWaveSetPara.BaseColor = colors_[2];
    gWaveSetPara.GridColor = colors_[3];
}

void frmWaveDataSet::cmdSet_Click() {
    fillResult();
    gWaveSetPara.Cancelled = kFalse;
    okPressed_ = true;
    closing_ = true;
    accept();
}

void frmWaveDataSet::cmdCancel_Click() {
    // Cancel also copies the current values, but marks them Cancelled so the viewer applies
    // nothing.
    fillResult();
    gWaveSetPara.Cancelled = kTrue;
    okPressed_ = false;
    closing_ = true;
    reject();
}

void frmWaveDataSet::done(int result) {
    // closing_ goes up before the dialog hides, so the boxes losing focus during the close start
    // no check or message.
    closing_ = true;
    if (!okPressed_) gWaveSetPara.Cancelled = kTrue;
    QDialog::done(result);
}

bool frmWaveDataSet::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < 4; ++i) {
        // A swatch's button release is consumed here and goes no further.
        if (watched == picColor[static_cast<size_t>(i)] && event->type() == QEvent::MouseButtonRelease) {
            picColor_Click(i);
            return true;
        }
    }
    // Focus-out is checked only while the dialog is shown and no other modal window is active. The
    // refusal's message box takes the focus when it opens, so without this a check would start
    // another check.
    if (!closing_ && (watched == txtFullScale || watched == txtOffSet)) {
        const bool full = watched == txtFullScale;
        if (event->type() == QEvent::FocusIn) {
            full ? txtFullScale_GotFocus() : txtOffSet_GotFocus();
        } else if (event->type() == QEvent::FocusOut && isVisible() &&
                   (QApplication::activeModalWidget() == this || QApplication::activeModalWidget() == nullptr)) {
            full ? txtFullScale_LostFocus() : txtOffSet_LostFocus();
        }
    }
    // Every other event, and every focus event after handling, goes on to QDialog as usual.
    return QDialog::eventFilter(watched, event);
}
