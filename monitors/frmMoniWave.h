// The wave monitor: one instrument channel as a trace that scrolls from right to left against
// wall-clock time, like a chart recorder, with a peak strip at its right edge, the current value
// and unit, the scales, a slider for the zero level and the "Set", "Clear", "OFFSET" (zero cancel)
// and "PAUSE" buttons. One window per record of gMoniWaveSet; the framework feeds it.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "monitors/MoniWaveLogic.h"
#include "platform/qt/PictureQt.h"

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class MonitorResizeTimer;
struct MoniWaveSet;

class frmMoniWave : public QWidget {
public:
    explicit frmMoniWave(QWidget* parent = nullptr);

    // ---- methods the framework and the settings dialog call ----
    void setInitMoniNum();
    void Monitoring(const std::string& moniData);
    void MoniDisConnect();
    void setUnitLabel();

    // ---- handlers ----
    void cmdSet_Click();
    void cmdReset_Click();
    void chkOff_Click();
    void chkPause_Click();
    void sdrYPos_Scroll();
    void tmrResize_Timer();
    void layoutMoni();

    // ---- controls ----
    QFrame* fraSet;
    QPushButton* cmdSet;
    QPushButton* cmdReset;
    QPushButton* chkOff;    // a check box drawn as a push button: pressed = on
    QPushButton* chkPause;  // the same
    QLabel* lblMonitor;
    QLabel* lblUnitNum;
    QSlider* sdrYPos;
    QLabel* lblSerNum;
    QLabel* lblChNum;
    platform::qt::PictureBox* picWave;
    platform::qt::QtPicture picWaveSub;  // the unseen buffer that holds the trace
    platform::qt::PictureBox* picMaxMin;
    QLabel* lblOffSet;
    QLabel* lblYScale;
    QLabel* lblXScale;
    MonitorResizeTimer* tmrResize;

    // ---- state ----
    int32_t moniNum = 0;
    int32_t meterSlot = -1;
    bool moniLive = false;
    float maxValue = kPeakMaxStart;
    float minValue = kPeakMinStart;
    WaveScale scale;  // pxPerUnit, centreX, centreY, offsetPx
    int32_t basePx = 0;
    bool baseCapture = false;
    int32_t baseSum = 0;
    int32_t baseCount = 0;
    bool isPaused = false;
    WaveTimeAxis timeAxis;  // firstSample, lastTime, scrollCarry
    float lastY = 0;
    int32_t shiftPx = 0;

    // Whole-buffer copies to the visible trace since the window opened (one per drawn sample).
    int traceCopies() const { return traceCopies_; }
    // Of those, the ones made by writing only the pixels the scroll and the new sample changed.
    int spanPasses() const { return spanPasses_; }
    // With `on`, every sample redraws the whole trace, the way taken whenever the changed pixels
    // are not known (for checking one way against the other).
    void setWholeTraceOnly(bool on) { wholeTraceOnly_ = on; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MoniWaveSet& record() const;
    void plotWave(float v);
    void drawMoniGrid();
    void drawMoniAxes();
    const platform::qt::PictureStencil& gridStencil();
    void drawPeakStrip();
    void showMoniUnused();
    void hideMoniGraph();
    void showMoniGraph();
    void recomputeScale();
    void setSliderValue(int value);
    int graphWidth() const;
    int graphHeight() const;

    bool spanPassReady(int width, int height, uint32_t back, uint32_t fore);
    // The buffer and the picture were written by something other than a drawn sample.
    void traceRedrawn() { traceColumns_.invalidate(); }

    bool settingSlider_ = false;
    // The next drawn sample is the first since a relayout: it is not joined to lastY.
    bool newTrace_ = false;
    int traceCopies_ = 0;
    int spanPasses_ = 0;
    bool wholeTraceOnly_ = false;
    // The buffer's columns as spans of trace rows while the picture shows the buffer with grid_
    // taken for stampedFor_ over it; else the next sample redraws the whole trace.
    TraceColumns traceColumns_;
    std::array<int32_t, 6> stampedFor_{};
    // The grid and the centre lines as laid over each copy of the trace, and what they were taken
    // for: the picture's size, the centre and the two colours.
    platform::qt::PictureStencil grid_;
    std::array<int32_t, 6> gridTakenFor_{};
};
