#include "viewer/WaveColumnData.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "platform/SpareBlocks.h"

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

namespace {

// The reduction of one column runs over its rows in chunks. Within a chunk the interleaved values are
// taken in groups of L values, L a multiple of the row length and of the lanes of a vector, so lane l
// of every group always holds the same channel (l mod row length): the lanes' largest, smallest and
// sum are kept without a branch, in vector registers. Each chunk's lanes are then folded into its
// channels. Where a chunk raises a channel's largest (or lowers its smallest) value, that chunk alone
// is searched for the value's first row once the run of rows in memory has been taken, so the first
// of equal extremes is found without a second pass over the column.
using Lanes8 = int16_t __attribute__((vector_size(16)));
using Sums4 = int32_t __attribute__((vector_size(16)));
constexpr int kVectorValues = 8;
constexpr int kRegisterVectors = 4;  // groups of up to 4 vectors keep their lanes in registers
constexpr int kMaxLanes = 256;
// A chunk is about 8192 values (at least one group): the search for a new extreme's row stays short,
// the chunk's lanes are folded into its channels seldom enough not to count, and a lane's sum of at
// most 1024 values fits in 32 bits.
constexpr int64_t kChunkValues = 8192;

// Processors with 512-bit vector instructions for 16-bit values take a group of 32 values in one
// vector (rows whose length divides 32). The wide scan also keeps each lane's largest and smallest
// value so far at the end of every stretch of kStretchGroups groups of the chunk, so a new extreme
// is looked for in its stretch alone.
constexpr int kWideValues = 32;
constexpr int64_t kStretchGroups = 32;
constexpr int kMaxStretches = static_cast<int>(kChunkValues / kWideValues / kStretchGroups);

struct Lanes {
    alignas(64) int16_t mx[kMaxLanes];
    alignas(64) int16_t mn[kMaxLanes];
    alignas(64) int32_t sum[kMaxLanes];
    alignas(64) int16_t stretchMx[kMaxStretches][kWideValues];
    alignas(64) int16_t stretchMn[kMaxStretches][kWideValues];
};

// The 8 values of a vector widened to 32 bits, the first four and the last four.
[[gnu::always_inline]] inline Sums4 WidenLow(Lanes8 v) {
    return reinterpret_cast<Sums4>(__builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3)) >> 16;
}
[[gnu::always_inline]] inline Sums4 WidenHigh(Lanes8 v) {
    return reinterpret_cast<Sums4>(__builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7)) >> 16;
}

// Groups of K vectors (K <= kRegisterVectors): the lanes stay in local variables, which the
// compiler keeps in registers.
template <int K, bool kSum>
void ScanGroupsInRegisters(const int16_t* __restrict p, int64_t groups, Lanes& __restrict lanes) {
    Lanes8 mx[K], mn[K];
    Sums4 lo[K], hi[K];
    for (int k = 0; k < K; ++k) {
        mx[k] = Lanes8{} + static_cast<int16_t>(INT16_MIN);
        mn[k] = Lanes8{} + static_cast<int16_t>(INT16_MAX);
        lo[k] = hi[k] = Sums4{};
    }
    for (int64_t g = 0; g < groups; ++g, p += K * kVectorValues) {
        for (int k = 0; k < K; ++k) {
            Lanes8 v;
            std::memcpy(&v, p + k * kVectorValues, sizeof v);
            mx[k] = mx[k] > v ? mx[k] : v;
            mn[k] = mn[k] < v ? mn[k] : v;
            if constexpr (kSum) {
                lo[k] += WidenLow(v);
                hi[k] += WidenHigh(v);
            }
        }
    }
    for (int k = 0; k < K; ++k) {
        std::memcpy(lanes.mx + k * kVectorValues, &mx[k], sizeof mx[k]);
        std::memcpy(lanes.mn + k * kVectorValues, &mn[k], sizeof mn[k]);
        std::memcpy(lanes.sum + k * kVectorValues, &lo[k], sizeof lo[k]);
        std::memcpy(lanes.sum + k * kVectorValues + 4, &hi[k], sizeof hi[k]);
    }
}

