// The settings dialog of a bar monitor: the title, and for each of the four bars its instrument,
// channel, value per division and colour, plus the shared background, ground-line and grid
// colours with a small preview. One shared modeless instance, re-targeted by the "Set" button of
// whichever bar window pressed it last. Nothing reaches the record before "Set".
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

class frmMoniBarSet : public MonitorSettingsDialog<frmMoniBarSet> {
public:
    static constexpr int32_t kRecordCount = kMoniBarCount;
    static constexpr int kBarCount = 4;
    static constexpr int kColorCount = 7;  // 0 back, 1 ground line, 2 grid, 3..6 bars

    explicit frmMoniBarSet(QWidget* parent = nullptr);

    // ---- handlers ----
    void cmdSet_Click();
    void picColor_Click(int Index);
    void cmbSerNum_GotFocus(int Index);
    void cmbSerNum_LostFocus(int Index);
    void cmbSerNum_KeyPress(int Index, int KeyAscii);
    void cmbYScale_GotFocus(int Index);
    void cmbYScale_LostFocus(int Index);
    void cmbYScale_KeyPress(int Index, int KeyAscii);

    // ---- controls ----
    QGroupBox* fraNormal;
    std::array<QGroupBox*, kBarCount> fraNum{};
    std::array<QLabel*, kBarCount> lblSer{};
    std::array<QComboBox*, kBarCount> cmbSerNum{};
    std::array<QLabel*, kBarCount> lblCh{};
    std::array<QComboBox*, kBarCount> cmbChNum{};
    std::array<QLabel*, kBarCount> lblScale{};
    std::array<QComboBox*, kBarCount> cmbYScale{};
    std::array<QLabel*, kBarCount> lblColor{};
    QLabel* lblCaption;
    QLineEdit* txtCaption;
    QGroupBox* fraView;
    platform::qt::PictureBox* picNmlBack;
    QLabel* lblBackColor;
    QLabel* lblMainLineColor;
    QLabel* lblSubLineColor;
    std::array<ColorSwatch*, kColorCount> picColor{};
    std::array<QPushButton*, kColorCount> cmdColor{};
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

    std::array<CheckedBox<int32_t>, kBarCount> serNumBox{};
    std::array<CheckedBox<float>, kBarCount> yScaleBox{};

private:
    friend class MonitorSettingsDialog<frmMoniBarSet>;
    void setMoniSetTexts();
    void loadMoniSet();
    void drawPreview();
};
