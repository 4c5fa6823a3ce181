// The card reader: a modal window listing the recorded files of one instrument's card once its
// directory has been read. Page 1 previews a header and hands one recording to a new viewer; page
// 2 saves checked recordings as data and header files; page 3 saves them as CSV.
//
// The caller reads the directory (ReadDirectory), puts the instrument's serial number into
// gDialogResult and shows the window; gDialogResult is 1 afterwards only when a downloaded
// recording waits in gWaveViewFileInfo for a viewer.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/CsvOptionParts.h"
#include "datafiles/mdlCsvWrite.h"
#include "datafiles/mdlHedDataWork.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class LinkRun;

// The per-file arrays of the card reader, entry i-1 for list row i; re-dimensioned by each load.
extern std::vector<std::string> gMeterFileNames;  // card name, NAME.DAT
extern std::vector<std::string> gPcFileNames;     // PC name of the binary save, NAME.DAT form
extern std::vector<bool> gRenameFlags;            // the row was handed to the name editor last time
extern std::vector<std::string> gSeriesNames;     // SERIES value of the row's header

class frmRouteDirectory : public QDialog {
public:
    explicit frmRouteDirectory(QWidget* parent = nullptr);

    // Window events.
    void tbsSelect_Click();
    void lvwFileName_ItemClick(QTreeWidgetItem* item);
    void lvwFileName_MouseDown(int button, const QPoint& globalPos);
    void mnuASelect_Click();
    void mnuACancel_Click();
    void cmdFileSerNameChange_Click();
    void cmdRun_Click();
    void cmdBinSave_Click();
    void cmdCSVSave_Click();
    void cmdCancel_Click();
    void cmdFolder_Click(int index);

    // The commands' steps.
    void disableControls();
    void enableControls();
    void runSave(int32_t mode);  // a save run of the checked rows: 0 binary, 1 CSV
    void saveCheckedFiles(int32_t mode);
    void downloadFile(int32_t mode, int32_t row, bool& failed);
    void saveCsvFile(int32_t row, bool& failed);

    // Rows are 1-based, as the list shows them.
    int32_t rowCount() const;
    bool rowChecked(int32_t row) const;
    void setRowChecked(int32_t row, bool checked);
    std::string rowText(int32_t row, int column = 0) const;
    void selectPage(int page);  // 1..3, as a click on the tab

    int32_t currentPage() const { return currentPage_; }
    int32_t viewRow() const { return viewRow_; }
    const std::string& headerText() const { return headerText_; }
    const std::string& tempBasePath() const { return tempBasePath_; }

    QTreeWidget* lvwFileName;
    QTabBar* tbsSelect;
    QWidget* picWave;
    QWidget* picBinSave;
    QWidget* picCSVSave;
    QLabel* lblHedCap;
    QPlainTextEdit* txtHead;
    QPushButton* cmdRun;
    QPushButton* cmdFileSerNameChange;
    QGroupBox* fraFolder;
    QPushButton* cmdBinSave;
    QGroupBox* Frame3;
    std::array<QRadioButton*, 2> optCoeff{};
    QLabel* Label2;
    QGroupBox* Frame2;
    std::array<QLineEdit*, 2> txtFolder{};
    std::array<QPushButton*, 2> cmdFolder{};
    QGroupBox* fraCSVDivision;
    QCheckBox* chkDivision;
    QComboBox* cmbDivision;
    QLabel* Label1;
    QPushButton* cmdCSVSave;
    QPushButton* cmdCancel;
    platform::qt::ElidedLabel* lblPrg;
    QProgressBar* pbrFile;
    QLabel* lblPrgCnt;
    QMenu* mnuAllSelect;
    QAction* mnuASelect;
    QAction* mnuACancel;

    void reject() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CsvDivisionGroup division_;
    CsvCoeffGroup coeff_;
    CsvProgressRow progressRow_;

    void Form_Load();
    void Form_Unload();
    void setCaptions();
    void showHeader();
    int32_t readMeterHeader(int32_t serial, const std::string& name, int32_t size, std::string& text, HedInfo& header);
    void setCheckBoxes(bool on);
    void setRowTexts(const std::vector<std::string>& names);
    void setStatus(const std::string& text);
    // A path (or a card name) followed by what is done with it: only the path is ever shortened.
    void setStatus(const std::string& path, const std::string& doing);
    void setBusyPointer(bool busy);
    // Where a save run writes row's data file (Save BIN; "" when no name fits), and what it asks to
    // write row as CSV: the names the run leaves free (see SaveRun).
    std::string binDataPath(int32_t row) const;
    CsvWriteRequest csvRequest(int32_t row);
    // Whether every file the row's save writes (mode 0 binary, 1 CSV) gets a name the folder can
    // store: checked before the row's question and transfer.
    bool outputNamesStorable(int32_t mode, int32_t row);

    // A run Cancel can stop (a save or the view command), and the run it stops while one goes.
    class StoppableRun;
    LinkRun* run_ = nullptr;
    bool stopped() const;
    // After a failed step of a run: true when the run ends there without a box of its own, since
    // the user stopped it or the instrument is lost (whose box has been shown).
    bool runEndsQuietly();
    // The one box of a save run that lost its instrument at failedRow: that row and every row still
    // checked after it are not saved.
    void showRowsNotSaved(int32_t failedRow);

    int32_t meterSerial_ = 0;
    int32_t currentPage_ = 0;
    std::string shownItemText_;
    std::string clickedItemText_;
    int32_t viewRow_ = 0;
    std::string headerText_;
    std::string tempBasePath_;
    bool headerExchangeFailed_ = false;
    int32_t fileError_ = 0;     // the file error number of the row that failed, 0 for a link failure
    bool rowRefused_ = false;   // a name of the row was taken since its check and the user kept it
    SaveRun saveRun_;           // the files the current save run has written
    bool converting_ = false;   // a downloaded file is being converted: no instrument is asked
    std::string stoppedAfter_;  // the file a conversion finished last before the run stopped
    bool checkBoxesOn_ = false;
    std::vector<bool> savedChecks_;
};

// Shows the card reader modally and releases it.
void ShowCardReader();