// Longer groups (L values, up to kMaxLanes): the lanes in memory, a vector at a time.
template <bool kSum>
void ScanGroupsInMemory(const int16_t* __restrict p, int64_t groups, int L, Lanes& __restrict lanes) {
    for (int l = 0; l < L; ++l) {
        lanes.mx[l] = INT16_MIN;
        lanes.mn[l] = INT16_MAX;
        lanes.sum[l] = 0;
    }
    for (int64_t g = 0; g < groups; ++g, p += L) {
        for (int at = 0; at < L; at += kVectorValues) {
            Lanes8 v, mx, mn;
            std::memcpy(&v, p + at, sizeof v);
            std::memcpy(&mx, lanes.mx + at, sizeof mx);
            std::memcpy(&mn, lanes.mn + at, sizeof mn);
            mx = mx > v ? mx : v;
            mn = mn < v ? mn : v;
            std::memcpy(lanes.mx + at, &mx, sizeof mx);
            std::memcpy(lanes.mn + at, &mn, sizeof mn);
            if constexpr (kSum) {
                Sums4 lo, hi;
                std::memcpy(&lo, lanes.sum + at, sizeof lo);
                std::memcpy(&hi, lanes.sum + at + 4, sizeof hi);
                lo += WidenLow(v);
                hi += WidenHigh(v);
                std::memcpy(lanes.sum + at, &lo, sizeof lo);
                std::memcpy(lanes.sum + at + 4, &hi, sizeof hi);
            }
        }
    }
}

template <bool kSum>
void ScanGroups(const int16_t* p, int64_t groups, int L, Lanes& lanes) {
    switch (L / kVectorValues) {
        case 1: return ScanGroupsInRegisters<1, kSum>(p, groups, lanes);
        case 2: return ScanGroupsInRegisters<2, kSum>(p, groups, lanes);
        case 3: return ScanGroupsInRegisters<3, kSum>(p, groups, lanes);
        case kRegisterVectors: return ScanGroupsInRegisters<kRegisterVectors, kSum>(p, groups, lanes);
        default: return ScanGroupsInMemory<kSum>(p, groups, L, lanes);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)

// The sums are taken a pair of neighbouring values at a time (multiply-add): one sum of the even
// values alone and one of both values of each pair; an odd value's sum is their difference.
template <bool kSum>
[[gnu::target("avx512bw")]] void ScanGroupsWide(const int16_t* __restrict p, int64_t groups, Lanes& __restrict lanes) {
    __m512i mx = _mm512_set1_epi16(INT16_MIN), mn = _mm512_set1_epi16(INT16_MAX);
    __m512i even = _mm512_setzero_si512(), pairs = _mm512_setzero_si512();
    const __m512i evenOnly = _mm512_set1_epi32(1), both = _mm512_set1_epi16(1);
    for (int64_t g = 0, stretch = 0; g < groups; ++stretch) {
        for (const int64_t end = std::min(groups, g + kStretchGroups); g < end; ++g, p += kWideValues) {
            const __m512i v = _mm512_loadu_si512(p);
            mx = _mm512_max_epi16(mx, v);
            mn = _mm512_min_epi16(mn, v);
            if constexpr (kSum) {
                even = _mm512_add_epi32(even, _mm512_madd_epi16(v, evenOnly));
                pairs = _mm512_add_epi32(pairs, _mm512_madd_epi16(v, both));
            }
        }
        _mm512_store_si512(lanes.stretchMx[stretch], mx);
        _mm512_store_si512(lanes.stretchMn[stretch], mn);
    }
    _mm512_storeu_si512(lanes.mx, mx);
    _mm512_storeu_si512(lanes.mn, mn);
    if constexpr (kSum) {
        alignas(64) int32_t e[kWideValues / 2], b[kWideValues / 2];
        _mm512_store_si512(e, even);
        _mm512_store_si512(b, pairs);
        for (int i = 0; i < kWideValues / 2; ++i) {
            lanes.sum[2 * i] = e[i];
            lanes.sum[2 * i + 1] = b[i] - e[i];
        }
    }
}

// The first of `values` values (a multiple of kWideValues, from a row's first value) that equals v
// in one of the lanes set in `lanes` (bit l: lane l of each group); -1 when none does.
[[gnu::target("avx512bw")]] int64_t FirstEqualWide(const int16_t* p, int64_t values, int16_t v, uint32_t lanes) {
    const __m512i want = _mm512_set1_epi16(v);
    for (int64_t i = 0; i + kWideValues <= values; i += kWideValues) {
        const __mmask32 hit = _mm512_mask_cmpeq_epi16_mask(lanes, _mm512_loadu_si512(p + i), want);
        if (hit != 0) return i + std::countr_zero(static_cast<uint32_t>(hit));
    }
    return -1;
}

bool WideLanesAvailable() { return __builtin_cpu_supports("avx512bw"); }
#else
int64_t FirstEqualWide(const int16_t*, int64_t, int16_t, uint32_t) { return -1; }

template <bool kSum>
void ScanGroupsWide(const int16_t* p, int64_t groups, Lanes& lanes) {
    ScanGroups<kSum>(p, groups, kWideValues, lanes);
}

bool WideLanesAvailable() { return false; }
#endif

int GroupLength(int32_t chCount) {
    const int l = std::lcm(static_cast<int>(chCount), kVectorValues);
    return l <= kMaxLanes ? l : 0;  // 0: rows too long for lanes, each value is taken on its own
}

}  // namespace

