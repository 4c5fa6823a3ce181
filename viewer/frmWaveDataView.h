// The waveform viewer window: one strip per viewed channel, each pixel column summarising the
// samples that fall into it, with two cursors per strip and measurements between them.
// A viewer copies the selection in gWaveViewFileInfo once (setWaveFileInfo), lays itself out
// (initWaveViewWork) and reads and draws every column (waveViewWork); the main window calls these
// three in this order.
#pragma once

#include <QRegion>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/mdlHedDataWork.h"
#include "platform/qt/PictureQt.h"
#include "viewer/WaveColumnData.h"
#include "viewer/WaveViewLayout.h"
#include "viewer/mdlWaveDataWork.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// A line control over the graph: a straight line between two points of its parent, in pixels.
class LineControl : public QWidget {
public:
    LineControl(QWidget* parent, uint32_t bgr);
    void setPoints(double x1, double y1, double x2, double y2);
    double X1() const { return x1_; }
    double Y1() const { return y1_; }
    double X2() const { return x2_; }
    double Y2() const { return y2_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    uint32_t color_;
};

// Every data file of the selection opens and holds every viewed row (a file may have been shortened
// since it was chosen or viewed); otherwise the file-error box names the file and false comes back.
bool ViewDataFilesReadable(const WaveViewFileInfo& info);

class frmWaveDataView : public QWidget {
public:
    explicit frmWaveDataView(QWidget* parent = nullptr);
    ~frmWaveDataView() override;

    // ---- public members other windows use ----
    bool unloadMe = false;    // the window has received a close request
    bool workCancel = false;  // the progress window's Cancel: stop the drawing

    // Copies gWaveViewFileInfo, builds the combined header and sets the viewed range. False when a
    // header could not be used (the combined header then has no channel count).
    bool setWaveFileInfo();
    // After setWaveFileInfo failed: tells the user the header cannot be used (the header-error box)
    // and closes the window, which has nothing to show.
    void closeForUnusableHeader();
    // Resets the cursors, lays the window out, draws the empty grid and places the per-channel
    // controls. ViewerRunError when the combined header has no channels.
    void initWaveViewWork();
    // Labels, caption, reading and drawing of every column, then the commands are enabled. Returns
    // when the drawing ends, is cancelled or the window was closed.
    void waveViewWork(bool autoSw);
    // Screen geometry and per-channel defaults.
    void WaveFormViewFormatSet();
    // Moves cursor CurNum (0 = cursor 1, 1 = cursor 2) of channel chNum to pixel column X.
    void CursorMove(int32_t chNum, int32_t CurNum, float X);

    // ---- event handlers (public so that the window's behaviour can be driven as the user does) ----
    void picWaveGraph_MouseDown(Qt::MouseButton button, float X, float Y);
    void picWaveGraph_MouseMove(float X, float Y);
    void picWaveGraph_MouseUp();
    void picSelecter_Click(int32_t Index);
    void chkCur_Click();
    void chkCurUnion_Click();
    void chkCurMaxMin_Click();
    void chkCurAve_Click();
    void Form_QueryUnload();

    // ---- for the viewer's commands (settings, cut, save, CSV export, printing) ----
    const WaveViewFileInfo& fileInfo() const { return fileInfo_; }
    const HedInfo& viewHeader() const { return viewHeader_; }
    int32_t viewStart() const { return viewStart_; }
    int32_t viewEnd() const { return viewEnd_; }
    int32_t printStart = 0, printEnd = 0;
    double startTime() const { return startTime_; }
    const std::string& timeFormat() const { return timeFormat_; }
    bool wideGraph() const { return wideGraph_; }
    bool drawing() const { return drawing_; }
    int32_t channelCount() const { return n_; }
    const StripGeometry& geometry() const { return geo_; }
    const std::vector<WaveColumnData>& viewColumns() const { return viewColumns_; }
    // Display settings per channel; a command that changes them repaints with redrawChannel.
    std::vector<float> chFullScale, chOffSet, chPixelFactor;
    std::vector<uint32_t> chBackColor, chForeColor, chBaseColor, chGridColor;
    // Repaints channel ch's empty strip in the grid picture from its colours, then its wave from
    // the reduction (the redraw rules apply), and shows the strip.
    void redrawChannel(int32_t ch);
    // Reads the viewed range again onto `columns` columns for another device (the printer): each
    // reduced column of every channel is handed to printWaveColumn(ch, col); no events are served.
    void readWaveDataForPrinter(int32_t columns, std::vector<WaveColumnData>& printColumns,
                                const std::function<void(int32_t ch, int32_t col)>& printWaveColumn);

    // ---- the viewer's commands (frmWaveDataViewCommands.cpp) ----
    void cmdSave_Click();
    void cmdCSVSave_Click();
    void cmdCurCut_Click();
    void cmdPrinter_Click();
    // Opens the display settings of channel Index and applies them when confirmed.
    void cmdSet_Click(int32_t Index);
    // Channel Index takes the six display values of gWaveSetPara (nothing is redrawn).
    void setWaveParaData(int16_t Index);
    // Prints one copy on the shared printer, a print job of its own (when the printer writes a file,
    // the next page of the print command's one document); false when the printer refused the page
    // setup or the document could not be started (the user has been told).
    bool printWaveForm();
    // The scale and wave colour printing uses per channel; a channel's settings confirmed in the
    // dialog update them.
    std::vector<float> printFullScale, printOffSet;
    std::vector<uint32_t> printForeColor;

