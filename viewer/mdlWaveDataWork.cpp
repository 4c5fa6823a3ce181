/*
 * Defines the shared exchange records and two helpers on a selection: counting its files, and
 * pointing it at every channel and sample of one downloaded pair.
 */
#include "viewer/mdlWaveDataWork.h"

#include <optional>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "datafiles/mdlHedDataWork.h"

WaveViewFileInfo gWaveViewFileInfo;
WaveSetPara gWaveSetPara;
WaveCutInfo gWaveCutInfo;
WaveCsvInfo gWaveCsvInfo;

int32_t CountViewFiles(const WaveViewFileInfo& info) {
    int32_t count = 0;
    while (count < kWaveViewFiles && !info.FilePath[static_cast<size_t>(count)].empty()) ++count;
    return count;
}

bool SelectDownloadedPair(const std::string& basePath, const std::string& headerText) {
    HedInfo header;
    // The read result is ignored; a bad header fails at the number checks below.
    ReadHedText(headerText, header);
    const std::optional<int32_t> channels = ParseInt32(header.NumSeries);
    const std::optional<int32_t> samples = ParseInt32(header.NumSamps);
    const std::optional<int32_t> rate = ParseInt32(header.Rate);
    if (!channels || !samples || !rate) return false;
    std::string list;
    // Three channels give "1,2,3," and then "1,2,3"; a count of 0 or less gives an empty list.
    for (int32_t c = 1; c <= *channels; ++c) list += std::to_string(c) + ",";
    WaveViewFileInfo& info = gWaveViewFileInfo;
    // Every entry is cleared so that files left from an earlier, longer selection do not remain.
    info.FilePath.fill({});
    info.ChList.fill({});
    info.ChCount.fill(0);
    info.FilePath[0] = basePath;
    info.ChCount[0] = *channels;
    info.ChList[0] = TrimLastComma(list);
    info.FstDatNum = 1;
    info.LstDatNum = *samples;
    info.SampleRate = *rate;
    info.DateTime = header.Date + "," + header.Time;
    return true;
}
