#include "monitors/MonitorWindows.h"

#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <algorithm>

#include "core/frmMsgButton.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "monitors/frmMoniBar.h"
#include "monitors/frmMoniCircle.h"
#include "monitors/frmMoniNum.h"
#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "monitors/frmSetMonitor.h"
#include "platform/Services.h"
#include "platform/qt/RunGuard.h"
#include "settings/mdlSettingForm.h"

using platform::qt::PixelsToTwips;
using platform::qt::TwipsToPixels;

namespace {

std::array<MonitorWindowOps, 5> gWindowOps;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A monitor form places its controls itself and has no layout, so a label whose text changes with
// every reading cannot change the form's size limits. The layout request such a label sends would
// only make the frame work those limits out again (titles and all) on every monitor pass: it ends
// at the form.
class LayoutRequestSink : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::LayoutRequest; }
};

// The form fills its own background, with the colour the frame paints under it, while it lies
// within the frame's borders. A control in it that lets the background show through (a label
// whose text changes) then repaints from the form, not from the frame with its title bar. A form
// held at its smallest size in a smaller frame reaches over the frame's edges, which show through
// it: it stays clear then.
class FormBackground : public QObject {
public:
    explicit FormBackground(QWidget* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            const QWidget* frame = form_->parentWidget();
            const bool inside = frame && frame->contentsRect().contains(form_->geometry());
            if (inside != form_->autoFillBackground()) form_->setAutoFillBackground(inside);
        }
        return false;
    }

private:
    QWidget* form_;
};

// A frame's place in twips; its normal place while minimised or maximised, which is where it
// opens again.
void StoreFramePlace(const QMdiSubWindow* f, int32_t& top, int32_t& left, int32_t& height, int32_t& width) {
    const QRect g = f->isMinimized() || f->isMaximized() ? f->normalGeometry() : f->geometry();
    top = PixelsToTwips(g.y());
    left = PixelsToTwips(g.x());
    height = PixelsToTwips(g.height());
    width = PixelsToTwips(g.width());
}

}  // namespace

namespace monitors_detail {

// Tells the array when the user, the main window or the program closes one of its frames.
class CloseWatch : public QObject {
public:
    CloseWatch(FormArray* forms, int index, QObject* parent) : QObject(parent), forms_(forms), index_(index) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) forms_->closing(index_);
        return false;
    }

private:
    FormArray* forms_;
    int index_;
};

FormArray::FormArray(MonitorKind kind, int count, std::function<QWidget*(QWidget*)> create,
                     std::function<RecordPlace(int)> place)
    : kind_(kind),
      forms_(static_cast<size_t>(count)),
      frames_(static_cast<size_t>(count)),
      create_(std::move(create)),
      place_(std::move(place)) {}

QWidget* FormArray::form(int index) const {
    if (index < 0 || index >= static_cast<int>(forms_.size())) return nullptr;
    return forms_[static_cast<size_t>(index)].data();
}

QMdiSubWindow* FormArray::frame(int index) const {
    if (index < 0 || index >= static_cast<int>(frames_.size())) return nullptr;
    return frames_[static_cast<size_t>(index)].data();
}

QWidget* FormArray::load(int index) {
    if (index < 0 || index >= static_cast<int>(forms_.size())) return nullptr;
    if (QWidget* w = form(index)) return w;
    mdiMain* main = mdiMain::Instance();
    if (!main || !main->mdiArea) return nullptr;
    auto* frame = new QMdiSubWindow;
    QWidget* w = create_(frame);
    frame->setWidget(w);
    w->installEventFilter(new LayoutRequestSink(w));
    auto* background = new FormBackground(w);
    w->installEventFilter(background);
    frame->installEventFilter(background);
    main->mdiArea->addSubWindow(frame);
    frame->hide();
    const RecordPlace p = place_(index);
    // A size stored below the smallest the window takes (an edited or older configuration file)
    // opens at that smallest size: the form never shrinks below it, so a smaller frame would cut
    // off its right and bottom.
    const QSize smallest = frame->minimumSizeHint();
    frame->setGeometry(TwipsToPixels(*p.Left), TwipsToPixels(*p.Top),
                       std::max(TwipsToPixels(*p.Width), smallest.width()),
                       std::max(TwipsToPixels(*p.Height), smallest.height()));
    frame->installEventFilter(new CloseWatch(this, index, frame));
    forms_[static_cast<size_t>(index)] = w;
    frames_[static_cast<size_t>(index)] = frame;
    return w;
}

void FormArray::show(int index) {
    if (QMdiSubWindow* f = frame(index)) {
        f->show();
        f->raise();
    }
}

void FormArray::hide(int index) {
    if (QMdiSubWindow* f = frame(index)) f->hide();
}

void FormArray::unload(int index) {
    QMdiSubWindow* f = frame(index);
    if (!f) return;
    programUnload_ = true;
    f->close();
    programUnload_ = false;
}

void FormArray::closing(int index) {
    QMdiSubWindow* f = frame(index);
    if (!f) return;
    const RecordPlace p = place_(index);
    // Only the user's own close forgets the window; the main window's close and the reconnect keep
    // it for the next start.
    if (!programUnload_ && !mdiMain::ClosingChildren()) *p.OnOff = kFalse;
    StoreFramePlace(f, *p.Top, *p.Left, *p.Height, *p.Width);
    *p.Caption = CaptionFromTitle(index, f->windowTitle().toStdString());
    // The slot is free at once: a reopen in the same pass (the reconnect) loads a new window
    // rather than showing the one being closed.
    forms_[static_cast<size_t>(index)] = nullptr;
    frames_[static_cast<size_t>(index)] = nullptr;
    f->deleteLater();
}

