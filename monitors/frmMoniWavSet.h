// The settings dialog of a wave monitor: instrument and channel, vertical and time scale, title
// and the colours of the trace picture with a live preview. One shared modeless instance,
// re-targeted by the "Set" button of whichever wave window pressed it last. The caution switch and
// group lie outside the fixed client area: the wave window has no caution display, but the
// record's caution fields pass through the dialog unchanged.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "platform/qt/PictureQt.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColorSwatch;

class frmMoniWavSet : public QDialog {
public:
    explicit frmMoniWavSet(QWidget* parent = nullptr);

    // Loads the shared dialog when needed, points it at record `num` and shows it modeless.
    static void ShowFor(int32_t num);
    // The shared dialog while it is loaded, else null.
    static frmMoniWavSet* Current();

    void setInitMoniSet(int32_t Num);

    // ---- handlers ----
    void cmdSet_Click();
    void cmdCancel_Click();
    void picColor_Click(int Index);
    void cmdColor_Click(int Index);
    void chkCaution_Click();
    void txtCaption_GotFocus();
    void cmbYScale_GotFocus();
    void cmbYScale_LostFocus();
    void cmbYScale_KeyPress(int KeyAscii);
    void cmbSerNum_GotFocus();
    void cmbSerNum_LostFocus();
    void cmbSerNum_KeyPress(int KeyAscii);

    // ---- controls ----
    QGroupBox* fraNormal;
    QLabel* lblSer;
    QComboBox* cmbSerNum;
    QLabel* lblCh;
    QComboBox* cmbChNum;
    QLabel* lblYScale;
    QComboBox* cmbYScale;
    QLabel* lblXScale;
    QComboBox* cmbXScale;
    QLabel* lblCaption;
    QLineEdit* txtCaption;
    QGroupBox* fraView;
    platform::qt::PictureBox* picNmlBack;
    QLabel* lblBackColor;
    QLabel* lblForeColor;
    QLabel* lblMainLineColor;
    QLabel* lblSubLineColor;
    std::array<ColorSwatch*, 6> picColor{};
    std::array<QPushButton*, 6> cmdColor{};
    QPushButton* cmdSet;
    QPushButton* cmdCancel;
    // Outside the client area.
    QCheckBox* chkCaution;
    QGroupBox* fraAbnormal;
    std::array<QLabel*, 11> lblCap{};  // 7 to 10 used
    QLineEdit* txtUp;
    QLineEdit* txtDown;
    platform::qt::PictureBox* picAbnBack;

    int32_t moniNum = 0;
    float lastYScale = 0;
    int32_t oldSerial = 0;
    bool fieldValid = true;
    float nmlWaveDivisor = 4.0f;
    float abnWaveDivisor = 1.8f;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setMoniSetTexts();
    void loadMoniSet();
    void drawWaveSetPreview(platform::qt::PictureBox* box, uint32_t fore, uint32_t gnd, uint32_t grid, float divisor);
    void drawNormalPreview();
    void drawCautionPreview();
    void enableCautionSet();
    void disableCautionSet();
    void setCautionControlsEnabled(bool enabled);
    bool checkSerNum();
    void restoreSerNum();
    bool checkYScale();
    void restoreYScale();
    void unloadMe();
};
