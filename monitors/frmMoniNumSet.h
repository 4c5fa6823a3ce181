// The settings dialog of a numeric monitor: instrument and channel, averaging count, decimals,
// title, normal colours and the caution band with its colours. One shared modeless instance,
// re-targeted by the "Set" button of whichever numeric window pressed it last.
#pragma once

#include <array>
#include <cstdint>

#include "core/mdlGlobal.h"
#include "monitors/MonitorSettingsDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColorSwatch;

class frmMoniNumSet : public MonitorSettingsDialog<frmMoniNumSet> {
public:
    static constexpr int32_t kRecordCount = kMoniNumCount;
    explicit frmMoniNumSet(QWidget* parent = nullptr);

    // ---- handlers ----
    void cmdSet_Click();
    void cmbPoint_Click();
    void cmdColor_Click(int Index);
    void cmbSerNum_GotFocus();
    void cmbSerNum_LostFocus();
    void cmbSerNum_KeyPress(int KeyAscii);
    void txtUp_GotFocus();
    void txtUp_LostFocus();
    void txtUp_KeyPress(int KeyAscii);
    void txtDown_GotFocus();
    void txtDown_LostFocus();
    void txtDown_KeyPress(int KeyAscii);

    // ---- controls ----
    QGroupBox* fraNormal;
    QLabel* lblSer;
    QComboBox* cmbSerNum;
    QLabel* lblCh;
    QComboBox* cmbChNum;
    QLabel* lblMoni;
    QComboBox* cmbMoniAve;
    QLabel* lblCaption;
    QLineEdit* txtCaption;
    QCheckBox* chkCaution;
    QGroupBox* fraView;
    QLabel* lblPoint;
    QComboBox* cmbPoint;
    QLabel* lblBackColor;
    QLabel* lblForeColor;
    QWidget* picNmlBack;
    QLabel* lblNmlFore;
    QGroupBox* fraAbnormal;
    QLabel* lblUpper;
    QLineEdit* txtUp;
    QLabel* lblLower;
    QLineEdit* txtDown;
    QLabel* lblBackColorAb;
    QLabel* lblForeColorAb;
    QWidget* picAbnBack;
    QLabel* lblAbnFore;
    std::array<ColorSwatch*, 4> picColor{};
    std::array<QPushButton*, 4> cmdColor{};
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

    CheckedBox<int32_t> serNumBox;
    CheckedBox<float> upBox;
    CheckedBox<float> downBox;

private:
    friend class MonitorSettingsDialog<frmMoniNumSet>;
    void setMoniSetTexts();
    void loadMoniSet();
    void enableCautionSet();
    void disableCautionSet();
    void setCautionControlsEnabled(bool enabled);
};
