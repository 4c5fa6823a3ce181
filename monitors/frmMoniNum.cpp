#include "monitors/frmMoniNum.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

#include "core/mdlGlobal.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniNumSet.h"
#include "monitors/mdlMonitor.h"
#include "platform/qt/QtServices.h"
#include "core/mdlSettingText.h"

using platform::qt::ToQColor;
using platform::qt::TwipsToPixels;

namespace {

constexpr const char* kValueFamily = "Arial";
constexpr const char* kValueSample = " +99.999999";  // the widest value text
constexpr const char* kUnitSample = " kg/mm2 ";      // the widest unit name
constexpr int kMinClientWidth = 300, kMinClientHeight = 112;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void SetBack(QWidget* w, uint32_t bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void SetFore(QLabel* l, uint32_t bgr) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColor(bgr));
    l->setPalette(p);
}

QLabel* TransparentLabel(QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* l = new QLabel(parent);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAlignment(align);
    return l;
}

QFont ArialFont(int pointSize, bool bold) {
    QFont f(kValueFamily);
    f.setPointSize(std::max(1, pointSize));
    f.setBold(bold);
    return f;
}

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// The rows a text printed at the top of a picture can put pixels in, from the rows each of its
// characters' glyph takes, found once per font and character by printing the character alone (a
// row more above and below for safety). A glyph takes the same rows wherever along a line it stands.
std::pair<int, int> InkRows(const platform::qt::QtPicture& on, const std::string& text) {
    using Key = std::tuple<std::string, double, bool, bool, char>;
    static std::map<Key, std::pair<int, int>> known;
    const platform::PictureFont& f = on.font();
    int top = INT_MAX, bottom = INT_MIN;
    for (char ch : text) {
        auto [at, fresh] = known.try_emplace(Key{f.family, f.pointSize, f.bold, f.italic, ch}, INT_MAX, INT_MIN);
        if (fresh) {
            const int pad = on.textHeight(text) + 4;
            platform::qt::QtPicture glyph(on.textWidth(std::string(1, ch)) + 2 * pad, on.textHeight(text) + 2 * pad);
            glyph.setFont(on.font());
            glyph.setBackColor(0);
            glyph.setForeColor(0xFFFFFF);
            glyph.cls();
            glyph.setCurrentXY(pad, pad);
            glyph.print(std::string(1, ch));
            for (int y = 0; y < glyph.height(); ++y) {
                for (int x = 0; x < glyph.width(); ++x) {
                    if (glyph.point(x, y) == 0) continue;
                    at->second.first = std::min(at->second.first, y - pad - 1);
                    at->second.second = std::max(at->second.second, y - pad + 1);
                    break;
                }
            }
        }
        top = std::min(top, at->second.first);
        bottom = std::max(bottom, at->second.second);
    }
    return {top, bottom};
}

}  // namespace