bool ColumnReducer::WideLanes() { return WideLanesAvailable(); }

ColumnReducer::ColumnReducer(int32_t chCount, const std::vector<int32_t>& channels, bool withMean, bool wideLanes)
    : chCount_(chCount), withMean_(withMean), wide_(wideLanes && chCount > 0 && kWideValues % chCount == 0),
      groupValues_(wide_ ? kWideValues : GroupLength(chCount)) {
    for (int32_t ch : channels) {
        offsets_.push_back(ch - 1);
        uint32_t lanes = 0;
        if (wide_ && ch >= 1 && ch <= chCount)
            for (int l = ch - 1; l < kWideValues; l += chCount) lanes |= uint32_t{1} << l;
        wideLanes_.push_back(lanes);
    }
    run_.resize(offsets_.size());
    groupRows_ = groupValues_ > 0 ? groupValues_ / chCount_ : 0;
}

void ColumnReducer::Begin() { rows_ = 0; }

void ColumnReducer::Feed(const int16_t* rowData, int64_t rows) {
    if (rows < 1) return;
    const size_t m = offsets_.size();
    if (rows_ == 0) {
        // The column starts from its first sample, so a column whose samples all equal the extreme
        // of the type still records where its maximum and minimum lie.
        for (size_t j = 0; j < m; ++j) {
            Running& r = run_[j];
            const int16_t v = rowData[offsets_[j]];
            r.first = r.mx = r.mn = v;
            r.mxAt = r.mnAt = 0;
            r.sum = 0;
        }
    }
    for (Running& r : run_) r.mxFrom = r.mnFrom = -1;
    Lanes lanes;
    const int64_t chunkGroups = groupValues_ > 0 ? std::max<int64_t>(1, kChunkValues / groupValues_) : 0;
    const int64_t chunkRows = chunkGroups * groupRows_;
    int64_t at = 0;
    // Whole groups, a chunk at a time.
    while (chunkRows > 0 && rows - at >= groupRows_) {
        const int64_t groups = std::min(chunkGroups, (rows - at) / groupRows_);
        const int16_t* p = rowData + at * chCount_;
        if (wide_) {
            if (withMean_) ScanGroupsWide<true>(p, groups, lanes);
            else ScanGroupsWide<false>(p, groups, lanes);
        } else {
            if (withMean_) ScanGroups<true>(p, groups, groupValues_, lanes);
            else ScanGroups<false>(p, groups, groupValues_, lanes);
        }
        const int64_t taken = groups * groupRows_;
        // The rows of the chunk where lanes `l`'s extreme v first shows: with wide lanes, the first
        // stretch whose extreme so far reaches v; else the whole chunk.
        const auto firstStretch = [&](const int16_t (*soFar)[kWideValues], int l0, int16_t v, int64_t& from,
                                      int64_t& count) {
            from = at;
            count = taken;
            if (!wide_) return;
            const int64_t stretchRows = kStretchGroups * groupRows_;
            const int64_t stretches = (groups + kStretchGroups - 1) / kStretchGroups;
            for (int64_t st = 0; st < stretches; ++st) {
                for (int l = l0; l < kWideValues; l += chCount_) {
                    if (soFar[st][l] == v) {
                        from = at + st * stretchRows;
                        count = std::min(stretchRows, taken - st * stretchRows);
                        return;
                    }
                }
            }
        };
        for (size_t j = 0; j < m; ++j) {
            Running& r = run_[j];
            int16_t mx = INT16_MIN, mn = INT16_MAX;
            int64_t sum = 0;
            for (int l = offsets_[j]; l < groupValues_; l += chCount_) {
                mx = std::max(mx, lanes.mx[l]);
                mn = std::min(mn, lanes.mn[l]);
                sum += lanes.sum[l];
            }
            r.sum += sum;
            if (mx > r.mx) {
                r.mx = mx;
                firstStretch(lanes.stretchMx, offsets_[j], mx, r.mxFrom, r.mxRows);
            }
            if (mn < r.mn) {
                r.mn = mn;
                firstStretch(lanes.stretchMn, offsets_[j], mn, r.mnFrom, r.mnRows);
            }
        }
        at += taken;
    }
    // Rows left over (fewer than a group, or rows too long for lanes): each value on its own.
    if (at < rows) {
        for (size_t j = 0; j < m; ++j) {
            Running& r = run_[j];
            const int16_t* p = rowData + offsets_[j];
            for (int64_t i = at; i < rows; ++i) {
                const int16_t v = p[i * chCount_];
                r.sum += v;
                if (v > r.mx) {
                    r.mx = v;
                    r.mxFrom = i;
                    r.mxRows = 1;
                }
                if (v < r.mn) {
                    r.mn = v;
                    r.mnFrom = i;
                    r.mnRows = 1;
                }
            }
        }
    }
    // Where the extremes rose within these rows: the first row of the chunk that holds them. The
    // chunk is compared a vector at a time; only a vector holding the value anywhere is looked
    // into value by value.
    auto firstOf = [&](size_t j, int64_t from, int64_t count, int16_t v) {
        const int16_t* p = rowData + from * chCount_;
        const int64_t values = count * chCount_;
        // With wide lanes a chunk is whole groups of 32 values: one compare looks at the channel's
        // lanes of four rows or more at once.
        if (wide_ && values % kWideValues == 0) {
            const int64_t i = FirstEqualWide(p, values, v, wideLanes_[j]);
            if (i >= 0) return from + i / chCount_;
        }
        const auto at = [&](int64_t i) { return p[i] == v && i % chCount_ == offsets_[j]; };
        const Lanes8 want = Lanes8{} + v;
        int64_t i = 0;
        for (; i + kVectorValues <= values; i += kVectorValues) {
            Lanes8 x;
            std::memcpy(&x, p + i, sizeof x);
            const Lanes8 equal = x == want;
            uint64_t halves[2];
            std::memcpy(halves, &equal, sizeof halves);
            if ((halves[0] | halves[1]) == 0) continue;
            for (int64_t k = i; k < i + kVectorValues; ++k)
                if (at(k)) return from + k / chCount_;
        }
        for (; i < values; ++i)
            if (at(i)) return from + i / chCount_;
        return from;  // not reached: the chunk holds the value
    };
    for (size_t j = 0; j < m; ++j) {
        Running& r = run_[j];
        if (r.mxFrom >= 0) r.mxAt = rows_ + firstOf(j, r.mxFrom, r.mxRows, r.mx);
        if (r.mnFrom >= 0) r.mnAt = rows_ + firstOf(j, r.mnFrom, r.mnRows, r.mn);
        r.last = rowData[(rows - 1) * chCount_ + offsets_[j]];
    }
    rows_ += rows;
}

