#include "platform/qt/QtServices.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommonStyle>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <map>

#include "platform/Services.h"
#include "platform/qt/RunGuard.h"

namespace platform::qt {
namespace {

constexpr char kKeepClearProperty[] = "km_keepClearOfMessageBoxes";

// A box that would come up over a window marked to stay clear goes below the lowest of them, or
// above the highest when the screen has no room below; otherwise Qt places it as usual.
void PlaceClearOfKeptWindows(QMessageBox& box) {
    QRect kept;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->property(kKeepClearProperty).toBool()) kept |= w->frameGeometry();
    }
    if (kept.isEmpty()) return;
    QScreen* screen = QGuiApplication::screenAt(kept.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    box.adjustSize();
    const QSize size = box.size();
    constexpr int kGap = 8;
    const int x = area.x() + (area.width() - size.width()) / 2;
    int y = kept.bottom() + 1 + kGap;
    if (y + size.height() > area.bottom() + 1) y = kept.top() - kGap - size.height();
    if (y < area.top()) return;  // no room either way: as usual
    box.move(x, y);
}

// Messages name files and folders as they stand. A name longer than a line of the box would push
// the box wider than the screen and cut the message off, so every run of more than kLongestRun
// characters without a blank gets break chances (zero-width spaces, which show nothing) after its
// path separators and at least every kLongestRun characters; the box's word wrap then breaks the
// name over lines. Shorter texts stay as they are.
QString WithBreakChances(const QString& text) {
    constexpr qsizetype kLongestRun = 40;
    const QChar breakChance(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun + 8);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QStringView run = QStringView(text).mid(start, end - start);
        if (run.size() <= kLongestRun) {
            out += run;
        } else {
            qsizetype sinceBreak = 0;
            for (qsizetype i = 0; i < run.size(); ++i) {
                out += run[i];
                ++sinceBreak;
                const bool separator = run[i] == u'/' || run[i] == u'\\';
                if (i + 1 < run.size() && (separator || sinceBreak >= kLongestRun)) {
                    out += breakChance;
                    sinceBreak = 0;
                }
            }
        }
        for (start = end; start < text.size() && text[start].isSpace(); ++start) out += text[start];
    }
    return out;
}

// A box is as wide as its message and buttons need, which for a short message is less than its
// title needs: a window manager then shows the title cut to "...". The box is made wide enough for
// the title in a bold title-bar type beside the frame's icon and buttons.
void KeepTitleWhole(QMessageBox& box) {
    // The window manager's icon, minimise and close buttons and their padding.
    constexpr int kTitleBarControls = 110;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int need = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // Capped at the screen, where a longer title is cut whatever the box does.
    const QScreen* screen = box.screen();
    const int width = screen ? std::min(need, screen->availableGeometry().width() * 3 / 4) : need;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class QtMessageBox : public MessageBoxService {
public:
    int show(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons,
             int defaultButton) override {
        QMessageBox box;
        box.setWindowTitle(QString::fromStdString(title));
        box.setText(WithBreakChances(QString::fromStdString(text)));
        switch (icon) {
            case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
            case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
            case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
            case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
            case MsgIcon::None: break;
        }
        struct B { QMessageBox::StandardButton qt; int answer; };
        std::vector<B> list;
        switch (buttons) {
            case MsgButtons::Ok: list = {{QMessageBox::Ok, kOk}}; break;
            case MsgButtons::OkCancel: list = {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}}; break;
            case MsgButtons::AbortRetryIgnore:
                list = {{QMessageBox::Abort, kAbort}, {QMessageBox::Retry, kRetry}, {QMessageBox::Ignore, kIgnore}};
                break;
            case MsgButtons::YesNoCancel:
                list = {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}};
                break;
            case MsgButtons::YesNo: list = {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}}; break;
            case MsgButtons::RetryCancel: list = {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}}; break;
        }
        QMessageBox::StandardButtons all;
        for (const B& b : list) all |= b.qt;
        box.setStandardButtons(all);
        int d = (defaultButton >= 1 && defaultButton <= static_cast<int>(list.size())) ? defaultButton - 1 : 0;
        box.setDefaultButton(list[d].qt);
        KeepTitleWhole(box);
        PlaceClearOfKeptWindows(box);
        auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
        for (const B& b : list)
            if (b.qt == pressed) return b.answer;
        // Closed with Escape or the close box: the box's cancel answer, or its only answer.
        for (const B& b : list)
            if (b.answer == kCancel) return kCancel;
        return list.back().answer;
    }
};