frmMoniNum::frmMoniNum(QWidget* parent) : QWidget(parent) {
    // Load: the window serves the record it was opened for, for its whole life.
    moniNum = gMoniIndex;

    fraSet = new QFrame(this);
    fraSet->setGeometry(Twips(60, 60, 915, 795));
    cmdSet = new QPushButton("Set", fraSet);
    cmdSet->setGeometry(Twips(60, 60, 795, 325));
    cmdPReset = new QPushButton("Clear", fraSet);
    cmdPReset->setGeometry(Twips(60, 390, 795, 325));
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdPReset, &QPushButton::clicked, this, [this] { cmdPReset_Click(); });

    picMonitor = new platform::qt::PictureBox(this, false);
    picMonitor->setGeometry(Twips(1080, 240, 3375, 1035));
    lblSerNum = TransparentLabel(picMonitor);
    lblSerNum->setGeometry(TwipsToPixels(1140), TwipsToPixels(30), 80, 16);
    lblChNum = TransparentLabel(picMonitor);
    lblChNum->setGeometry(TwipsToPixels(2280), TwipsToPixels(30), 50, 16);

    picMoniSub.setFont({kValueFamily, 9, true, false});
    picMoniSub.resize(picMonitor->width(), picMonitor->height());

    picUnit = new QWidget(this);
    picUnit->setGeometry(Twips(4440, 240, 855, 1035));
    lblUnitNum = TransparentLabel(picUnit, Qt::AlignHCenter | Qt::AlignTop);
    lblUnitNum->setGeometry(TwipsToPixels(60), 0, picUnit->width(), 20);
    lblUnitNum->setFont(ArialFont(9, true));

    picMaxMoni = new QWidget(this);
    picMaxMoni->setGeometry(Twips(1080, 1440, 2055, 375));
    picMinMoni = new QWidget(this);
    picMinMoni->setGeometry(Twips(3240, 1440, 2055, 375));
    lblMaxMoni = TransparentLabel(picMaxMoni, Qt::AlignRight | Qt::AlignTop);
    lblMaxMoni->setGeometry(0, TwipsToPixels(60), picMaxMoni->width(), picMaxMoni->height());
    lblMinMoni = TransparentLabel(picMinMoni, Qt::AlignRight | Qt::AlignTop);
    lblMinMoni->setGeometry(0, TwipsToPixels(60), picMinMoni->width(), picMinMoni->height());
    lblMaxCap = TransparentLabel(picMaxMoni);
    lblMaxCap->setText("max:");
    lblMaxCap->setGeometry(TwipsToPixels(60), 0, 60, 20);
    lblMinCap = TransparentLabel(picMinMoni);
    lblMinCap->setText("min:");
    lblMinCap->setGeometry(TwipsToPixels(60), 0, 60, 20);
    for (QLabel* l : {lblMaxMoni, lblMinMoni, lblMaxCap, lblMinCap}) l->setFont(ArialFont(9, false));
    // The captions stay in front of the values they share the panel with.
    lblMaxCap->raise();
    lblMinCap->raise();

    tmrResize = new MonitorResizeTimer(this, [this] { layoutMoni(); });
    // As small as it goes, the value still has room above the serial and channel labels, and the
    // peak panels room for their captions and values.
    setMinimumSize(kMinClientWidth, kMinClientHeight);

    st.ClearPeaks();
    // The decimals the peak labels are written with so far: the record's. Only a later change of
    // them rewrites both labels (a peak never set then shows as it is).
    st.lastPoint = record().Point;
    for (QLabel* l : {lblSerNum, lblChNum, lblUnitNum, lblMaxMoni, lblMinMoni}) l->clear();
    hideMoniGraph();
}

const MoniNumSet& frmMoniNum::record() const {
    return gMoniNumSet[static_cast<size_t>(std::clamp(moniNum, 0, kMoniNumCount - 1))];
}

void frmMoniNum::setInitMoniNum() {
    const MoniNumSet& rec = record();
    SetMonitorTitle(this, moniNum, rec.Caption);
    lblSerNum->setText(Q(SerialLabelText(rec.Ser)));
    lblChNum->setText("Ch: " + QString::number(rec.Ch));
    meterSlot = FindMeterSlot(rec.Ser);
    // A window whose instrument is missing keeps the unit it showed.
    setUnitLabel();

    const auto back = static_cast<uint32_t>(rec.Back);
    const auto fore = static_cast<uint32_t>(rec.Fore);
    for (QWidget* w : {static_cast<QWidget*>(picMonitor), picUnit, picMaxMoni, picMinMoni}) SetBack(w, back);
    picMonitor->picture().setBackColor(back);
    picMonitor->picture().cls();
    picMonitor->picture().refresh();
    valueShown_ = false;
    picMoniSub.setBackColor(back);
    picMoniSub.setForeColor(fore);
    for (QLabel* l : {lblMaxCap, lblMaxMoni, lblMinCap, lblMinMoni, lblSerNum, lblChNum, lblUnitNum}) SetFore(l, fore);
    picMoniSub.resize(std::max(1, picMonitor->width()), std::max(1, picMonitor->height()));
    st.Apply(rec);
}

void frmMoniNum::Monitoring(const std::string& moniData) {
    const MoniNumSet& rec = record();
    const NumReading r = st.Take(moniData, ReadingToValue(moniData, meterSlot, rec.Ch), rec);
    if (r.kind == NumReading::Kind::Unused) {
        showMoniUnused();
        return;
    }
    if (r.kind != NumReading::Kind::Live) return;
    if (r.draw) drawMoniValue(r, rec);
    if (r.maxChanged) setPeakLabel(lblMaxMoni, st.maxValue, rec.Point);
    if (r.minChanged) setPeakLabel(lblMinMoni, st.minValue, rec.Point);
}

