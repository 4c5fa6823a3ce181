// A randomized run of the whole program under openbox: the English edition's main window with its
// real main loop and status poll, a numeric monitor on each of four simulated instruments, and a
// user who, for a while, clicks through X at random moments on the main window's buttons and menus,
// answers the boxes and choosers that come, opens and closes the settings and other windows (Set,
// Cancel, Escape, the close box), drags the monitors, while the instruments turn slow, late, answer
// twice, refuse the user's commands, send a stray END around an answer or go away now and then. A
// seeded generator picks every action and fault, so a seed repeats a run as far as the timing allows.
//
// What it checks:
//  - the program never crashes (run it under AddressSanitizer: scripts/test does);
//  - every click or key given while the program only works in the background (no run of the
//    user's, no box) is heard within the exchange with the instrument in flight plus a second
//    (the exchanges are timed where the program waits for them, so a loaded machine only makes the
//    exchanges longer, not the verdict different); input that passes the window manager first (a
//    close box, a click on a window without the focus) gets 2 s more for it; input that a box or
//    window coming meanwhile takes over is not judged;
//  - no instrument receives a settings command (SET, UNT, CEF, DMC) while no settings window of
//    that instrument is open (a connection's own settings apart), nor a clock command (RTM) while
//    the clock window is not open; and the settings' send never starts while no settings window is
//    open (an instrument away would receive nothing of it);
//  - what the program reports matches what the instruments did: every command of the user's that an
//    instrument refused ("ERR-nn") is followed by a "USB Error" box (the refusal's, a time-out's,
//    or the one out-of-step box of the run), never passed over as done (Start, Stop and Trigger
//    before the program turns to another instrument); and every "USB Error" box has a cause: a box
//    that names a refusal follows that refusal, and any other follows a disturbed answer (a fault
//    that hit an exchange, a refusal) or an instrument that went away or that the program holds
//    disconnected; and the program gives up an instrument (holds it disconnected until a
//    reconnection) only after a disturbed answer or with the instrument away;
//  - Start, Stop and Trigger are clicked often behind a stray END: the instrument's answer before
//    the command is followed by an END that comes only after the command went out, and the command
//    is refused, so that only a confirmation of its answer finds the refusal;
//  - "Set, then close" is given often inside an unfinished monitor cycle: mostly a monitor answer
//    is made slow first and both are given inside it, so the close is carried out while the Set
//    waits for the cycle and before the closed window is deleted, and a Set carried out for it
//    shows (by what it sends, or under AddressSanitizer by the deleted window it uses);
//  - every click on a window waits until openbox has placed it (the snapshot's positions hold
//    only from then on);
//  - the program ends by File > Exit at the end of the run.
// On a failure (and when AddressSanitizer or a fatal signal ends the process) it prints the seed and
// the actions. What the run adds to the program: an application event filter that only looks, and
// a timer that notes the screen for the user's thread every 40 ms.
//
// Run by hand, longer or with another seed (both from the environment; defaults 60 s, seed 1):
//     KM_RANDOM_SECONDS=600 KM_RANDOM_SEED=7 build-asan/bin/test_wm_random
// or scripts/random-run [seconds] [--seed N]. KM_RANDOM_MARGIN_MS changes the second allowed after
// the exchange in flight; KM_RANDOM_FAULTS the share of steps (percent, default 15) that change an
// instrument's faults (0: a healthy link); KM_RANDOM_KEEP_GOING=1 goes on after a finding;
// KM_RANDOM_VERBOSE=1 prints every action as it is given.
#include <X11/keysym.h>
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KM_RANDOM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_RANDOM_ASAN 1
#endif
#endif
#ifdef KM_RANDOM_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#include "ProgramTakenDown.h"
#include "XProbe.h"
#include "app/ProgramMain.h"
#include "core/frmStatusBar.h"
#include "core/mdlConfig.h"
#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "mainwin/mdlMeterStatus.h"
#include "monitors/mdlMonitor.h"
#include "platform/Services.h"
#include "platform/qt/RunGuard.h"
#include "settings/frmDataTime.h"
#include "settings/frmSetting.h"
#include "tests/integration/SimFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMeters = 4;
// What the window manager may add on a loaded machine to input that passes it.
constexpr auto kWindowManagerAllowance = std::chrono::seconds(2);
constexpr int kSerials[kMeters] = {1111111, 2222222, 3333333, 4444444};
// The commands of the user's actions whose refusal the program reports with a box, and the
// refusals put in their place (none that means something else: 20 is a balance already done, 22
// the version-up mode's).
const std::vector<std::string> kUserWords = {"SET", "UNT", "CEF", "DMC", "RTM",
                                             "BAL", "RUN", "HLT", "MTR", "CHK"};
constexpr int kRefusals[] = {11, 12, 13, 14, 15, 30, 31, 40, 41};
// How long after a refusal its box may come, and how long a disturbed answer explains a box.
constexpr auto kReportWithin = std::chrono::seconds(30);

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == '\0' ? n : fallback;
}

// Moves the pointer with the left button held from `from` to `to` (XTest; defined below).
void XDrag(QPoint from, QPoint to);

// ---------------------------------------------------------------- what happened, and when

// Everything the run notes, from every thread, with the moment it was noted: the program's side
// (signals, windows shown and hidden, keys it received), the instruments' side (commands received)
// and the user's side (the actions).
class Journal {
  public:
    struct Item {
        Clock::time_point at;
        std::string what;
    };
    explicit Journal(Clock::time_point start) : start_(start) {}
    void note(std::string what) {
        std::lock_guard lock(m_);
        items_.push_back({Clock::now(), std::move(what)});
    }
    // The first item equal to `what` noted at or after `since`.
    std::optional<Clock::time_point> find(const std::string& what, Clock::time_point since) {
        std::lock_guard lock(m_);
        for (auto it = items_.rbegin(); it != items_.rend() && it->at >= since; ++it)
            if (it->what == what) return it->at;
        return std::nullopt;
    }
    // The first item noted within [from, to] that `match` accepts.
    std::optional<std::string> firstWithin(Clock::time_point from, Clock::time_point to,
                                           const std::function<bool(const std::string&)>& match) {
        std::lock_guard lock(m_);
        for (const Item& i : items_)
            if (i.at >= from && i.at <= to && match(i.what)) return i.what;
        return std::nullopt;
    }
    std::vector<Item> all() {
        std::lock_guard lock(m_);
        return items_;
    }
    double seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - start_).count(); }

  private:
    Clock::time_point start_;
    std::mutex m_;
    std::vector<Item> items_;
};

// The user's actions and the run's findings, printed on a failure.
class ActionLog {
  public:
    explicit ActionLog(Clock::time_point start) : start_(start) {}
    void add(const std::string& line) {
        const double s = std::chrono::duration<double>(Clock::now() - start_).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%8.3f ", s);
        std::lock_guard lock(m_);
        lines_.push_back(stamp + line);
        if (verbose_) std::fprintf(stderr, "%s\n", lines_.back().c_str());
    }
    std::string text() {
        std::lock_guard lock(m_);
        std::string out;
        for (const auto& l : lines_) out += l + "\n";
        return out;
    }
    // For the sanitizer's last words: no waiting on a lock a dying thread may hold.
    void dumpNow(FILE* f) {
        if (!m_.try_lock()) return;
        for (const auto& l : lines_) std::fprintf(f, "%s\n", l.c_str());
        m_.unlock();
    }
    void setVerbose(bool v) { verbose_ = v; }

  private:
    Clock::time_point start_;
    std::mutex m_;
    std::vector<std::string> lines_;
    bool verbose_ = false;
};

