// The settings dialog of a bar monitor: the title, and for each of the four bars its instrument,
// channel, value per division and colour, plus the shared background, ground-line and grid
// colours with a small preview. One shared modeless instance, re-targeted by the "Set" button of
// whichever bar window pressed it last. Nothing reaches the record before "Set".
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColorSwatch;
namespace platform::qt {
class PictureBox;
}

class frmMoniBarSet : public QDialog {
public:
    static constexpr int kBarCount = 4;
    static constexpr int kColorCount = 7;  // 0 back, 1 ground line, 2 grid, 3..6 bars

    explicit frmMoniBarSet(QWidget* parent = nullptr);

    // Loads the shared dialog when needed, points it at record `num` and shows it modeless.
    static void ShowFor(int32_t num);
    // The shared dialog while it is loaded, else null.
    static frmMoniBarSet* Current();

    void setInitMoniSet(int32_t Num);

    // ---- handlers ----
    void cmdSet_Click();
    void cmdCancel_Click();
    void picColor_Click(int Index);
    void cmdColor_Click(int Index);
    void txtCaption_GotFocus();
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

    int32_t moniNum = 0;
    std::array<int32_t, kBarCount> oldSerial{};
    std::array<float, kBarCount> oldScale{};
    bool fieldValid = true;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setMoniSetTexts();
    void loadMoniSet();
    void drawPreview();
    bool checkSerNum(int k);
    void restoreSerNum(int k);
    bool checkScale(int k);
    void restoreScale(int k);
    void unloadMe();
};
