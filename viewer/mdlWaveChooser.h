// The data file chooser's logic: the data files of a folder that have a header file beside them,
// the channels the user ticked per file, the rule for handing a selection to a viewer, and the
// selection itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/mdlHedDataWork.h"
#include "viewer/mdlWaveDataWork.h"

struct WaveFileEntry {
    std::string FilePath;    // folder & name, without extension
    std::string SeriesList;  // the header's SERIES, one item per channel
    std::string ChList;      // ticked channels, ascending, "1,3"; empty when none
};

struct ChooserFile {
    WaveFileEntry entry;
    HedInfo header;  // DataSet, Series, Date, Time, Rate, NumSeries, NumSamps; all empty when unreadable
    bool dataShort = false;  // the header reads, but its data file holds fewer samples than it names
};

// The names (without their ".dat", any case) of the ordinary files of `folder` ending in ".dat" that
// have a header file of the same name (".hed", any case, found by FindFileIgnoringCase's rule),
// sorted by name. A file called just ".dat" names no recording and is passed over. 0, or the file
// error number when the folder cannot be read. The folder is read once, whatever it holds: each
// recording's other file is looked up in that one listing.
int32_t ListWaveFileNames(const std::string& folder, std::vector<std::string>& names);

// Told after every header read, with the headers read so far and how many there are; false stops
// the scan.
using ScanProgress = std::function<bool(size_t read, size_t total)>;
// ScanWaveFiles' result when its progress stopped it.
constexpr int32_t kScanStopped = -1;

// Lists the folder (once, as ListWaveFileNames) and reads each header. A header that cannot be
// read, fails the header check or names more samples than its data file holds leaves the file
// listed with empty values (dataShort tells the last case apart). A scan stopped by afterEach
// leaves files empty and returns kScanStopped.
int32_t ScanWaveFiles(const std::string& folder, std::vector<ChooserFile>& files,
                      const ScanProgress& afterEach = {});

// The channel count of a listed file's header, 0 when it is no number.
int32_t ChooserChannelCount(const ChooserFile& file);

// The view command may hand the selection over: at least one file has ticked channels, and all such
// files share the RATE text exactly and NUM_SAMPS as a number.
bool ViewSelectionUsable(const std::vector<ChooserFile>& files);

// The selection of the ticked channels from first to last (1-based, inclusive), in list order; at
// most kWaveViewFiles files. False, with `out` untouched, when more files have ticked channels than
// a selection holds.
bool MakeChooserSelection(const std::vector<ChooserFile>& files, int32_t first, int32_t last,
                          WaveViewFileInfo& out);

// A data number as seconds from the first sample: (number - 1) / rate, in the plain decimal form
// with up to 15 significant digits; empty when the rate is 0.
std::string DatNumSeconds(int32_t number, int32_t rate);