ActionLog* gDyingLog = nullptr;
long gDyingSeed = 0;
void PrintOnDeath() {
    std::fprintf(stderr, "\n==== randomized run, seed %ld: the actions up to the end ====\n", gDyingSeed);
    if (gDyingLog) gDyingLog->dumpNow(stderr);
}
#ifndef KM_RANDOM_ASAN
// Without the sanitizer a crash ends the process by a signal: the actions are printed first.
void PrintOnSignal(int signal) {
    PrintOnDeath();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

// ---------------------------------------------------------------- the exchanges, timed

// Wraps the program's instrument wait: every blocking library call the program makes passes here,
// so the run knows which exchange was in flight when the user acted, and when it ended.
class TimedWait : public platform::InstrumentWait {
  public:
    explicit TimedWait(platform::InstrumentWait& inner) : inner_(inner) {}
    void run(const std::function<void()>& call) override {
        const bool outer = depth_++ == 0;
        size_t index = 0;
        if (outer) {
            std::lock_guard lock(m_);
            spans_.push_back({Clock::now(), std::nullopt});
            index = spans_.size() - 1;
        }
        struct Done {
            TimedWait* w;
            bool outer;
            size_t index;
            ~Done() {
                --w->depth_;
                if (!outer) return;
                std::lock_guard lock(w->m_);
                w->spans_[index].end = Clock::now();
            }
        } done{this, outer, index};
        inner_.run(call);
    }
    void carryOutKeptInput() override { inner_.carryOutKeptInput(); }
    bool inFlight() {
        std::lock_guard lock(m_);
        return !spans_.empty() && !spans_.back().end;
    }
    // The moment by which input given at `given` must have been heard: the end of the exchange in
    // flight then (or of one starting within `slack` after it, before the input reached the
    // program), plus `margin`. Nothing while that exchange goes on.
    std::optional<Clock::time_point> deadline(Clock::time_point given, Clock::duration margin,
                                              Clock::duration slack = 100ms) {
        std::lock_guard lock(m_);
        Clock::time_point until = given;
        for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
            if (it->start > given + slack) continue;
            if (it->end && *it->end <= given) break;
            if (!it->end) return std::nullopt;
            until = std::max(until, *it->end);
        }
        return until + margin;
    }
    size_t count() {
        std::lock_guard lock(m_);
        return spans_.size();
    }

  private:
    struct Span {
        Clock::time_point start;
        std::optional<Clock::time_point> end;
    };
    platform::InstrumentWait& inner_;
    int depth_ = 0;  // UI thread only
    std::mutex m_;
    std::vector<Span> spans_;
};

// ---------------------------------------------------------------- what the user sees

struct Target {
    std::string expect;  // what the journal notes once the program has heard the click
    std::string label;
    QPoint at;
};

struct WindowView {
    xwm::Xid id = 0;
    std::string key;   // the widget, as the journal names it
    std::string kind;  // class name
    int serial = 0;    // a settings window's instrument
    bool modal = false;
    QRect client;  // where Qt has the window
    std::vector<Target> buttons;
    Target set, cancel;  // a settings window's Set and Cancel
};

// Start, Stop or Trigger of the small or the large panel, with the command it sends and to whom.
struct PanelButton {
    Target target;
    std::string word;
    int serial = 0;
};

struct MonitorView {
    std::string key;  // noted as "moved <key>" when the window moves
    QPoint grip;      // on its title bar
    QRect area;       // the main window's MDI area, global
};

// The screen as the program last drew it, taken on the UI thread whenever it turns.
struct Snapshot {
    uint64_t generation = 0;
    Clock::time_point taken;
    bool busy = false;  // a run of the user's, or a progress window
    xwm::Xid mainId = 0;
    xwm::Xid active = 0;
    std::vector<Target> shortcuts;
    std::vector<Target> layouts;  // the layout button not chosen
    std::vector<PanelButton> panel;  // Start, Stop and Trigger of the status panel
    std::vector<Target> menuTitles;
    std::vector<Target> popupItems;  // the open menu's items
    bool popup = false;
    std::optional<WindowView> modal;
    std::vector<WindowView> windows;  // shown top-levels other than the main window, menus and boxes
    std::vector<MonitorView> monitors;
};

// The window's own class (most of the program's windows carry no meta-object of their own).
std::string KindOf(const QObject* o) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(*o).name();
    std::free(name);
    return out;
}