void ColumnReducer::Finish(int32_t col, int32_t read, const std::vector<WaveColumnData*>& records) const {
    if (rows_ < 1) return;
    std::vector<Channel> kept(run_.size());
    Keep(kept.data());
    Write(kept.data(), rows_, withMean_, col, read, records);
}

void ColumnReducer::Keep(Channel* kept) const {
    for (size_t j = 0; j < run_.size(); ++j) kept[j] = run_[j];
}

void ColumnReducer::Write(const Channel* kept, int64_t rows64, bool withMean, int32_t col, int32_t read,
                          const std::vector<WaveColumnData*>& records) {
    if (rows64 < 1) return;
    const auto c = static_cast<size_t>(col);
    const auto rows = static_cast<int32_t>(rows64);
    for (size_t j = 0; j < records.size(); ++j) {
        WaveColumnData& out = *records[j];
        const Channel& r = kept[j];
        out.MaxDat[c] = r.mx;
        out.MinDat[c] = r.mn;
        out.MaxCnt[c] = read + static_cast<int32_t>(r.mxAt);
        out.MinCnt[c] = read + static_cast<int32_t>(r.mnAt);
        out.FstDat[c] = r.first;
        out.DatCnt[c] = rows;
        out.StartCnt[c] = read;
        if (withMean) out.AveDat[c] = static_cast<double>(r.sum) / static_cast<double>(rows);
        out.LastDat = r.last;
        out.LastCnt = read + rows - 1;
    }
}

