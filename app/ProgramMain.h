#pragma once
#include <cstdint>

// Runs one edition of the program: langOffset 0 for Japanese texts, 5000 for English texts.
int RunProgram(int argc, char** argv, int32_t langOffset);

// On the running application: the program's services, look, and standard boxes and dialogs in the
// language of the edition gLangOffset names; the program's own loop decides when it ends.
void InstallProgramServices();

// Plugs the windows of the later subsystems into the main window's menus and into start-up.
void RegisterProgramWindows();