std::string Key(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Lives on the UI thread: notes what the program does with the user's input, and keeps a snapshot
// of the screen for the user's thread.
class Observer : public QObject {
  public:
    Observer(Journal& journal, mdiMain& main) : journal_(journal), main_(main) {
        qApp->installEventFilter(this);
        for (QMenu* m : menus())
            QObject::connect(m, &QMenu::aboutToShow, this,
                             [this, m] { journal_.note("menu shown " + Key(m)); });
        noteDisconnected(false);
        timer_.setInterval(40);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            noteDisconnected(true);
            take();
        });
        timer_.start();
    }
    ~Observer() override { qApp->removeEventFilter(this); }

    // Waits (on the user's thread) for a snapshot taken after `after`.
    std::optional<Snapshot> freshSnapshot(Clock::time_point after, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            {
                std::lock_guard lock(m_);
                if (snap_.generation > 0 && snap_.taken > after) return snap_;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        switch (e->type()) {
            case QEvent::Show:
                if (w->isWindow()) shown(w);
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    // What the box says may be the program's word for an instrument it gave up.
                    noteDisconnected(true);
                    journal_.note("box " + box->windowTitle().toStdString() + "|" +
                                  box->text().remove(QChar(0x200B)).toStdString());  // its break chances
                }
                break;
            case QEvent::Hide:
                if (w->isWindow()) {
                    journal_.note("hidden " + KindOf(w) + " " + Key(w));
                    if (auto* s = dynamic_cast<frmSetting*>(w))
                        journal_.note("settings closed " + s->lblSerNumDmy->text().toStdString());
                    if (dynamic_cast<frmDataTime*>(w)) journal_.note("clock closed");
                }
                break;
            case QEvent::Close:
                if (w->isWindow()) journal_.note("close " + Key(w));
                break;
            case QEvent::Move:
                if (qobject_cast<QMdiSubWindow*>(w)) journal_.note("moved " + Key(w));
                break;
            case QEvent::MouseButtonRelease:
                // Seen before the widget acts on it: a button whose command opens a modal window
                // emits its clicked() only once that window has closed. Input kept during a
                // background exchange comes to the widget later, sent by the program itself;
                // during an exchange a widget acts on nothing.
                if (!platform::InstrumentWaitActive()) {
                    journal_.note("release " + Key(w));
                    if (MonitorCycleUnfinished()) journal_.note("release in an unfinished cycle " + Key(w));
                }
                break;
            case QEvent::KeyPress:
                if (!platform::InstrumentWaitActive()) {
                    const int k = static_cast<QKeyEvent*>(e)->key();
                    if (k == Qt::Key_Escape) journal_.note("key Escape");
                    if (k == Qt::Key_Return || k == Qt::Key_Enter) journal_.note("key Return");
                }
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // The instruments the program holds disconnected (a failed status poll, a failed monitor
    // fetch, a lost link), noted as that changes: until a reconnection takes one back, every
    // command for it ends in the box that says it is not connected, whether or not the instrument
    // itself is still there.
    void noteDisconnected(bool note) {
        for (int slot = 1; slot <= kMaxMeters; ++slot) {
            const MeterInfo& meter = gMeters[static_cast<size_t>(slot)];
            if (meter.SerialNo == kNoSerial) continue;
            const bool off = meter.DevIndex < 1;
            const auto [held, first] = disconnected_.try_emplace(meter.SerialNo, off);
            if (!first && held->second == off) continue;
            held->second = off;
            if (note && (off || !first))
                journal_.note((off ? "given up " : "taken back ") + std::to_string(meter.SerialNo));
        }
    }

    std::vector<QMenu*> menus() const { return {main_.mnuFile, main_.mnuSet, main_.mnuWindow, main_.mnuEtc}; }

    void shown(QWidget* w) {
        const std::string kind = KindOf(w);
        journal_.note("shown " + kind + " " + Key(w));
        if (auto* s = dynamic_cast<frmSetting*>(w))
            journal_.note("settings open " + s->lblSerNumDmy->text().toStdString());
        if (dynamic_cast<frmDataTime*>(w)) journal_.note("clock open");
        // The settings' send shows its progress window first: a send that comes with no settings
        // window open was carried out for a window already closed, whatever the instrument then
        // receives (an instrument away receives nothing).
        if (auto* bar = dynamic_cast<frmStatusBar*>(w);
            bar && bar->lblCap->text().toStdString() == GetText(307)) {
            const auto widgets = QApplication::topLevelWidgets();
            const bool open = std::any_of(widgets.begin(), widgets.end(), [](QWidget* t) {
                return dynamic_cast<frmSetting*>(t) && t->isVisible();
            });
            if (!open) journal_.note("settings sent with no settings window open");
        }
    }

    static QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    static bool Usable(QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

    WindowView view(QWidget* w) {
        WindowView v;
        v.id = w->winId();
        v.key = Key(w);
        v.kind = KindOf(w);
        v.modal = w->isModal();
        v.client = w->geometry();
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->window() != w || !Usable(b) || qobject_cast<QToolButton*>(b)) continue;
            v.buttons.push_back({"release " + Key(b), b->text().toStdString(), Centre(b)});
        }
        if (auto* s = dynamic_cast<frmSetting*>(w)) {
            v.serial = s->lblSerNumDmy->text().toInt();
            if (Usable(s->cmdSet)) v.set = {"release " + Key(s->cmdSet), "Set", Centre(s->cmdSet)};
            if (Usable(s->cmdCancel))
                v.cancel = {"release " + Key(s->cmdCancel), "Cancel", Centre(s->cmdCancel)};
        }
        return v;
    }

    void take() {
        Snapshot s;
        s.taken = Clock::now();
        s.mainId = main_.winId();
        if (QWidget* a = QApplication::activeWindow()) s.active = a->winId();
        s.busy = platform::InstrumentRunActive();
        for (size_t i = 0; i < main_.cmdShtCut.size(); ++i) {
            QToolButton* b = main_.cmdShtCut[i];
            if (Usable(b) && b->isVisibleTo(&main_))
                s.shortcuts.push_back({"release " + Key(b), "shortcut " + std::to_string(i), Centre(b)});
        }
        const std::pair<const decltype(main_.cmdStart)*, const char*> commands[] = {
            {&main_.cmdStart, "RUN"}, {&main_.cmdStop, "HLT"}, {&main_.cmdMtrg, "MTR"}};
        for (const auto& [buttons, word] : commands)
            for (size_t box = 0; box < buttons->size(); ++box) {
                QToolButton* b = (*buttons)[box];
                // Only a button the user sees there (the panels of another layout lie below).
                if (!Usable(b) || !b->isVisibleTo(&main_) || QApplication::widgetAt(Centre(b)) != b) continue;
                const int slot =
                    static_cast<int>(box) == kLargePanel ? getSelectMeterNo() : static_cast<int>(box);
                s.panel.push_back({{"release " + Key(b), b->text().toStdString(), Centre(b)},
                                   word,
                                   gMeters[static_cast<size_t>(slot)].SerialNo});
            }
        for (size_t i = 0; i < main_.optStaMode.size(); ++i) {
            QToolButton* b = main_.optStaMode[i];
            if (Usable(b) && !b->isChecked())
                s.layouts.push_back({"release " + Key(b), "layout " + std::to_string(i), Centre(b)});
        }
        QMenuBar* bar = main_.menuBar();
        for (QMenu* m : menus()) {
            const QRect r = bar->actionGeometry(m->menuAction());
            if (!r.isEmpty() && m->menuAction()->isEnabled())
                s.menuTitles.push_back(
                    {"menu shown " + Key(m), m->title().toStdString(), bar->mapToGlobal(r.center())});
        }
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            s.popup = true;
            for (QAction* a : popup->actions()) {
                if (a->isSeparator() || !a->isVisible() || !a->isEnabled() || a->menu()) continue;
                if (a == main_.mnuFEND) continue;  // leaving is the run's last action
                const QRect r = popup->actionGeometry(a);
                if (r.isEmpty()) continue;
                s.popupItems.push_back(
                    {"release " + Key(popup), a->text().toStdString(), popup->mapToGlobal(r.center())});
            }
        }
        if (QWidget* m = QApplication::activeModalWidget()) s.modal = view(m);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == &main_ || !w->isVisible() || qobject_cast<QMenu*>(w) ||
                w == QApplication::activeModalWidget())
                continue;
            if (!w->windowHandle() || !w->testAttribute(Qt::WA_WState_Created)) continue;
            const std::string kind = KindOf(w);
            if (kind.find("Status") != std::string::npos || kind.find("Progress") != std::string::npos)
                s.busy = true;
            if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) continue;
            s.windows.push_back(view(w));
        }
        const QRect area(main_.mdiArea->viewport()->mapToGlobal(QPoint(0, 0)),
                         main_.mdiArea->viewport()->size());
        for (QMdiSubWindow* w : main_.mdiArea->subWindowList()) {
            if (!w->isVisible() || w->isMinimized() || w->isMaximized()) continue;
            const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
            const QPoint grip = w->mapToGlobal(QPoint(std::min(w->width() / 3, 60), std::max(title / 2, 4)));
            if (!area.contains(grip)) continue;
            // Only where the window is the one on top there (the monitors may lie on each other).
            QWidget* at = QApplication::widgetAt(grip);
            while (at && !qobject_cast<QMdiSubWindow*>(at)) at = at->parentWidget();
            if (at != w) continue;
            s.monitors.push_back({"moved " + Key(w), grip, area});
        }
        std::lock_guard lock(m_);
        s.generation = snap_.generation + 1;
        snap_ = std::move(s);
    }

    Journal& journal_;
    mdiMain& main_;
    QTimer timer_;
    std::mutex m_;
    Snapshot snap_;
    std::map<int32_t, bool> disconnected_;  // by serial number
};

// ---------------------------------------------------------------- the user

struct RunEnv {
    std::function<kmsim::MeterHandle(int)> meter;
    std::function<void(kmsim::MeterHandle, const kmsim::Fault&)> inject;
    std::function<void(kmsim::MeterHandle)> clear;
    std::function<void(kmsim::MeterHandle, int)> unplug;
    std::function<void(kmsim::MeterHandle)> replug;
};

class User {
  public:
    User(long seed, Clock::duration length, Clock::duration margin, Journal& journal, ActionLog& log,
         TimedWait& wait, Observer& observer, RunEnv env, std::atomic<bool>& ended)
        : seed_(seed),
          rng_(static_cast<uint64_t>(seed)),
          length_(length),
          margin_(margin),
          journal_(journal),
          log_(log),
          wait_(wait),
          observer_(observer),
          env_(std::move(env)),
          ended_(ended) {}

    void run() {
        xwm::XProbe x;
        x_ = &x;
        const auto start = Clock::now();
        while (Clock::now() - start < length_ && (failures_.empty() || keepGoing_)) step();
        finish();
        x_ = nullptr;
    }