void ReduceColumn(const int16_t* rowData, int32_t rows, int32_t chCount, const std::vector<int32_t>& channels,
                  int32_t col, int32_t read, bool withMean, const std::vector<WaveColumnData*>& records) {
    if (rows < 1) return;
    ColumnReducer reducer(chCount, channels, withMean);
    reducer.Begin();
    reducer.Feed(rowData, rows);
    reducer.Finish(col, read, records);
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

// Whole rows of a data file read at a row position into `into`; fewer at the file's end or on a read
// error.
int64_t ReadRows(int fd, int32_t chCount, int16_t* into, int64_t row, int64_t rows) {
    const int64_t rowBytes = static_cast<int64_t>(chCount) * 2;
    auto* bytes = reinterpret_cast<unsigned char*>(into);
    const int64_t want = rows * rowBytes;
    int64_t have = 0;
    while (have < want) {
        const ssize_t n =
            ::pread(fd, bytes + have, static_cast<size_t>(want - have), static_cast<off_t>(row * rowBytes + have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += n;
    }
    const int64_t whole = have / rowBytes;
    if constexpr (std::endian::native != std::endian::little) {
        for (int64_t v = 0; v < whole * chCount; ++v) into[v] = static_cast<int16_t>(bytes[2 * v] | (bytes[2 * v + 1] << 8));
    }
    return whole;
}

// The columns of one data file, read and reduced on reading threads. The columns are cut into runs
// of about kRunBytes; each thread takes the next run not yet taken, reads it block by block into a
// block of its own and reduces each block straight away, while it is in the thread's cache. The
// calling thread takes each column in turn, reading runs itself while it would wait. A read error
// or the file's end ends the column it falls in, which keeps the rows read until then; the columns
// after it get no rows.
class ColumnReaders {
public:
    static constexpr int64_t kRunBytes = 1024 * 1024;
    // A reading thread beside the calling one for every kRunsPerThread runs of the range, at least
    // one and at most kMaxThreads. Threads copying from the page cache side by side share the
    // memory bus and each copies slower: on a range of a few hundred megabytes a third or fourth
    // reader costs more CPU time than the wall time it saves.
    static constexpr size_t kMaxThreads = 3;
    static constexpr size_t kRunsPerThread = 256;

    // columnRows[k]: the rows column k takes, from row firstRow of the file on.
    ColumnReaders(int fd, int64_t firstRow, std::vector<int32_t> columnRows, int32_t chCount,
                  const std::vector<int32_t>& channels, bool withMean)
        : fd_(fd), chCount_(chCount), channels_(channels), withMean_(withMean), firstRow_(firstRow),
          columnRows_(std::move(columnRows)), callerReducer_(chCount, channels, withMean) {
        try {
            const size_t columns = columnRows_.size();
            startRow_.assign(columns + 1, 0);
            for (size_t k = 0; k < columns; ++k) startRow_[k + 1] = startRow_[k] + columnRows_[k];
            const int64_t rowBytes = static_cast<int64_t>(chCount) * 2;
            runs_.push_back(0);
            for (size_t k = 1; k < columns; ++k) {
                if ((startRow_[k] - startRow_[runs_.back()]) * rowBytes >= kRunBytes) runs_.push_back(k);
            }
            runs_.push_back(columns);
            // A short range (a cut, a few samples) takes blocks no larger than itself.
            blockRows_ = std::max<int64_t>(1, std::min(kWaveReadBlockBytes / rowBytes, startRow_.back()));
            kept_.resize(columns * channels_.size());
            rowsRead_.assign(columns, 0);
            done_ = std::make_unique<std::atomic<bool>[]>(columns);
            // The calling thread reads a run too, so a range of one run starts no thread.
            const size_t runs = runs_.size() - 1;
            const size_t threads = std::min({kMaxThreads, runs - 1, std::max<size_t>(1, runs / kRunsPerThread)});
            // The blocks of the last reading are taken again rather than memory that is new to the
            // process, whose every page would fault on its first touch. The last is the caller's.
            for (size_t t = 0; t <= threads; ++t) {
                blocks_.emplace_back(static_cast<size_t>(blockRows_ * chCount_));
                if (!blocks_.back().data()) throw std::bad_alloc();
            }
            for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this, t] { Run(blocks_[t].data()); });
        } catch (...) {
            Stop();
            ::close(fd_);  // the readers own the file from the start
            throw;
        }
    }
    ~ColumnReaders() {
        Stop();
        ::close(fd_);
    }
    ColumnReaders(const ColumnReaders&) = delete;
    ColumnReaders& operator=(const ColumnReaders&) = delete;

    // Waits until column k is reduced; the rows it got (fewer than it takes where the file ended).
    // While runs remain untaken, the calling thread reads them itself rather than sleeping until
    // column k is done. Once every run is taken, a column not yet reduced is waited for with the
    // rest of its run, so the calling thread is woken once a run rather than once a column.
    int64_t Wait(size_t k) {
        while (!done_[k].load(std::memory_order_acquire) && ReadNextRun(blocks_.back().data(), callerReducer_)) {
        }
        if (!done_[k].load(std::memory_order_acquire)) {
            const size_t last = *std::upper_bound(runs_.begin(), runs_.end(), k) - 1;
            waitingFor_.store(static_cast<int64_t>(last));
            if (!done_[last].load()) {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return done_[last].load(); });
            }
            waitingFor_.store(-1);
        }
        return rowsRead_[k];
    }
    // Whether column k is reduced already (Wait would not block).
    bool Ready(size_t k) const { return done_[k].load(std::memory_order_acquire); }
    const ColumnReducer::Channel* Kept(size_t k) const { return &kept_[k * channels_.size()]; }

