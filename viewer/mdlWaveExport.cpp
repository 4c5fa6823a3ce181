#include "viewer/mdlWaveExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlCardDownload.h"
#include "datafiles/mdlCsvWrite.h"
#include "viewer/WaveColumnData.h"

namespace {

constexpr size_t kRowsPerBlock = 4096;
constexpr size_t kOutputBlockBytes = 64 * 1024;

int32_t ErrnoOr(int32_t fallback) {
    const int32_t e = ErrnoToFileError(errno);
    return e ? e : fallback;
}

}  // namespace

// ---------------------------------------------------------------- ViewRowSource

struct ViewRowSource::Source {
    std::string path;
    int fd = -1;
    int32_t chCount = 0;
    std::vector<int32_t> channels;  // 1-based channel numbers of the row
    std::vector<unsigned char> buffer;
    size_t begin = 0, end = 0;
    bool eof = false;
};

ViewRowSource::ViewRowSource() = default;
ViewRowSource::~ViewRowSource() { close(); }

void ViewRowSource::close() {
    for (Source& s : sources_) {
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
    }
    sources_.clear();
    channels_ = 0;
}

int32_t ViewRowSource::open(const WaveViewFileInfo& info) {
    close();
    failedPath_.clear();
    const int32_t files = CountViewFiles(info);
    sources_.resize(static_cast<size_t>(files));
    for (int32_t f = 0; f < files; ++f) {
        Source& s = sources_[static_cast<size_t>(f)];
        try {
            s.channels = ChosenChannels(info.ChList[static_cast<size_t>(f)]);
        } catch (const ViewerRunError&) {
            return kErrTypeMismatch;
        }
        s.chCount = info.ChCount[static_cast<size_t>(f)];
        if (s.chCount < 1) return kErrTypeMismatch;
        for (int32_t c : s.channels) {
            if (c < 1 || c > s.chCount) return kErrTypeMismatch;
        }
        channels_ += static_cast<int32_t>(s.channels.size());
        s.path = DataFilePath(info.FilePath[static_cast<size_t>(f)]);
        s.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (s.fd < 0) {
            failedPath_ = s.path;
            return ErrnoOr(kErrFileNotFound);
        }
        if (info.FstDatNum > 1) {
            const off_t offset = static_cast<off_t>(info.FstDatNum - 1) * s.chCount * 2;
            if (::lseek(s.fd, offset, SEEK_SET) < 0) {
                failedPath_ = s.path;
                return ErrnoOr(kErrDeviceIO);
            }
        }
        s.buffer.resize(kRowsPerBlock * static_cast<size_t>(s.chCount) * 2);
    }
    return 0;
}

int32_t ViewRowSource::readRow(std::vector<int16_t>& values) {
    values.clear();
    for (Source& s : sources_) {
        const size_t rowBytes = static_cast<size_t>(s.chCount) * 2;
        if (s.end - s.begin < rowBytes) {
            // Keep the part of a row left at the end of the block and fill up behind it.
            const size_t kept = s.end - s.begin;
            std::copy(s.buffer.begin() + static_cast<std::ptrdiff_t>(s.begin),
                      s.buffer.begin() + static_cast<std::ptrdiff_t>(s.end), s.buffer.begin());
            s.begin = 0;
            s.end = kept;
            while (!s.eof && s.end < s.buffer.size()) {
                const ssize_t got = ::read(s.fd, s.buffer.data() + s.end, s.buffer.size() - s.end);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    failedPath_ = s.path;
                    return ErrnoOr(kErrDeviceIO);
                }
                if (got == 0) s.eof = true;
                s.end += static_cast<size_t>(got);
            }
            if (s.end - s.begin < rowBytes) {
                failedPath_ = s.path;
                return kErrInputPastEnd;
            }
        }
        const unsigned char* row = s.buffer.data() + s.begin;
        for (int32_t c : s.channels) {
            const unsigned char* p = row + static_cast<size_t>(c - 1) * 2;
            values.push_back(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
        }
        s.begin += rowBytes;
    }
    return 0;
}

