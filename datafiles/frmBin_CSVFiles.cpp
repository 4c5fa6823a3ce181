/*
 * Lists a folder's .dat and .DAT files with their size, change date and the size of the matching
 * header, and converts checked ones into CSV files. ListDataFiles and ConvertDataFile both locate
 * the header through HeaderFileOf. ConvertCheckedFiles checks the save folder first, then calls
 * ConvertDataFile row by row with one SaveRun for the whole run, so each write sees the names that
 * earlier files of the run took. The run stops at the first file that does not return true.
 * Progress reaches the window only through CsvConvertProgress's optional callbacks.
 */
#include "datafiles/frmBin_CSVFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlHedDataWork.h"
#include "platform/Services.h"

namespace {

// Case-sensitive match. The size test comes first so that s.size() - tail.size() cannot wrap
// around for a short s.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Uses local time. The 19 characters of yyyy/mm/dd hh:mm:ss plus the terminator fit in the 32-byte
// buffer.
std::string DateText(time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

// Either callback may be empty; events are still pumped when show is unset.
void Show(const CsvConvertProgress& progress, int32_t percent, const std::string& path,
          const std::string& doing) {
    if (progress.show) progress.show(percent, path, doing);
    if (progress.doEvents) progress.doEvents();
}

}  // namespace

std::vector<DataFileEntry> ListDataFiles(const std::string& folder) {
    std::vector<DataFileEntry> entries;
    // An empty folder lists the root directory.
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return entries;
    const std::string base = AddBackslash(folder);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only the two spellings the instruments and the program write; NAME.Dat is left out.
        if (!EndsWith(name, ".dat") && !EndsWith(name, ".DAT")) continue;
        struct stat info {};
        // Entries that cannot be stat'ed, and anything that is not a regular file (such as a
        // directory named x.dat), are skipped.
        if (::stat((base + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        DataFileEntry row;
        row.name = name;
        row.size = std::to_string(static_cast<long long>(info.st_size));
        row.date = DateText(info.st_mtime);
        const std::string header = HeaderFileOf(folder, name);
        struct stat headerInfo {};
        // headerSize stays empty when no header is found or it cannot be stat'ed.
        if (!header.empty() && ::stat(header.c_str(), &headerInfo) == 0) {
            row.headerSize = std::to_string(static_cast<long long>(headerInfo.st_size));
        }
        entries.push_back(std::move(row));
    }
    ::closedir(dir);
    // Byte order puts upper-case names first, so RUN.DAT sorts before run.dat.
    std::sort(entries.begin(), entries.end(),
              [](const DataFileEntry& a, const DataFileEntry& b) { return a.name < b.name; });
    return entries;
}

std::string HeaderFileOf(const std::string& folder, const std::string& dataName) {
    // A name shorter than four characters cannot hold a base name plus ".dat", so it has no
    // header.
    if (dataName.size() < 4) return {};
    const bool upper = EndsWith(dataName, "DAT");
    // Replaces the three extension letters in the data file's case: RUN.DAT looks for RUN.HED and
    // run.dat looks for run.hed. Any other case, such as x.Dat, looks for .hed.
    return FindFileIgnoringCase(folder, CutRight(dataName, 3) + (upper ? "HED" : "hed"));
}

bool ConvertDataFile(const std::string& rowText, const CsvConvertSettings& settings,
                     const CsvConvertProgress& progress, SaveRun* run) {
    // The base name without ".dat" names the CSV output and appears in a failure message.
    const std::string name = CutRight(rowText, 4);
    const std::string folder = AddBackslash(settings.readFolder);

    std::string headerText;
    HedInfo header;
    const std::string headerPath = HeaderFileOf(settings.readFolder, rowText);
    // Each of the four steps can fail, and every failure gives the same message. Returning false
    // then ends the whole run in ConvertCheckedFiles.
    if (headerPath.empty() || ReadTextFile(headerPath, headerText) != 0 || CheckHedText(headerText) != 0 ||
        ReadHedText(headerText, header) != 0) {
        ShowBadHeaderMessage();
        return false;
    }
    // The file listed and ticked is the file converted, even beside one whose name differs only in
    // letter case (a row text that is no plain name has found no header above). A file gone since
    // the listing is reported as missing by the writer.
    const std::string dataPath = folder + rowText;

    CsvWriteRequest request;
    request.source = header;
    request.dataPath = dataPath;
    request.name = name;
    request.targetFolder = settings.saveFolder;
    request.divided = settings.division;
    request.divisionSize = settings.divisionSize;
    request.physical = !settings.raw;
    request.divideRule = CsvDivideRule::OnlyWhenLonger;
    request.overwriteAsk = CsvOverwriteAsk::EveryFile;
    request.run = run;

    CsvWriteCallbacks callbacks;
    // A nonzero answer from ConfirmOverwrite means the file may be replaced.
    callbacks.confirmOverwrite = [](const std::string& path) { return ConfirmOverwrite(path) != 0; };
    callbacks.started = [&](const std::string& path) { Show(progress, 0, path, GetText(740)); };
    callbacks.progressed = [&](int32_t percent, const std::string& path) {
        Show(progress, percent, path, GetText(740));
    };
    callbacks.ended = [&](const std::string& path) { Show(progress, 0, path, GetText(741)); };

    const CsvWriteOutcome outcome = WriteRecordingCsv(request, callbacks);
    // Refused and Stopped end the run without a box; only Failed shows the file error.
    switch (outcome.result) {
        case CsvWriteResult::Done:
            return true;
        case CsvWriteResult::Refused:
        case CsvWriteResult::Stopped:
            return false;
        case CsvWriteResult::Failed:
            platform::MsgBox(FileFailureText(name, outcome.fileError), GetText(183),
                             platform::MsgIcon::Exclamation);
            return false;
    }
    return false;
}

void ConvertCheckedFiles(const std::vector<std::string>& rows, const std::vector<bool>& checked,
                         const CsvConvertSettings& settings, const CsvConvertProgress& progress) {
    // A checked vector shorter than rows counts the missing entries as unchecked.
    auto isChecked = [&](size_t i) { return i < checked.size() && checked[i]; };
    bool any = false;
    for (size_t i = 0; i < rows.size(); ++i) any = any || isChecked(i);
    if (!any) return;
    // The folder is checked before begin, so a missing folder never locks the window or shows the
    // bar.
    if (IsFolderMissing(AddBackslash(settings.saveFolder)) != 0) {
        platform::MsgBox(GetText(634), GetText(183), platform::MsgIcon::Exclamation);
        return;
    }
    if (progress.begin) progress.begin();
    if (progress.doEvents) progress.doEvents();
    // RUN.DAT and run.dat ticked together: run's CSV never takes the place of RUN's.
    SaveRun run;
    // The save folder is read once for the whole run; a folder of many files takes a moment.
    run.beforeRead = [&](const std::string& folder) {
        Show(progress, 0, folder, GetText(kTextReadingFolder));
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows are converted in list order, and the first false ends the run.
        if (isChecked(i) && !ConvertDataFile(rows[i], settings, progress, &run)) {
            // A run ended early shows no conversion as under way: the bar goes back to 0.
            Show(progress, 0, {}, GetText(745));
            break;
        }
    }
}
