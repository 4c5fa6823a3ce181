// The channel display settings dialog: full scale, offset and the four colours of one viewer
// channel, with a small preview. Set and Cancel fill gWaveSetPara; anything but Set leaves it
// Cancelled, so the viewer applies nothing.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "platform/qt/PictureQt.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmWaveDataSet : public QDialog {
public:
    explicit frmWaveDataSet(QWidget* parent = nullptr);

    void setInitSet(float full, float offset, int32_t back, int32_t fore, int32_t base, int32_t grid);
    void txtFullScale_GotFocus();
    void txtFullScale_LostFocus();
    void txtFullScale_KeyPress();  // Enter
    void txtOffSet_GotFocus();
    void txtOffSet_LostFocus();
    void txtOffSet_KeyPress();
    void picColor_Click(int Index);
    void cmdColor_Click(int Index) { picColor_Click(Index); }
    void cmdSet_Click();
    void cmdCancel_Click();

    int32_t colorOf(int Index) const { return colors_[static_cast<size_t>(Index)]; }
    bool inputValid() const { return inputValid_; }

    QGroupBox* Frame1;
    QLineEdit* txtFullScale;
    QGroupBox* Frame2;
    QLineEdit* txtOffSet;
    std::array<QLabel*, 2> lblUnit{};
    QGroupBox* fraView;
    platform::qt::PictureBox* picWaveBack;
    std::array<QFrame*, 4> picColor{};
    std::array<QPushButton*, 4> cmdColor{};
    QLabel* lblBackColor;
    QLabel* lblForeColor;
    QLabel* lblMainLineColor;
    QLabel* lblSubLineColor;
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCaptions();
    void restoreFullScale();
    void restoreOffset();
    void drawSetPreview();
    void setSwatch(int Index, int32_t color);
    void fillResult();

    std::array<int32_t, 4> colors_{};
    float oldFullScale_ = 0, oldOffSet_ = 0;
    bool inputValid_ = true;
    bool okPressed_ = false;
    bool closing_ = false;
};
