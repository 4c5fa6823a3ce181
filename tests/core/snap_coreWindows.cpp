// Renders the core's small windows to PNG files in both editions, for looking at them.
// Usage: snap_coreWindows <output folder>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "core/frmMassage.h"
#include "core/frmMsgButton.h"
#include "core/frmStatusBar.h"
#include "core/frmVersion.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/qt/PictureQt.h"

namespace {

// Converts the program's text for an id into a QString, so each widget can take it directly.
QString T(int id) { return QString::fromStdString(GetText(id)); }

// The window must be shown and its pending events handled before grab(), so that it has been laid
// out and painted; the picture goes to folder/name.png, and a failed save is not reported.
void Save(QWidget& w, const QString& folder, const QString& name) {
    w.show();
    QApplication::processEvents();
    w.grab().save(folder + "/" + name + ".png");
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication reads the platform when it is built, so the offscreen platform is set first,
    // and only when the caller has not chosen another.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    // With no argument, the pictures go to the current directory.
    const QString folder = argc > 1 ? argv[1] : ".";
    // Every window is rendered once for each value of gLangOffset; a zero offset saves under the
    // suffix _ja, the other under _en.
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        const QString suffix = offset ? "_en" : "_ja";

        frmStatusBar& bar = frmStatusBar::Get();
        bar.setWindowTitle(T(137));
        bar.lblCap->setText(T(307));
        bar.show();
        DrawProgressBar(bar.picStatus->picture(), 0.5f, kFalse);
        Save(bar, folder, "frmStatusBar" + suffix);
        frmStatusBar::Unload();

        frmMassage note;
        note.setWindowTitle(T(650));
        note.lblmassage1->setText(T(651));
        note.lblMassage2->setText("[1] 2012_11_14_10_20_30.dat");
        note.Image1->hide();
        note.Image2->show();
        Save(note, folder, "frmMassage" + suffix);

        frmMsgButton box;
        box.setWindowTitle(T(793));
        box.lblMain->setText(T(794));
        box.lblSub1->setText(T(795));
        // No event loop runs, so both timer handlers are called by hand to put the box in its
        // timed state before the grab.
        box.Timer1_Timer();
        box.Timer2_Timer();
        Save(box, folder, "frmMsgButton" + suffix);

        frmVersion version;
        Save(version, folder, "frmVersion" + suffix);
        // The version window is saved once as it opens, then again after the simulated clicks,
        // under frmVersion_open.
        version.imgOn_MouseDown(1, 1, 3, 0, 0);
        gHiddenClickCount = 1;
        version.imgOn_DblClick(1);
        version.Text1->setText("abc");
        Save(version, folder, "frmVersion_open" + suffix);
        // Put back to zero so the second pass starts from the same state as the first.
        gHiddenClickCount = 0;
    }
    // app.exec() is never entered; each window is painted by processEvents inside Save.
    return 0;
}