    // Steps that change a fault of the instruments (percent), and whether the run goes on after a
    // finding.
    void setFaultShare(int percent) { faultShare_ = percent; }
    void setKeepGoing(bool on) { keepGoing_ = on; }

    std::vector<std::string> failures() const { return failures_; }
    // How many "Set, then close" had their Set handed to the program inside an unfinished cycle.
    int setsThenClosedInsideACycle() {
        int n = 0;
        for (const Given& g : setsThenClosed_)
            n += journal_.find("release in an unfinished cycle " + g.expect.substr(8), g.at).has_value();
        return n;
    }
    int judged() const { return judged_; }
    // Start, Stop or Trigger sent while a stray END was still to come.
    int strayAimsHit() const { return strayAimsHit_; }
    int excused() const { return excused_; }

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    template <typename T>
    const T& any(const std::vector<T>& v) {
        return v[static_cast<size_t>(pick(static_cast<int>(v.size())))];
    }

    void fail(const std::string& why) {
        log_.add("FAULT: " + why);
        failures_.push_back(why);
    }

    std::optional<Snapshot> fresh() {
        const auto asked = Clock::now();
        auto s = observer_.freshSnapshot(asked, 60s);
        if (s) seenAt_ = s->taken;
        if (!s) fail("the program did not turn its event loop for 60 s");
        return s;
    }