private:
    void Stop() {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    void Run(int16_t* block) {
        ColumnReducer reducer(chCount_, channels_, withMean_);
        while (ReadNextRun(block, reducer)) {
        }
    }

    // Reads and reduces the next run not yet taken, into `block`; false once every run is taken
    // (or the reading is stopped).
    bool ReadNextRun(int16_t* block, ColumnReducer& reducer) {
        const size_t run = nextRun_.fetch_add(1, std::memory_order_relaxed);
        if (run + 1 >= runs_.size()) return false;
        size_t k = runs_[run];
        const size_t end = runs_[run + 1];
        int64_t row = startRow_[k];
        bool ended = false;
        reducer.Begin();
        while (k < end) {
            if (stop_.load(std::memory_order_relaxed)) return false;
            const int64_t want = std::min(blockRows_, startRow_[end] - row);
            const int64_t got = ended ? 0 : ReadRows(fd_, chCount_, block, firstRow_ + row, want);
            ended = got < want;
            row += got;
            // The block's rows to the columns they belong to.
            for (int64_t at = 0; k < end;) {
                const int64_t take = std::min(columnRows_[k] - reducer.Rows(), got - at);
                reducer.Feed(block + at * chCount_, take);
                at += take;
                if (reducer.Rows() < columnRows_[k] && !ended) break;
                Publish(k++, reducer);
                reducer.Begin();
            }
        }
        return true;
    }

    void Publish(size_t k, const ColumnReducer& reducer) {
        reducer.Keep(&kept_[k * channels_.size()]);
        rowsRead_[k] = reducer.Rows();
        // Both sides store, then look at the other's store (sequentially consistent), so either the
        // waiting thread sees the column done or this thread sees it waiting.
        done_[k].store(true);
        if (waitingFor_.load() == static_cast<int64_t>(k)) {
            std::lock_guard<std::mutex> lock(mutex_);
            changed_.notify_one();
        }
    }

    const int fd_;
    const int32_t chCount_;
    const std::vector<int32_t> channels_;
    const bool withMean_;
    const int64_t firstRow_;
    const std::vector<int32_t> columnRows_;
    std::vector<int64_t> startRow_;  // the first row of each column within the range, then the range's end
    std::vector<size_t> runs_;       // the first column of each run, then the number of columns
    int64_t blockRows_ = 1;
    // The reduced columns, each written by one reading thread before it is marked done.
    std::vector<ColumnReducer::Channel> kept_;
    std::vector<int64_t> rowsRead_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::vector<platform::SpareArray<int16_t>> blocks_;  // one per reading thread, then the caller's
    ColumnReducer callerReducer_;  // the calling thread's, for the runs it reads itself
    std::atomic<size_t> nextRun_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int64_t> waitingFor_{-1};  // the column the calling thread waits for
    std::vector<std::thread> threads_;
};

