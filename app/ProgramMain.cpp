#include "app/ProgramMain.h"

#include <QApplication>

#include "core/clsDPointCheck.h"
#include "core/mdlConfig.h"
#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "link/Km5534Api.h"
#include "datafiles/DataFileWindows.h"
#include "datafiles/frmBin_CSV.h"
#include "link/frmStart.h"
#include "maintenance/MaintenanceWindows.h"
#include "mainwin/mdiMain.h"
#include "monitors/MonitorWindows.h"
#include "monitors/mdlMonitor.h"
#include "settings/SettingsWindows.h"
#include "settings/mdlSettingForm.h"
#include "viewer/RegisterViewerWindows.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtServices.h"

namespace {

bool DecimalCheckFails() {
    clsDPointCheck check;
    check.SetLanguage(gLangOffset == 5000 ? 1 : 0);
    int16_t failed = kFalse;
    check.Check(failed);
    return failed != kFalse;
}

void WireMainHooks() {
    gMainHooks.bindLibrary = [](std::string& error) { return kmlink::BindKm5534Library(error); };
    gMainHooks.decimalCheckFails = &DecimalCheckFails;
    gMainHooks.loadConfigFile = &LoadConfigFile;
    gMainHooks.saveConfigFile = [] { SaveConfigFile(); };
    gMainHooks.deleteTempFiles = &DeleteListedTempFiles;
    gMainHooks.showStartDialog = &ShowStartDialog;
    gMainHooks.showMainWindow = &ShowMainWindow;
    RegisterProgramWindows();
}

}  // namespace

void InstallProgramServices() {
    // The program's own loop decides when it ends, not the last window closing.
    qApp->setQuitOnLastWindowClosed(false);
    platform::qt::InstallQtServices();
    platform::qt::InstallProgramLook();
    // The Japanese edition's standard boxes and dialogs answer in Japanese too.
    if (gLangOffset == 0) platform::qt::InstallJapaneseToolkitTexts();
    platform::qt::InstallQtDialogs();
}

void RegisterProgramWindows() {
    RegisterSettingsWindows();
    RegisterMonitorWindows();
    RegisterDataFileWindows();
    RegisterCsvConverter();
    RegisterViewerWindows();
    RegisterMaintenanceWindows();
}

int RunProgram(int argc, char** argv, int32_t langOffset) {
    // The English edition's first step: every text comes from the English half of the table.
    gLangOffset = langOffset;
    QApplication app(argc, argv);
    InstallProgramServices();
    WireMainHooks();
    Main();
    return 0;
}