// ---------------------------------------------------------------- ProgressSteps

ProgressSteps::ProgressSteps(int64_t rows) {
    for (int k = 1; k <= 100; ++k) {
        const auto mark = RoundToInt32(static_cast<double>(rows) / 100.0 * k);
        marks_[k] = mark ? *mark : INT32_MAX;
    }
}

int32_t ProgressSteps::stepAt(int64_t r) {
    if (next_ > 100 || r < marks_[next_]) return 0;
    return next_++;
}

// ---------------------------------------------------------------- save as data and header files

int32_t DataFileHoldsRows(const std::string& path, int32_t chCount, int32_t lastRow) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrnoOr(kErrFileNotFound);
    struct stat info {};
    const int statResult = ::fstat(fd, &info);
    const int32_t statError = statResult == 0 ? 0 : ErrnoOr(kErrDeviceIO);
    ::close(fd);
    if (statError) return statError;
    const int64_t needed = static_cast<int64_t>(lastRow < 0 ? 0 : lastRow) * (chCount < 0 ? 0 : chCount) * 2;
    return static_cast<int64_t>(info.st_size) >= needed ? 0 : kErrInputPastEnd;
}

namespace {

// Whether a header text passes the readers' check as it will stand in its file (WriteTextFile ends
// the last line).
bool HedTextReadsBack(const std::string& text) { return CheckHedText(text + "\r\n") == 0; }

}  // namespace

bool SavedHeaderReadsBack(const HedInfo& header) {
    std::string text;
    return MakeHedText(header, text, std::string()) == 0 && HedTextReadsBack(text);
}

std::string SavedHeaderRefusalText(const HedInfo& header) {
    const auto channels = ParseInt32(header.NumSeries);
    if (!channels || *channels < 1 || *channels > kHedMaxSeries) {
        // Says what the user can do as well: view fewer channels, or export the view as CSV.
        return GetText(202) + " " + header.NumSeries + " (1 - " + std::to_string(kHedMaxSeries) + ")\r\n" +
               GetText(162) + "\r\n" + GetText(834);
    }
    return GetText(248);
}

