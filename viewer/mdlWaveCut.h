// The selection of a cut: some of a viewer's channels over the section between its cursors, as a
// new selection pointing into the same data files, with each kept channel's display settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/mdlWaveDataWork.h"

struct CutSelection {
    WaveViewFileInfo info;               // the new viewer's selection
    std::vector<WaveSetPara> settings;   // display settings of each kept channel, in the new order
};

// `old` is the cut viewer's selection, `cut` the dialog's result (ChList: 1-based positions in the
// old viewer's combined channel list; FstTime/LstTime: seconds from the first sample of the data
// files), `oldSettings` the old viewer's settings per combined channel. A file without kept
// channels leaves no entry. nullopt when a time or a position is not a number or a position names
// no channel of the old viewer.
std::optional<CutSelection> BuildCutSelection(const WaveViewFileInfo& old, const WaveCutInfo& cut,
                                              const std::vector<WaveSetPara>& oldSettings);

// The section of one channel for the dialog: the earlier of the two cursor times first (compared
// as 32-bit floats; equal times stay in their order).
std::pair<std::string, std::string> OrderedSection(const std::string& time1, const std::string& time2);
