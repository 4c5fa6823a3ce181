/*
 * Fills three main-window hooks with lambdas that open the measurement-settings window for a
 * serial, the clock window and the settings list.
 */
#include "settings/SettingsWindows.h"

#include "mainwin/MainWindowHooks.h"
#include "settings/frmList.h"
#include "settings/frmDataTime.h"
#include "settings/frmSetting.h"

void RegisterSettingsWindows() {
    gMainWindowHooks.showMeasureSet = [](int32_t serial) { ShowMeasureSet(serial); };
    gMainWindowHooks.showClock = [] { ShowClockWindow(); };
    gMainWindowHooks.showSettingsList = [] { ShowSettingsList(); };
}
