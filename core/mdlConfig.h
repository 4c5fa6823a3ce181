// The configuration file KM5568.cfg in the program's data folder: the settings of all 56 monitor
// windows, the layout of the status panel and the data folder. Written only by the program.
#pragma once

#include <string>

// Name of the configuration file inside the program's data folder.
extern const char* const kConfigFileName;
// A damaged configuration file is kept under its name with this suffix ("KM5568.cfg.bad").
extern const char* const kDamagedConfigSuffix;

// Reads the configuration file into the monitor records and the status-panel and data-folder
// globals (after InitGlobalData). The file is written with defaults first when the folder exists
// but the file does not. The load stops silently at the first value that does not convert or does
// not fit its use; what was read before it stays, everything after it keeps its default, and the
// data folder becomes the configuration folder. Nothing is reported; the damaged file is moved
// aside to KM5568.cfg.bad (replacing an older one), and the next save writes a whole new file.
void LoadConfigFile();

// Writes the whole configuration file from memory. The old file is replaced only by a complete
// new one; a failure leaves it as it was and is not reported. Returns an empty text.
std::string SaveConfigFile();