    // The moment of the click: at once, a while later, or inside an exchange with an instrument.
    void chooseMoment() { chooseMoment(pick(3)); }
    void chooseMoment(int how) {
        switch (how) {
            case 0:
                break;
            case 1:
                std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 600)));
                break;
            default: {
                const auto end = Clock::now() + 2s;
                while (!wait_.inFlight() && Clock::now() < end) std::this_thread::sleep_for(1ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 200)));
                break;
            }
        }
    }

    // Waits until the program heard the input given at `given` (the journal notes `expect`), or
    // its time is over; judged unless a window came up in between (it takes the input over).
    // `viaWm`: the input passes the window manager first (a close box; a click on a window without
    // the focus, which openbox takes and hands on), which a loaded machine may delay by itself.
    void judge(const std::string& what, const std::string& expect, Clock::time_point given,
               bool viaWm = false) {
        const bool during = wait_.inFlight();
        const auto hardEnd = given + 120s;
        while (true) {
            if (auto at = journal_.find(expect, given)) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*at - given).count();
                log_.add("  heard after " + std::to_string(ms) + " ms" +
                         (during ? " (given during an exchange)" : ""));
                ++judged_;
                return;
            }
            const auto deadline = wait_.deadline(given, viaWm ? margin_ + kWindowManagerAllowance : margin_);
            const auto now = Clock::now();
            if ((deadline && now > *deadline) || now > hardEnd) {
                // The user acted on the screen as the last snapshot showed it: a window that came
                // or went since then may have taken the input or moved what was clicked.
                auto changed = [](const std::string& w) {
                    return w.starts_with("shown ") ||
                           (w.starts_with("hidden ") && !w.starts_with("hidden QMenu"));
                };
                if (auto other = journal_.firstWithin(std::min(given, seenAt_), now, changed)) {
                    log_.add("  not heard; excused: " + *other + " came first");
                    ++excused_;
                    return;
                }
                std::ostringstream why;
                why << what << ": not carried out within the exchange in flight plus "
                    << std::chrono::duration_cast<std::chrono::milliseconds>(margin_).count()
                    << " ms (given at " << journal_.seconds(given) << " s"
                    << (during ? ", during an exchange" : "") << "; exchanges so far " << wait_.count()
                    << ")";
                // How long it took in the end, for the report.
                const auto late = Clock::now() + 30s;
                std::optional<Clock::time_point> at;
                while (!(at = journal_.find(expect, given)) && Clock::now() < late)
                    std::this_thread::sleep_for(10ms);
                if (at)
                    why << "; carried out after "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(*at - given).count()
                        << " ms";
                else
                    why << "; not carried out 30 s later either";
                fail(why.str());
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    // Input given and not judged yet.
    struct Given {
        std::string what, expect;
        Clock::time_point at;
        bool viaWm = false;
    };
    void judge(const Given& g) { judge(g.what, g.expect, g.at, g.viaWm); }

    Given click(const std::string& what, const Target& t, bool judged,
                std::optional<int> moment = std::nullopt) {
        if (moment)
            chooseMoment(*moment);
        else
            chooseMoment();
        log_.add(what + " (" + t.label + ") at " + std::to_string(t.at.x()) + "," + std::to_string(t.at.y()));
        const auto given = Clock::now();
        x_->click(t.at);
        if (judged) judge(what, t.expect, given, viaWm_);
        return {what, t.expect, given, viaWm_};
    }

    void key(const std::string& what, unsigned long sym, const std::string& expect, bool judged) {
        chooseMoment();
        log_.add(what);
        const auto given = Clock::now();
        x_->key(sym);
        if (judged) judge(what, expect, given);
    }

    // ---- faults of the instruments

    void fault() {
        const int m = pick(kMeters);
        const auto h = env_.meter(m);
        const std::string serial = std::to_string(kSerials[m]);
        const int kind = pick(100);
        if (kind < 12) {
            env_.clear(h);
            log_.add("instrument " + serial + ": faults cleared");
            return;
        }
        if (kind < 15) {
            const int ms = between(300, 3000);
            env_.unplug(h, ms);
            log_.add("instrument " + serial + ": unplugged for " + std::to_string(ms) + " ms");
            return;
        }
        if (kind < 28) {
            // An instrument slow on every monitor answer, until its faults are cleared.
            kmsim::Fault f{"MON", kmsim::FaultKind::kSlow, between(900, 1800), -1};
            env_.inject(h, f);
            log_.add("instrument " + serial + ": fault MON slow=" + std::to_string(f.param) + " always");
            return;
        }
        static const char* kWords[] = {"MON", "MON", "MON", "STA", "STA", "SET", "UNT", "CEF",
                                       "DMC", "LST", "BAL", "RUN", "HLT", "MTR", "RTM", "*"};
        kmsim::Fault f;
        f.word = kWords[pick(static_cast<int>(std::size(kWords)))];
        std::string name;
        if (kind < 42) {
            f.kind = kmsim::FaultKind::kSlow;
            f.param = between(200, 1800);
            name = "slow=" + std::to_string(f.param);
        } else if (kind < 58) {
            f.kind = kmsim::FaultKind::kLate;
            f.param = between(100, 2500);
            name = "late=" + std::to_string(f.param);
        } else if (kind < 72) {
            f.kind = kmsim::FaultKind::kTwice;
            f.param = between(0, 300);
            name = "twice=" + std::to_string(f.param);
        } else if (kind < 80) {
            // A stray END just after or just before the answer.
            f.kind = chance(50) ? kmsim::FaultKind::kExtraEnd : kmsim::FaultKind::kExtraBefore;
            name = f.kind == kmsim::FaultKind::kExtraEnd ? "extraend" : "extrabefore";
        } else if (kind < 96) {
            // A refusal of one of the user's commands.
            f.word = any(kUserWords);
            f.kind = kmsim::FaultKind::kErr;
            f.param = kRefusals[pick(static_cast<int>(std::size(kRefusals)))];
            name = "err=" + std::to_string(f.param);
        } else {
            f.kind = kmsim::FaultKind::kUnplug;
            f.param = between(300, 2000);
            name = "unplug=" + std::to_string(f.param);
        }
        f.count = chance(20) && f.kind == kmsim::FaultKind::kSlow ? -1 : between(1, 12);
        env_.inject(h, f);
        log_.add("instrument " + serial + ": fault " + f.word + " " + name + " " +
                 (f.count < 0 ? std::string("always") : std::to_string(f.count)));
    }

    // A monitor answer slow enough that the cycle is still under way when the user acts next; the
    // instrument's serial number.
    std::string slowMonitor() {
        const int m = pick(kMeters);
        kmsim::Fault f{"MON", kmsim::FaultKind::kSlow, between(900, 1800), between(1, 4)};
        env_.inject(env_.meter(m), f);
        const std::string serial = std::to_string(kSerials[m]);
        log_.add("instrument " + serial + ": fault MON slow=" + std::to_string(f.param) + " " +
                 std::to_string(f.count));
        return serial;
    }

    // Waits for the next monitor question to `serial` whose answer is still on its way (a monitor
    // cycle under way), and a moment into it: what the user gives next falls inside that exchange.
    // False when none comes within a few cycles (the instrument away), or when the program makes no
    // exchange at all for two seconds (no background work going). A question asked since `from`
    // counts.
    bool intoMonitorAnswer(const std::string& serial, std::optional<Clock::time_point> from = std::nullopt) {
        const std::string question = "rx " + serial + " MON";
        const auto start = Clock::now();
        const size_t exchanges = wait_.count();
        auto since = from.value_or(start);
        while (Clock::now() < start + 10s) {
            const auto now = Clock::now();
            if (now > start + 2s && wait_.count() == exchanges && !wait_.inFlight()) break;
            if (journal_.firstWithin(since, now,
                                     [&](const std::string& w) { return w.starts_with(question); })) {
                if (wait_.inFlight()) {
                    log_.add("  inside the monitor answer of " + serial);
                    std::this_thread::sleep_for(std::chrono::milliseconds(between(50, 250)));
                    return true;
                }
                since = now;  // that answer came at once: the next one
            }
            std::this_thread::sleep_for(2ms);
        }
        log_.add("  no monitor answer of " + serial + " on its way");
        return false;
    }

    // Start, Stop or Trigger refused behind a stray END: an answer of the instrument is followed by
    // an END that comes only well after it, and the click makes the command the instrument's next
    // exchange, so the command reads the stray END first and its refusal after it. Only a
    // confirmation of the command's answer tells the two apart; the report check wants a box for
    // the refusal before the program turns to another instrument. The END follows either the
    // status poll's card question, the instrument's last of the poll, and the click comes at once;
    // or its monitor answer, while the next fetch, on another instrument, is slow and the click
    // comes inside it (the command waits for that fetch only). When the END comes before the
    // command after all, the drain finds it and the refusal is read as such.
    void refusalBehindAStrayEnd(const PanelButton& p) {
        const auto* own = std::find(std::begin(kSerials), std::end(kSerials), p.serial);
        if (own == std::end(kSerials)) return;
        const int t = static_cast<int>(own - std::begin(kSerials));
        // The instrument fetched after it (the monitors are opened in the instruments' order).
        const int o = (t + 1) % kMeters;
        const std::string serial = std::to_string(p.serial), other = std::to_string(kSerials[o]);
        // Only with the instruments asked lately or soon (not in a retry wait, not away; a window
        // just closed may have held the poll and the monitors).
        const auto lately = Clock::now() - 1500ms, soon = Clock::now() + 2500ms;
        auto asked = [&](const std::string& who, const std::string& word) {
            return journal_
                .firstWithin(lately, Clock::now(),
                             [&](const std::string& w) { return w.starts_with("rx " + who + " " + word); })
                .has_value();
        };
        // The poll's END is aimed only at an instrument no monitor asks: a monitor question could
        // come before the command and read it.
        bool monitored = false, polled = false;
        while (true) {
            monitored = asked(serial, "MON");
            polled = asked(serial, "FLN");
            if ((monitored && asked(other, "MON")) || (polled && !monitored) || Clock::now() > soon) break;
            std::this_thread::sleep_for(20ms);
        }
        const bool afterMonitor = monitored && asked(other, "MON");
        if (!afterMonitor && (monitored || !polled)) {
            log_.add("  no stray END aimed at " + serial +
                     ": neither the poll alone nor the monitors ask it and " + other);
            return;
        }
        const int slowMs = afterMonitor ? between(500, 1000) : 0;
        const int strayMs = slowMs + between(1500, 3000);
        const int refusal = kRefusals[pick(static_cast<int>(std::size(kRefusals)))];
        const std::string word = afterMonitor ? "MON" : "FLN";
        // The instrument takes the first fault that fits: its others go, and the slow one's.
        env_.clear(env_.meter(t));
        if (afterMonitor) {
            env_.clear(env_.meter(o));
            env_.inject(env_.meter(o), {"MON", kmsim::FaultKind::kSlow, slowMs, 2});
        }
        env_.inject(env_.meter(t), {p.word, kmsim::FaultKind::kErr, refusal, 1});
        const auto marked = Clock::now();
        env_.inject(env_.meter(t), {word, kmsim::FaultKind::kExtraEnd, strayMs, 1});
        log_.add("instrument " + serial + ": faults cleared; fault " + p.word + " err=" +
                 std::to_string(refusal) + " 1, " + word + " extraend=" + std::to_string(strayMs) + " 1" +
                 (afterMonitor ? "; instrument " + other +
                                     ": faults cleared; fault MON slow=" + std::to_string(slowMs) + " 2"
                               : std::string()));
        const std::string stray = "tx " + serial + " END (extra)";
        std::optional<Clock::time_point> strayAt;
        while (!(strayAt = journal_.find(stray, marked)) && Clock::now() < marked + 4s)
            std::this_thread::sleep_for(2ms);
        if (!strayAt) {
            log_.add("  no " + word + " answer of " + serial + " came");
            return;
        }
        if (afterMonitor && !intoMonitorAnswer(other, strayAt)) return;
        const Given given = click("click on the status panel's button behind a stray END", p.target, true, 0);
        // Whether the command went out before the END: only then is it read behind it.
        const std::string sent = "rx " + serial + " " + p.word;
        std::optional<Clock::time_point> sentAt;
        while (!(sentAt = journal_.find(sent, given.at)) && Clock::now() < given.at + 10s)
            std::this_thread::sleep_for(5ms);
        if (sentAt && *sentAt < *strayAt + std::chrono::milliseconds(strayMs)) {
            ++strayAimsHit_;
            log_.add("  " + p.word + " went out before the stray END");
        }
    }

    // ---- one step of the user

    void step() {
        auto s = fresh();
        if (!s) return;
        viaWm_ = false;
        if (chance(faultShare_)) {
            fault();
            return;
        }
        if (s->modal) {
            answerModal(*s->modal);
            return;
        }
        if (s->popup) {
            if (!s->popupItems.empty() && chance(80))
                click("menu item", any(s->popupItems), true);
            else
                key("Escape on the menu", XK_Escape, "key Escape", true);
            return;
        }
        if (s->busy) {
            // A run of the user's owns the program; its input is refused by design.
            std::this_thread::sleep_for(100ms);
            return;
        }
        // A click on the main window while another window has the focus goes through openbox.
        viaWm_ = s->active != s->mainId;
        std::vector<std::function<void()>> choices;
        auto add = [&](int weight, std::function<void()> f) {
            for (int i = 0; i < weight; ++i) choices.push_back(f);
        };
        for (const Target& t : s->shortcuts) {
            // The buttons that open windows talking to the instruments or choosing monitors; the
            // card's initialisation and the reconnection now and then. The settings window most:
            // a minute's run should give its "Set, then close" a few times.
            const int i = std::stoi(t.label.substr(9));
            const int weight = i == 3                          ? 12
                               : (i == 4 || i == 5 || i == 8)  ? 3
                               : (i == 9 || i == 10 || i == 7) ? 1
                                                               : 0;
            add(weight, [this, t] { click("click on the main window's button", t, true); });
        }
        for (const Target& t : s->layouts)
            add(3, [this, t] { click("click on the layout button", t, true); });
        if (!s->panel.empty()) {
            add(3, [this, s] { click("click on the status panel's button", any(s->panel).target, true); });
            add(10, [this, s] { refusalBehindAStrayEnd(any(s->panel)); });
        }
        for (const Target& t : s->menuTitles)
            add(2, [this, t] { click("click on the menu title", t, true); });
        for (const WindowView& w : s->windows) windowChoices(*s, w, add);
        if (!s->monitors.empty()) add(4, [this, s] { drag(any(s->monitors)); });
        add(2, [this] {
            const int ms = between(50, 1500);
            log_.add("idle " + std::to_string(ms) + " ms");
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
        choices[static_cast<size_t>(pick(static_cast<int>(choices.size())))]();
    }

    template <typename Add>
    void windowChoices(const Snapshot& s, const WindowView& w, Add& add) {
        const bool active = s.active == w.id;
        if (w.kind == "frmSetting") {
            if (!w.set.expect.empty()) {
                add(2, [this, w, active] {
                    if (!placed(w)) return;
                    viaWm_ = !active;
                    click("Set in the settings window of " + std::to_string(w.serial), w.set, true);
                });
                // Set, and the window closed a moment later, while the settings may wait for a cycle.
                // Mostly a monitor answer is made slow first and both are given inside it, so that
                // the close is carried out while the Set waits for the cycle and before the closed
                // window is deleted: a Set carried out for it then shows. Otherwise given at random
                // moments, mostly inside an exchange. Both are judged once given: the Set may be
                // held while an instrument is slow.
                add(12, [this, w, active] {
                    if (!placed(w)) return;
                    viaWm_ = !active;
                    const bool aimed = chance(85) && intoMonitorAnswer(slowMonitor());
                    const int moment = aimed ? 0 : chance(75) ? 2 : pick(3);
                    const Given set = click("Set in the settings window of " + std::to_string(w.serial),
                                            w.set, false, moment);
                    setsThenClosed_.push_back(set);
                    std::this_thread::sleep_for(std::chrono::milliseconds(between(20, 300)));
                    const auto close = closeWindow(w, active, false);
                    judge(set);
                    if (close) judge(*close);
                });
            }
            if (!w.cancel.expect.empty())
                add(2, [this, w, active] {
                    if (!placed(w)) return;
                    viaWm_ = !active;
                    click("Cancel in the settings window", w.cancel, true);
                });
        }
        add(w.kind == "frmSetting" ? 2 : 3, [this, w, active] { closeWindow(w, active, true); });
    }

    // Escape (when the window has the focus) or its frame's close box.
    std::optional<Given> closeWindow(const WindowView& w, bool active, bool judged) {
        std::optional<Given> g;
        if (active && chance(50)) {
            log_.add("Escape in " + w.kind);
            g = Given{"Escape in " + w.kind, "key Escape", Clock::now()};
            x_->key(XK_Escape);
        } else if (w.kind == "frmSetting" && !w.cancel.expect.empty() && chance(30)) {
            if (!placed(w)) return std::nullopt;
            log_.add("Cancel in the settings window");
            g = Given{"Cancel in the settings window", w.cancel.expect, Clock::now()};
            x_->click(w.cancel.at);
        } else {
            const QPoint box = x_->closeBoxOf(w.id);
            if (box.x() < 0) return std::nullopt;
            log_.add("close box of " + w.kind + " at " + std::to_string(box.x()) + "," +
                     std::to_string(box.y()));
            g = Given{"close box of " + w.kind, "close " + w.key, Clock::now(), true};
            x_->click(box);
        }
        if (judged) judge(*g);
        return g;
    }

    // Whether the window is where the snapshot has it: openbox places a new window after it was
    // shown, and the positions of its buttons hold only from then on.
    bool placed(const WindowView& w) {
        if (x_->clientGeometry(w.id).topLeft() == w.client.topLeft()) return true;
        log_.add(w.kind + " not placed yet");
        std::this_thread::sleep_for(50ms);
        return false;
    }

    void answerModal(const WindowView& m) {
        std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 400)));
        // The instrument chooser mostly goes on (to the settings window or the balance).
        const int how = m.kind == "frmSelectMeterCh" ? pick(6) : pick(10);
        if (how < 4) {
            key("Return in " + m.kind, XK_Return, "key Return", false);
        } else if (how < 7) {
            key("Escape in " + m.kind, XK_Escape, "key Escape", false);
        } else if (!m.buttons.empty()) {
            if (!placed(m)) return;
            click("button in " + m.kind, any(m.buttons), false);
        } else {
            key("Escape in " + m.kind, XK_Escape, "key Escape", false);
        }
        // The box may belong to a run (its questions come one after another); it is judged by
        // whether the program goes on at all: the next step waits for it to turn.
    }

    void drag(const MonitorView& m) {
        const QPoint to(std::clamp(m.grip.x() + between(-150, 150), m.area.left() + 10, m.area.right() - 10),
                        std::clamp(m.grip.y() + between(-100, 100), m.area.top() + 10, m.area.bottom() - 10));
        chooseMoment();
        log_.add("drag a monitor from " + std::to_string(m.grip.x()) + "," + std::to_string(m.grip.y()) +
                 " to " + std::to_string(to.x()) + "," + std::to_string(to.y()));
        const auto given = Clock::now();
        XDrag(m.grip, to);
        // A shorter way is no drag at all (the toolkit's drag distance).
        if ((to - m.grip).manhattanLength() >= 20) judge("drag of a monitor", m.key, given, viaWm_);
    }

    // ---- the end: faults off, windows closed, File > Exit

    void finish() {
        for (int m = 0; m < kMeters; ++m) {
            env_.clear(env_.meter(m));
            env_.replug(env_.meter(m));
        }
        log_.add("end of the run: faults cleared, instruments plugged in");
        journal_.note("end of the run");
        const auto end = Clock::now() + 90s;
        bool asked = false;
        while (!ended_ && Clock::now() < end) {
            auto s = observer_.freshSnapshot(Clock::now(), 2s);
            if (ended_) break;
            if (!s) continue;
            if (s->modal) {
                key("Escape in " + s->modal->kind + " (leaving)", chance(50) ? XK_Escape : XK_Return, "",
                    false);
            } else if (s->popup) {
                key("Escape on the menu (leaving)", XK_Escape, "", false);
            } else if (s->busy) {
                std::this_thread::sleep_for(100ms);
            } else if (!s->windows.empty()) {
                const QPoint box = x_->closeBoxOf(s->windows.front().id);
                log_.add("close box of " + s->windows.front().kind + " (leaving)");
                if (box.x() >= 0)
                    x_->click(box);
                else
                    x_->key(XK_Escape);
                std::this_thread::sleep_for(200ms);
            } else if (!asked) {
                asked = true;
                log_.add("File > Exit");
                x_->key(XK_f, {XK_Alt_L});
                std::this_thread::sleep_for(300ms);
                x_->key(XK_x);
            } else {
                std::this_thread::sleep_for(200ms);
                if (Clock::now() > end - 60s) asked = false;  // the keys went to another window: again
            }
        }
        if (!ended_) {
            // The program's thread is stuck: the test cannot report the usual way.
            fail("the program did not end within 90 s of File > Exit");
            std::printf("==== randomized run, seed %lld: the program hangs; actions ====\n%s",
                        static_cast<long long>(seed_), log_.text().c_str());
            std::fflush(stdout);
            std::_Exit(1);
        }
    }

    long seed_;
    std::mt19937_64 rng_;
    Clock::duration length_, margin_;
    Journal& journal_;
    ActionLog& log_;
    TimedWait& wait_;
    Observer& observer_;
    RunEnv env_;
    std::atomic<bool>& ended_;
    xwm::XProbe* x_ = nullptr;
    std::vector<std::string> failures_;
    std::vector<Given> setsThenClosed_;
    int judged_ = 0;
    int excused_ = 0;
    int strayAimsHit_ = 0;
    bool viaWm_ = false;        // the next click goes to a window without the focus
    Clock::time_point seenAt_;  // when the snapshot the user acts on was taken
    int faultShare_ = 15;
    bool keepGoing_ = false;
};

