// The viewer's CSV export dialog: the file name, division into numbered files, whether the channel
// coefficients are applied, and a preview of the files the export will write. Its result goes to
// gWaveCsvInfo; leaving it other than by its Save button sets Cancelled.
#pragma once

#include <QDialog>

#include "platform/qt/ElidedLabel.h"
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeView;
class CsvPreviewModel;

class frmWaveDataCSV : public QDialog {
public:
    explicit frmWaveDataCSV(QWidget* parent = nullptr);

    // The viewed range, 0-based first and last sample; shows the single-file preview.
    void initSet(int32_t FNum, int32_t LNum);
    void cmdFileName_Click();
    void chkDivision_Click();
    void cmdCSVSave_Click();
    void cmdCancel_Click();

    QGroupBox* Frame2;
    platform::qt::ElidedLabel* lblFileName;  // the chosen CSV path, shortened in the middle to fit
    QPushButton* cmdFileName;
    QGroupBox* fraCSVDivision;
    QCheckBox* chkDivision;
    QComboBox* cmbDivision;
    QLabel* lblCap;
    QGroupBox* Frame3;
    std::array<QRadioButton*, 2> optCoeff{};
    QLabel* Label2;
    // The preview: a view of the rows the export writes, which it asks for as it shows them.
    QTreeView* lvwFileName;
    QPushButton* cmdCSVSave;
    QPushButton* cmdCancel;

protected:
    void done(int result) override;

private:
    void showSinglePreview();
    void showDividedPreview();
    // The size column as wide as the widest of all rows (or its caption), the names the rest.
    void fitColumns();
    CsvPreviewModel* preview_ = nullptr;
    int32_t FNum_ = 0, LNum_ = 0;
    bool okPressed_ = false;
};