    // ---- controls ----
    QPushButton* cmdSave;
    QPushButton* cmdCSVSave;
    QPushButton* cmdPrinter;
    QCheckBox* chkCur;
    QCheckBox* chkCurUnion;
    QCheckBox* chkCurMaxMin;
    QCheckBox* chkCurAve;
    QPushButton* cmdCurCut;
    platform::qt::PictureBox* picWaveGraph;
    platform::qt::QtPicture picWaveSub;
    platform::qt::QtPicture picWaveGrid;
    std::array<QLabel*, 5> lblTime{};
    std::vector<QFrame*> picChCap, picSelecter, shpPointer1, shpPointer2;
    std::vector<QFrame*> shpCurData1, shpCurData2, shpMaxData1, shpMaxData2, shpAveData, shpSet;
    std::vector<QLabel*> lblCHCap, lblCurData1, lblCurData2, lblCurTime1, lblCurTime2, lblMaxDat, lblMinDat,
        lblMaxCnt, lblMinCnt, lblAve, lblFS_P, lblGND, lblFS_M, lblUnit;
    std::vector<QPushButton*> cmdSet;
    std::vector<LineControl*> linCursor1, linCursor2, linMax, linMin, linAve;
    std::vector<bool> chCapFront;

    // Design geometry in pixels (15 twips each).
    static constexpr int kGraphLeft = 68, kGraphTop = 40, kCaptionWidth = 125, kTimeLabelHeight = 13;
    static constexpr int kTimeLabelWidth = 60;  // as designed; wider only for a longer time text
    static constexpr int kCaptionHeight = 92;
    // While drawing, the picture is shown and events are served at most once a frame of the screen.
    static constexpr int64_t kScreenFrameMs = 16;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeViewHeader();
    void setViewRange();
    void drawWaveGrid();
    void drawStripGrid(int32_t ch);
    void loadChControls();
    void placeChCaptions();
    // Places the key shapes and texts of caption panel k: a value and its time side by side, or,
    // once a text needed more room than that gives it, each time under its value.
    void arrangeCaption(size_t k);
    // Switches every caption panel to the taller arrangement when a text does not fit its box.
    void fitCaptionTexts();
    void loadScaleLabels();
    void placeAxisLabels();
    void placeTimeLabels();
    void loadUnitLabels();
    void placeUnitLabels();
    void loadCursorLines();
    void placeCursorLines();
    void loadPointers();
    void placePointers();
    void loadLevelLines();
    void placeLevelLines();
    void loadSelectors();
    void placeSelectors();
    void setTimeLabels();
    void setScaleLabels();
    void showUnitLabels();
    void showChCaptions();
    void readWaveData(bool autoSw, WaveReadAheadPtr ahead);
    void drawWaveColumn(int32_t ch, int32_t col, bool autoSw);
    void paintColumns(int32_t ch, int32_t lastCol);
    void repaintStrip(int32_t ch, int32_t lastCol);
    void markStrip(int32_t ch);
    void paintDeferredStrips();
    // Shows what changed; while drawing (now false) at most once per frame.
    void showDirty(bool now = true);
    void toggleChCapFront(int32_t Index);
    int32_t getMouseCh(float Y) const;
    ColumnScale scaleOf(int32_t ch) const;
    StripColors colorsOf(int32_t ch) const;
    void unloadSelf();

    WaveViewFileInfo fileInfo_;
    HedInfo viewHeader_;
    int32_t viewStart_ = 0, viewEnd_ = 0;
    bool wideGraph_ = false;
    double startTime_ = 0;
    std::string timeFormat_;
    int32_t n_ = 0;
    StripGeometry geo_;
    std::vector<WaveColumnData> viewColumns_;
    // The first file's reading, begun once the graph's width is known so that it goes on while
    // the controls are made; taken by the drawing that follows, dropped by any other end.
    WaveReadAheadPtr readAhead_;
    std::vector<float> slopes_;
    std::vector<DrawnColumn> last_;
    std::vector<bool> hasLast_;
    bool drawing_ = false;
    bool laidOut_ = false;
    bool tallCaptions_ = false;
    // Cursor state.
    bool cursorOn = false, cursorUnion = true, dragging = false;
    int32_t dragCursor = 0, mouseCh = 0;
    // Columns of picWaveSub changed since they were last shown.
    int dirtyLeft_ = INT32_MAX, dirtyRight_ = -1, dirtyTop_ = INT32_MAX, dirtyBottom_ = -1;
    // Areas of picWaveSub changed but not yet shown; when the picture was last shown and when the
    // drawing last served events (the platform clock's milliseconds).
    QRegion unshown_;
    int64_t lastShownMs_ = 0;
    int64_t lastServedMs_ = 0;
    // Per channel: the column whose scale growth left the strip to be repainted when next shown
    // (-1: none), and the last column reduced since.
    std::vector<int32_t> repaintAt_, drawnTo_;
    // Per channel: its strip in picWaveSub holds what the grid picture holds there, nothing drawn
    // on it since it was last copied from the grid.
    std::vector<bool> stripAsGrid_;
    bool stripAsGrid(int32_t ch) const {
        return ch >= 0 && static_cast<size_t>(ch) < stripAsGrid_.size() && stripAsGrid_[static_cast<size_t>(ch)];
    }
    void setStripAsGrid(int32_t ch, bool same) {
        if (ch >= 0 && static_cast<size_t>(ch) < stripAsGrid_.size()) stripAsGrid_[static_cast<size_t>(ch)] = same;
    }
};
