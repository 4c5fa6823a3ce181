// The PC-side CSV converter without its window: the list of data files of a folder and the
// conversion of the checked ones, each a pair NAME.hed / NAME.dat, into CSV files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/mdlCsvWrite.h"

struct DataFileEntry {
    std::string name;        // the data file's name as listed (NAME.dat or NAME.DAT)
    std::string size;        // its size in bytes, decimal
    std::string date;        // its last change, yyyy/mm/dd hh:nn:ss
    std::string headerSize;  // the size of NAME.hed in bytes; empty when there is none
};

// The data files of folder, sorted by name: every ordinary file whose name ends in exactly "dat"
// or "DAT" after a ".". A folder that cannot be read gives what was listed until then.
std::vector<DataFileEntry> ListDataFiles(const std::string& folder);

// The header file of the listed data file dataName (NAME.dat or NAME.DAT) in folder: NAME.hed or
// NAME.HED, the extension in the data file's letter case, when it exists; else the header whose
// name matches that ignoring case. "" when there is none.
std::string HeaderFileOf(const std::string& folder, const std::string& dataName);

struct CsvConvertSettings {
    std::string readFolder;   // txtFolder(0)
    std::string saveFolder;   // txtFolder(1)
    bool division = false;    // chkDivision
    int32_t divisionSize = kCsvDivisionStep;
    bool raw = false;         // optCoeff(1): the samples themselves
};

// What the window does for a run.
struct CsvConvertProgress {
    std::function<void()> begin;  // the run starts: controls locked, busy pointer, bar shown at 0
    // Bar, percentage and status: a path (empty for a text alone) followed by what is done with it.
    std::function<void(int32_t percent, const std::string& path, const std::string& doing)> show;
    std::function<void()> doEvents;
};

// Converts one listed data file (its row text): that very file, with its header as HeaderFileOf
// finds it. The overwrite question and the messages of a bad header or a failure are shown here.
// True when the run goes on with the next file. Within a run, the files are written under a name
// none of the run's earlier files has in any letter case (see SaveRun).
bool ConvertDataFile(const std::string& rowText, const CsvConvertSettings& settings,
                     const CsvConvertProgress& progress, SaveRun* run = nullptr);

// The conversion run over the rows in list order (checked[i] for rows[i]). Returns without a
// message when nothing is checked; a missing save folder is reported before anything is read.
void ConvertCheckedFiles(const std::vector<std::string>& rows, const std::vector<bool>& checked,
                         const CsvConvertSettings& settings, const CsvConvertProgress& progress);
