// The end of a window-manager test that ran the program's windows: the main window closed and
// what the windows plugged in or set undone, so that the next test starts from the program's
// first state.
#pragma once

#include <QApplication>
#include <QEvent>
#include <memory>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "monitors/mdlMonitor.h"
#include "platform/Services.h"

namespace wmtest {

// Closes `window` (its deletions carried out), then puts back the instrument wait, the monitor
// kinds, the hooks, the monitor settings and the program's state.
inline void TakeDownProgram(std::unique_ptr<mdiMain>& window) {
    platform::setInstrumentWait(nullptr);
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClearMonitorKinds();
    gMainWindowHooks = MainWindowHooks{};
    gMainHooks = MainHooks{};
    gMonitorFrameworkHooks = {};
    gMoniNumSet = {};
    ResetProgramState();
}

}  // namespace wmtest
