// The data file chooser: the data files of the current data folder that have a header file, one tab
// per file, the channels of the shown file to tick, and the first and last data number. The view
// command leaves the selection in gWaveViewFileInfo (gDialogResult stays 0); Cancel and the close
// box set gDialogResult to -1.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/qt/ElidedLabel.h"
#include "viewer/WaveFileTabs.h"
#include "viewer/mdlWaveChooser.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmSetWavFile : public QDialog {
public:
    explicit frmSetWavFile(QWidget* parent = nullptr);

    void tbsWavFile_Click();
    void lvwFileName_ItemCheck();
    // The pop-up menu's items are enabled for a listed folder; the menu pops up unless popUp is false.
    void lvwFileName_MouseDown(int button, const QPoint& globalPos, bool popUp = true);
    void mnuLAllSelect_Click();
    void mnuLAllCancel_Click();
    void mnuTAllSelect_Click();
    void mnuTAllCancel_Click();
    void txtFstDatNum_GotFocus();
    void txtFstDatNum_KeyPress();  // Enter
    void txtFstDatNum_LostFocus();
    void txtLstDatNum_GotFocus();
    void txtLstDatNum_KeyPress();
    void txtLstDatNum_LostFocus();
    void cmdFolder_Click();
    void cmdWaveView_Click();
    void cmdCancel_Click();

    const std::vector<ChooserFile>& waveFiles() const { return waveFiles_; }
    int32_t lastFileIndex() const { return static_cast<int32_t>(waveFiles_.size()) - 1; }
    int16_t curFile() const { return curFile_; }

    WaveFileTabs* tbsWavFile;
    QTreeWidget* lvwFileName;
    std::array<QGroupBox*, 2> fraHedCap{};
    std::array<QLabel*, 15> lblHedCap{};
    // The header values; one too long for its box (a long DATASET) shows shortened with "…" and
    // whole in its tool tip.
    std::array<platform::qt::ElidedLabel*, 6> lblHedContents{};
    QLineEdit* txtFstDatNum;
    QLineEdit* txtLstDatNum;
    QLabel* lblFstSecTime;
    QLabel* lblLstSecTime;
    QLineEdit* txtFolder;
    QPushButton* cmdFolder;
    QPushButton* cmdWaveView;
    QPushButton* cmdCancel;
    QMenu* mnuLstSelect;
    QAction* mnuLAllSelect;
    QAction* mnuLAllCancel;
    QAction* mnuTAllSelect;
    QAction* mnuTAllCancel;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void setCaptions();
    void listWaveFiles();
    void viewFileInfo(int32_t i);
    void showChChecks(int32_t i);
    void storeChChecks();
    void updateViewButton();
    void viewSecTime();
    void showDatNumError(QLineEdit* box);
    void setRowChecks(bool checked);
    bool validate(QLineEdit* box);

    std::vector<ChooserFile> waveFiles_;
    int16_t curFile_ = 0;
    int32_t lastFstDatNum_ = 0, lastLstDatNum_ = 0;
    bool filling_ = false;   // rows are being filled by the program, not ticked by the user
    bool closing_ = false;   // the window closes itself (view command or Cancel)
};

// The main window's File > Open data file dialog: shown modally and released.
void ShowDataFileChooser();
