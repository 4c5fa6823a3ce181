// The settings dialog of a circle monitor: instrument, channel, scale end and start, title, and the
// dial's four colours with a small preview. One shared modeless instance, re-targeted by the "Set"
// button of whichever circle window pressed it last. A colour chosen here goes into the record at
// once (the running window draws its needle in it at the next value); the rest waits for "Set".
#pragma once

#include <array>
#include <cstdint>

#include "core/mdlGlobal.h"
#include "monitors/MonitorSettingsDialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColorSwatch;
namespace platform::qt {
class PictureBox;
}

class frmMoniCircleSet : public MonitorSettingsDialog<frmMoniCircleSet> {
public:
    static constexpr int32_t kRecordCount = kMoniCircleCount;
    // Swatch indices as the record's colours are numbered: 0 Back, 1 Fore, 4 Gnd, 5 Grid.
    static constexpr std::array<int, 4> kSwatches{0, 1, 4, 5};

    explicit frmMoniCircleSet(QWidget* parent = nullptr);

    // ---- handlers ----
    void cmdSet_Click();
    void picColor_Click(int Index);
    void cmbSerNum_GotFocus();
    void cmbSerNum_LostFocus();
    void cmbSerNum_KeyPress(int KeyAscii);
    void cmbScale_GotFocus(int Index);
    void cmbScale_LostFocus(int Index);
    void cmbScale_KeyPress(int Index, int KeyAscii);

    // ---- controls ----
    QGroupBox* fraNormal;
    QLabel* lblSer;
    QComboBox* cmbSerNum;
    QLabel* lblCh;
    QComboBox* cmbChNum;
    QLabel* lblPScale;
    QLabel* lblMScale;
    std::array<QComboBox*, 2> cmbScale{};  // 0 scale end, 1 scale start
    QLabel* lblCaption;
    QLineEdit* txtCaption;
    QGroupBox* fraView;
    platform::qt::PictureBox* picNmlBack;
    QLabel* lblBackColor;
    QLabel* lblForeColor;
    QLabel* lblMainLineColor;
    QLabel* lblSubLineColor;
    std::array<ColorSwatch*, 6> picColor{};  // 2 and 3 unused
    std::array<QPushButton*, 6> cmdColor{};

    QPushButton* cmdSet;
    QPushButton* cmdCancel;

    CheckedBox<int32_t> serNumBox;
    std::array<CheckedBox<float>, 2> scaleBox{};

private:
    friend class MonitorSettingsDialog<frmMoniCircleSet>;
    void setMoniSetTexts();
    void loadMoniSet();
    void drawPreview();
};
