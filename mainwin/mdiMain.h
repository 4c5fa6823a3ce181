// The program's main window: an MDI frame with the menus, the shortcut bar, the instrument status
// panel with its once-a-second poll, and the commands that start, stop, trigger, balance, initialise
// cards and reconnect the instruments. Monitor and viewer windows open inside its MDI area.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mainwin/mdlMainCommands.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class QWidget;
class LedWidget;

class mdiMain : public QMainWindow {
public:
    mdiMain();
    ~mdiMain() override;

    // The one main window while it exists, else null.
    static mdiMain* Instance();

    // ---- public methods other windows call ----
    // Paints status LED Index (0 large panel, 1..8 boxes) for a state code; always returns "".
    std::string LEDColorChg(int16_t Index, int16_t colorNum);
    // Creates and shows a viewer in the lowest free registry slot and returns the slot; -1 when
    // every slot is taken (the user has been told) or no viewer can be created.
    int32_t viewFrmWaveView();
    // The reconnect after a link loss found by the monitor cycle.
    void Auto_Reconnect();
    // The status timer's tick.
    void tmrStatus_Timer();
    std::string chgMSString(int16_t ms);

    // ---- load, unload, layout ----
    void MDIForm_Load();
    // The shutdown of the program: configuration saved, temporary files deleted, library closed.
    void MDIForm_Unload();
    void initMeterPanel();
    void initMeterBoxes();
    void setShortCutLayout();
    void setStatusLayout();
    void arrangeWindows(int mode);

    // ---- status panel ----
    void RefreshMeterStatus();
    void UpdateChangedStatusRows();
    void ShowStatusRow(int slot, int box);
    void cmbSerNum_Click();
    void optStaContents_Click(int Index);
    void optStaMode_Click(int Index);

    // ---- commands (menu items and shortcut buttons run the same handlers) ----
    void cmdShtCut_Click(int Index);
    void cmdStart_Click(int Index);
    void cmdStop_Click(int Index);
    void cmdMtrg_Click(int Index);
    void mnuFDataFileLoad_Click();
    void mnuFCSVChange_Click();
    void mnuFMeterRead_Click();
    void mnuFEND_Click();
    void mnuEMeasureSet_Click();
    void mnuEMonitorSet_Click();
    void mnuETimeSet_Click();
    void mnuWHorizontal_Click();
    void mnuWVertical_Click();
    void mnuVCascade_Click();
    void mnuVShortCut_Click();
    void mnuVStatus_Click();
    void mnuCBalance_Click();
    void mnuCCAL_Click();
    void mnuCOpen_Click();
    void mnuCSetList_Click();
    void mnuCCFinit_Click();
    void mnuCReconnect_Click();
    void mnuCVersion_Click();
    void picCommErrorViewCnt_Click();
    void updateMeterLED(int16_t box);
    void reconnectMeters();

    // Counts the reconnects; a monitor pass that began before the current value abandons itself.
    static int32_t ReconnectGeneration();
    // True while the main window's close unloads its child windows (a monitor window closed then
    // keeps its record open, so it comes back at the next start).
    static bool ClosingChildren();
    // Enables the menu entries and shortcut buttons whose windows have been registered since load.
    void refreshCommandAvailability();

    // ---- controls reached by other windows and by tests ----
    QMdiArea* mdiArea = nullptr;
    QWidget* picShtCut = nullptr;
    QWidget* picStatus = nullptr;
    std::array<QToolButton*, 11> cmdShtCut{};
    QFrame* linSepShtu = nullptr;
    QFrame* linSepShtb = nullptr;
    QFrame* linSepSta = nullptr;
    QTimer* tmrStatus = nullptr;
    QPlainTextEdit* txtDelFile = nullptr;
    QPlainTextEdit* txtDummy = nullptr;
    QWidget* picCommErrorViewCnt = nullptr;
    QWidget* picCommError = nullptr;
    std::array<QLabel*, 4> lblCommErr{};

