#include "viewer/WaveColumnData.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"

void WaveColumnData::Reset(int32_t columns) {
    const auto c = static_cast<size_t>(columns < 0 ? 0 : columns);
    MaxDat.assign(c, INT16_MIN);
    MinDat.assign(c, INT16_MAX);
    AveDat.assign(c, 0.0);
    FstDat.assign(c, 0);
    MaxCnt.assign(c, 0);
    MinCnt.assign(c, 0);
    StartCnt.assign(c, 0);
    DatCnt.assign(c, 0);
    LastDat = 0;
    LastCnt = -1;
}

int32_t RowsOfColumn(int32_t k, int32_t columns, int32_t total, int32_t read) {
    if (k > total) return 0;
    int64_t n;
    if (k < columns) {
        const double ratio = static_cast<double>(total) / static_cast<double>(columns);
        n = static_cast<int64_t>(std::floor(static_cast<double>(k) * ratio)) - read;
    } else {
        n = static_cast<int64_t>(total) - read;
    }
    return n < 1 ? 1 : static_cast<int32_t>(n);
}

void ReduceColumn(const int16_t* rowData, int32_t rows, int32_t chCount, const std::vector<int32_t>& channels,
                  int32_t col, int32_t read, bool withMean, const std::vector<WaveColumnData*>& records) {
    if (rows < 1) return;
    const auto c = static_cast<size_t>(col);
    for (size_t j = 0; j < channels.size(); ++j) {
        WaveColumnData& r = *records[j];
        const int16_t* p = rowData + (channels[j] - 1);
        // The column starts from its first sample, so a column whose samples all equal the
        // extreme of the type still records where its maximum and minimum lie.
        int16_t mx = p[0], mn = p[0];
        int32_t mxAt = 0, mnAt = 0;
        int64_t sum = p[0];
        for (int32_t i = 1; i < rows; ++i) {
            const int16_t v = p[static_cast<ptrdiff_t>(i) * chCount];
            sum += v;
            if (v > mx) {
                mx = v;
                mxAt = i;
            }
            if (v < mn) {
                mn = v;
                mnAt = i;
            }
        }
        r.MaxDat[c] = mx;
        r.MinDat[c] = mn;
        r.MaxCnt[c] = read + mxAt;
        r.MinCnt[c] = read + mnAt;
        r.FstDat[c] = p[0];
        r.DatCnt[c] = rows;
        r.StartCnt[c] = read;
        if (withMean) r.AveDat[c] = static_cast<double>(sum) / static_cast<double>(rows);
        r.LastDat = p[static_cast<ptrdiff_t>(rows - 1) * chCount];
        r.LastCnt = read + rows - 1;
    }
}

namespace {

// base & ext as it exists under any letter case (the exact name preferred), else base & ext.
std::string ExistingWithExtension(const std::string& base, const char* ext) {
    const size_t slash = base.find_last_of('/');
    const std::string found = slash == std::string::npos
                                  ? FindFileIgnoringCase(".", base + ext)
                                  : FindFileIgnoringCase(base.substr(0, slash), base.substr(slash + 1) + ext);
    if (found.empty()) return base + ext;
    return slash == std::string::npos ? found.substr(found.find_last_of('/') + 1) : found;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

std::string DataFilePath(const std::string& pathWithoutExtension) {
    return ExistingWithExtension(pathWithoutExtension, ".DAT");
}

std::string HeaderFilePath(const std::string& pathWithoutExtension) {
    return ExistingWithExtension(pathWithoutExtension, ".HED");
}

std::vector<int32_t> ChosenChannels(const std::string& chList) {
    const int32_t count = CountOccurrences(chList, ",") + 1;
    std::vector<int32_t> channels;
    channels.reserve(static_cast<size_t>(count));
    for (int32_t d = 1; d <= count; ++d) {
        const auto ch = ParseInt16(GetCsvItem(chList, d));
        if (!ch) throw ViewerRunError("channel list item is not a number");
        channels.push_back(*ch);
    }
    return channels;
}

bool ReadWaveColumns(const WaveViewFileInfo& info, int32_t columns, bool withMean, std::vector<WaveColumnData>& out,
                     const WaveReadHooks& hooks) {
    const int32_t files = CountViewFiles(info);
    std::vector<std::vector<int32_t>> chosen;
    size_t combined = 0;
    for (int32_t f = 0; f < files; ++f) {
        chosen.push_back(ChosenChannels(info.ChList[static_cast<size_t>(f)]));
        combined += chosen.back().size();
    }
    out.assign(combined, WaveColumnData(columns));
    if (columns < 1) return true;

    const int64_t total64 = static_cast<int64_t>(info.LstDatNum) - info.FstDatNum + 1;
    if (info.FstDatNum < 1 || total64 < 1) return true;  // nothing to show
    const auto total = static_cast<int32_t>(total64);

    size_t chBase = 0;
    std::vector<int16_t> block;
    std::vector<unsigned char> raw;
    for (int32_t f = 0; f < files; ++f) {
        const auto& channels = chosen[static_cast<size_t>(f)];
        const int32_t chCount = info.ChCount[static_cast<size_t>(f)];
        // A channel outside the stored row would read another row's bytes or past the block.
        if (chCount < 1) throw ViewerRunError("no channels stored per row");
        for (int32_t ch : channels) {
            if (ch < 1 || ch > chCount) throw ViewerRunError("channel outside the stored row");
        }
        std::unique_ptr<std::FILE, FileCloser> file(
            std::fopen(DataFilePath(info.FilePath[static_cast<size_t>(f)]).c_str(), "rb"));
        if (!file) throw ViewerRunError("data file cannot be opened");
        const int64_t rowBytes = static_cast<int64_t>(chCount) * 2;
        if (info.FstDatNum > 1 &&
            fseeko(file.get(), static_cast<off_t>((static_cast<int64_t>(info.FstDatNum) - 1) * rowBytes), SEEK_SET) != 0) {
            throw ViewerRunError("data file cannot be positioned");
        }
        std::vector<WaveColumnData*> records;
        for (size_t j = 0; j < channels.size(); ++j) records.push_back(&out[chBase + j]);

        int32_t read = 0;
        for (int32_t k = 1;; ++k) {
            const int32_t n = RowsOfColumn(k, columns, total, read);
            if (n == 0) break;
            const bool last = k >= columns;
            const size_t values = static_cast<size_t>(n) * static_cast<size_t>(chCount);
            block.resize(values);
            size_t got;
            if constexpr (std::endian::native == std::endian::little) {
                got = std::fread(block.data(), static_cast<size_t>(rowBytes), static_cast<size_t>(n), file.get());
            } else {
                raw.resize(values * 2);
                got = std::fread(raw.data(), static_cast<size_t>(rowBytes), static_cast<size_t>(n), file.get());
                for (size_t v = 0; v < got * static_cast<size_t>(chCount); ++v) {
                    block[v] = static_cast<int16_t>(raw[2 * v] | (raw[2 * v + 1] << 8));
                }
            }
            const auto rows = static_cast<int32_t>(got);
            // A data file shorter than its header says ends here: the columns it does not reach
            // stay unread rather than showing samples that do not exist.
            if (rows > 0) {
                ReduceColumn(block.data(), rows, chCount, channels, k - 1, read, withMean, records);
                if (hooks.columnDone) hooks.columnDone(static_cast<int32_t>(chBase), static_cast<int32_t>(channels.size()), k - 1);
            }
            if (rows < n) break;
            read += n;
            if (last) break;
            if (hooks.stopRequested && hooks.stopRequested()) return false;
        }
        chBase += channels.size();
    }
    return true;
}
