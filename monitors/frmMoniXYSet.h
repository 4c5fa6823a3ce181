// The settings dialog of an X-Y monitor: instrument, channel and value per division of each axis,
// the title and the colours of the graph with a small preview. One shared modeless instance,
// re-targeted by the "Set" button of whichever X-Y window pressed it last. The caution switch and
// group lie outside the fixed client area: the X-Y window has no caution display, but the record's
// caution fields pass through the dialog unchanged.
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

class frmMoniX_YSet : public MonitorSettingsDialog<frmMoniX_YSet> {
public:
    static constexpr int32_t kRecordCount = kMoniXYCount;
    explicit frmMoniX_YSet(QWidget* parent = nullptr);

    // ---- handlers (the combo handlers take the axis: 0 Y, 1 X) ----
    void cmdSet_Click();
    void picColor_Click(int Index);
    void cmbSerNum_GotFocus(int Index);
    void cmbSerNum_LostFocus(int Index);
    void cmbSerNum_KeyPress(int Index, int KeyAscii);
    void cmbScale_GotFocus(int Index);
    void cmbScale_LostFocus(int Index);
    void cmbScale_KeyPress(int Index, int KeyAscii);

    // ---- controls ----
    QGroupBox* fraNormal;
    QGroupBox* fraY;
    QGroupBox* fraX;
    std::array<QLabel*, 2> lblSer{};
    std::array<QComboBox*, 2> cmbSerNum{};
    std::array<QLabel*, 2> lblCh{};
    std::array<QComboBox*, 2> cmbChNum{};
    std::array<QLabel*, 2> lblScale{};
    std::array<QComboBox*, 2> cmbScale{};
    QLabel* lblCaption;
    QLineEdit* txtCaption;
    QGroupBox* fraView;
    platform::qt::PictureBox* picNmlBack;
    QWidget* shpWave;
    QWidget* shpPoint;
    QLabel* lblBackColor;
    QLabel* lblForeColor;
    QLabel* lblPoint;
    QLabel* lblMainLineColor;
    QLabel* lblSubLineColor;
    std::array<ColorSwatch*, 8> picColor{};
    std::array<QPushButton*, 8> cmdColor{};
    QPushButton* cmdSet;
    QPushButton* cmdCancel;
    // Outside the client area.
    QCheckBox* chkCaution;
    QGroupBox* fraAbnormal;
    std::array<QLineEdit*, 2> txtUp{};
    std::array<QLineEdit*, 2> txtDown{};
    platform::qt::PictureBox* picAbnBack;
    QWidget* shpCWave;
    QWidget* shpCPoint;

    std::array<CheckedBox<int32_t>, 2> serNumBox{};
    std::array<CheckedBox<float>, 2> scaleBox{};

private:
    friend class MonitorSettingsDialog<frmMoniX_YSet>;
    void setMoniSetTexts();
    void loadMoniSet();
    void drawXYSetPreview(platform::qt::PictureBox* box, uint32_t gnd, uint32_t grid);
    void enableCautionSet();
    void disableCautionSet();
    void setCautionControlsEnabled(bool enabled);
};