// ---------------------------------------------------------------- what the program reported

// Compares the program's "USB Error" boxes with what the instruments did, from the journal: a
// refusal of a user's command that no box followed (the command passed as done), and a box with
// no cause (a refusal box with no such refusal sent, any other with no answer disturbed and no
// instrument away or given up by the program), and an instrument the program gave up with no
// answer disturbed and the instrument not away. The connection's own exchanges (a reconnection)
// and what comes after the end of the run are left out.
struct Reports {
    std::vector<std::string> findings;
    int refusals = 0;  // refusals of the user's commands compared
    int boxes = 0;     // "USB Error" boxes compared
};
Reports MisreportedAnswers(Journal& journal) {
    const std::vector<Journal::Item> items = journal.all();
    const std::string usbError = GetText(619);
    auto stamp = [&journal](Clock::time_point t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f s", journal.seconds(t));
        return std::string(buf);
    };
    // A box after item `from`, by `until`; with `serial`, before the program turns to another
    // instrument.
    auto boxWithin = [&](size_t from, Clock::time_point until, const std::string& serial = {}) {
        for (size_t k = from; k < items.size() && items[k].at <= until; ++k) {
            if (items[k].what.starts_with("box " + usbError + "|")) return true;
            if (!serial.empty() && items[k].what.starts_with("rx ") &&
                !items[k].what.starts_with("rx " + serial + " "))
                return false;
        }
        return false;
    };
    Reports reports;
    std::vector<std::string>& out = reports.findings;
    std::map<std::string, std::string> lastCommand;  // per instrument
    std::map<std::string, bool> connecting, away;
    std::map<std::string, bool> givenUp;  // held disconnected by the program
    std::optional<Clock::time_point> lastDisturbance;
    std::map<int, Clock::time_point> lastRefusal;  // by number
    bool ended = false;
    for (size_t k = 0; k < items.size(); ++k) {
        const Journal::Item& i = items[k];
        const std::string& w = i.what;
        if (w == "end of the run") ended = true;
        auto field = [&w](size_t n) {  // the n-th blank-separated field, and the rest after it
            size_t at = 0;
            for (size_t f = 0; f < n && at != std::string::npos; ++f) {
                at = w.find(' ', at);
                if (at != std::string::npos) ++at;
            }
            return at == std::string::npos ? std::string() : w.substr(at);
        };
        const std::string serial = field(1).substr(0, field(1).find(' '));
        if (w.starts_with("connected ")) {
            connecting[serial] = true;
            away[serial] = false;
        } else if (w.starts_with("away ")) {
            away[serial] = true;
            lastDisturbance = i.at;
        } else if (w.starts_with("given up ")) {
            const std::string who = field(2);
            givenUp[who] = true;
            // A failed exchange, an instrument away: nothing else makes the program give one up.
            if (!away[who] && (!lastDisturbance || i.at - *lastDisturbance > kReportWithin) && !ended)
                out.push_back(stamp(i.at) + ": the program gave up " + who + " with no answer disturbed");
        } else if (w.starts_with("taken back ")) {
            givenUp[field(2)] = false;
        } else if (w.starts_with("fault ")) {
            lastDisturbance = i.at;
        } else if (w.starts_with("rx ")) {
            const std::string command = field(2);
            // The connection reads the settings and the card before the monitors go on.
            if (command.starts_with("FLN") || command.starts_with("MON")) connecting[serial] = false;
            lastCommand[serial] = command;
        } else if (w.starts_with("tx ") && field(2).starts_with("ERR-")) {
            const int number = std::atoi(field(2).substr(4, 2).c_str());
            lastRefusal[number] = i.at;
            lastDisturbance = i.at;
            const std::string command = lastCommand[serial];
            const std::string word = command.substr(0, 3);
            const bool users = std::find(kUserWords.begin(), kUserWords.end(), word) != kUserWords.end();
            if (!users || connecting[serial] || ended || field(2).ends_with("(again)")) continue;
            if (word == "BAL" && number == 20) continue;  // a balance already done
            ++reports.refusals;
            // Start, Stop and Trigger are one exchange each, shown at once: their box comes before
            // the program talks to anyone else.
            const bool alone = word == "RUN" || word == "HLT" || word == "MTR";
            if (!boxWithin(k, i.at + kReportWithin, alone ? serial : std::string()))
                out.push_back(stamp(i.at) + ": " + serial + " refused " + command + " (" + field(2) +
                              ") and no box said so" +
                              (alone ? " before the program turned to another instrument" : ""));
        } else if (w.starts_with("box " + usbError + "|") && !ended) {
            const std::string text = w.substr(5 + usbError.size());
            ++reports.boxes;
            const auto any = [](const std::map<std::string, bool>& m) {
                return std::any_of(m.begin(), m.end(), [](const auto& a) { return a.second; });
            };
            const bool anyAway = any(away) || any(givenUp);
            std::optional<int> refusal;
            for (const int n : kRefusals)
                if (text == GetMeterErrorText(n)) refusal = n;
            if (refusal) {
                const auto sent = lastRefusal.find(*refusal);
                if (sent == lastRefusal.end() || i.at - sent->second > kReportWithin)
                    out.push_back(stamp(i.at) + ": the box \"" + text + "\" with no such refusal sent");
            } else if (!anyAway && (!lastDisturbance || i.at - *lastDisturbance > kReportWithin)) {
                out.push_back(stamp(i.at) + ": the box \"" + text + "\" with no answer disturbed");
            }
        }
    }
    return reports;
}

