// The records that cross between a viewer window and the rest of the program: the selection
// handed to the next viewer, and the results of the viewer's settings, cut and CSV dialogs.
// Each has one shared instance, valid only between the write by its dialog (or chooser) and the
// read that immediately follows it in the same handler.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/mdlGlobal.h"

constexpr int kWaveViewFiles = 128;

// The selection handed to the next viewer that opens.
struct WaveViewFileInfo {
    // Full path of each data file without its extension; the first empty entry ends the list.
    std::array<std::string, kWaveViewFiles> FilePath{};
    // The channels to show of the file of the same index: 1-based channel numbers, "1,3,4".
    std::array<std::string, kWaveViewFiles> ChList{};
    // Channels stored per sample row of the file of the same index (its NUM_SERIES).
    std::array<int32_t, kWaveViewFiles> ChCount{};
    int32_t FstDatNum = 0;   // first sample shown, 1-based, the same for every file
    int32_t LstDatNum = 0;   // last sample shown, 1-based, inclusive
    int32_t SampleRate = 0;  // samples per second
    std::string DateTime;    // DATE "," TIME of the first file's header
};

// The display settings of one viewer channel.
struct WaveSetPara {
    float FullScale = 0;  // strip centre to strip edge, physical units
    float OffSet = 0;     // physical value on the strip's centre line
    int32_t BackColor = 0;
    int32_t ForeColor = 0;
    int32_t BaseColor = 0;
    int32_t GridColor = 0;
    int16_t Cancelled = kFalse;
};

// The result of the cut dialog.
struct WaveCutInfo {
    std::string ChList;   // 1-based positions in the viewer's combined channel list
    std::string FstTime;  // seconds, as the dialog shows them
    std::string LstTime;
    int16_t Cancelled = kFalse;
};

// The result of the CSV export dialog.
struct WaveCsvInfo {
    std::string CsvPath;
    int16_t Division = kFalse;
    int32_t DivisionCount = 0;  // samples per divided file, 5000..65000; 0 when not divided
    int16_t UseCoeff = kFalse;  // True: values times the channel's SLOPE
    int16_t Cancelled = kFalse;
};

extern WaveViewFileInfo gWaveViewFileInfo;
extern WaveSetPara gWaveSetPara;
extern WaveCutInfo gWaveCutInfo;
extern WaveCsvInfo gWaveCsvInfo;

// The number of files of a selection: the entries before the first empty path.
int32_t CountViewFiles(const WaveViewFileInfo& info);

// Points the next viewer at one downloaded pair (`basePath` without its extension), every channel
// and every sample of it, as its header text describes them; false, with the selection left as it
// was, when the header's channel count, sample count or rate is no whole number.
bool SelectDownloadedPair(const std::string& basePath, const std::string& headerText);