void frmMoniNum::setPeakLabel(QLabel* label, float peak, int32_t point) { label->setText(Q(NumValueText(peak, point))); }

void frmMoniNum::drawMoniValue(const NumReading& r, const MoniNumSet& rec) {
    if (r.applyColors) SetBack(picUnit, r.back);
    // The buffer always takes the colours of this drawing, so a value drawn after a disconnect
    // display (which paints in the normal colours) is not half normal, half caution.
    picMoniSub.setBackColor(r.back);
    picMoniSub.setForeColor(r.fore);
    ++valueCopies_;
    platform::qt::QtPicture& visible = picMonitor->picture();
    const ValuePicture want{NumValueText(r.average, rec.Point), r.back, r.fore, picMoniSub.font(), picMoniSub.width(),
                            picMoniSub.height(), visible.width(), 0};
    if (value_ && value_->sameAs(want)) {
        // The buffer already holds this value: only a visible picture changed since needs it again.
        if (!valueShown_ || visible.height() != picMoniSub.height()) copyToMonitor(0, 0);
        return;
    }
    const int w = picMoniSub.textWidth(want.text);
    const int h = picMoniSub.height();
    const int x = want.visibleWidth - w - 2;
    if (x < 0) {
        // Text wider than the picture: printed at the left and moved over, its cut-off part as the
        // block copy leaves it.
        picMoniSub.box(0, 0, w + 1, h - 1, r.back, true);
        picMoniSub.setCurrentXY(0, 0);
        picMoniSub.print(want.text);
        picMoniSub.copyFrom(picMoniSub, 0, 0, w + 2, h, x, 0);
        value_.reset();
        copyToMonitor(0, 0);
        return;
    }
    // The value is the back colour with the text ending 2 pixels before the right edge, nothing of
    // it left of where the text starts: the same picture as printing it at the left, moving it over
    // and painting out what it leaves. Only the columns the old or the new text take are cleared
    // when the buffer holds a value in the same colour and size; the text is printed in place.
    const bool sameGround = value_ && value_->back == want.back && value_->font == want.font &&
                            value_->width == want.width && value_->height == want.height &&
                            value_->visibleWidth == want.visibleWidth;
    const auto [top, bottom] = InkRows(picMoniSub, want.text);
    // Left of this column the old value's pixels are the new one's.
    const int same = sameGround ? unchangedLeft(want, x, w) : 0;
    if (sameGround) {
        // Only the old text's rows and columns hold anything but the back colour.
        if (value_->inkTop <= value_->inkBottom) {
            picMoniSub.box(std::max(value_->x, same), value_->inkTop, picMoniSub.width() - 1, value_->inkBottom, r.back,
                           true);
        }
    } else {
        picMoniSub.box(0, 0, picMoniSub.width() - 1, h - 1, r.back, true);
    }
    // The glyphs left of the cleared columns whose pixels reach into them are printed again.
    const int printFrom = std::max(x, same);
    picMoniSub.setCurrentXY(x, 0);
    picMoniSub.printWithin(want.text, QRect(printFrom, 0, x + w + 2 - printFrom, h));
    const ValuePicture old = value_.value_or(want);
    value_ = want;
    value_->x = x;
    value_->inkTop = std::max(top, 0);
    value_->inkBottom = std::min(bottom, h - 1);
    if (sameGround && valueShown_) {
        const int fromY = std::min(old.inkTop, value_->inkTop);
        const int toY = std::max(old.inkBottom, value_->inkBottom);
        if (fromY <= toY) copyToMonitor(std::max(std::min(old.x, x), same), fromY, toY + 1);
    } else {
        copyToMonitor(0, 0);
    }
}

