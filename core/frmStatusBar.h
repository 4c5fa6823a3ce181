// The small modeless progress window: a line of text and a percentage bar drawn with
// DrawProgressBar. One instance serves every caller.
#pragma once

#include <QDialog>

class QLabel;
namespace platform::qt { class PictureBox; }

class frmStatusBar : public QDialog {
public:
    // The window, loaded (and centred on the screen) when it is not loaded yet.
    static frmStatusBar& Get();
    // Unloads the window; nothing happens when it is not loaded.
    static void Unload();
    static bool IsLoaded();

    QLabel* lblCap;
    platform::qt::PictureBox* picStatus;

private:
    explicit frmStatusBar(QWidget* owner);
    void Form_Load();
};
