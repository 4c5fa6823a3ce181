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

// Deletes the temporary files the program listed as it wrote them (`listed`: one path a line), and
// only those: a listed path counts only when it names an ordinary file directly inside the
// program's temporary folder, so whatever else lies there (a file the user saved into that folder)
// survives the exit. A listed file already gone is passed over; a write-protected one is not forced
// and stops the clean-up there. Nothing is reported.
void DeleteTempFiles(const std::string& listed);
