// The settings dialog of a wave monitor: instrument and channel, vertical and time scale, title
// and the colours of the trace picture with a live preview. One shared modeless instance,
// re-targeted by the "Set" button of whichever wave window pressed it last. The caution switch and
// group lie outside the fixed client area: the wave window has no caution display, but the
// record's caution fields pass through the dialog unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "core/mdlGlobal.h"
#include "monitors/MonitorSettingsDialog.h"
#include "platform/qt/PictureQt.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColorSwatch;

class frmMoniWavSet : public MonitorSettingsDialog<frmMoniWavSet> {
public:
    static constexpr int32_t kRecordCount = kMoniWaveCount;
    explicit frmMoniWavSet(QWidget* parent = nullptr);

    // ---- handlers ----
    void cmdSet_Click();
    void picColor_Click(int Index);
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

    CheckedBox<int32_t> serNumBox;
    CheckedBox<float> yScaleBox;
    float nmlWaveDivisor = 4.0f;
    float abnWaveDivisor = 1.8f;

private:
    friend class MonitorSettingsDialog<frmMoniWavSet>;
    void setMoniSetTexts();
    void loadMoniSet();
    void drawWaveSetPreview(platform::qt::PictureBox* box, uint32_t fore, uint32_t gnd, uint32_t grid, float divisor);
    void drawNormalPreview();
    void drawCautionPreview();
    void enableCautionSet();
    void disableCautionSet();
    void setCautionControlsEnabled(bool enabled);
};
