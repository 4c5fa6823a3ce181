// The per-pixel-column reduction of a viewer: the viewed samples of every chosen channel are read
// once, column by column, and kept only as a few numbers per column. Cursors, measurements and
// redraws work on these numbers and never read the data files again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/mdlWaveDataWork.h"

// The reduction of one channel over C columns. A column that was never read keeps the initial
// values (MaxDat -32768, MinDat 32767, DatCnt 0, the rest 0).
struct WaveColumnData {
    std::vector<int16_t> MaxDat;   // largest raw sample of the column
    std::vector<int16_t> MinDat;   // smallest raw sample
    std::vector<double> AveDat;    // mean of the raw samples (screen reduction only)
    std::vector<int16_t> FstDat;   // first raw sample
    std::vector<int32_t> MaxCnt;   // position of the first maximum within the viewed range
    std::vector<int32_t> MinCnt;   // position of the first minimum
    std::vector<int32_t> StartCnt; // position of the column's first sample
    std::vector<int32_t> DatCnt;   // samples in the column
    int16_t LastDat = 0;           // the last raw sample read: of the viewed range, or where a short file ends
    int32_t LastCnt = -1;          // its position within the viewed range; -1 while nothing is read

    WaveColumnData() = default;
    explicit WaveColumnData(int32_t columns) { Reset(columns); }
    void Reset(int32_t columns);
    int32_t Columns() const { return static_cast<int32_t>(MaxDat.size()); }
    bool IsRead(int32_t col) const { return DatCnt[static_cast<size_t>(col)] > 0; }
};

// A run-time failure of the viewer's reading or drawing (a file that cannot be opened, a slope
// that is not a number or is zero, a rate of 0). It ends the work in progress without a message.
class ViewerRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How many rows column k (1-based) of C columns takes when `read` of `total` viewed rows have been
// taken by the columns before it; 0 when the range is used up before this column (k > total).
// Column k < C ends at Int(k x total / C); the last column takes the rest; every read column takes
// at least one row, so a range shorter than the graph fills exactly `total` columns.
int32_t RowsOfColumn(int32_t k, int32_t columns, int32_t total, int32_t read);

// The reduction of one column of interleaved rows (`chCount` values a row) for the chosen channels
// (1-based numbers), fed the column's rows in one or more runs as they come into memory.
class ColumnReducer {
public:
    // wideLanes: rows whose length divides 32 are taken 32 values at a time with the processor's
    // 512-bit vector instructions (only where it has them); else 8 at a time.
    ColumnReducer(int32_t chCount, const std::vector<int32_t>& channels, bool withMean, bool wideLanes = WideLanes());
    // Whether this processor has the 512-bit vector instructions the wide lanes need.
    static bool WideLanes();
    // A new column.
    void Begin();
    // The next `rows` rows of the column; they need to stay in memory only during the call.
    void Feed(const int16_t* rowData, int64_t rows);
    int64_t Rows() const { return rows_; }
    // Writes the column into column `col` of records[j] for chosen channel j; `read` is the position
    // of its first row within the viewed range. Nothing when no row was fed.
    void Finish(int32_t col, int32_t read, const std::vector<WaveColumnData*>& records) const;

    // A column's reduction of one chosen channel, kept to be written later, by another thread than
    // the one that fed it.
    struct Channel {
        int16_t first = 0, last = 0, mx = 0, mn = 0;
        int64_t mxAt = 0, mnAt = 0, sum = 0;  // the extremes' first rows within the column
    };
    // Copies the column's reduction into kept[0 .. chosen channels - 1].
    void Keep(Channel* kept) const;
    // What Finish writes, from a kept column of `rows` rows (nothing when rows < 1).
    static void Write(const Channel* kept, int64_t rows, bool withMean, int32_t col, int32_t read,
                      const std::vector<WaveColumnData*>& records);

private:
    struct Running : Channel {
        // The rows of the current run where the largest (smallest) value last rose (fell): -1 none.
        int64_t mxFrom = -1, mxRows = 0, mnFrom = -1, mnRows = 0;
    };
    int32_t chCount_;
    bool withMean_;
    bool wide_;
    int groupValues_;  // values of a group of whole rows taken lane by lane; 0 when rows are too long
    int64_t groupRows_ = 0;
    std::vector<int32_t> offsets_;
    std::vector<uint32_t> wideLanes_;  // with wide lanes: the lanes of each chosen channel, a bit each
    std::vector<Running> run_;
    int64_t rows_ = 0;
};

