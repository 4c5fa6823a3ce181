/*
 * Connects the card transfers to the main window. StatusBarProgress reports their progress on the
 * shared frmStatusBar window. The main window's hooks run the directory read under a run guard or
 * open the card reader.
 */
#include "datafiles/DataFileWindows.h"

#include <QString>

#include "core/frmStatusBar.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "datafiles/frmRouteDirectory.h"
#include "datafiles/mdlCardTransfer.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/RunGuard.h"
#include "platform/qt/PictureQt.h"

#include <QLabel>

namespace {

// The card transfers' progress on the shared progress window.
class StatusBarProgress : public CardProgress {
public:
    void open(const std::string& label, const std::string& caption) override {
        frmStatusBar& bar = frmStatusBar::Get();
        bar.lblCap->setText(QString::fromStdString(label));
        bar.setWindowTitle(QString::fromStdString(caption));
        bar.show();
    }
    void draw(float fraction) override {
        // Skipped once the progress window is unloaded, for example after close.
        if (!frmStatusBar::IsLoaded()) return;
        frmStatusBar& bar = frmStatusBar::Get();
        DrawProgressBar(bar.picStatus->picture(), fraction, kTrue);
        bar.picStatus->update();
    }
    void close() override { frmStatusBar::Unload(); }
};

// Has static lifetime, so the pointer given to SetCardProgress stays valid for the whole run.
StatusBarProgress gStatusBarProgress;

}  // namespace

void RegisterDataFileWindows() {
    SetCardProgress(&gStatusBarProgress);
    gMainWindowHooks.readDirectory = [](int32_t serial) {
        // The read owns the link: the main window starts no other instrument command meanwhile.
        platform::RunGuard busy(mdiMain::Instance(), platform::CloseDuringRun::Refuse, true);
        // The guard lasts until ReadDirectory returns.
        return ReadDirectory(serial);
    };
    gMainWindowHooks.showCardReader = [] { ShowCardReader(); };
}