    std::array<QFrame*, 9> fraMeterStatus{};
    std::array<QWidget*, 9> picBoxNo{};
    std::array<QLabel*, 9> lblSerNumber{};
    std::array<QToolButton*, 9> cmdStart{};
    std::array<QToolButton*, 9> cmdStop{};
    std::array<QToolButton*, 9> cmdMtrg{};
    std::array<LedWidget*, 9> shpStatus{};
    QComboBox* cmbSerNum = nullptr;
    QWidget* picStaContents = nullptr;
    std::array<QToolButton*, 3> optStaContents{};
    std::array<QToolButton*, 2> optStaMode{};

    QMenu* mnuFile = nullptr;
    QMenu* mnuSet = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuEtc = nullptr;
    QAction* mnuFDataFileLoad = nullptr;
    QAction* mnuFCSVChange = nullptr;
    QAction* mnuFMeterRead = nullptr;
    QAction* mnuFEND = nullptr;
    QAction* mnuEMeasureSet = nullptr;
    QAction* mnuEMonitorSet = nullptr;
    QAction* mnuETimeSet = nullptr;
    QAction* mnuWHorizontal = nullptr;
    QAction* mnuWVertical = nullptr;
    QAction* mnuVCascade = nullptr;
    QAction* mnuVShortCut = nullptr;
    QAction* mnuVStatus = nullptr;
    QAction* mnuCBalance = nullptr;
    QAction* mnuCCAL = nullptr;
    QAction* mnuCOpen = nullptr;
    QAction* mnuCSetList = nullptr;
    QAction* mnuCCFinit = nullptr;
    QAction* mnuCReconnect = nullptr;
    QAction* mnuCVersion = nullptr;

    // LED colour (0x00BBGGRR) and tooltip last painted on box Index.
    uint32_t ledColor(int Index) const;
    QString ledTip(int Index) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildShortCutBar();
    void buildStatusBar();
    void buildMeterBox(int box);
    void setCaptions();
    void setBoxButtonsEnabled(int box, bool enabled);
    // The menu items and buttons whose commands exchange with an instrument.
    std::vector<QObject*> instrumentCommands() const;
    // Switches the instrument commands off while an instrument run is going, and back to exactly
    // what they were (or were set to meanwhile) when it ends.
    void setRunLock(bool active);
    // Enables a menu item or button; during a run lock the value is kept for the end of the run.
    void setCommandEnabled(QObject* command, bool enabled);
    void setBoxText(int box, const std::string& text);
    // Runs a command; an unexpected failure is reported and the program goes on.
    void guarded(const std::function<void()>& command);
    using Handler = void (mdiMain::*)();
    // The command of a menu item or button that exchanges with an instrument, or opens a window
    // that does: run guarded, through the one deferral of instrument commands. The menu item and
    // its shortcut button share it, so a command waits once however it was given.
    std::function<void()> instrumentCommand(Handler handler);
    // Chooser in `mode`; returns gSelSerial afterwards.
    int32_t chooseMeter(int16_t mode);
    void openViewer();
    void makeRoomFor(QMdiSubWindow* sub, QSize wanted);
    void applyMonitorSelection();

    int32_t errPanelClicks = 0;
    // Moves the frame down onto the screen once the window manager has framed the window.
    void keepFrameOnScreen(int triesLeft);
    bool frameChecked = false;
    bool applyingOptions_ = false;
    bool runLocked_ = false;
    QHash<QObject*, bool> enabledBeforeRun_;
    std::vector<std::pair<Handler, std::function<void()>>> instrumentCommands_;
};

// The viewer windows by registry slot; empty while a slot is free.
extern std::array<QWidget*, kWaveViewSlots> gWaveViewForms;

// Shows the main window (modeless); the program's start-up calls this once the instruments are
// connected.
void ShowMainWindow();

// The exit's clean-up of the temporary folder: deletes the files listed in txtDelFile as the card
// reader wrote them, while they are still as it left them, and nothing else.
void DeleteListedTempFiles();
