// Bar and circle monitor windows inside the real main window against simulated instruments: opening
// them as the monitor-settings command does, settling their relayout, reading their pictures.
#pragma once

#include <QMdiSubWindow>

#include "monitors/frmMoniBar.h"
#include "monitors/frmMoniBarSet.h"
#include "monitors/frmMoniCircle.h"
#include "monitors/frmMoniCircleSet.h"
#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniXYSet.h"
#include "tests/monitors/MonitorFixture.h"

namespace montest {

class BarCircleTest : public MonitorTest {
protected:
    void TearDown() override {
        if (frmMoniBarSet* d = frmMoniBarSet::Current()) delete d;
        if (frmMoniCircleSet* d = frmMoniCircleSet::Current()) delete d;
        if (frmMoniWavSet* d = frmMoniWavSet::Current()) delete d;
        if (frmMoniX_YSet* d = frmMoniX_YSet::Current()) delete d;
        MonitorTest::TearDown();
    }

    // Opens window `index` of any kind from its record as it stands and lays it out.
    template <typename W>
    W* OpenKind(MonitorKind kind, int index = 0) {
        gMainWindowHooks.openMonitor(kind, index);
        W* w = MonitorForm<W>(kind, index);
        if (w) Settle(w);
        return w;
    }

    // Opens bar window `index` for the four instruments and channels and lays it out.
    frmMoniBar* OpenBar(int index, std::array<int32_t, 4> serials, std::array<int32_t, 4> channels = {1, 2, 3, 4}) {
        MoniBarSet& r = gMoniBarSet[static_cast<size_t>(index)];
        r.OnOff = kTrue;
        r.Ser = serials;
        r.Ch = channels;
        gMainWindowHooks.openMonitor(MonitorKind::Bar, index);
        frmMoniBar* w = Bar(index);
        if (w) Settle(w);
        return w;
    }
    static frmMoniBar* Bar(int index) { return MonitorForm<frmMoniBar>(MonitorKind::Bar, index); }
    static QMdiSubWindow* BarFrame(int index) { return MonitorWindowsOf(MonitorKind::Bar).window(index); }

    // Opens circle window `index` for the instrument and channel and lays it out.
    frmMoniCircle* OpenCircle(int index, int32_t serial, int32_t ch = 1) {
        MoniCircleSet& r = gMoniCircleSet[static_cast<size_t>(index)];
        r.OnOff = kTrue;
        r.Ser = serial;
        r.Ch = ch;
        gMainWindowHooks.openMonitor(MonitorKind::Circle, index);
        frmMoniCircle* w = Circle(index);
        if (w) Settle(w);
        return w;
    }
    static frmMoniCircle* Circle(int index) { return MonitorForm<frmMoniCircle>(MonitorKind::Circle, index); }
    static QMdiSubWindow* CircleFrame(int index) { return MonitorWindowsOf(MonitorKind::Circle).window(index); }

    // The relayout tick once the resizing has settled.
    template <typename W>
    void Settle(W* w) {
        clock.advance(300);
        w->tmrResize_Timer();
    }
};

// The rows of column x that hold colour c.
inline std::vector<int> RowsOf(const platform::Picture& p, int x, uint32_t c) {
    std::vector<int> rows;
    for (int y = 0; y < p.height(); ++y)
        if (p.point(x, y) == c) rows.push_back(y);
    return rows;
}

// Whether any pixel of row y between x1 and x2 holds colour c.
inline bool RowHas(const platform::Picture& p, int y, int x1, int x2, uint32_t c) {
    for (int x = x1; x <= x2; ++x)
        if (p.point(x, y) == c) return true;
    return false;
}

}  // namespace montest
