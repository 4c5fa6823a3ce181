#include "viewer/mdlWaveDataWork.h"

WaveViewFileInfo gWaveViewFileInfo;
WaveSetPara gWaveSetPara;
WaveCutInfo gWaveCutInfo;
WaveCsvInfo gWaveCsvInfo;

int32_t CountViewFiles(const WaveViewFileInfo& info) {
    int32_t count = 0;
    while (count < kWaveViewFiles && !info.FilePath[static_cast<size_t>(count)].empty()) ++count;
    return count;
}
