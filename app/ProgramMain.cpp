#include "app/ProgramMain.h"

#include <QApplication>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "link/Km5534Api.h"
#include "platform/qt/QtServices.h"

namespace {

void WireMainHooks() {
    gMainHooks.bindLibrary = [](std::string& error) { return kmlink::BindKm5534Library(error); };
}

}  // namespace

int RunProgram(int argc, char** argv, int32_t langOffset) {
    // The English edition's first step: every text comes from the English half of the table.
    gLangOffset = langOffset;
    QApplication app(argc, argv);
    // The program's own loop decides when it ends, not the last window closing.
    app.setQuitOnLastWindowClosed(false);
    platform::qt::InstallQtServices();
    WireMainHooks();
    Main();
    return 0;
}
