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

// The line the program lists for a file it has just put into its temporary folder: the path, a tab
// and the file's identity as it stands now (device, inode, time of its last change in nanoseconds,
// size). The identity tells at exit whether the program still owns the file: a save over it (the
// viewer's Save onto that path, a copy by another program) makes a new file or changes this one.
std::string TempFileListLine(const std::string& path);

// Deletes the temporary files the program listed as it wrote them (`listed`: one TempFileListLine a
// line), and only those it still owns: a listed path counts only when it names an ordinary file
// directly inside the program's temporary folder whose identity is still the one listed, so
// whatever else lies there (a file the user saved into that folder, or over a listed file) survives
// the exit; a line without an identity proves no ownership and deletes nothing. A listed file
// already gone is passed over; a write-protected one is not forced and stops the clean-up there.
// Nothing is reported.
void DeleteTempFiles(const std::string& listed);
