#include "viewer/mdlWaveChooser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"

namespace fs = std::filesystem;

namespace {

// The size of the folder's data file of the recording `name`, or -1.
int64_t DataFileBytes(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const auto size = fs::file_size(FindFileIgnoringCase(folder, name + ".DAT"), ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool EndsWithDat(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dat";
}

}  // namespace

int32_t ListWaveFileNames(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ErrnoToFileError(ec.value()) ? ErrnoToFileError(ec.value()) : kErrPathNotFound;
    std::vector<std::string> found;
    for (const fs::directory_entry& e : it) {
        std::error_code typeError;
        if (!e.is_regular_file(typeError)) continue;
        const std::string name = e.path().filename().string();
        if (!EndsWithDat(name)) continue;
        const std::string stem = CutRight(name, 4);
        if (stem.empty()) continue;
        if (FindFileIgnoringCase(folder, stem + ".HED").empty()) continue;
        found.push_back(stem);
    }
    std::sort(found.begin(), found.end());
    // run.dat and run.DAT beside each other are one recording (one base name), listed once; RUN.DAT
    // and run.dat are two, each with its own header (FindFileIgnoringCase).
    found.erase(std::unique(found.begin(), found.end()), found.end());
    names = std::move(found);
    return 0;
}

int32_t ScanWaveFiles(const std::string& folder, std::vector<ChooserFile>& files, const std::function<void()>& afterEach) {
    files.clear();
    std::vector<std::string> names;
    if (const int32_t e = ListWaveFileNames(folder, names)) return e;
    const std::string base = AddBackslash(folder);
    for (const std::string& name : names) {
        ChooserFile file;
        std::string text;
        HedInfo hed;
        const std::string hedPath = FindFileIgnoringCase(folder, name + ".HED");
        const bool headerRead =
            !hedPath.empty() && ReadTextFile(hedPath, text) == 0 && CheckHedText(text) == 0 && ReadHedText(text, hed) == 0;
        file.dataShort = headerRead && !DataHoldsSamples(hed, DataFileBytes(folder, name));
        if (headerRead && !file.dataShort) {
            file.header.DataSet = hed.DataSet;
            file.header.Series = hed.Series;
            file.header.Date = hed.Date;
            file.header.Time = hed.Time;
            file.header.Rate = hed.Rate;
            file.header.NumSeries = hed.NumSeries;
            file.header.NumSamps = hed.NumSamps;
        }
        file.entry.FilePath = base + name;
        file.entry.SeriesList = file.header.Series;
        files.push_back(std::move(file));
        if (afterEach) afterEach();
    }
    return 0;
}

int32_t ChooserChannelCount(const ChooserFile& file) {
    const auto n = ParseInt32(file.header.NumSeries);
    return n && *n > 0 ? *n : 0;
}

bool ViewSelectionUsable(const std::vector<ChooserFile>& files) {
    const ChooserFile* first = nullptr;
    for (const ChooserFile& f : files) {
        if (f.entry.ChList.empty()) continue;
        if (!first) {
            first = &f;
            continue;
        }
        if (f.header.Rate != first->header.Rate) return false;
        const auto a = ParseInt32(f.header.NumSamps), b = ParseInt32(first->header.NumSamps);
        if (!a || !b || *a != *b) return false;
    }
    return first != nullptr;
}

bool MakeChooserSelection(const std::vector<ChooserFile>& files, int32_t first, int32_t last, WaveViewFileInfo& out) {
    WaveViewFileInfo made;
    size_t k = 0;
    for (const ChooserFile& f : files) {
        if (f.entry.ChList.empty()) continue;
        if (k == kWaveViewFiles) return false;
        made.FilePath[k] = f.entry.FilePath;
        made.ChList[k] = f.entry.ChList;
        made.ChCount[k] = CountOccurrences(f.entry.SeriesList, ",") + 1;
        if (k == 0) {
            made.DateTime = f.header.Date + "," + f.header.Time;
            made.SampleRate = ParseInt32(f.header.Rate).value_or(0);
        }
        ++k;
    }
    made.FstDatNum = first;
    made.LstDatNum = last;
    out = std::move(made);
    return true;
}

std::string DatNumSeconds(int32_t number, int32_t rate) {
    if (rate == 0) return {};
    std::string text = FormatNumber((static_cast<double>(number) - 1) / rate, "0.###############");
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}
