/*
 * Fills the program's hook slots with lambdas, each opening one maintenance window modally on the
 * stack and returning when it closes. The check and calibration windows get the serial number in
 * seven digits, for example 10001 as "0010001", in their hidden lblSer.
 */
#include "maintenance/MaintenanceWindows.h"

#include <QLabel>

#include "core/NumberText.h"
#include "core/frmVersion.h"
#include "core/mdlMain.h"
#include "mainwin/MainWindowHooks.h"
#include "maintenance/frmCal.h"
#include "maintenance/frmCheck.h"
#include "maintenance/frmUSBCheck.h"
#include "maintenance/frmVersionUp.h"

void RegisterMaintenanceWindows() {
    gMainWindowHooks.showCheck = [](int32_t serial) {
        frmCheck window;
        window.lblSer->setText(QString::fromStdString(FormatNumber(serial, "0000000")));
        window.exec();
    };
    gMainWindowHooks.showCalibration = [](int32_t serial) {
        frmCal window;
        window.lblSer->setText(QString::fromStdString(FormatNumber(serial, "0000000")));
        window.exec();
    };
    gOpenAdjustmentWindow = [] {
        frmUSBCheck window;
        window.exec();
    };
    gMainHooks.showVersionUpWindow = [] {
        frmVersionUp window;
        window.exec();
    };
}
