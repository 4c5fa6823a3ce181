/*
 * Connects the waveform viewer to the main window through gMainWindowHooks. CreateViewerWindow
 * makes a viewer inside the main window's MDI area. DrawViewerWindow fills the viewer from its
 * header under the progress window, and closes it when the header is unusable or the viewer asks
 * to be unloaded.
 */
#include "viewer/RegisterViewerWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>

#include "core/mdlTexts.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/Services.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmSetWavFile.h"
#include "viewer/frmWaveProgress.h"
#include "viewer/mdlWaveDataWork.h"

// The slot is not used. Without a main window or MDI area, the viewer stays a window of its own.
QWidget* CreateViewerWindow(int) {
    auto* viewer = new frmWaveDataView();
    if (mdiMain* main = mdiMain::Instance(); main && main->mdiArea) {
        QMdiSubWindow* sub = main->mdiArea->addSubWindow(viewer);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // The viewer fills the main frame's client area from its top left corner.
        sub->setGeometry(QRect(QPoint(0, 0), main->mdiArea->viewport()->size()));
    }
    return viewer;
}

namespace {
void CloseViewer(QWidget* viewer) {
    // A viewer inside a subwindow is closed through that subwindow, so the frame goes with it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(viewer->parentWidget())) sub->close();
    else viewer->close();
}
}  // namespace

void DrawViewerWindow(int slot, QWidget* widget) {
    // A QPointer becomes null if the viewer is destroyed while drawing runs, so the check at the
    // end does not touch a deleted widget.
    QPointer<frmWaveDataView> viewer = dynamic_cast<frmWaveDataView*>(widget);
    if (!viewer) return;
    frmWaveProgress& progress = frmWaveProgress::Get();
    progress.setViewMode(1, slot);
    progress.pbrProg->hide();
    progress.show();
    try {
        if (!viewer->setWaveFileInfo()) {
            // A viewer without a usable header has nothing to show: say so and close it rather
            // than leave an empty window behind.
            frmWaveProgress::Unload();
            viewer->closeForUnusableHeader();
            return;
        }
        viewer->initWaveViewWork();
        viewer->waveViewWork(true);
    } catch (const std::exception&) {
        frmWaveProgress::Unload();
        return;
    }
    frmWaveProgress::Unload();
    // The viewer may ask to be closed while it draws; it is closed only after the progress window
    // is gone.
    if (viewer && viewer->unloadMe) CloseViewer(viewer);
}

void RegisterViewerWindows() {
    gMainWindowHooks.createViewer = CreateViewerWindow;
    gMainWindowHooks.drawViewer = DrawViewerWindow;
    gMainWindowHooks.showDataFileChooser = ShowDataFileChooser;
    gMainWindowHooks.viewDownloadedPair = SelectDownloadedPair;
}
