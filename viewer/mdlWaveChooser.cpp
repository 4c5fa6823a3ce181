/*
 * Finds the recordings in a folder with a single directory listing, reads each header into a
 * chooser entry, and turns the ticked channels into a WaveViewFileInfo for a viewer.
 * ListRecordings is the shared step under both ListWaveFileNames and ScanWaveFiles. ScanWaveFiles
 * then reads each header, checks the data file's size, and reports progress through a callback
 * that can stop the scan. ViewSelectionUsable checks that the ticked files agree before
 * MakeChooserSelection copies them. DatNumSeconds turns a sample number into seconds text.
 */
#include "viewer/mdlWaveChooser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "core/FolderNames.h"
#include "core/NumberText.h"
#include "core/mdlFileUtil.h"

namespace {

bool EndsWithDat(const std::string& name) {
    // Names shorter than ".dat" cannot match, which also keeps the substr below in range.
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    // The character is passed to tolower as unsigned char, because a negative char value is
    // undefined behaviour there.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dat";
}

// A recording of the folder with the paths of its two files.
struct ListedRecording {
    std::string name;  // without ".dat"
    std::string header;
    std::string data;
};

// The recordings of the folder, by ListWaveFileNames' rule, from one read of the folder: the other
// file of each is found in that listing (FindFileIgnoringCase would read the whole folder again
// for every name not there exactly, as a program-saved name.hed looked for as name.HED is).
int32_t ListRecordings(const std::string& folder, std::vector<ListedRecording>& recordings) {
    recordings.clear();
    // An empty folder name is reported as not found without reading anything.
    if (folder.empty()) return kErrFileNotFound;
    const FolderNames listing(folder);
    if (const int err = listing.readError()) {
        const int32_t error = ErrnoToFileError(err);
        // A read failure whose errno maps to 0 is still reported, as kErrPathNotFound, so the
        // caller never gets 0 together with an empty list from a folder that was not read.
        return error != 0 ? error : kErrPathNotFound;
    }
    std::vector<std::string> stems;
    for (const std::string& name : listing.Names()) {
        if (!EndsWithDat(name)) continue;
        const std::string stem = CutRight(name, 4);
        // An empty stem comes from a name that is just ".dat"; entries the file check reports as
        // missing are skipped too.
        if (stem.empty() || IsFileMissing(listing.folder() + name) != 0) continue;
        stems.push_back(stem);
    }
    // std::unique removes only adjacent duplicates, so the stems must be sorted first.
    std::sort(stems.begin(), stems.end());
    // run.dat and run.DAT beside each other are one recording (one base name), listed once; RUN.DAT
    // and run.dat are two, each with its own header.
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    for (std::string& stem : stems) {
        std::string header = listing.Find(stem + ".HED");
        // Find returns the listed path, or empty when nothing matches; a data file without a
        // header is dropped.
        if (header.empty()) continue;
        std::string data = listing.Find(stem + ".DAT");
        recordings.push_back({std::move(stem), std::move(header), std::move(data)});
    }
    return 0;
}

int64_t FileBytes(const std::string& path) {
    struct stat info {};
    // -1 for an empty path or a failed stat; DataHoldsSamples makes the call on that value.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace

int32_t ListWaveFileNames(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::vector<ListedRecording> recordings;
    if (const int32_t e = ListRecordings(folder, recordings)) return e;
    names.reserve(recordings.size());
    for (ListedRecording& r : recordings) names.push_back(std::move(r.name));
    return 0;
}

int32_t ScanWaveFiles(const std::string& folder, std::vector<ChooserFile>& files,
                      const ScanProgress& afterEach) {
    files.clear();
    std::vector<ListedRecording> recordings;
    if (const int32_t e = ListRecordings(folder, recordings)) return e;
    const std::string base = AddBackslash(folder);
    files.reserve(recordings.size());
    std::string text;
    for (const ListedRecording& recording : recordings) {
        ChooserFile file;
        HedInfo hed;
        // The steps short-circuit: a failed read, a failed check or a failed parse leaves the
        // header fields empty and dataShort false.
        const bool headerRead = ReadTextFile(recording.header, text) == 0 && CheckHedText(text) == 0 &&
                                ReadHedText(text, hed) == 0;
        file.dataShort = headerRead && !DataHoldsSamples(hed, FileBytes(recording.data));
        // Only these seven fields are copied, and only from a header that read and whose data file
        // is long enough.
        if (headerRead && !file.dataShort) {
            file.header.DataSet = hed.DataSet;
            file.header.Series = hed.Series;
            file.header.Date = hed.Date;
            file.header.Time = hed.Time;
            file.header.Rate = hed.Rate;
            file.header.NumSeries = hed.NumSeries;
            file.header.NumSamps = hed.NumSamps;
        }
        file.entry.FilePath = base + recording.name;
        // The series list is empty when the header did not read.
        file.entry.SeriesList = file.header.Series;
        files.push_back(std::move(file));
        // The callback receives, for example, (3, 10) after the third of ten headers; a false
        // answer discards every entry gathered so far.
        if (afterEach && !afterEach(files.size(), recordings.size())) {
            files.clear();
            return kScanStopped;
        }
    }
    return 0;
}

int32_t ChooserChannelCount(const ChooserFile& file) {
    const auto n = ParseInt32(file.header.NumSeries);
    // Text that is no number, and any count of 0 or less, both give 0.
    return n && *n > 0 ? *n : 0;
}

bool ViewSelectionUsable(const std::vector<ChooserFile>& files) {
    const ChooserFile* first = nullptr;
    for (const ChooserFile& f : files) {
        // Files with nothing ticked take no part in the comparison.
        if (f.entry.ChList.empty()) continue;
        if (!first) {
            first = &f;
            continue;
        }
        // RATE is compared as text, so "1000" and "1000.0" count as different.
        if (f.header.Rate != first->header.Rate) return false;
        const auto a = ParseInt32(f.header.NumSamps), b = ParseInt32(first->header.NumSamps);
        // A NUM_SAMPS that is no number fails even when both texts are identical; a single ticked
        // file is never parsed at all.
        if (!a || !b || *a != *b) return false;
    }
    return first != nullptr;
}

bool MakeChooserSelection(const std::vector<ChooserFile>& files, int32_t first, int32_t last, WaveViewFileInfo& out) {
    WaveViewFileInfo made;
    size_t k = 0;
    for (const ChooserFile& f : files) {
        if (f.entry.ChList.empty()) continue;
        // A ticked file beyond kWaveViewFiles fails before out is touched, because all the work
        // goes into the local copy made.
        if (k == kWaveViewFiles) return false;
        made.FilePath[k] = f.entry.FilePath;
        made.ChList[k] = f.entry.ChList;
        // The channel count is the SERIES item count: "A,B,C" gives 3, and an empty list gives 1.
        made.ChCount[k] = CountOccurrences(f.entry.SeriesList, ",") + 1;
        if (k == 0) {
            // Date, time and rate come only from the first ticked file; a RATE that is no number
            // gives 0.
            made.DateTime = f.header.Date + "," + f.header.Time;
            made.SampleRate = ParseInt32(f.header.Rate).value_or(0);
        }
        ++k;
    }
    // first and last are stored as given, without checks.
    made.FstDatNum = first;
    made.LstDatNum = last;
    out = std::move(made);
    return true;
}

std::string DatNumSeconds(int32_t number, int32_t rate) {
    if (rate == 0) return {};
    // Sample 1 is time 0; for example, sample 1501 at rate 1000 gives "1.5".
    std::string text = FormatNumber((static_cast<double>(number) - 1) / rate, "0.###############");
    // Removes a bare point the format may leave when there is no fraction.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}