// The buffer holds the old value on the same ground (colours aside) as `want`, whose text of width
// w is to be printed at x. When both texts start at the same column in the same colour and print()
// composes both from glyph stamps (as it did the old one, in this font at this column), they share
// the glyphs before their first differing character: left of the leftmost pixel any later glyph of
// either text can take, their pixels are the same. Anything else answers 0 (every column may
// change).
int frmMoniNum::unchangedLeft(const ValuePicture& want, int x, int w) const {
    const ValuePicture& old = *value_;
    if (redrawWholeText_ || old.x != x || old.fore != want.fore) return 0;
    const auto differ = std::mismatch(old.text.begin(), old.text.end(), want.text.begin(), want.text.end());
    const auto from = static_cast<size_t>(differ.first - old.text.begin());
    const std::optional<int> oldLeft = picMoniSub.glyphInkLeft(old.text, from, x);
    const std::optional<int> newLeft = picMoniSub.glyphInkLeft(want.text, from, x);
    if (!oldLeft || !newLeft) return 0;
    // The clip of the printed text keeps at least a column, so that it is never empty.
    return std::clamp(std::min(*oldLeft, *newLeft), x, x + w + 1);
}

void frmMoniNum::showBufferText(const std::string& text) {
    picMoniSub.cls();
    picMoniSub.setCurrentXY(0, 0);
    picMoniSub.print(text);
    value_.reset();
    copyToMonitor(0, 0);
    ++valueCopies_;
}

void frmMoniNum::copyToMonitor(int fromX, int fromY, int toY) {
    platform::qt::QtPicture& visible = picMonitor->picture();
    // Left of fromX, above fromY and from row toY down the two pictures already agree.
    if (toY < 0) toY = picMoniSub.height();
    visible.copyFrom(picMoniSub, fromX, fromY, picMoniSub.width() - fromX, toY - fromY, fromX, fromY);
    visible.refresh();
    valueShown_ = true;
}

void frmMoniNum::showMoniUnused() {
    lblMaxMoni->setText("--- ");
    lblMinMoni->setText("--- ");
    showBufferText(" unused");
}

void frmMoniNum::MoniDisConnect() {
    if (!st.Disconnect()) return;
    const MoniNumSet& rec = record();
    picMonitor->picture().setBackColor(static_cast<uint32_t>(rec.Back));
    picMonitor->picture().setForeColor(static_cast<uint32_t>(rec.Fore));
    picMoniSub.setBackColor(static_cast<uint32_t>(rec.Back));
    picMoniSub.setForeColor(static_cast<uint32_t>(rec.Fore));
    lblMaxMoni->setText("--- ");
    lblMinMoni->setText("--- ");
    lblUnitNum->setText("--- ");
    showDisconnectText();
}

void frmMoniNum::showDisconnectText() { showBufferText(" ---"); }

void frmMoniNum::setUnitLabel() {
    if (meterSlot < 1 || meterSlot > kMaxMeters) return;
    lblUnitNum->setText(Q(MonitorUnitName(meterSlot, record().Ch)));
    fitUnitFont();
}

void frmMoniNum::cmdPReset_Click() { st.ClearPeaks(); }

void frmMoniNum::cmdSet_Click() { frmMoniNumSet::ShowFor(moniNum); }

void frmMoniNum::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tmrResize->resized();
}

void frmMoniNum::tmrResize_Timer() { tmrResize->tick(); }

void frmMoniNum::hideMoniGraph() {
    for (QWidget* w : {static_cast<QWidget*>(picMonitor), picUnit, picMaxMoni, picMinMoni}) w->hide();
}

void frmMoniNum::showMoniGraph() {
    for (QWidget* w : {static_cast<QWidget*>(picMonitor), picUnit, picMaxMoni, picMinMoni}) w->show();
}

