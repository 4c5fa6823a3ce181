#include "datafiles/DataFileWindows.h"

#include "datafiles/mdlCardTransfer.h"
#include "mainwin/MainWindowHooks.h"

void RegisterDataFileWindows() {
    gMainWindowHooks.readDirectory = [](int32_t serial) { return ReadDirectory(serial); };
}
