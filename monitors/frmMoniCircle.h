// The circle monitor: one live reading as a needle on a 270-degree dial, from the scale start at
// 6 o'clock clockwise to the scale end at 3 o'clock, with peak marks, an out-of-range indicator in
// the free quarter, the scale at start, thirds and end around the dial, and serial number, channel,
// value and unit beside it. One window per record of gMoniCircleSet; the framework feeds it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "core/mdlGlobal.h"
#include "monitors/MoniCircleLogic.h"
#include "platform/qt/PictureAreas.h"
#include "platform/qt/PictureQt.h"

class QFrame;
class QLabel;
class QPushButton;
class MonitorResizeTimer;

class frmMoniCircle : public QWidget {
public:
    explicit frmMoniCircle(QWidget* parent = nullptr);

    // ---- methods the framework and the settings dialog call ----
    void setInitMoniNum();
    void Monitoring(const std::string& moniData);
    void MoniDisConnect();
    void setUnitLabel();

    // ---- handlers ----
    void cmdSet_Click();
    void cmdReset_Click();
    void tmrResize_Timer();
    void layoutMoni();

    // ---- controls ----
    QFrame* fraSet;
    QPushButton* cmdSet;
    QPushButton* cmdReset;
    platform::qt::PictureBox* picWave;
    platform::qt::QtPicture picSubCircle;  // the static dial, painted once per layout
    platform::qt::QtPicture picWaveSub;    // the unseen frame buffer
    QLabel* lblSerNum;
    QLabel* lblChNum;
    QLabel* lblYScale;
    QLabel* lblMonitor;
    QLabel* lblUnitNum;
    QLabel* lblOffSet;
    QLabel* lbl1_3Scale;
    QLabel* lbl2_3Scale;
    QLabel* lblFullScale;
    MonitorResizeTimer* tmrResize;

    int32_t moniNum = 0;
    int32_t meterSlot = -1;
    float degPerUnit = 0;
    DialGeometry dial;
    const MoniCircleState& state() const { return st; }
    // Copies of the frame buffer to the visible dial since the window opened.
    int frameCopies() const { return frameCopies_; }
    // The colour of the window's own background, which the dial's surroundings take.
    static uint32_t WindowBackColor();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const MoniCircleSet& record() const;
    MoniCircleSet& recordToWrite();
    void paintDial();
    void drawNeedle(float value);
    void drawDialPeaks();
    void drawNeedleLines(const DialNeedle& needle, uint32_t color);
    void fillIndicator(bool outOfRange, uint32_t color);
    void showFrame();
    void placeLabels();
    void hideMoniGraph();
    void showMoniGraph();

    MoniCircleState st;
    int frameCopies_ = 0;
    // Where the frame buffer may differ from the dial (what was drawn over it since it was last
    // restored), where it changed since it was last shown, and whether the visible dial needs all
    // of it (after a layout).
    platform::qt::PictureAreas overDial_;
    platform::qt::PictureAreas changedSinceShown_;
    bool showWhole_ = true;
};