// What one file of a selection is read as: the chosen channels and the rows of each column.
struct FileReading {
    std::vector<int32_t> channels;
    int32_t chCount = 0;
    std::vector<int32_t> columnRows;  // the rows each column takes, as long as every row exists
};

// File f's reading, of its chosen `channels` (its channel list read).
FileReading PlanFileReading(const WaveViewFileInfo& info, int32_t f, std::vector<int32_t> channels, int32_t columns,
                            int32_t total) {
    FileReading plan;
    plan.channels = std::move(channels);
    plan.chCount = info.ChCount[static_cast<size_t>(f)];
    // A channel outside the stored row would read another row's bytes or past the block.
    if (plan.chCount < 1) throw ViewerRunError("no channels stored per row");
    for (int32_t ch : plan.channels) {
        if (ch < 1 || ch > plan.chCount) throw ViewerRunError("channel outside the stored row");
    }
    for (int32_t k = 1, read = 0; k <= columns; ++k) {
        const int32_t n = RowsOfColumn(k, columns, total, read);
        if (n == 0) break;
        plan.columnRows.push_back(n);
        read += n;
    }
    return plan;
}

std::unique_ptr<ColumnReaders> StartFileReading(const WaveViewFileInfo& info, int32_t f, const FileReading& plan,
                                                bool withMean) {
    const int fd = ::open(DataFilePath(info.FilePath[static_cast<size_t>(f)]).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ViewerRunError("data file cannot be opened");
    return std::make_unique<ColumnReaders>(fd, static_cast<int64_t>(info.FstDatNum) - 1, plan.columnRows,
                                           plan.chCount, plan.channels, withMean);
}

// The viewed range's rows, or nothing when there is nothing to read.
std::optional<int32_t> ViewedRows(const WaveViewFileInfo& info, int32_t columns) {
    const int64_t total = static_cast<int64_t>(info.LstDatNum) - info.FstDatNum + 1;
    if (columns < 1 || info.FstDatNum < 1 || total < 1) return std::nullopt;
    return static_cast<int32_t>(total);
}

}  // namespace

