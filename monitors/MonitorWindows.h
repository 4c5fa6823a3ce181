// The monitor windows on Qt: one array of window objects per kind, the frame each window lives in
// inside the main window, its title, place, close and unload, and the registration that wires the
// framework (monitors/mdlMonitor.h), the main window and the main loop to them.
//
// CONTRACT FOR A MONITOR WINDOW CLASS W (frmMoniWave, frmMoniX_Y, frmMoniBar, frmMoniCircle)
// ----------------------------------------------------------------------------------------
// - W is a QWidget: the client area of the monitor. Its constructor takes the parent and copies
//   gMoniIndex into its moniNum; it lays out nothing that depends on the record's place: the frame
//   is placed and sized from the record by the framework (Height, Width, Top, Left, twips) before W
//   is shown. W leaves its drawing pictures hidden until its first layout (hideMoniGraph).
// - Public methods, the same names in every kind:
//     void setInitMoniNum();                 apply the record (title through SetMonitorTitle)
//     void Monitoring(const std::string&);   numeric, wave, circle
//     void Monitoring(const std::vector<std::string>&);   X-Y, bar
//     void MoniDisConnect();
//     void setUnitLabel();
// - Relayout: W calls MonitorResizeTimer::resized() from its resizeEvent and gives it its layout
//   routine; the timer lays the window out once the resizing has settled (tests call tick()).
// - Close box, program unload, geometry and title are the framework's: it sets OnOff False on a
//   close by the user (not while the main window closes its children, not on the reconnect's
//   unload) and stores Top, Left, Height, Width and Caption into the record as the window unloads.
// - One line in RegisterMonitorWindows() registers the kind, e.g.
//     RegisterMonitorForms<frmMoniWave>(MonitorKind::Wave, gMoniWaveSet);
#pragma once

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "monitors/mdlMonitor.h"
#include "platform/qt/QtServices.h"

class QLabel;
class QMdiSubWindow;

// Everything a kind's window array offers the main window besides the framework's calls.
struct MonitorWindowOps {
    std::function<QMdiSubWindow*(int index)> window;  // the frame of a loaded window, else null
    std::function<QWidget*(int index)> form;          // the loaded window, else null
    std::function<void(int index)> unload;            // by the program: OnOff stays as it is
    std::function<void(int index)> hide;              // stays loaded
};

namespace monitors_detail {

// The kind-independent part of a window array: window objects by index, their frames, and the
// record fields every kind shares (reached through `place`).
struct RecordPlace {
    int16_t* OnOff;
    std::string* Caption;
    int32_t *Top, *Left, *Height, *Width;
};

class FormArray {
public:
    FormArray(MonitorKind kind, int count, std::function<QWidget*(QWidget* parent)> create,
              std::function<RecordPlace(int index)> place);
    QWidget* form(int index) const;
    QMdiSubWindow* frame(int index) const;
    // Loads the window hidden (placed from its record) when it is not loaded; null without a main
    // window to hold it.
    QWidget* load(int index);
    void show(int index);
    void hide(int index);
    void unload(int index);

private:
    friend class CloseWatch;
    void closing(int index);
    MonitorKind kind_;
    std::vector<QPointer<QWidget>> forms_;
    std::vector<QPointer<QMdiSubWindow>> frames_;
    std::function<QWidget*(QWidget*)> create_;
    std::function<RecordPlace(int)> place_;
    bool programUnload_ = false;
};

void Register(MonitorKind kind, FormArray* forms, MonitorKindOps feed);

template <class Rec>
RecordPlace PlaceOf(Rec& r) {
    return {&r.OnOff, &r.Caption, &r.Top, &r.Left, &r.Height, &r.Width};
}

template <class W>
W* As(QWidget* w) {
    return dynamic_cast<W*>(w);
}

}  // namespace monitors_detail

// Registers window class W as the windows of `kind`, over its records.
template <class W, class Rec, size_t N>
void RegisterMonitorForms(MonitorKind kind, std::array<Rec, N>& records) {
    using monitors_detail::As;
    static monitors_detail::FormArray forms(
        kind, static_cast<int>(N), [](QWidget* parent) -> QWidget* { return new W(parent); },
        [rec = &records](int i) { return monitors_detail::PlaceOf((*rec)[static_cast<size_t>(i)]); });
    MonitorKindOps feed;
    feed.open = [](int i) {
        W* w = As<W>(forms.load(i));
        if (!w) return;
        w->setInitMoniNum();
        forms.show(i);
    };
    feed.loaded = [](int i) { return forms.form(i) != nullptr; };
    if constexpr (requires(W& w, const std::string& s) { w.Monitoring(s); }) {
        feed.monitoring = [](int i, const std::string& field) {
            if (W* w = As<W>(forms.form(i))) w->Monitoring(field);
        };
    }
    if constexpr (requires(W& w, const std::vector<std::string>& items) { w.Monitoring(items); }) {
        feed.monitoringItems = [](int i, const std::vector<std::string>& items) {
            if (W* w = As<W>(forms.form(i))) w->Monitoring(items);
        };
    }
    feed.moniDisConnect = [](int i) {
        if (W* w = As<W>(forms.form(i))) w->MoniDisConnect();
    };
    feed.setUnitLabel = [](int i) {
        if (W* w = As<W>(forms.form(i))) w->setUnitLabel();
    };
    monitors_detail::Register(kind, &forms, std::move(feed));
}

// The registered windows of a kind (empty ops for a kind not registered).
const MonitorWindowOps& MonitorWindowsOf(MonitorKind kind);

// The loaded window of a kind and index as its class, else null.
template <class W>
W* MonitorForm(MonitorKind kind, int index) {
    const auto& ops = MonitorWindowsOf(kind);
    return ops.form ? dynamic_cast<W*>(ops.form(index)) : nullptr;
}

// Sets the title of window `w` (its frame's title) to "[n] caption".
void SetMonitorTitle(QWidget* w, int32_t moniNum, const std::string& caption);

// The frame's place (its normal one while minimised or maximised) as the relayout stores it into
// the record, in twips: the window opens there next time. False for a window without a frame.
bool MonitorFramePlace(const QWidget* w, int32_t& top, int32_t& left, int32_t& height, int32_t& width);
template <class Rec>
void StoreMonitorFramePlace(const QWidget* w, Rec& rec) {
    MonitorFramePlace(w, rec.Top, rec.Left, rec.Height, rec.Width);
}

// The small Arial of the wave and X-Y windows' captions and buttons (bold for the captions).
QFont MonitorLabelFont(bool bold);
// A caption of the wave and X-Y windows: bold, dark grey, at a fixed place.
QLabel* MonitorLabel(QWidget* parent, int x, int y, int w, int h,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// The relayout timer of a monitor window (500 ms): every resize restarts the wait; the tick lays
// the window out when more than 0.2 s have passed since the last resize, then stops.
class MonitorResizeTimer : public QObject {
public:
    MonitorResizeTimer(QObject* parent, std::function<void()> layout);
    void resized();
    void tick();  // tmrResize_Timer
    bool active() const { return timer_->isActive(); }

private:
    QTimer* timer_;
    std::function<void()> layout_;
    int64_t resizeMs_ = 0;
};

// Registers every monitor kind built so far and wires the main window's and main loop's hooks:
// gMainWindowHooks.showMonitorChooser / monitorWindow / unloadMonitor / openMonitor / hideMonitor,
// gMainHooks.anyMonitorOpen / monitorCycle / openSavedMonitors, and the link-loss path.
void RegisterMonitorWindows();
