// Monitor windows inside the real main window, against simulated instruments through the real
// library. Relayout ticks are run by moving the manual clock and calling the tick handler; modal
// dialogs are answered from inside their own event loop.
#pragma once

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/mdlConfig.h"
#include "core/mdlMain.h"
#include "link/mdlConnect.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "monitors/MonitorWindows.h"
#include "monitors/frmMoniNum.h"
#include "monitors/frmMoniNumSet.h"
#include "monitors/mdlMonitor.h"
#include "platform/testing/DialogDoubles.h"
#include "tests/integration/SimFixture.h"
#include "tests/monitors/PlainChannels.h"
#include "tests/support/WhenModal.h"

namespace montest {

// An instrument whose four channels read constant values.
inline kmsim::MeterConfig Steady(int serial, std::array<double, 4> values = {1234, -50, 7, 0}) {
    kmsim::MeterConfig c = simtest::Meter(serial);
    for (size_t i = 0; i < 4; ++i) {
        c.generators[i].kind = kmsim::Generator::kDc;
        c.generators[i].amplitude = 0;
        c.generators[i].offset = values[i];
    }
    return c;
}

using qttest::WhenModal;

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string&) override {}
};

class MonitorTest : public simtest::SimLinkTest {
protected:
    void Open(const std::vector<kmsim::MeterConfig>& meters) {
        Start(meters);
        // Captions survive InitGlobalData on purpose; each test starts from default records.
        gMoniNumSet = {};
        gMoniWaveSet = {};
        gMoniXYSet = {};
        gMoniBarSet = {};
        gMoniCircleSet = {};
        NoLog log;
        ASSERT_EQ(ConnectMeters(true, log), kConnectDone);
        // Channel settings the expected values are worked out from: no scaling.
        SetPlainChannels();
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        main = std::make_unique<mdiMain>();
        main->tmrStatus->stop();
        main->resize(1000, 720);
        main->show();
        RegisterMonitorWindows();
        ClearTranscript();
    }

    void TearDown() override {
        if (frmMoniNumSet* d = frmMoniNumSet::Current()) delete d;
        main.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ClearMonitorKinds();
        gMainWindowHooks = MainWindowHooks{};
        gMainHooks = MainHooks{};
        gMonitorFrameworkHooks = {};
        ResetProgramState();
        simtest::SimLinkTest::TearDown();
    }

    // Opens numeric window `index` as the monitor-settings command does and lays it out.
    frmMoniNum* OpenNum(int index, int32_t serial, int32_t ch = 1) {
        MoniNumSet& r = gMoniNumSet[static_cast<size_t>(index)];
        r.OnOff = kTrue;
        r.Ser = serial;
        r.Ch = ch;
        gMainWindowHooks.openMonitor(MonitorKind::Numeric, index);
        frmMoniNum* w = Num(index);
        if (w) Layout(w);
        return w;
    }
    static frmMoniNum* Num(int index) { return MonitorForm<frmMoniNum>(MonitorKind::Numeric, index); }
    static QMdiSubWindow* Frame(int index) { return MonitorWindowsOf(MonitorKind::Numeric).window(index); }
    // The relayout tick once the resizing has settled.
    void Layout(frmMoniNum* w) {
        clock.advance(300);
        w->tmrResize_Timer();
    }
    void Cycles(int n) {
        for (int i = 0; i < n; ++i) MonitorCycle();
    }
    std::vector<std::string> MonCommands() {
        std::vector<std::string> out;
        for (const auto& r : Transcript())
            if (r.text.starts_with("MON")) out.push_back(std::to_string(r.serial) + ":" + r.text);
        return out;
    }

    std::unique_ptr<mdiMain> main;
    platform::testing::ScriptedDialogs dialogs;
};

}  // namespace montest