void Register(MonitorKind kind, FormArray* forms, MonitorKindOps feed) {
    const auto k = static_cast<size_t>(kind);
    MonitorWindowOps ops;
    ops.window = [forms](int i) { return forms->frame(i); };
    ops.form = [forms](int i) { return forms->form(i); };
    ops.unload = [forms](int i) { forms->unload(i); };
    ops.hide = [forms](int i) { forms->hide(i); };
    gWindowOps[k] = std::move(ops);
    RegisterMonitorKind(kind, std::move(feed));
}

}  // namespace monitors_detail

const MonitorWindowOps& MonitorWindowsOf(MonitorKind kind) {
    static const MonitorWindowOps none;
    const auto k = static_cast<size_t>(kind);
    if (k >= gWindowOps.size() || !MonitorKindRegistered(kind)) return none;
    return gWindowOps[k];
}

void SetMonitorTitle(QWidget* w, int32_t moniNum, const std::string& caption) {
    const QString title = Q(MonitorTitle(moniNum, caption));
    w->setWindowTitle(title);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget())) frame->setWindowTitle(title);
}

bool MonitorFramePlace(const QWidget* w, int32_t& top, int32_t& left, int32_t& height, int32_t& width) {
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    if (!frame) return false;
    StoreFramePlace(frame, top, left, height, width);
    return true;
}

QFont MonitorLabelFont(bool bold) {
    QFont f("Arial");
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

QLabel* MonitorLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align) {
    // The grey of the captions of the wave and X-Y windows.
    constexpr uint32_t kLabelGrey = 0x404040;
    auto* l = new QLabel(parent);
    l->setGeometry(x, y, w, h);
    l->setAlignment(align);
    l->setFont(MonitorLabelFont(true));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, platform::qt::ToQColor(kLabelGrey));
    l->setPalette(p);
    return l;
}

MonitorResizeTimer::MonitorResizeTimer(QObject* parent, std::function<void()> layout)
    : QObject(parent), timer_(new QTimer(this)), layout_(std::move(layout)) {
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // The layout comes at its tick while the monitor cycle exchanges with the instruments too.
    platform::TickDuringExchanges(timer_);
}

void MonitorResizeTimer::resized() {
    // The monotonic clock: a resize just before midnight must not hold the layout back a day.
    resizeMs_ = platform::clock().monotonicMs();
    if (!timer_->isActive()) timer_->start();
}

void MonitorResizeTimer::tick() {
    if (platform::clock().monotonicMs() - resizeMs_ <= 200) return;
    timer_->stop();
    if (layout_) layout_();
}

void RegisterMonitorWindows() {
    RegisterMonitorForms<frmMoniNum>(MonitorKind::Numeric, gMoniNumSet);
    RegisterMonitorForms<frmMoniBar>(MonitorKind::Bar, gMoniBarSet);
    RegisterMonitorForms<frmMoniCircle>(MonitorKind::Circle, gMoniCircleSet);
    RegisterMonitorForms<frmMoniWave>(MonitorKind::Wave, gMoniWaveSet);
    RegisterMonitorForms<frmMoniX_Y>(MonitorKind::XY, gMoniXYSet);

    auto& h = gMainWindowHooks;
    h.showMonitorChooser = [] {
        frmSetMonitor chooser(mdiMain::Instance());
        chooser.exec();
    };
    h.monitorWindow = [](MonitorKind kind, int index) -> QMdiSubWindow* {
        const auto& ops = MonitorWindowsOf(kind);
        return ops.window ? ops.window(index) : nullptr;
    };
    h.unloadMonitor = [](MonitorKind kind, int index) {
        if (const auto& ops = MonitorWindowsOf(kind); ops.unload) ops.unload(index);
    };
    h.hideMonitor = [](MonitorKind kind, int index) {
        if (const auto& ops = MonitorWindowsOf(kind); ops.hide) ops.hide(index);
    };
    h.openMonitor = [](MonitorKind kind, int index) { OpenMonitor({kind, index}); };

    // New settings change the units the open monitors show.
    gRefreshMonitorUnits = &RefreshMonitorUnits;
    gMainHooks.anyMonitorOpen = &AnyMonitorOpen;
    gMainHooks.monitorCycle = &MonitorCycle;
    gMainHooks.openSavedMonitors = &OpenSavedMonitors;

    gMonitorFrameworkHooks.showLinkLossBox = [] {
        frmMsgButton box(mdiMain::Instance());
        box.setWindowTitle(Q(GetText(793)));
        box.lblMain->setText(Q(GetText(794)));
        box.lblSub1->setText(Q(GetText(795)));
        box.cmdClose->setText("OK");
        box.exec();
    };
    gMonitorFrameworkHooks.autoReconnect = [] {
        if (mdiMain* main = mdiMain::Instance()) main->Auto_Reconnect();
    };
    gMonitorFrameworkHooks.reconnectGeneration = [] { return mdiMain::ReconnectGeneration(); };

    if (mdiMain* main = mdiMain::Instance()) main->refreshCommandAvailability();
}