// ---------------------------------------------------------------- the run

class RandomRun : public simtest::SimLinkTest {
  protected:
    void TearDown() override {
        wmtest::TakeDownProgram(window);
        simtest::SimLinkTest::TearDown();
    }
    std::unique_ptr<mdiMain> window;
};

class NoLog : public ConnectLogBox {
  public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

TEST_F(RandomRun, ClicksKeysDragsAndInstrumentFaultsAtRandomNeverCrashLoseInputOrReachAClosedWindow) {
    const long seed = EnvNumber("KM_RANDOM_SEED", 1);
    const long seconds = EnvNumber("KM_RANDOM_SECONDS", 60);
    const long marginMs = EnvNumber("KM_RANDOM_MARGIN_MS", 1000);
    std::printf("[ random   ] seed %ld, %ld s (KM_RANDOM_SEED, KM_RANDOM_SECONDS)\n", seed, seconds);
    std::fflush(stdout);
    const auto start = Clock::now();
    Journal journal(start);
    ActionLog log(start);
    log.setVerbose(EnvNumber("KM_RANDOM_VERBOSE", 0) != 0);
    gDyingLog = &log;
    gDyingSeed = seed;
#ifdef KM_RANDOM_ASAN
    __sanitizer_set_death_callback(&PrintOnDeath);
#else
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) std::signal(signal, &PrintOnSignal);
#endif