void frmMoniNum::layoutMoni() {
    const double W = width();
    const double H = height();
    const int L = picMonitor->x();
    const int T = picMonitor->y();
    // A minimised or tiny window has no room: leave it as it is until the next resize.
    const int monW = Round(W - L - W / 10 - 16);
    const int monH = Round(H * 0.7 - 2 * T);
    if (monW < 1 || monH < 1) return;
    picMonitor->resize(monW, monH);
    picMoniSub.resize(monW, monH);
    valueShown_ = false;

    const int unitW = Round(W - L - monW - 16);
    if (unitW < 1) return;
    picUnit->setGeometry(L + monW, picUnit->y(), unitW, monH);

    const int panelW = Round((unitW + monW) / 2.0 - 8);
    const int panelH = Round(H - monH - 2 * T - T / 2.0);
    const int panelTop = Round(T + monH + T / 2.0);
    if (panelW < 1 || panelH < 1) return;
    picMaxMoni->setGeometry(picMaxMoni->x(), panelTop, panelW, panelH);
    picMinMoni->setGeometry(L + monW + unitW - panelW, panelTop, panelW, panelH);

    // The unit label starts a little inside its box and ends at the box's right edge.
    lblUnitNum->resize(std::max(1, unitW - lblUnitNum->x()), lblUnitNum->height());
    fitValueFont();
    keepSerialRowFree();
    fitUnitFont();
    const int valueSize = static_cast<int>(picMoniSub.font().pointSize);
    const int dummyH = picMoniSub.textHeight("DUMMY");
    for (QLabel* l : {lblMaxMoni, lblMinMoni}) {
        l->setFont(ArialFont(valueSize / 2, false));
        l->setGeometry(0, l->y(), panelW, std::max(1, dummyH / 2));
    }
    // The captions take the unit's type, but never one taller than their panel: a wide, short
    // window has a wide unit box and a low panel.
    const int captionSize = LargestSizeWithin(unitFontSize_, panelH - lblMaxCap->y(), [&](int size) {
        return QFontMetrics(ArialFont(size, false), this).height();
    });
    for (QLabel* l : {lblMaxCap, lblMinCap}) {
        l->setFont(ArialFont(captionSize, false));
        l->setGeometry(l->x(), l->y(), unitW, std::min(lblUnitNum->height(), panelH - l->y()));
    }
    placeSerialLabels();
    if (picMonitor->isHidden()) showMoniGraph();
    // The disconnect display is painted once per loss. A window laid out after it (a first pass
    // that came before the first layout, or a resize) shows it again in its shown, laid-out picture.
    if (!st.moniLive) showDisconnectText();
}

// The value is printed from the top of its picture and none of its characters (digits, signs,
// point, "Overflow", "unused", "---") reaches below the baseline: the serial and channel labels sit
// in that band, their letters starting two rows under the baseline, so that neither paints over the
// other.
int frmMoniNum::serialLabelTop(const QLabel* l) const {
    const QFontMetrics fm(l->font(), l);
    return picMoniSub.textAscent() + 2 - (fm.ascent() - fm.capHeight());
}

void frmMoniNum::placeSerialLabels() {
    for (QLabel* l : {lblSerNum, lblChNum}) l->move(l->x(), serialLabelTop(l));
}

// A value fitted to the height of a low picture leaves no band under its baseline for the serial
// and channel labels: it is made smaller until they fit whole below it.
void frmMoniNum::keepSerialRowFree() {
    platform::PictureFont font = picMoniSub.font();
    font.pointSize = LargestSizeWithin(static_cast<int>(font.pointSize), picMoniSub.height(), [&](int size) {
        font.pointSize = size;
        picMoniSub.setFont(font);
        return std::max(serialLabelTop(lblSerNum) + lblSerNum->height(),
                        serialLabelTop(lblChNum) + lblChNum->height());
    });
    picMoniSub.setFont(font);
}

void frmMoniNum::fitValueFont() {
    platform::PictureFont font = picMoniSub.font();
    auto measureWith = [&](bool height) {
        return [&, height](int size) {
            font.pointSize = size;
            picMoniSub.setFont(font);
            return height ? picMoniSub.textHeight(kValueSample) : picMoniSub.textWidth(kValueSample);
        };
    };
    const int start = std::max(1, static_cast<int>(font.pointSize));
    const int byHeight = FitFontSize(start, picMoniSub.height(), 4, measureWith(true));
    const int byWidth = FitFontSize(byHeight, picMoniSub.width(), 10, measureWith(false));
    font.pointSize = std::min(byHeight, byWidth);
    picMoniSub.setFont(font);
}

void frmMoniNum::fitUnitFont() {
    const int boxW = picUnit->width();
    unitFontSize_ = FitFontSize(unitFontSize_, boxW, 5, [&](int size) {
        return QFontMetrics(ArialFont(size, true), picUnit).horizontalAdvance(kUnitSample);
    });
    const QFont f = ArialFont(unitFontSize_, true);
    lblUnitNum->setFont(f);
    // The text height plus 100 twips.
    lblUnitNum->resize(lblUnitNum->width(), QFontMetrics(f, picUnit).height() + TwipsToPixels(100));
    // The font fits the widest unit give or take a few pixels: a unit that would still be cut at
    // the box's edge gets a smaller letter.
    platform::qt::FitFontToWidth(lblUnitNum, 4.0);
}
