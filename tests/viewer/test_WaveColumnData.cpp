// The per-column reduction of the data files against a brute-force reduction of the same samples.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/viewer/ViewerFixtures.h"
#include "viewer/WaveColumnData.h"

using viewertest::Rows;

namespace {

// ReadWaveColumns on a thread of its own, waited for a bounded time: a reading whose column is
// never published would wait for it forever, and the test then fails within seconds instead of
// hanging until the test runner gives up. A reading that does not end is left behind on its
// detached thread, with the state it writes into.
bool ReadWithin(const WaveViewFileInfo& info, int32_t columns, bool withMean, std::vector<WaveColumnData>& out,
                const WaveReadHooks& hooks, WaveReadAheadPtr ahead = nullptr) {
    constexpr auto kBound = std::chrono::seconds(20);
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool complete = false;
        std::vector<WaveColumnData> out;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    std::thread([state, info, columns, withMean, hooks, ahead = std::move(ahead)]() mutable {
        bool complete = false;
        std::exception_ptr error;
        try {
            complete = ReadWaveColumns(info, columns, withMean, state->out, hooks, std::move(ahead));
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->complete = complete;
        state->error = error;
        state->done = true;
        state->ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->ended.wait_for(lock, kBound, [&] { return state->done; })) {
        ADD_FAILURE() << "the reading did not end within " << kBound.count()
                      << " s: a column it waits for was never published";
        return false;
    }
    out = std::move(state->out);
    if (state->error) std::rethrow_exception(state->error);
    return state->complete;
}


// Straight from the rule: column k < C ends at Int(k x N / C), the last column takes the rest, a
// column takes at least one row, and columns past the N-th are not read.
std::vector<std::pair<int, int>> OracleColumns(int total, int columns) {
    std::vector<std::pair<int, int>> spans;  // [first, end) row of each read column
    int start = 0;
    for (int k = 1; k <= columns && k <= total; ++k) {
        int end = k < columns ? static_cast<int>(std::floor(k * (static_cast<double>(total) / columns))) : total;
        if (end - start < 1) end = start + 1;
        spans.emplace_back(start, end);
        start = end;
    }
    return spans;
}

// The reduction done the slow way: every column's samples gathered and searched on their own.
std::vector<WaveColumnData> OracleReduce(const Rows& rows, int first, int last, const std::vector<int>& channels,
                                         int columns) {
    const int total = last - first + 1;
    std::vector<WaveColumnData> out(channels.size(), WaveColumnData(columns));
    const auto spans = OracleColumns(total, columns);
    for (size_t j = 0; j < channels.size(); ++j) {
        for (size_t c = 0; c < spans.size(); ++c) {
            std::vector<int16_t> v;
            for (int r = spans[c].first; r < spans[c].second; ++r) v.push_back(rows[first - 1 + r][channels[j] - 1]);
            const auto mx = std::max_element(v.begin(), v.end());  // the first of equal maxima
            const auto mn = std::min_element(v.begin(), v.end());
            out[j].MaxDat[c] = *mx;
            out[j].MinDat[c] = *mn;
            out[j].MaxCnt[c] = spans[c].first + static_cast<int>(mx - v.begin());
            out[j].MinCnt[c] = spans[c].first + static_cast<int>(mn - v.begin());
            out[j].FstDat[c] = v.front();
            out[j].StartCnt[c] = spans[c].first;
            out[j].DatCnt[c] = static_cast<int>(v.size());
            out[j].AveDat[c] = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        }
        out[j].LastDat = rows[last - 1][channels[j] - 1];
    }
    return out;
}

void ExpectSame(const WaveColumnData& got, const WaveColumnData& want) {
    ASSERT_EQ(got.Columns(), want.Columns());
    for (int c = 0; c < got.Columns(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_EQ(got.MaxDat[c], want.MaxDat[c]);
        EXPECT_EQ(got.MinDat[c], want.MinDat[c]);
        EXPECT_EQ(got.MaxCnt[c], want.MaxCnt[c]);
        EXPECT_EQ(got.MinCnt[c], want.MinCnt[c]);
        EXPECT_EQ(got.FstDat[c], want.FstDat[c]);
        EXPECT_EQ(got.StartCnt[c], want.StartCnt[c]);
        EXPECT_EQ(got.DatCnt[c], want.DatCnt[c]);
        EXPECT_DOUBLE_EQ(got.AveDat[c], want.AveDat[c]);
    }
    EXPECT_EQ(got.LastDat, want.LastDat);
}

WaveViewFileInfo OneFile(const std::string& base, const std::string& chList, int chCount, int first, int last) {
    WaveViewFileInfo info;
    info.FilePath[0] = base;
    info.ChList[0] = chList;
    info.ChCount[0] = chCount;
    info.FstDatNum = first;
    info.LstDatNum = last;
    info.SampleRate = 1000;
    return info;
}

}  // namespace

TEST(RowsOfColumn, SplitsTheRangeAsTheGraphDemands) {
    struct Case {
        const char* name;
        int total, columns;
        std::vector<int> firstCounts;  // rows of the first columns
        int readColumns;               // columns that take rows
        int lastCount;                 // rows of the last read column
    };
    const Case cases[] = {
        {"10000 samples on 600 columns", 10000, 600, {16, 17, 17, 16, 17}, 600, 17},
        {"5 samples on 600 columns", 5, 600, {1, 1, 1, 1, 1}, 5, 1},
        {"599 samples on 600 columns", 599, 600, {1, 1, 1}, 599, 1},
        {"as many samples as columns", 600, 600, {1, 1, 1}, 600, 1},
        {"one column takes everything", 7, 1, {7}, 1, 7},
        {"one sample", 1, 24, {1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> counts;
        int read = 0;
        for (int k = 1;; ++k) {
            const int n = RowsOfColumn(k, c.columns, c.total, read);
            if (n == 0) break;
            counts.push_back(n);
            read += n;
            if (k >= c.columns) break;
        }
        ASSERT_EQ(static_cast<int>(counts.size()), c.readColumns);
        EXPECT_EQ(read, c.total) << "every viewed sample lands in exactly one column";
        for (size_t i = 0; i < c.firstCounts.size(); ++i) EXPECT_EQ(counts[i], c.firstCounts[i]) << "column " << i;
        EXPECT_EQ(counts.back(), c.lastCount);
    }
}

TEST(ReadWaveColumns, EqualsBruteForceOnAwkwardFixtures) {
    kmtest::TempFolder dir;
    // Two channels whose extremes sit on column edges, repeat, or fill a column with the type's
    // own extreme; a third channel that is flat.
    Rows rows;
    for (int r = 0; r < 97; ++r) {
        int16_t a = static_cast<int16_t>((r * 37) % 200 - 100);
        int16_t b = static_cast<int16_t>(r % 5 == 0 ? 300 : -300);  // equal maxima in each column
        if (r == 16 || r == 17) a = 32767;                          // a maximum on both sides of an edge
        if (r == 33) a = -32768;
        if (r >= 40 && r < 50) b = -32768;                          // a column of nothing but the minimum
        if (r >= 60 && r < 70) b = 32767;
        rows.push_back({a, b, 7});
    }
    viewertest::WriteDat(dir / "A.DAT", rows);
    struct Case {
        const char* name;
        int first, last, columns;
        std::string chList;
    };
    const Case cases[] = {
        {"more samples than columns", 1, 97, 6, "1,2,3"},
        {"columns of a few samples each", 1, 97, 24, "1,2"},
        {"fewer samples than columns", 1, 20, 48, "1,2,3"},
        {"exactly one sample a column", 1, 24, 24, "2,1"},
        {"range starting inside the file", 17, 90, 10, "2"},
        {"one column", 5, 96, 1, "1,3"},
        {"last sample only", 97, 97, 24, "1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> channels;
        for (int32_t ch : ChosenChannels(c.chList)) channels.push_back(ch);
        std::vector<WaveColumnData> got;
        ASSERT_TRUE(ReadWithin(OneFile(dir / "A", c.chList, 3, c.first, c.last), c.columns, true, got, {}));
        const auto want = OracleReduce(rows, c.first, c.last, channels, c.columns);
        ASSERT_EQ(got.size(), want.size());
        for (size_t j = 0; j < got.size(); ++j) {
            SCOPED_TRACE("channel " + std::to_string(j));
            ExpectSame(got[j], want[j]);
        }
    }
}

TEST(ReadWaveColumns, ColumnOfOnlyTheTypeMinimumStillRecordsWhereItsExtremesLie) {
    kmtest::TempFolder dir;
    Rows rows(20, std::vector<int16_t>{0});
    for (int r = 10; r < 20; ++r) rows[r][0] = INT16_MIN;
    viewertest::WriteDat(dir / "M.DAT", rows);
    std::vector<WaveColumnData> got;
    ASSERT_TRUE(ReadWithin(OneFile(dir / "M", "1", 1, 1, 20), 2, true, got, {}));
    EXPECT_EQ(got[0].MaxDat[1], INT16_MIN);
    EXPECT_EQ(got[0].MaxCnt[1], 10) << "not the position of the first viewed sample";
    EXPECT_EQ(got[0].MinCnt[1], 10);
}

TEST(ReadWaveColumns, FilesFollowEachOtherInTheCombinedList) {
    kmtest::TempFolder dir;
    const Rows a = viewertest::SignalRows(300);
    Rows b;
    for (int r = 0; r < 300; ++r) b.push_back({static_cast<int16_t>(r), static_cast<int16_t>(-r)});
    viewertest::WriteDat(dir / "A.DAT", a);
    viewertest::WriteDat(dir / "b.dat", b);  // found by its lower-case extension
    WaveViewFileInfo info = OneFile(dir / "A", "3,1", 4, 11, 260);
    info.FilePath[1] = dir / "b";
    info.ChList[1] = "2";
    info.ChCount[1] = 2;
    info.FilePath[3] = dir / "ignored";  // behind the first empty entry
    info.ChList[3] = "1";
    std::vector<std::tuple<int, int, int>> done;
    WaveReadHooks hooks;
    hooks.columnDone = [&](int32_t chBase, int32_t m, int32_t col) { done.emplace_back(chBase, m, col); };
    std::vector<WaveColumnData> got;
    ASSERT_TRUE(ReadWithin(info, 40, true, got, hooks));
    ASSERT_EQ(got.size(), 3u);
    const auto wantA = OracleReduce(a, 11, 260, {3, 1}, 40);
    const auto wantB = OracleReduce(b, 11, 260, {2}, 40);
    ExpectSame(got[0], wantA[0]);
    ExpectSame(got[1], wantA[1]);
    ExpectSame(got[2], wantB[0]);
    ASSERT_EQ(done.size(), 80u) << "every column of the first file's channels, then of the second's";
    EXPECT_EQ(done[0], std::make_tuple(0, 2, 0));
    EXPECT_EQ(done[39], std::make_tuple(0, 2, 39));
    EXPECT_EQ(done[40], std::make_tuple(2, 1, 0));
}

TEST(ReadWaveColumns, StopRequestEndsAfterTheCurrentColumnButNotAtAFilesLastColumn) {
    kmtest::TempFolder dir;
    viewertest::WriteDat(dir / "A.DAT", viewertest::SignalRows(100));
    WaveViewFileInfo info = OneFile(dir / "A", "1", 4, 1, 100);
    info.FilePath[1] = dir / "A";
    info.ChList[1] = "2";
    info.ChCount[1] = 4;
    struct Case {
        const char* name;
        int stopAfter;  // stop becomes true once this many columns are done
        int columnsDone;
        bool complete;
    };
    const Case cases[] = {
        {"stop after the third column", 3, 3, false},
        {"stop during a file's last column goes on with the next file", 10, 11, false},
        {"never stopped", 1000, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int done = 0;
        WaveReadHooks hooks;
        hooks.columnDone = [&](int32_t, int32_t, int32_t) { ++done; };
        hooks.stopRequested = [&] { return done >= c.stopAfter; };
        std::vector<WaveColumnData> got;
        EXPECT_EQ(ReadWithin(info, 10, true, got, hooks), c.complete);
        EXPECT_EQ(done, c.columnsDone);
    }
}

TEST(ReadWaveColumns, DataFileShorterThanItsHeaderLeavesTheMissingColumnsUnread) {
    kmtest::TempFolder dir;
    const Rows rows = viewertest::SignalRows(35);
    viewertest::WriteDat(dir / "S.DAT", rows);
    std::string bytes = kmtest::ReadBytes(dir / "S.DAT");
    kmtest::WriteBytes(dir / "S.DAT", bytes + "\x01");  // a torn last row is not a sample
    std::vector<WaveColumnData> got;
    ASSERT_TRUE(ReadWithin(OneFile(dir / "S", "1", 4, 1, 100), 10, true, got, {}));
    const auto want = OracleReduce(rows, 1, 30, {1}, 3);  // 100 rows on 10 columns: 10 rows a column
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(got[0].MaxDat[c], want[0].MaxDat[c]);
        EXPECT_EQ(got[0].MinCnt[c], want[0].MinCnt[c]);
    }
    EXPECT_EQ(got[0].DatCnt[3], 5) << "the column the file ends in keeps the rows that exist";
    EXPECT_EQ(got[0].LastCnt, 34) << "the last sample that exists";
    EXPECT_EQ(got[0].LastDat, rows[34][0]);
    for (int c = 4; c < 10; ++c) EXPECT_FALSE(got[0].IsRead(c)) << c;
}

TEST(ReadWaveColumns, UnusableSelectionsFailWithoutReading) {
    kmtest::TempFolder dir;
    viewertest::WriteDat(dir / "A.DAT", viewertest::SignalRows(10));
    struct Case {
        const char* name;
        WaveViewFileInfo info;
    };
    const Case cases[] = {
        {"missing data file", OneFile(dir / "none", "1", 4, 1, 10)},
        {"channel beyond the stored row", OneFile(dir / "A", "5", 4, 1, 10)},
        {"channel 0", OneFile(dir / "A", "0", 4, 1, 10)},
        {"channel list item not a number", OneFile(dir / "A", "1,x", 4, 1, 10)},
        {"no channels per row", OneFile(dir / "A", "1", 0, 1, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WaveColumnData> got;
        EXPECT_THROW(ReadWithin(c.info, 10, true, got, {}), ViewerRunError);
        // Begun ahead, such a reading does not begin, and the reading itself still tells.
        WaveReadAheadPtr ahead = StartWaveReadAhead(c.info, 10, true);
        EXPECT_EQ(ahead, nullptr);
        EXPECT_THROW(ReadWithin(c.info, 10, true, got, {}, std::move(ahead)), ViewerRunError);
    }
}

TEST(ReadWaveColumns, EqualsBruteForceAcrossChunksAndReadBlocks) {
    // Files of a few read blocks, with rows of 1 and 4 values (taken 32 lanes at a time), of 3
    // (96 lanes) and of 9 (too long for lanes): columns spanning block edges and columns of a few
    // hundred rows, in which equal extremes repeat in every chunk and block, the type's extremes sit
    // on both sides of block edges and on chunk edges, and a sawtooth puts the extremes at the ends.
    kmtest::TempFolder dir;
    for (const int chCount : {1, 3, 4, 9}) {
        const int blockRows = static_cast<int>(kWaveReadBlockBytes / (2 * chCount));
        const int total = blockRows * 2 + blockRows / 2 + 17;
        Rows rows(static_cast<size_t>(total), std::vector<int16_t>(static_cast<size_t>(chCount)));
        uint32_t h = 12345;
        for (int r = 0; r < total; ++r) {
            for (int j = 0; j < chCount; ++j) {
                h = h * 1103515245u + 12345u;
                int16_t v = static_cast<int16_t>(static_cast<int>((h >> 16) % 5) - 2);
                if (j % 3 == 2) v = static_cast<int16_t>((r * 7) % 65536 - 32768);
                rows[static_cast<size_t>(r)][static_cast<size_t>(j)] = v;
            }
        }
        for (int j = 1; j < chCount || j == 1; j += 3) {
            const auto jj = static_cast<size_t>(std::min(j, chCount - 1));
            for (int k = 1; k <= 2; ++k) {
                rows[static_cast<size_t>(k * blockRows - 1)][jj] = INT16_MAX;
                rows[static_cast<size_t>(k * blockRows)][jj] = INT16_MAX;
                rows[static_cast<size_t>(k * blockRows + 1)][jj] = INT16_MIN;
            }
            for (int r : {511, 512, 1023, 1024, 2048, 4095, 4096, 8191, 8192, total - 1})
                rows[static_cast<size_t>(r)][jj] = r % 2 ? INT16_MIN : INT16_MAX;
        }
        const std::string name = "R" + std::to_string(chCount);
        viewertest::WriteDat(dir / (name + ".DAT"), rows);
        std::string chList;
        std::vector<int> channels;
        for (int ch = chCount; ch >= 1; --ch) {
            chList += (chList.empty() ? "" : ",") + std::to_string(ch);
            channels.push_back(ch);
        }
        for (const int columns : {3, 250}) {
            for (const int first : {1, 7777}) {
                SCOPED_TRACE(std::to_string(chCount) + " values a row, " + std::to_string(columns) + " columns from row " +
                             std::to_string(first));
                for (const bool withMean : {true, false}) {
                    std::vector<WaveColumnData> got;
                    ASSERT_TRUE(ReadWithin(OneFile(dir / name, chList, chCount, first, total), columns, withMean, got, {}));
                    auto want = OracleReduce(rows, first, total, channels, columns);
                    ASSERT_EQ(got.size(), want.size());
                    for (size_t j = 0; j < got.size(); ++j) {
                        SCOPED_TRACE("channel " + std::to_string(channels[j]));
                        if (!withMean) std::fill(want[j].AveDat.begin(), want[j].AveDat.end(), 0.0);
                        ExpectSame(got[j], want[j]);
                    }
                }
            }
        }
    }
}

TEST(ColumnReducer, AColumnFedInPiecesEqualsTheColumnFedWhole) {
    // Rows reach the reduction in runs that end anywhere: inside a group of lanes, on a chunk edge,
    // one row at a time. The extremes' first rows must not depend on where a run ended.
    Rows rows;
    for (int r = 0; r < 3000; ++r) {
        const auto a = static_cast<int16_t>(r % 2048 == 1500 || r == 2600 ? 900 : (r * 37) % 11);
        const auto b = static_cast<int16_t>(r >= 512 && r < 1024 ? -7 : (r * 13) % 5);
        rows.push_back({a, b, static_cast<int16_t>(1000 - r), static_cast<int16_t>(r)});
    }
    std::vector<int16_t> flat;
    for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
    const std::vector<int32_t> channels = {4, 1, 2, 3};
    const auto want = OracleReduce(rows, 1, 3000, {4, 1, 2, 3}, 1);
    // Both widths of lanes, whichever this processor takes by itself.
    for (const bool wide : {false, ColumnReducer::WideLanes()}) {
        for (const int piece : {1, 3, 7, 8, 64, 511, 512, 513, 1024, 2999, 3000}) {
            SCOPED_TRACE("runs of " + std::to_string(piece) + " rows" + (wide ? ", wide lanes" : ""));
            std::vector<WaveColumnData> got(4, WaveColumnData(1));
            std::vector<WaveColumnData*> records;
            for (auto& g : got) records.push_back(&g);
            ColumnReducer reducer(4, channels, true, wide);
            reducer.Begin();
            for (int r = 0; r < 3000; r += piece) reducer.Feed(flat.data() + static_cast<size_t>(r) * 4, std::min(piece, 3000 - r));
            reducer.Finish(0, 0, records);
            for (size_t j = 0; j < got.size(); ++j) {
                SCOPED_TRACE("channel " + std::to_string(channels[j]));
                ExpectSame(got[j], want[j]);
            }
        }
    }
}

TEST(ColumnReducer, TheFirstOfEqualExtremesIsFoundWhereverItLiesInAChunk) {
    // A column of two chunks (2048 rows of 4 values each) where each channel's largest and smallest
    // value show first at one row and again later, in the same stretch of rows or in a later one:
    // the first row is the one recorded, whichever part of its chunk it lies in.
    struct Case {
        int first, again;
    };
    const Case cases[] = {{0, 5},       {1, 2047},    {255, 256},   {256, 257},   {257, 4095}, {511, 1536},
                          {512, 513},   {1000, 1001}, {1791, 1792}, {2047, 2048}, {2048, 2049}, {2300, 3000},
                          {3839, 3840}, {4094, 4095}};
    for (const bool wide : {false, ColumnReducer::WideLanes()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("first at row " + std::to_string(c.first) + ", again at " + std::to_string(c.again) +
                         (wide ? ", wide lanes" : ""));
            Rows rows;
            for (int r = 0; r < 4096; ++r)
                rows.push_back({static_cast<int16_t>(r % 7), static_cast<int16_t>(-(r % 5)), static_cast<int16_t>(r % 3),
                                static_cast<int16_t>(r % 11 - 5)});
            // Channel 1 and 4 take the case's largest value, channels 2 and 3 its smallest; channel 4
            // also has its smallest where channel 1 has its largest.
            for (const int r : {c.first, c.again}) {
                rows[static_cast<size_t>(r)][0] = 30000;
                rows[static_cast<size_t>(r)][1] = -30000;
                rows[static_cast<size_t>(4095 - r)][2] = -30000;
                rows[static_cast<size_t>(r)][3] = 29999;
                rows[static_cast<size_t>(4095 - r)][3] = -29999;
            }
            std::vector<int16_t> flat;
            for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
            const std::vector<int32_t> channels = {1, 2, 3, 4};
            const auto want = OracleReduce(rows, 1, 4096, {1, 2, 3, 4}, 1);
            std::vector<WaveColumnData> got(4, WaveColumnData(1));
            std::vector<WaveColumnData*> records;
            for (auto& g : got) records.push_back(&g);
            ColumnReducer reducer(4, channels, true, wide);
            reducer.Begin();
            reducer.Feed(flat.data(), 4096);
            reducer.Finish(0, 0, records);
            EXPECT_EQ(got[0].MaxCnt[0], c.first);
            EXPECT_EQ(got[1].MinCnt[0], c.first);
            for (size_t j = 0; j < got.size(); ++j) {
                SCOPED_TRACE("channel " + std::to_string(channels[j]));
                ExpectSame(got[j], want[j]);
            }
        }
    }
}

TEST(ColumnReducer, TheMeanOfALongColumnOfTheTypesExtremesIsExact) {
    // Every lane of a chunk adds up the most values it ever takes, each as large as the type holds:
    // no sum may wrap, whatever the row length and lane width.
    for (const int chCount : {1, 2, 4, 3, 9}) {
        const int kRows = 3'000'000 / chCount;  // more values than a 32-bit sum of the type's extremes holds
        for (const int16_t v : {INT16_MIN, INT16_MAX}) {
            const std::vector<int16_t> flat(static_cast<size_t>(kRows) * chCount, v);
            std::vector<int32_t> channels(static_cast<size_t>(chCount));
            std::iota(channels.begin(), channels.end(), 1);
            for (const bool wide : {false, ColumnReducer::WideLanes()}) {
                SCOPED_TRACE(std::to_string(chCount) + " values a row of " + std::to_string(v) + (wide ? ", wide lanes" : ""));
                std::vector<WaveColumnData> got(channels.size(), WaveColumnData(1));
                std::vector<WaveColumnData*> records;
                for (auto& g : got) records.push_back(&g);
                ColumnReducer reducer(chCount, channels, true, wide);
                reducer.Begin();
                reducer.Feed(flat.data(), kRows);
                reducer.Finish(0, 0, records);
                for (const auto& g : got) EXPECT_EQ(g.AveDat[0], v);
            }
        }
    }
}

namespace {

// Four channels of noise around zero with the type's extremes scattered through them (repeated, so
// the first of equal extremes counts), over `total` rows.
Rows NoisyRows(int total) {
    Rows rows(static_cast<size_t>(total), std::vector<int16_t>(4));
    uint32_t h = 777;
    for (auto& row : rows) {
        for (auto& v : row) {
            h = h * 1103515245u + 12345u;
            v = static_cast<int16_t>(static_cast<int>((h >> 16) % 2001) - 1000);
            if ((h >> 8) % 4099 == 0) v = (h >> 4) % 2 ? INT16_MAX : INT16_MIN;
        }
    }
    return rows;
}

}  // namespace

TEST(ReadWaveColumns, EqualsBruteForceWhenReadOnSeveralThreads) {
    // A file of several megabytes is read in runs of columns by more than one thread; the columns
    // come out in order and each equals the slow reduction, wherever the runs and blocks end.
    kmtest::TempFolder dir;
    const int total = 600'003;
    const Rows rows = NoisyRows(total);
    viewertest::WriteDat(dir / "N.DAT", rows);
    struct Case {
        int first, columns;
        std::string chList;
        std::vector<int> channels;
    };
    const Case cases[] = {
        {1, 1056, "1,2,3,4", {1, 2, 3, 4}},
        {12345, 3001, "4,2", {4, 2}},
        {3, 7, "3", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns from row " + std::to_string(c.first));
        std::vector<int> order;
        std::vector<size_t> servedAfter;  // the columns drawn at each serving of events
        WaveReadHooks hooks;
        hooks.columnDone = [&](int32_t, int32_t, int32_t col) { order.push_back(col); };
        hooks.serveEvents = [&] { servedAfter.push_back(order.size()); };
        std::vector<WaveColumnData> got;
        ASSERT_TRUE(ReadWithin(OneFile(dir / "N", c.chList, 4, c.first, total), c.columns, true, got, hooks));
        std::vector<int> want(static_cast<size_t>(c.columns));
        std::iota(want.begin(), want.end(), 0);
        EXPECT_EQ(order, want);
        // Events are served after a column, never twice in a row, at most a few columns apart and
        // after the last one.
        ASSERT_FALSE(servedAfter.empty());
        EXPECT_EQ(servedAfter.back(), order.size());
        for (size_t i = 0, before = 0; i < servedAfter.size(); before = servedAfter[i++]) {
            EXPECT_GT(servedAfter[i], before) << "serving " << i;
            EXPECT_LE(servedAfter[i] - before, static_cast<size_t>(kWaveServeColumns)) << "serving " << i;
        }
        const auto oracle = OracleReduce(rows, c.first, total, c.channels, c.columns);
        ASSERT_EQ(got.size(), oracle.size());
        for (size_t j = 0; j < got.size(); ++j) ExpectSame(got[j], oracle[j]);
    }
}

TEST(ReadWaveColumns, AFileEndingInsideARunOfAnotherThreadEndsTheReadingCleanly) {
    // The file ends in the middle of the second run of columns, while other threads read the runs
    // after it: what exists is read right, the column the file ends in keeps its one row, and no
    // column after it is read, whichever thread reached its rows first.
    kmtest::TempFolder dir;
    const int total = 1'000'000;
    const Rows rows = NoisyRows(total);
    const int columns = 500;       // 2000 rows a column
    const int keptRows = 150'001;  // 75 whole columns and one row of the next
    viewertest::WriteDat(dir / "T.DAT", Rows(rows.begin(), rows.begin() + keptRows));
    std::vector<int> order;
    WaveReadHooks hooks;
    hooks.columnDone = [&](int32_t, int32_t, int32_t col) { order.push_back(col); };
    std::vector<WaveColumnData> got;
    ASSERT_TRUE(ReadWithin(OneFile(dir / "T", "1,2,3,4", 4, 1, total), columns, true, got, hooks));
    std::vector<int> want(76);
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(order, want) << "every column with rows, in order, and no other";
    const auto oracle = OracleReduce(rows, 1, total, {1, 2, 3, 4}, columns);
    for (size_t j = 0; j < got.size(); ++j) {
        SCOPED_TRACE("channel " + std::to_string(j));
        for (int c = 0; c < 75; ++c) {
            EXPECT_EQ(got[j].DatCnt[c], oracle[j].DatCnt[c]) << c;
            EXPECT_EQ(got[j].MaxDat[c], oracle[j].MaxDat[c]) << c;
            EXPECT_EQ(got[j].MinCnt[c], oracle[j].MinCnt[c]) << c;
        }
        EXPECT_EQ(got[j].DatCnt[75], 1) << "the column the file ends in keeps the row that exists";
        EXPECT_EQ(got[j].LastCnt, keptRows - 1);
        EXPECT_EQ(got[j].LastDat, rows[keptRows - 1][j]);
        for (int after = 76; after < columns; ++after) EXPECT_FALSE(got[j].IsRead(after)) << after;
    }
}

TEST(ReadWaveColumns, AReadingBegunAheadIsTakenOverOnlyForWhatItWasBegunFor) {
    // A reading begun ahead holds its file open: with the file moved away after it began, the
    // reading that takes it over still reads every column, and a reading asked for anything else
    // opens the file anew and finds it gone.
    kmtest::TempFolder dir;
    const int total = 600'003;  // several runs of columns, so reading threads start
    const Rows rows = NoisyRows(total);
    viewertest::WriteDat(dir / "N.DAT", rows);
    Rows second;
    for (int r = 0; r < total; ++r) second.push_back({static_cast<int16_t>(r % 1000), static_cast<int16_t>(-(r % 777))});
    viewertest::WriteDat(dir / "S.DAT", second);
    const WaveViewFileInfo begun = OneFile(dir / "N", "1,2,3,4", 4, 1, total);
    WaveViewFileInfo twoFiles = begun;
    twoFiles.FilePath[1] = dir / "S";
    twoFiles.ChList[1] = "2";
    twoFiles.ChCount[1] = 2;
    struct Case {
        const char* name;
        WaveViewFileInfo asked;
        int columns;
        bool withMean, takenOver;
    };
    const auto with = [&](auto change) {
        WaveViewFileInfo info = begun;
        change(info);
        return info;
    };
    const Case cases[] = {
        {"the same", begun, 1056, true, true},
        {"a second file after it, read anew", twoFiles, 1056, true, true},
        {"other columns", begun, 1000, true, false},
        {"without the mean", begun, 1056, false, false},
        {"another first row", with([](WaveViewFileInfo& i) { i.FstDatNum = 2; }), 1056, true, false},
        {"another last row", with([](WaveViewFileInfo& i) { i.LstDatNum = total - 1; }), 1056, true, false},
        {"other channels", with([](WaveViewFileInfo& i) { i.ChList[0] = "4,2"; }), 1056, true, false},
        {"another file", with([&](WaveViewFileInfo& i) { i.FilePath[0] = dir / "M"; }), 1056, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveReadAheadPtr ahead = StartWaveReadAhead(begun, 1056, true);
        ASSERT_NE(ahead, nullptr);
        std::filesystem::rename(dir / "N.DAT", dir / "moved.DAT");
        std::vector<int> order;
        WaveReadHooks hooks;
        hooks.columnDone = [&](int32_t chBase, int32_t, int32_t col) {
            if (chBase == 0) order.push_back(col);
        };
        std::vector<WaveColumnData> got;
        if (c.takenOver) {
            ASSERT_TRUE(ReadWithin(c.asked, c.columns, c.withMean, got, hooks, std::move(ahead)));
            std::vector<int> want(static_cast<size_t>(c.columns));
            std::iota(want.begin(), want.end(), 0);
            EXPECT_EQ(order, want);
            const auto oracle = OracleReduce(rows, 1, total, {1, 2, 3, 4}, c.columns);
            for (size_t j = 0; j < oracle.size(); ++j) ExpectSame(got[j], oracle[j]);
            if (!c.asked.FilePath[1].empty()) {
                ASSERT_EQ(got.size(), 5u);
                ExpectSame(got[4], OracleReduce(second, 1, total, {2}, c.columns)[0]);
            }
        } else {
            EXPECT_THROW(ReadWithin(c.asked, c.columns, c.withMean, got, hooks, std::move(ahead)), ViewerRunError);
        }
        std::filesystem::rename(dir / "moved.DAT", dir / "N.DAT");
    }
}

TEST(ReadWaveColumns, AReadingBegunAheadCanBeDroppedWhileItReads) {
    // A viewer that goes before it draws drops the reading it began: its threads stop and the file
    // is closed, at any point of the reading.
    kmtest::TempFolder dir;
    const int total = 2'000'000;
    viewertest::WriteDat(dir / "N.DAT", NoisyRows(total));
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) {
        WaveReadAheadPtr ahead = StartWaveReadAhead(OneFile(dir / "N", "1,3", 4, 1 + i, total), 1056, true);
        ASSERT_NE(ahead, nullptr);
        if (i % 2) std::this_thread::yield();
    }
    EXPECT_EQ(openFiles(), before) << "every file the readings opened is closed again";
}