class QtPump : public EventPump {
public:
    void doEvents() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void waitForEvents(int maxWaitMs) override {
        // A single-shot timer bounds the wait, so a caller that must look at the clock gets control back.
        QTimer bound;
        bound.setSingleShot(true);
        if (maxWaitMs > 0) bound.start(maxWaitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void showWindowsNow() override { ShowWindowsNow(); }
};

class QtClock : public Clock {
public:
    int64_t monotonicMs() override { return SystemMonotonicMs(); }
    DateTime now() override { return SystemNow(); }
};

}  // namespace

void InstallQtServices() {
    static QtMessageBox box;
    static QtPump pump;
    static QtClock clk;
    setMessageBox(&box);
    setPump(&pump);
    setClock(&clk);
    InstallInstrumentWait();
}

QWidget* OwnerWindow() {
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

BusyPointer::BusyPointer() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyPointer::~BusyPointer() {
    QApplication::restoreOverrideCursor();
}

void KeepClearOfMessageBoxes(QWidget* window) { window->setProperty(kKeepClearProperty, true); }

bool InstallJapaneseToolkitTexts() {
    static QPointer<QTranslator> installed;
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

namespace {

// The usual style of the toolkit, except for group frames: those are laid out and drawn the
// classic way, the title interrupting the frame's top line instead of standing above it.
class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control == CC_GroupBox) return classic_.subControlRect(control, option, part, widget);
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control == CC_GroupBox) return classic_.drawComplexControl(control, option, painter, widget);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_GroupBox_TextLabelVerticalAlignment) return Qt::AlignVCenter;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // The buttons of a title bar are drawn from the same few icons every time a frame is painted;
    // they are made once instead of being loaded from their image files at every paint.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        switch (icon) {
            case SP_TitleBarMinButton:
            case SP_TitleBarMaxButton:
            case SP_TitleBarCloseButton:
            case SP_TitleBarNormalButton:
            case SP_TitleBarShadeButton:
            case SP_TitleBarUnshadeButton:
            case SP_TitleBarContextHelpButton: {
                auto known = titleIcons_.find(icon);
                if (known == titleIcons_.end())
                    known = titleIcons_.emplace(icon, QProxyStyle::standardIcon(icon, option, widget)).first;
                return known->second;
            }
            default: return QProxyStyle::standardIcon(icon, option, widget);
        }
    }

private:
    QCommonStyle classic_;
    mutable std::map<StandardPixmap, QIcon> titleIcons_;  // painted on the GUI thread only
};

}  // namespace

void InstallProgramLook() {
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 9));
    if (!dynamic_cast<ProgramStyle*>(QApplication::style())) QApplication::setStyle(new ProgramStyle);
    // Every window without an icon of its own (all of them) shows the program's.
    QApplication::setWindowIcon(ProgramIcon());
}

const QIcon& ProgramIcon() {
    static const QIcon icon = [] {
        QIcon out;
        for (int side : {16, 32, 48}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(side / 48.0, side / 48.0);
            // The instrument's face: a dark rounded square with a light rim.
            p.setPen(QPen(QColor(200, 200, 200), 2));
            p.setBrush(QColor(47, 47, 47));
            p.drawRoundedRect(QRectF(2, 2, 44, 44), 7, 7);
            // A trace across its lower half.
            QPainterPath trace(QPointF(7, 34));
            trace.cubicTo(13, 22, 17, 22, 22, 34);
            trace.cubicTo(27, 46, 31, 46, 36, 34);
            trace.lineTo(41, 28);
            p.setPen(QPen(QColor(255, 60, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(trace);
            // The dial's arc and its needle in the upper half.
            p.setPen(QPen(QColor(143, 143, 143), 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(10, 8, 28, 28), 30 * 16, 120 * 16);
            p.setPen(QPen(QColor(255, 255, 0), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(24, 22), QPointF(33, 12));
            p.end();
            out.addPixmap(pixmap);
        }
        return out;
    }();
    return icon;
}

void FitFontToWidth(QLabel* label, double minPointSize) {
    QFont f = label->font();
    const int room = label->contentsRect().width() - 2 * label->margin();
    while (QFontMetrics(f).horizontalAdvance(label->text()) > room && f.pointSizeF() - 0.5 >= minPointSize)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    if (f != label->font()) label->setFont(f);
}

uint32_t ToBgr(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

QColor ToQColor(uint32_t bgr) {
    if (bgr & 0x80000000u) {
        const QPalette pal = QApplication::palette();
        switch (bgr & 0xFFu) {
            case 0x05: return pal.color(QPalette::Base);            // window background
            case 0x08: return pal.color(QPalette::Text);            // window text
            case 0x0F: return pal.color(QPalette::Button);          // button face
            case 0x12: return pal.color(QPalette::ButtonText);      // button text
            case 0x0D: return pal.color(QPalette::Highlight);       // highlight
            case 0x0E: return pal.color(QPalette::HighlightedText);
            case 0x10: return pal.color(QPalette::Dark);            // button shadow
            case 0x14: return pal.color(QPalette::Light);           // button highlight
            default: return pal.color(QPalette::Window);
        }
    }
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace platform::qt