ViewWriteOutcome SaveViewAsData(const WaveViewFileInfo& info, const HedInfo& header,
                                const std::string& dataPath, const ViewSaveCallbacks& callbacks,
                                SaveRun* run) {
    ViewWriteOutcome outcome;
    const SavedPair pair = SavedPairPaths(dataPath, run);
    // What the save may replace: what the question agreed to, or what is there as it begins.
    PlaceRule dataRule, headerRule;
    if (run) {
        dataRule = run->RuleFor(pair.data, callbacks.confirmOverwrite);
        headerRule = run->RuleFor(pair.header, callbacks.confirmOverwrite);
    } else {
        dataRule = {false, HolderOf(pair.data), callbacks.confirmOverwrite};
        headerRule = {false, HolderOf(pair.header), callbacks.confirmOverwrite};
    }
    const std::string& hedPath = pair.header;
    auto fail = [&outcome](int32_t error, const std::string& path) {
        outcome.fileError = error;
        outcome.failedPath = path;
        return outcome;
    };
    // A data name with the header's extension, in any letter case, would have its header written
    // over its own data, or beside it as a second file a disk ignoring case cannot hold.
    if (IsHeaderFileName(pair.data)) return fail(kErrBadFileName, pair.data);
    // The header is made before anything is written: a pair the program would refuse to open again
    // (more than 64 channels, say) is not written at all.
    std::string text;
    // DATASET is the saved file's base name, whatever the letter case of the header replaced.
    if (MakeHedText(header, text, SavedHeaderPath(pair.data)) != 0) return fail(kErrBadFileName, hedPath);
    if (!HedTextReadsBack(text)) {
        outcome.headerRefused = true;
        return outcome;
    }
    const int64_t rows = static_cast<int64_t>(info.LstDatNum) - info.FstDatNum + 1;
    ViewRowSource source;
    if (const int32_t e = source.open(info)) return fail(e, source.failedPath());
    StagedFile out(pair.data);
    if (const int32_t e = out.open()) return fail(e, pair.data);

    std::vector<uint8_t> block;
    block.reserve(kOutputBlockBytes + 256);
    std::vector<int16_t> values;
    ProgressSteps steps(rows);
    for (int64_t r = 0; r < rows; ++r) {
        if (const int32_t e = source.readRow(values)) return fail(e, source.failedPath());
        for (int16_t v : values) {
            const auto u = static_cast<uint16_t>(v);
            block.push_back(static_cast<uint8_t>(u & 0xFF));
            block.push_back(static_cast<uint8_t>(u >> 8));
        }
        if (block.size() >= kOutputBlockBytes) {
            if (const int32_t e = out.write(block.data(), block.size())) return fail(e, pair.data);
            block.clear();
        }
        if (const int32_t step = steps.stepAt(r); step && callbacks.progressed) callbacks.progressed(step);
    }
    if (!block.empty()) {
        if (const int32_t e = out.write(block.data(), block.size())) return fail(e, pair.data);
    }
    source.close();

    // The header first, then the data (CommitPair: a No about either name leaves both as they were).
    StagedFile headerFile(hedPath);
    int32_t placed = headerFile.open();
    if (placed == 0) placed = headerFile.write(TextFileBytes(text));
    bool headerFailed = true;
    if (placed == 0) placed = CommitPair(headerFile, headerRule, out, dataRule, &headerFailed);
    if (placed == kPlaceRefused) {
        outcome.refused = true;
        return outcome;
    }
    if (placed != 0) return fail(placed, headerFailed ? hedPath : pair.data);
    outcome.written = {pair.data, hedPath};
    return outcome;
}

// ---------------------------------------------------------------- CSV export

int64_t ViewCsvFileCount(int64_t rows, int32_t division) {
    return division < 1 || rows < 1 ? 0 : (rows + division - 1) / division;
}

std::string ViewCsvFileName(const std::string& csvPath, int64_t number) {
    return CsvNumberedName(CutFileExtension(csvPath), number);
}

namespace {

// The file name without its folder and without its extension (".csv").
std::string DataSetOfCsv(const std::string& path) {
    const std::string name = CutFileExtension(path);
    return name.substr(name.find_last_of('/') + 1);
}

}  // namespace

