// The X-Y monitor: one live reading (Y) plotted against another (X). Every pass that brings a value
// for both axes adds a segment from the last point to the new one, so the picture accumulates the
// path until "Clear"; a small filled circle marks the newest point. One window per record of
// gMoniXYSet; the framework feeds it two fields per pass.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "monitors/MoniXYLogic.h"
#include "platform/qt/PictureQt.h"

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class MonitorResizeTimer;
struct MoniXYSet;

class frmMoniX_Y : public QWidget {
public:
    explicit frmMoniX_Y(QWidget* parent = nullptr);

    // ---- methods the framework and the settings dialog call ----
    void setInitMoniNum();
    void Monitoring(const std::vector<std::string>& mData);
    void MoniDisConnect();
    void MoniLblDisconnect(int32_t chNum);
    void setUnitLabel();

    // ---- handlers ----
    void cmdSet_Click();
    void cmdReset_Click();
    void sdrPos_Scroll(int Index);
    void tmrResize_Timer();
    void layoutMoni();

    // ---- controls ----
    QFrame* fraSet;
    QPushButton* cmdSet;
    QPushButton* cmdReset;
    platform::qt::PictureBox* picWave;
    platform::qt::QtPicture picWaveSub;  // the unseen buffer that holds the trace
    platform::qt::PictureMark* shpPoint;  // the pointer on the newest point, over the graph
    std::array<QSlider*, 2> sdrPos{};
    QLabel* lblYCap1;
    QLabel* lblXCap1;
    std::array<QLabel*, 2> lblMonitor{};
    std::array<QLabel*, 2> lblUnitNum{};
    std::array<QLabel*, 2> lblSerNum{};
    std::array<QLabel*, 2> lblChNum{};
    std::array<QLabel*, 2> lblOffSet{};
    QLabel* lblYCap2;
    QLabel* lblXCap2;
    std::array<QLabel*, 2> lblScale{};
    MonitorResizeTimer* tmrResize;

    // ---- state ----
    int32_t moniNum = 0;
    std::array<int32_t, 2> meterSlot{-1, -1};
    std::array<bool, 2> axisLive{false, false};
    XYScale scale;  // pxPerUnit(0..1), centreX, centreY, offsetPx(0..1)
    float lastX = 0;
    float lastY = 0;
    bool firstPoint = true;

    // Copies from the buffer to the visible graph since the window opened, and the area of the
    // last one: a new segment copies only the box around it.
    int traceCopies() const { return traceCopies_; }
    QRect lastCopy() const { return lastCopy_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MoniXYSet& record() const;
    void plotXY(float yValue, float xValue);
    void drawMoniGrid();
    void drawMoniAxes();
    void hideMoniGraph();
    void showMoniGraph();
    void recomputeScale();
    void setSliderValue(int index, int value);
    void placeLabels();

    bool settingSlider_ = false;
    // The next point is the first since a relayout: it is not joined to lastX, lastY.
    bool newTrace_ = false;
    uint32_t pointFill_ = 0xFFFF;  // the pointer's colour
    bool fullCopyPending_ = true;  // the visible graph no longer matches the buffer
    int traceCopies_ = 0;
    QRect lastCopy_;
    QRect gridDue_;  // where the grid is to be drawn again over the copied trace
};
