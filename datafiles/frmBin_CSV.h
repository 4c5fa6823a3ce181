// The PC-side CSV converter: a modal window listing the data files of a read folder; the checked
// ones are converted into CSV files in a save folder, optionally divided into numbered files and
// with or without the channel coefficients.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "datafiles/CsvOptionParts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

class frmBin_CSV : public QDialog {
public:
    explicit frmBin_CSV(QWidget* parent = nullptr);

    void cmdFolder_Click(int index);
    void cmdCSVSave_Click();
    void cmdCancel_Click();
    void lvwFileName_ItemCheck(QTreeWidgetItem* item);
    void lvwFileName_MouseDown(int button, const QPoint& globalPos);
    void mnuASelect_Click();
    void mnuACancel_Click();

    void listDataFiles();
    void setControlsEnabled(int32_t flag);  // -1 enable, 0 disable, any other value nothing

    QTabBar* tbsSelect;
    QTreeWidget* lvwFileName;
    QWidget* picSet;
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    std::array<QLineEdit*, 2> txtFolder{};
    std::array<QPushButton*, 2> cmdFolder{};
    QGroupBox* fraCSVDivision;
    QCheckBox* chkDivision;
    QComboBox* cmbDivision;
    QLabel* Label1;
    QGroupBox* Frame3;
    std::array<QRadioButton*, 2> optCoeff{};
    QLabel* Label2;
    QPushButton* cmdCSVSave;
    platform::qt::ElidedLabel* lblPrg;
    QProgressBar* pbrFile;
    QLabel* lblPrgCnt;
    QPushButton* cmdCancel;
    QMenu* mnuAllSelect;
    QAction* mnuASelect;
    QAction* mnuACancel;

private:
    CsvDivisionGroup division_;
    CsvCoeffGroup coeff_;
    CsvProgressRow progressRow_;

    void Form_Load();
    void setCaptions();
    bool ghosted(const QTreeWidgetItem* item) const;
};

// Sets the main window's hook for its CSV conversion command (File menu and shortcut button 1).
void RegisterCsvConverter();