    // The program as its entry point wires it, the English edition.
    std::vector<kmsim::MeterConfig> meters;
    for (int serial : kSerials) meters.push_back(simtest::Meter(serial));
    Start(meters);
    ASSERT_FALSE(HasFatalFailure());
    OnLogLine([&journal](const std::string& line) {
        // "hh:mm:ss.mmm 0001234 RX <command>", TX <answer>, EV <event>
        const size_t at = line.find(' ');
        if (at == std::string::npos || line.size() < at + 12) return;
        const std::string serial = std::to_string(std::atoi(line.substr(at + 1, 7).c_str()));
        const std::string what = line.substr(at + 12);
        const std::string kind = line.substr(at + 9, 2);
        if (kind == "RX") journal.note("rx " + serial + " " + what);
        if (kind == "TX") journal.note("tx " + serial + " " + what);
        if (kind != "EV") return;
        if (what == "connected") journal.note("connected " + serial);
        if (what.starts_with("fault ")) journal.note("fault " + serial + " " + what.substr(6));
        if (what == "unplugged" || what.starts_with("disconnected")) journal.note("away " + serial);
    });
    gLangOffset = 5000;
    InstallProgramServices();
    gMainHooks.saveConfigFile = [] { SaveConfigFile(); };
    gMainHooks.deleteTempFiles = &DeleteListedTempFiles;
    RegisterProgramWindows();
    NoLog connectLog;
    ASSERT_EQ(ConnectMeters(true, connectLog), kConnectDone);
    Km5534SetReadTimeout(7);
    TimedWait timed(platform::instrumentWait());
    platform::setInstrumentWait(&timed);

    gStatusMode = 0;
    gSelMeterNo = 1;
    gStatusContents = 0;
    gMoniNumSet = {};
    window = std::make_unique<mdiMain>();
    window->resize(1000, 700);
    window->move(20, 20);
    window->show();
    {
        xwm::XProbe x;
        ASSERT_TRUE(xwm::waitManaged(x, *window));
    }
    for (int i = 0; i < kMeters; ++i) {
        gMoniNumSet[static_cast<size_t>(i)].OnOff = kTrue;
        gMoniNumSet[static_cast<size_t>(i)].Ser = kSerials[i];
        gMoniNumSet[static_cast<size_t>(i)].Ch = 1 + i;
        gMoniIndex = i;
        gMainWindowHooks.openMonitor(MonitorKind::Numeric, i);
    }
    window->tmrStatus->start();
    Observer observer(journal, *window);

    RunEnv env;
    env.meter = [this](int i) { return handle(static_cast<size_t>(i)); };
    env.inject = [this](kmsim::MeterHandle h, const kmsim::Fault& f) { server().InjectFault(h, f); };
    env.clear = [this](kmsim::MeterHandle h) { server().ClearFaults(h); };
    env.unplug = [this](kmsim::MeterHandle h, int ms) { server().Unplug(h, ms); };
    env.replug = [this](kmsim::MeterHandle h) { server().Replug(h); };
    std::atomic<bool> ended{false};
    User user(seed, std::chrono::seconds(seconds), std::chrono::milliseconds(marginMs), journal, log, timed,
              observer, env, ended);
    user.setFaultShare(static_cast<int>(EnvNumber("KM_RANDOM_FAULTS", 15)));
    user.setKeepGoing(EnvNumber("KM_RANDOM_KEEP_GOING", 0) != 0);
    std::thread userThread([&user] { user.run(); });

    MainLoop();
    ended = true;
    userThread.join();
    OnLogLine(nullptr);

    // Commands for windows already closed: the settings commands of an instrument only while a
    // settings window of it is open, the clock's only while the clock window is; the settings' send
    // only while a settings window is open.
    std::vector<std::string> strays;
    std::map<std::string, int> settingsOpen;
    std::map<std::string, bool> connecting;
    int clockOpen = 0;
    for (const Journal::Item& i : journal.all()) {
        const std::string& w = i.what;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.3f s: ", journal.seconds(i.at));
        if (w == "settings sent with no settings window open")
            strays.push_back(stamp + w);
        else if (w.starts_with("settings open "))
            ++settingsOpen[w.substr(14)];
        else if (w.starts_with("settings closed "))
            settingsOpen[w.substr(16)] = std::max(0, settingsOpen[w.substr(16)] - 1);
        else if (w == "clock open")
            ++clockOpen;
        else if (w.starts_with("connected "))
            connecting[w.substr(10)] = true;
        else if (w == "clock closed")
            clockOpen = std::max(0, clockOpen - 1);
        else if (w.starts_with("rx ")) {
            const size_t sp = w.find(' ', 3);
            const std::string serial = w.substr(3, sp - 3), command = w.substr(sp + 1);
            const std::string word = command.substr(0, 3);
            // A connection reads the instrument's settings and, when they cannot be decoded, writes
            // the factory settings, before it asks for the card (FLN) and the monitors go on: no
            // window's command.
            if (word == "FLN" || word == "MON") connecting[serial] = false;
            if (connecting[serial]) {
                if (word == "SET" || word == "UNT" || word == "CEF")
                    log.add("note: the connection wrote " + command.substr(0, 3) + " to " + serial + " at " +
                            std::to_string(journal.seconds(i.at)) + " s");
                continue;
            }
            const bool settings = word == "SET" || word == "UNT" || word == "CEF" || word == "DMC";
            if ((settings && settingsOpen[serial] == 0) || (word == "RTM" && clockOpen == 0))
                strays.push_back(stamp + serial + " received " + command + " with no window of it open");
        }
    }
    for (const auto& s : strays) log.add("FAULT: " + s);
    const Reports reports = MisreportedAnswers(journal);
    const std::vector<std::string>& misreports = reports.findings;
    for (const auto& m : misreports) log.add("FAULT: " + m);

    std::printf(
        "[ random   ] %d inputs judged in time, %d taken over by a window that came, %zu exchanges; "
        "%d \"Set, then close\" inside an unfinished monitor cycle; %d Start, Stop or Trigger behind a stray "
        "END; %d refusals and %d \"USB Error\" boxes compared\n",
        user.judged(), user.excused(), timed.count(), user.setsThenClosedInsideACycle(), user.strayAimsHit(),
        reports.refusals, reports.boxes);
    const auto failures = user.failures();
    const bool failed = !failures.empty() || !strays.empty() || !misreports.empty();
    EXPECT_TRUE(failures.empty()) << failures.size() << " finding(s), the first: " << failures.front();
    EXPECT_TRUE(strays.empty()) << strays.size()
                                << " command(s) for a closed window, the first: " << strays.front();
    EXPECT_TRUE(misreports.empty()) << misreports.size()
                                    << " report(s) that do not match the instruments, the first: "
                                    << misreports.front();
    if (failed || HasFailure())
        std::printf(
            "==== randomized run, seed %ld (replay: KM_RANDOM_SEED=%ld KM_RANDOM_SECONDS=%ld): actions "
            "====\n%s",
            seed, seed, seconds, log.text().c_str());
    gDyingLog = nullptr;
}

}  // namespace

// Last: Xlib's names (None, Bool) clash with Qt's.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

void XDrag(QPoint from, QPoint to) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, from.x(), from.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint p = from + (to - from) * i / kSteps;
        XTestFakeMotionEvent(d, -1, p.x(), p.y(), CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(15ms);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

}  // namespace