ViewWriteOutcome ExportViewCsv(const WaveViewFileInfo& info, const HedInfo& header, const ViewCsvRequest& request,
                               const ViewCsvCallbacks& callbacks) {
    ViewWriteOutcome outcome;
    const int64_t rows = static_cast<int64_t>(info.LstDatNum) - info.FstDatNum + 1;
    const int32_t rate = info.SampleRate;
    if (rate < 1) {  // times are divided by the rate; a negative one would run backwards
        outcome.fileError = kErrDivisionByZero;
        return outcome;
    }
    // No row to export (the last sample before the first), or no rows per numbered file.
    if (rows < 1 || (request.divided && request.divisionCount < 1)) {
        outcome.fileError = kErrInvalidCall;
        return outcome;
    }
    ViewRowSource source;
    if ((outcome.fileError = source.open(info)) != 0) {
        outcome.failedPath = source.failedPath();
        return outcome;
    }

    // The folder is read once, for the question and for every file written: each numbered name is
    // made as its file begins, and the question looks the numbered files up among the folder's names.
    SaveRun run;
    run.beforeRead = callbacks.readingFolder;
    std::string undivided;
    PlaceRule place;              // how the output being written takes its name
    bool numberedAgreed = false;  // Yes to the one question about the numbered files
    if (request.divided) {
        const std::string base = CutFileExtension(request.csvPath);
        const size_t slash = base.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash);
        const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
        if (run.Folder(folder).HoldsNumbered(name, ViewCsvFileCount(rows, request.divisionCount), ".csv")) {
            if (callbacks.confirmOverwrite && !callbacks.confirmOverwrite(base + "_****.csv")) {
                outcome.refused = true;
                return outcome;
            }
            numberedAgreed = true;
        }
    } else {
        const SaveTarget target = PrepareSave(request.csvPath, callbacks.confirmOverwrite, &run);
        if (target.refused) {
            outcome.refused = true;
            return outcome;
        }
        undivided = target.path;
        place = target.rule;
    }
    // The file written as output file i (0-based): the numbered name in whatever letter case the
    // folder holds it.
    auto pathOf = [&](size_t i) {
        return request.divided ? SavedFilePath(ViewCsvFileName(request.csvPath, static_cast<int64_t>(i) + 1), &run)
                               : undivided;
    };

    std::vector<float> slopes(static_cast<size_t>(source.channelCount()), 1.0f);
    if (request.useCoeff && !ParseCsvSlopes(header.Slope, source.channelCount(), slopes)) {
        outcome.fileError = kErrTypeMismatch;
        return outcome;
    }

    const int64_t perFile = request.divided ? request.divisionCount : rows;
    CsvOutputFile out;
    size_t fileIndex = 0;
    std::string path;  // of the output file being written
    int64_t rowInFile = 0;
    auto startFile = [&](size_t i) -> int32_t {
        const int64_t firstRow = static_cast<int64_t>(i) * perFile;
        const int64_t fileRows = std::min<int64_t>(perFile, rows - firstRow);
        path = pathOf(i);
        // A numbered file replaces what holds its name as it begins when the question covered the
        // numbered files; any other file that takes an output's name is asked about.
        if (request.divided) place = {false, numberedAgreed ? HolderOf(path) : NameHolder{}, {}};
        if (!callbacks.confirmOverwrite && !place.agreed.present) place.agreed = HolderOf(path);
        place.askAgain = callbacks.confirmOverwrite;
        HedInfo hed = header;
        if (request.divided) {
            hed.DataSet = DataSetOfCsv(path);
            hed.NumSamps = std::to_string(fileRows);
        }
        if (const int32_t e = out.create(path)) return e;
        if (callbacks.fileStarted) callbacks.fileStarted(path);
        rowInFile = 0;
        return out.write(Utf8ToCp932(MakeCsvBlockHeader(hed, info.FstDatNum - 1 + firstRow, fileRows, rate)));
    };
    // A failure names the file it concerns: the output file being written, or the source that
    // could not be read.
    auto fail = [&](int32_t error, const std::string& path) {
        out.discard();
        outcome.fileError = error;
        outcome.failedPath = path;
        return outcome;
    };

    // A name taken since its check and kept by the user ends the export as a No before does; the
    // files finished before stay.
    auto refusedOr = [&](int32_t error) {
        if (error != kPlaceRefused) return fail(error, path);
        outcome.refused = true;
        return outcome;
    };

    if (const int32_t e = startFile(0)) return fail(e, path);
    std::vector<int16_t> values;
    std::string line;
    CsvRowTexts texts(request.useCoeff, slopes);
    ProgressSteps steps(rows);
    for (int64_t r = 0; r < rows; ++r) {
        if (const int32_t e = source.readRow(values)) return fail(e, source.failedPath());
        line.clear();
        texts.appendRow(line, rowInFile + 1, values);
        line += "\r\n";
        if (const int32_t e = out.write(line)) return fail(e, path);
        ++rowInFile;
        if (rowInFile == perFile && r < rows - 1) {
            if (const int32_t e = out.commit(place)) return refusedOr(e);
            outcome.written.push_back(path);
            run.Wrote(path);
            ++fileIndex;
            if (const int32_t e = startFile(fileIndex)) return fail(e, path);
        }
        if (const int32_t step = steps.stepAt(r); step && callbacks.progressed) callbacks.progressed(step);
    }
    if (const int32_t e = out.commit(place)) return refusedOr(e);
    outcome.written.push_back(path);
    return outcome;
}
