// The settings dialog of a numeric monitor: instrument and channel, averaging count, decimals,
// title, normal colours and the caution band with its colours. One shared modeless instance,
// re-targeted by the "Set" button of whichever numeric window pressed it last.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColorSwatch;

class frmMoniNumSet : public QDialog {
public:
    explicit frmMoniNumSet(QWidget* parent = nullptr);

    // Loads the shared dialog when needed, points it at record `num` and shows it modeless.
    static void ShowFor(int32_t num);
    // The shared dialog while it is loaded, else null.
    static frmMoniNumSet* Current();

    void setInitMoniSet(int32_t Num);

    // ---- handlers ----
    void cmdSet_Click();
    void cmdCancel_Click();
    void chkCaution_Click();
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
    void txtCaption_GotFocus();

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

    int32_t moniNum = 0;
    int32_t oldSerial = 0;
    float oldUp = 0;
    float oldDown = 0;
    bool fieldValid = true;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setMoniSetTexts();
    void loadMoniSet();
    void enableCautionSet();
    void disableCautionSet();
    void setCautionControlsEnabled(bool enabled);
    bool checkSerNum();
    void restoreSerNum();
    bool checkLimit(QLineEdit* box, float& old);
    void restoreLimit(QLineEdit* box, float old);
    void unloadMe();
};
