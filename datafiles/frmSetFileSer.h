// The file and series name editor of the card reader's binary save: a modal dialog over a copy of
// the checked rows, in which the user renames the files (one row, or all rows by a prefix) and
// changes their series names (one row, or all rows at once when they have the same number of
// channels). It writes back into the card reader's arrays (gPcFileNames and gSeriesNames) only
// when confirmed.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmSetFileSer : public QDialog {
public:
    explicit frmSetFileSer(QWidget* parent = nullptr);

    // A row of the editor: the PC file name ("NAME.DAT") and its series.
    void addRow(const std::string& name, const std::string& series);
    // The card reader's arrays that the confirm writes back into, entry i for card reader row
    // i + 1: the editor rows go to the entries whose rename flag is set, in order.
    void setCardReaderRows(std::vector<std::string>* pcFileNames, std::vector<std::string>* seriesNames,
                           const std::vector<bool>* renameFlags);
    int32_t rowCount() const;
    std::string rowName(int32_t row) const;    // 1-based
    std::string rowSeries(int32_t row) const;  // 1-based

    void Form_Activate();
    void lvwFileName_ItemClick(int32_t row);  // 1-based
    void txtFileName_KeyPress(int keyCode);
    void txtSerName_KeyPress(int keyCode);
    void cmdFAutoSet_Click();
    void cmdSAutoSet_Click();
    void cmdSet_Click();
    void cmdCancel_Click();

    QTreeWidget* lvwFileName;
    std::array<QGroupBox*, 3> fraCap{};
    std::array<QLabel*, 5> lblCap{};
    QLineEdit* txtFileName;
    QLabel* Label2;
    QLineEdit* txtSerName;
    QLineEdit* txtAutoFileName;
    QPushButton* cmdFAutoSet;
    QLineEdit* txtAutoSerName;
    QPushButton* cmdSAutoSet;
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void setCaptions();
    QTreeWidgetItem* item(int32_t row) const;
    bool seriesAccepted(const std::string& series, int32_t commaCount);
    bool nameAccepted(const std::string& name);

    std::vector<std::string>* pcFileNames_ = nullptr;
    std::vector<std::string>* seriesNames_ = nullptr;
    const std::vector<bool>* renameFlags_ = nullptr;
    int32_t currentRow_ = 0;
    bool firstActivate_ = true;
    std::vector<std::string> startNames_;         // [1..m]
    std::vector<int32_t> seriesCommaCounts_;      // [1..m]
};

// The card reader's rename command (checked[i] for card reader row i + 1; the arrays are its
// gPcFileNames, gSeriesNames and gRenameFlags): hands every checked row's PC name and series to a
// fresh editor, sets the rename flags (unchecked rows False) and shows the editor modally. Nothing
// is shown when no row is checked or the first checked row has no series (its header could not be
// read). True when the editor was shown. The caller refreshes its rows from the arrays afterwards.
bool ShowFileSerEditor(const std::vector<bool>& checked, std::vector<std::string>& pcFileNames,
                       std::vector<std::string>& seriesNames, std::vector<bool>& renameFlags,
                       QWidget* parent = nullptr);
