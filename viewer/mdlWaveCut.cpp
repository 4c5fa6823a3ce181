/*
 * Maps positions in the old viewer's combined channel list back to a file and a channel. It builds
 * a new channel list for each kept file, copies each kept channel's settings in the new order, and
 * turns the cut times into sample numbers.
 */
#include "viewer/mdlWaveCut.h"

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"

std::optional<CutSelection> BuildCutSelection(const WaveViewFileInfo& old, const WaveCutInfo& cut,
                                              const std::vector<WaveSetPara>& oldSettings) {
    CutSelection result;
    WaveViewFileInfo& out = result.info;
    const int32_t kept = CountOccurrences(cut.ChList, ",") + 1;
    result.settings.resize(static_cast<size_t>(kept));

    // k is the next output file, i the next cut position (1-based), and offset the number of
    // combined positions taken up by the files before j. For example, with old lists "1,3" and "2"
    // and a cut of "2,3": position 2 gives channel 3 of file 0, and position 3 gives channel 2 of
    // file 1.
    int32_t k = 0, i = 1, offset = 0;
    for (int32_t j = 0; j < kWaveViewFiles && !old.FilePath[static_cast<size_t>(j)].empty(); ++j) {
        const auto jj = static_cast<size_t>(j);
        const int32_t c = CountOccurrences(old.ChList[jj], ",") + 1;
        const auto kk = static_cast<size_t>(k);
        // The file's channel count caps how many positions this file can take; the loop ends early
        // when the cut list runs out or a position belongs to a later file.
        for (int32_t rep = 0; rep < old.ChCount[jj]; ++rep) {
            const std::string item = GetCsvItem(cut.ChList, i);
            if (item.empty()) break;
            const auto p = ParseInt32(item);
            // A position that is no number, or that lies outside the old settings, rejects the
            // whole cut.
            if (!p || *p < 1 || *p > static_cast<int32_t>(oldSettings.size())) return std::nullopt;
            if (*p > offset + c) break;
            out.FilePath[kk] = old.FilePath[jj];
            out.ChList[kk] += GetCsvItem(old.ChList[jj], *p - offset) + ",";
            WaveSetPara para = oldSettings[static_cast<size_t>(*p - 1)];
            // Copied settings start out not cancelled.
            para.Cancelled = kFalse;
            result.settings[static_cast<size_t>(i - 1)] = para;
            ++i;
        }
        out.ChList[kk] = TrimLastComma(out.ChList[kk]);
        out.ChCount[kk] = old.ChCount[jj];
        // k moves on only for a file that got a channel, so a file without kept channels is
        // overwritten by the next one.
        if (!out.FilePath[kk].empty()) ++k;
        offset += c;
    }
    if (i - 1 != kept) return std::nullopt;  // a position beyond the viewed channels
    out.DateTime = old.DateTime;
    out.SampleRate = old.SampleRate;
    const auto first = ParseNumber(cut.FstTime), last = ParseNumber(cut.LstTime);
    if (!first || !last) return std::nullopt;
    // Times are scaled by the rate and rounded; for example, "0.5" s at 1000 Hz gives 500, which
    // becomes sample 501 (the reverse of DatNumSeconds).
    const auto fst = RoundToInt32(*first * out.SampleRate), lst = RoundToInt32(*last * out.SampleRate);
    // INT32_MAX is rejected because adding 1 to it would overflow.
    if (!fst || !lst || *fst == INT32_MAX || *lst == INT32_MAX) return std::nullopt;
    out.FstDatNum = *fst + 1;
    out.LstDatNum = *lst + 1;
    return result;
}

std::pair<std::string, std::string> OrderedSection(const std::string& time1, const std::string& time2) {
    const auto t1 = ParseSingle(time1), t2 = ParseSingle(time2);
    // If either text fails to parse, the order stays as given.
    if (t1 && t2 && *t2 < *t1) return {time2, time1};
    return {time1, time2};
}
