// The bar monitor: four live readings side by side as vertical bars on a common ten-division
// scale, each with its own instrument, channel, value per division and colour, under one shared
// zero-line slider; a channel panel under each bar shows its serial number, channel, scale, value
// and unit. One window per record of gMoniBarSet; the framework feeds it four items per pass.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "monitors/MoniBarLogic.h"
#include "platform/qt/PictureQt.h"

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class MonitorResizeTimer;

class frmMoniBar : public QWidget {
public:
    explicit frmMoniBar(QWidget* parent = nullptr);

    // ---- methods the framework and the settings dialog call ----
    void setInitMoniNum();
    void Monitoring(const std::vector<std::string>& moniData);
    void MoniDisConnect();
    void MoniLblDisconnect(int32_t chNum);
    void MoniNotUseCh();
    void setUnitLabel();

    // ---- handlers ----
    void cmdSet_Click();
    void cmdReset_Click();
    void sdrYPos_Scroll();
    void tmrResize_Timer();
    void layoutMoni();

    // ---- controls ----
    QFrame* fraSet;
    QPushButton* cmdSet;
    QPushButton* cmdReset;
    QSlider* sdrYPos;
    platform::qt::PictureBox* picWave;
    platform::qt::QtPicture picWaveSub;  // the unseen drawing buffer of the graph
    std::array<QWidget*, kBars> picCh{};
    std::array<QLabel*, kBars> lblSerNum{};
    std::array<QLabel*, kBars> lblChNum{};
    std::array<QLabel*, kBars> lblScale{};
    std::array<QLabel*, kBars> lblMonitor{};
    std::array<QLabel*, kBars> lblUnit{};
    MonitorResizeTimer* tmrResize;

    int32_t moniNum = 0;
    std::array<int32_t, kBars> meterSlot{-1, -1, -1, -1};
    std::array<float, kBars> pxPerUnit{};
    std::array<int32_t, kBars> offsetPx{};
    int32_t centreY = 0;
    std::array<BarSpan, kBars> bars{};
    int32_t panelRowWidth = 0;
    const MoniBarState& state() const { return st; }
    // Frames the buffer gave the visible graph since the window opened.
    int frameCopies() const { return frameCopies_; }
    // Of those, the frames that took only the rows of the bars that changed.
    int rowFrames() const { return rowFrames_; }
    // With `on`, every frame clears, draws and copies the whole graph, the way a frame takes when
    // the last one's pixels are not known.
    void setWholeFrames(bool on) { wholeFrames_ = on; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const MoniBarSet& record() const;
    MoniBarSet& recordToWrite();
    void computeScales();
    void drawBars(const std::array<float, kBars>& values);
    void drawBar(platform::Picture& on, int k, BarSpan span, float value);
    void drawBarPeaks(platform::Picture& on, int k, BarSpan span);
    // What the graph's pixels outside the bars' slots depend on.
    struct FrameKey {
        int width = 0, height = 0, shownWidth = 0, shownHeight = 0;
        uint32_t back = 0, grid = 0, gnd = 0;
        int32_t ground = 0;
        std::array<BarSpan, kBars> bars{};
        bool operator==(const FrameKey&) const = default;
    };
    FrameKey frameKey() const;
    // Brings the buffer and the graph from the last frame to this one through the rows of the bar
    // slots whose colour changed.
    void drawChangedRows(int32_t ground);
    // The buffer's bars with the grid and the ground line over them onto the graph, all of it.
    void copyWholeFrame(int32_t ground);
    void forgetFrame() { frameKnown_ = false; }
    void drawMoniGrid();
    void drawMoniGrid(platform::Picture& on);
    void drawGridRow(platform::Picture& on, int32_t y);
    void drawGroundLine(int32_t y);
    void drawGroundLine(platform::Picture& on, int32_t y);
    void showValueTexts();
    void hideMoniGraph();
    void showMoniGraph();

    MoniBarState st;
    int frameCopies_ = 0;
    int rowFrames_ = 0;
    platform::qt::QtPicture keptRows_;  // rows of the buffer kept while the grid lies over them
    // Every row of a bar's slot holds one colour across the slot: column k of these kBars-wide
    // pictures holds bar k's rows, as the last frame drew them and as this one draws them.
    platform::qt::QtPicture slotRows_, nextSlotRows_;
    // Whether the buffer holds the back colour outside the bars' slots and slotRows_ within them,
    // and the graph shows the buffer with the grid and the ground line over it, for frameKey_.
    bool frameKnown_ = false;
    FrameKey frameKey_;
    bool wholeFrames_ = false;
};
