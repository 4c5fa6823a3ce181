// The windows of later subsystems that the main window opens. Those subsystems are built on top of
// the main window, so they register here; a menu entry or shortcut button whose window is not
// registered stays disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class QMdiSubWindow;
enum class MonitorKind;

struct MainWindowHooks {
    // File
    std::function<void()> showDataFileChooser;          // frmSetWavFile, modal; gDialogResult 0 in, -1 cancelled
    std::function<void()> showCsvConverter;             // frmBin_CSV, modal
    std::function<int32_t(int32_t serial)> readDirectory;  // the card's directory; 0 on success
    std::function<void()> showCardReader;               // frmRouteDirectory, modal; reads gDialogResult
    // The card reader's view command hands its download to the next viewer: the pair's path
    // without extension and the header text saved with it; false when the header's numbers
    // cannot be read.
    std::function<bool(const std::string& basePath, const std::string& headerText)> viewDownloadedPair;
    // Viewer: creates a viewer window inside `area`'s frame for registry slot `slot` and returns it;
    // drawViewer reads gWaveViewFileInfo into it and draws it (with its progress window).
    std::function<QWidget*(int slot)> createViewer;
    std::function<void(int slot, QWidget* viewer)> drawViewer;
    // Set
    std::function<void(int32_t serial)> showMeasureSet;  // frmSetting, modeless
    std::function<void()> showMonitorChooser;            // frmSetMonitor, modal; then the main window applies gMoniSelect
    std::function<void()> showClock;                     // frmDataTime, modal; works on gSelSerial
    // Others
    std::function<void(int32_t serial)> showCalibration;  // frmCal, modal
    std::function<void(int32_t serial)> showCheck;        // frmCheck, modal
    std::function<void()> showSettingsList;               // frmList, modal; works on gSelSerial

    // Monitor windows (monitors/): the window of a record when it is loaded, its unload by the
    // program (the record keeps OnOff True), and its opening from the record.
    std::function<QMdiSubWindow*(MonitorKind kind, int index)> monitorWindow;
    std::function<void(MonitorKind kind, int index)> unloadMonitor;
    std::function<void(MonitorKind kind, int index)> openMonitor;
    std::function<void(MonitorKind kind, int index)> hideMonitor;
};

extern MainWindowHooks gMainWindowHooks;
