// The folders the program keeps its own files in. The common application-data folder is the
// user's XDG data home ($XDG_DATA_HOME, else ~/.local/share); below it the maker folder and a
// folder named after the running executable, so each edition has folders of its own.
#pragma once

#include <cstdint>
#include <string>

// Name of the running executable, naming the program's data folder. The entry point may set it;
// it starts as the file name of /proc/self/exe.
extern std::string gAppExeName;

// The user's home folder followed by "/": the first data folder of a new configuration.
std::string GetHomeFolderPath();

class clsMakeSpecialFolder {
public:
    // <data home>/<sZendalFolder>/<executable name>/, every missing level created, and its "tmp"
    // folder beside the configuration file. The path is returned even when a level could not be
    // created (the later file operation reports that); empty when there is no data home at all.
    std::string GetCommonAppDataPath_WithZendal(const std::string& sZendalFolder);

    // Whether that folder exists; nothing is created. 16-bit Boolean.
    int16_t ExistsCommonAppDataPath_WithZendal(const std::string& sZendalFolder);
};

// Deletes every ordinary file of the program's temporary folder. Hidden files, subfolders and what
// lies behind a symbolic link are left alone; a write-protected file is not forced and stops the
// clean-up there (files after it, in name order, stay). Nothing is reported.
void DeleteTempFiles();
