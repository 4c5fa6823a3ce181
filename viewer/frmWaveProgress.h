// The viewer's one progress window: a caption, a line of text, a bar for the saves and, while a
// newly opened viewer draws, a Cancel that stops that viewer's drawing. Its users set it up with
// setViewMode, write the text and the bar themselves and unload it when they are done.
#pragma once

#include <QDialog>
#include <cstdint>

#include "platform/qt/ElidedLabel.h"

class QProgressBar;
class QPushButton;

class frmWaveProgress : public QDialog {
public:
    // The one window, loaded (centred on the screen, Cancel captioned) when it is not loaded yet.
    static frmWaveProgress& Get();
    // Unloads the window; nothing happens when it is not loaded.
    static void Unload();
    static bool IsLoaded();

    // 0 reading, 1 drawing (Cancel stops the drawing of viewer slot vCnt), 2 CSV save, 3 binary
    // save; any other mode only records mode and slot.
    void setViewMode(int32_t mode, int32_t vCnt);
    void cmdCancel_Click();

    int32_t viewMode() const { return viewMode_; }
    int32_t viewIndex() const { return viewIndex_; }

    // A path and what is done with it: only the path is shortened when the line is too long.
    platform::qt::ElidedLabel* lblCap;
    QProgressBar* pbrProg;
    QPushButton* cmdCancel;

private:
    explicit frmWaveProgress(QWidget* owner);
    void Form_Load();
    int32_t viewMode_ = 0;
    int32_t viewIndex_ = 0;
};