// The first file's reading, begun before it is asked for, with what it was begun for.
struct WaveReadAhead {
    std::string path, chList;
    int32_t chCount, first, last, columns;
    bool withMean;
    std::unique_ptr<ColumnReaders> readers;

    bool ReadsAsAsked(const WaveViewFileInfo& info, int32_t askedColumns, bool askedMean) const {
        return path == info.FilePath[0] && chList == info.ChList[0] && chCount == info.ChCount[0] &&
               first == info.FstDatNum && last == info.LstDatNum && columns == askedColumns && withMean == askedMean;
    }
};

void WaveReadAheadDeleter::operator()(WaveReadAhead* ahead) const { delete ahead; }

WaveReadAheadPtr StartWaveReadAhead(const WaveViewFileInfo& info, int32_t columns, bool withMean) {
    try {
        const std::optional<int32_t> total = ViewedRows(info, columns);
        if (!total || CountViewFiles(info) < 1) return nullptr;
        const FileReading plan = PlanFileReading(info, 0, ChosenChannels(info.ChList[0]), columns, *total);
        WaveReadAheadPtr ahead(new WaveReadAhead{info.FilePath[0], info.ChList[0], info.ChCount[0], info.FstDatNum,
                                                 info.LstDatNum, columns, withMean, nullptr});
        ahead->readers = StartFileReading(info, 0, plan, withMean);
        return ahead;
    } catch (const std::exception&) {
        return nullptr;  // the reading itself finds the fault again and tells it
    }
}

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
                     const WaveReadHooks& hooks, WaveReadAheadPtr ahead) {
    const int32_t files = CountViewFiles(info);
    std::vector<std::vector<int32_t>> chosen;
    size_t combined = 0;
    for (int32_t f = 0; f < files; ++f) {
        chosen.push_back(ChosenChannels(info.ChList[static_cast<size_t>(f)]));
        combined += chosen.back().size();
    }
    out.assign(combined, WaveColumnData(columns));
    const std::optional<int32_t> total = ViewedRows(info, columns);
    if (!total) return true;  // nothing to show
    if (ahead && !ahead->ReadsAsAsked(info, columns, withMean)) ahead.reset();

    size_t chBase = 0;
    for (int32_t f = 0; f < files; ++f) {
        const FileReading plan = PlanFileReading(info, f, std::move(chosen[static_cast<size_t>(f)]), columns, *total);
        const auto& channels = plan.channels;
        const std::vector<int32_t>& columnRows = plan.columnRows;
        const std::unique_ptr<ColumnReaders> taken =
            f == 0 && ahead ? std::move(ahead->readers) : StartFileReading(info, f, plan, withMean);
        ColumnReaders& readers = *taken;
        std::vector<WaveColumnData*> records;
        for (size_t j = 0; j < channels.size(); ++j) records.push_back(&out[chBase + j]);

        int32_t read = 0;
        int32_t unserved = 0;  // columns drawn since events were last served
        for (size_t k = 0; k < columnRows.size(); ++k) {
            const int32_t n = columnRows[k];
            const int64_t rows = readers.Wait(k);
            // A data file shorter than its header says ends here: the columns it does not reach
            // stay unread rather than showing samples that do not exist.
            if (rows > 0) {
                ColumnReducer::Write(readers.Kept(k), rows, withMean, static_cast<int32_t>(k), read, records);
                if (hooks.columnDone)
                    hooks.columnDone(static_cast<int32_t>(chBase), static_cast<int32_t>(channels.size()), static_cast<int32_t>(k));
                // Events are served while the reading goes on rather than once a column: a column
                // takes microseconds to draw, a turn of the event loop about as long again.
                if (++unserved >= kWaveServeColumns || k + 1 >= columnRows.size() || !readers.Ready(k + 1)) {
                    unserved = 0;
                    if (hooks.serveEvents) hooks.serveEvents();
                }
            }
            if (rows < n) break;
            read += n;
            if (static_cast<int32_t>(k) + 1 >= columns) break;
            if (hooks.stopRequested && hooks.stopRequested()) return false;
        }
        chBase += channels.size();
    }
    return true;
}
