// The numeric monitor: the live value of one instrument channel as a large number, averaged over a
// chosen count of readings, with its unit, the highest and lowest value seen and optional caution
// colours outside a band. One window per record of gMoniNumSet; the framework feeds it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "monitors/MoniNumLogic.h"
#include "platform/qt/PictureQt.h"

class QFrame;
class QLabel;
class QPushButton;
class MonitorResizeTimer;

class frmMoniNum : public QWidget {
public:
    explicit frmMoniNum(QWidget* parent = nullptr);

    // ---- methods the framework and the settings dialog call ----
    void setInitMoniNum();
    void Monitoring(const std::string& moniData);
    void MoniDisConnect();
    void setUnitLabel();

    // ---- handlers ----
    void cmdSet_Click();
    void cmdPReset_Click();
    void tmrResize_Timer();
    void layoutMoni();

    // ---- controls ----
    QFrame* fraSet;
    QPushButton* cmdSet;
    QPushButton* cmdPReset;
    platform::qt::PictureBox* picMonitor;
    QLabel* lblSerNum;
    QLabel* lblChNum;
    platform::qt::QtPicture picMoniSub;  // the unseen drawing buffer of the value
    QWidget* picUnit;
    QLabel* lblUnitNum;
    QWidget* picMaxMoni;
    QLabel* lblMaxCap;
    QLabel* lblMaxMoni;
    QWidget* picMinMoni;
    QLabel* lblMinCap;
    QLabel* lblMinMoni;
    MonitorResizeTimer* tmrResize;

    int32_t moniNum = 0;
    int32_t meterSlot = -1;
    const MoniNumState& state() const { return st; }
    // Copies of the buffer to the visible value picture since the window opened (the value is
    // redrawn once per averaging block, not per reading).
    int valueCopies() const { return valueCopies_; }
    // Draws every new value over all the columns the old and the new text take, as when the two
    // texts cannot be compared glyph by glyph (to check the faster way against).
    void setRedrawWholeText(bool on) { redrawWholeText_ = on; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const MoniNumSet& record() const;
    void drawMoniValue(const NumReading& reading, const MoniNumSet& rec);
    void showMoniUnused();
    void showBufferText(const std::string& text);
    void showDisconnectText();
    // Copies the buffer onto the visible value picture, right of fromX, from row fromY to the row
    // before toY (-1: the last row).
    void copyToMonitor(int fromX, int fromY, int toY = -1);
    void hideMoniGraph();
    void showMoniGraph();
    void fitValueFont();
    void fitUnitFont();
    void placeSerialLabels();
    int serialLabelTop(const QLabel* l) const;
    void keepSerialRowFree();
    void setPeakLabel(QLabel* label, float peak, int32_t point);

    MoniNumState st;
    // The value the buffer holds: the back colour everywhere and the text printed at column x
    // (x >= 0), for the text, colours, font and sizes it was drawn with; its pixels lie in rows
    // inkTop to inkBottom.
    struct ValuePicture {
        std::string text;
        uint32_t back, fore;
        platform::PictureFont font;
        int width, height, visibleWidth;
        int x;
        int inkTop = 0, inkBottom = -1;
        bool sameAs(const ValuePicture& o) const {
            return text == o.text && back == o.back && fore == o.fore && font == o.font && width == o.width &&
                   height == o.height && visibleWidth == o.visibleWidth;
        }
    };
    std::optional<ValuePicture> value_;
    int unchangedLeft(const ValuePicture& want, int x, int w) const;
    // The visible value picture shows the buffer (nothing cleared or resized it since the last copy).
    bool valueShown_ = false;
    int unitFontSize_ = 9;
    int valueCopies_ = 0;
    bool redrawWholeText_ = false;
};