// The size of the blocks a data file is read in (whole rows of at most this many bytes, at least one
// row): half a processor's second-level cache or less, and few enough reads that their system calls
// do not count. Reading threads, and the calling thread while it would wait, take runs of whole
// columns in turn and reduce each block as soon as it is read, while it is still in their cache;
// the calling thread takes the reduced columns in order.
constexpr int64_t kWaveReadBlockBytes = 512 * 1024;
// The most columns drawn one after the other without serving events, when the reading is ahead of
// the drawing (a few milliseconds of drawing at most).
constexpr int32_t kWaveServeColumns = 32;

// Reduces one column of `rows` interleaved rows (`chCount` values a row) into column `col` of the
// records of the chosen channels: channel j of the column is value channels[j] - 1 of each row
// (1-based channel numbers) and goes into records[j]. `read` is the position of the first row
// within the viewed range (the column's last row sets LastDat and LastCnt, so after the reading
// they hold the last sample that exists). With withMean the column's mean goes into AveDat.
void ReduceColumn(const int16_t* rowData, int32_t rows, int32_t chCount, const std::vector<int32_t>& channels,
                  int32_t col, int32_t read, bool withMean, const std::vector<WaveColumnData*>& records);

// The data file of a selection entry: path & ".DAT" as it exists under any letter case (the exact
// name preferred, as the data file chooser finds it), else path & ".DAT".
std::string DataFilePath(const std::string& pathWithoutExtension);
// The header file likewise (".HED", ".hed", ".Hed").
std::string HeaderFilePath(const std::string& pathWithoutExtension);

// The chosen channels of a selection entry's list "1,3,4"; an item that is not a whole number
// raises ViewerRunError.
std::vector<int32_t> ChosenChannels(const std::string& chList);

struct WaveReadHooks {
    // After every column of a file: the columns `col` of the combined channels chBase .. chBase + m - 1
    // are reduced (draw them, show them).
    std::function<void(int32_t chBase, int32_t m, int32_t col)> columnDone;
    // After a column whose next one is not reduced yet (the caller would wait for the reading), and
    // after every kWaveServeColumns columns at the latest: serve events.
    std::function<void()> serveEvents;
    // Asked after every column but a file's last: true ends the whole reading.
    std::function<bool()> stopRequested;
};

// The reading of a selection's first file begun ahead of ReadWaveColumns, while the window that
// shows it is still being made: its reading threads start at once. Dropping it stops them.
struct WaveReadAhead;
struct WaveReadAheadDeleter {
    void operator()(WaveReadAhead* ahead) const;
};
using WaveReadAheadPtr = std::unique_ptr<WaveReadAhead, WaveReadAheadDeleter>;
// Begins reading the first file of the selection as ReadWaveColumns would read it into `columns`
// columns; nothing when that file cannot be read so (ReadWaveColumns then finds out and tells).
WaveReadAheadPtr StartWaveReadAhead(const WaveViewFileInfo& info, int32_t columns, bool withMean);

// Reads the viewed range of every file of the selection into `columns` columns of one record per
// combined channel (the records are created anew). A reading begun ahead for the same selection,
// columns and mean is taken over for the first file; one begun for anything else is dropped.
// Files are read one after the other; the hooks are called on the calling thread, column after
// column. Rows missing at the end of a short data file end that file's reading: its remaining
// columns stay unread. Returns true when every file was read to its end, false when
// stopRequested ended the reading. Failures raise ViewerRunError after the file is closed; what
// was reduced until then stays in `out`.
bool ReadWaveColumns(const WaveViewFileInfo& info, int32_t columns, bool withMean, std::vector<WaveColumnData>& out,
                     const WaveReadHooks& hooks, WaveReadAheadPtr ahead = nullptr);
