#include "datafiles/mdlCsvWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"

namespace {

// Output is gathered into blocks of this size before each write.
constexpr size_t kBlockBytes = 1 << 20;

std::string TimeText(int64_t index, int32_t rate, const std::string& pattern) {
    const double seconds = static_cast<double>(index) / static_cast<double>(rate);
    return pattern.empty() ? GeneralText(seconds) : FormatNumber(seconds, pattern);
}

void AppendInteger(std::string& line, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, end);
}

}  // namespace

std::string MakeCsvTimeLine(int64_t firstIndex, int64_t lastIndex, int32_t rate) {
    const std::string pattern = GetTimeFormat(rate);
    return "CSV Data," + TimeText(firstIndex, rate, pattern) + "sec - " + TimeText(lastIndex, rate, pattern) + "sec";
}

std::string MakeCsvBlockHeader(const HedInfo& hed, int64_t firstIndex, int64_t rowCount, int32_t rate) {
    std::string header;
    MakeCsvHeader(hed, header);
    return MakeCsvTimeLine(firstIndex, firstIndex + rowCount - 1, rate) + "\r\n" + header + "\r\n," + hed.Series +
           "\r\n";
}

std::string FileFailureText(const std::string& path, int32_t fileError) {
    const std::string text = fileError == kErrInputPastEnd ? GetText(250) : GetFileErrorText(fileError);
    return path.empty() ? text : path + "\r\n" + text;
}

std::string CsvNumberedName(const std::string& base, int64_t number) { return NumberedFileName(base, number, ".csv"); }

void AppendCsvValue(std::string& line, int16_t sample, bool physical, float slope) {
    line += ',';
    if (physical) {
        char text[kGeneralTextMax];
        line.append(text, WriteGeneralText(text, static_cast<float>(sample) * slope));
    } else {
        AppendInteger(line, sample);
    }
}

CsvRowTexts::CsvRowTexts(bool physical, const std::vector<float>& slopes)
    : physical_(physical), slopes_(slopes), direct_(slopes.size(), 0), texts_(slopes.size()) {}

void CsvRowTexts::make(Text& text, size_t channel, int16_t sample) const {
    // A float's general text is at most 13 characters ("-1.234568E-38"), a sample's 6.
    char made[kGeneralTextMax + 1];
    made[0] = ',';
    const char* end = physical_ ? WriteGeneralText(made + 1, static_cast<float>(sample) * slopes_[channel])
                                : std::to_chars(made + 1, made + sizeof made, sample).ptr;
    text.length = static_cast<char>(end - made);
    std::memcpy(text.bytes, made, static_cast<size_t>(end - made));
}

const CsvRowTexts::Text& CsvRowTexts::textOf(size_t channel, int16_t sample) {
    if (direct_[channel] < kDirectValues) {
        ++direct_[channel];
        make(scratch_, channel, sample);
        return scratch_;
    }
    std::vector<std::unique_ptr<Page>>& pages = texts_[channel];
    if (pages.empty()) pages.resize(65536 / kPageValues);
    const auto index = static_cast<size_t>(sample + 32768);
    std::unique_ptr<Page>& page = pages[index / kPageValues];
    if (!page) page.reset(new Page);  // default-initialised: only the lengths are set, to 0
    Text& text = (*page)[index % kPageValues];
    if (text.length == 0) make(text, channel, sample);
    return text;
}

char* CsvRowTexts::writeRow(char* out, int64_t rowNumber, const std::vector<int16_t>& samples) {
    out = std::to_chars(out, out + 24, rowNumber).ptr;
    for (size_t c = 0; c < samples.size(); ++c) {
        const Text& text = textOf(c, samples[c]);
        std::memcpy(out, text.bytes, sizeof text.bytes);  // a whole slot: one fixed-size copy
        out += text.length;
    }
    return out;
}

void CsvRowTexts::appendRow(std::string& line, int64_t rowNumber, const std::vector<int16_t>& samples) {
    const size_t start = line.size();
    line.resize(start + maxRowBytes(samples.size()));
    char* end = writeRow(line.data() + start, rowNumber, samples);
    line.resize(static_cast<size_t>(end - line.data()));
}

bool ParseCsvSlopes(const std::string& slopeList, int32_t channelCount, std::vector<float>& slopes) {
    slopes.clear();
    for (int32_t c = 1; c <= channelCount; ++c) {
        const auto slope = ParseSingle(GetCsvItem(slopeList, c));
        if (!slope) return false;
        slopes.push_back(*slope);
    }
    return true;
}

// --- CsvOutputFile ---

int32_t CsvOutputFile::create(const std::string& path) {
    discard();
    staged_ = std::make_unique<StagedFile>(path);
    buffer_.clear();
    // The buffer grows with the output: a small file takes a small buffer, a long one settles at
    // about two blocks after a few doublings.
    return error_ = staged_->open();
}

int32_t CsvOutputFile::flush() {
    if (error_ == 0 && !buffer_.empty()) {
        error_ = staged_->write(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size());
    }
    buffer_.clear();
    return error_;
}

int32_t CsvOutputFile::write(std::string_view bytes) {
    if (error_ != 0) return error_;
    if (!staged_) return error_ = kErrBadFileName;
    buffer_.append(bytes);
    if (buffer_.size() >= kBlockBytes) return flush();
    return 0;
}

int32_t CsvOutputFile::commit(const PlaceRule& rule) {
    if (!staged_) return error_ = kErrBadFileName;
    if (flush() == 0) error_ = staged_->commit(rule);
    staged_.reset();
    return error_;
}

void CsvOutputFile::discard() {
    staged_.reset();
    buffer_.clear();
    error_ = 0;
}

// --- DataFileRowReader ---

DataFileRowReader::~DataFileRowReader() { close(); }

int32_t DataFileRowReader::open(const std::string& path) {
    close();
    if (path.empty() || path.find('\0') != std::string::npos) return kErrBadFileName;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return ErrnoToFileError(errno);
    struct stat info {};
    const bool known = ::fstat(fd_, &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
        close();
        return kErrFileNotFound;
    }
    // A file smaller than a block is read in a block of its own size (a row longer than the block
    // grows it): a block of the full size would be cleared for a few bytes.
    constexpr size_t kSmallestBlock = 4096;
    const auto fileBytes = known && S_ISREG(info.st_mode)
                               ? static_cast<uint64_t>(std::max<off_t>(info.st_size, 0))
                               : uint64_t{kBlockBytes};
    buffer_.resize(static_cast<size_t>(std::clamp<uint64_t>(fileBytes, kSmallestBlock, kBlockBytes)));
    begin_ = end_ = 0;
    return 0;
}

int32_t DataFileRowReader::readRow(std::vector<int16_t>& row) {
    if (fd_ < 0) return kErrFileNotFound;
    const size_t needed = row.size() * 2;
    if (end_ - begin_ < needed) {
        std::copy(buffer_.begin() + static_cast<ptrdiff_t>(begin_), buffer_.begin() + static_cast<ptrdiff_t>(end_),
                  buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
        if (buffer_.size() < needed) buffer_.resize(needed);
        while (end_ < needed) {
            const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (n > 0) {
                end_ += static_cast<size_t>(n);
            } else if (n == 0) {
                return kErrInputPastEnd;
            } else if (errno != EINTR) {
                return ErrnoToFileError(errno);
            }
        }
    }
    const unsigned char* p = buffer_.data() + begin_;
    for (size_t c = 0; c < row.size(); ++c, p += 2) {
        row[c] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    begin_ += needed;
    return 0;
}

void DataFileRowReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
}

// --- The writing of one recording ---

namespace {

bool DividesInto(const CsvWriteRequest& request, int64_t totalRows) {
    return request.divided && (request.divideRule == CsvDivideRule::WheneverChecked || totalRows > request.divisionSize);
}

}  // namespace

std::string CsvOutputName(const CsvWriteRequest& request, int64_t totalRows) {
    // Without a run the name is only fitted to the folder: no earlier file of a run can be met.
    const SaveRun alone;
    const SaveRun& run = request.run ? *request.run : alone;
    const bool divide = DividesInto(request, totalRows) && request.divisionSize > 0;
    RecordingFiles files;
    if (divide) {
        files.numbered = (totalRows + request.divisionSize - 1) / request.divisionSize;
        files.numberedEnding = ".csv";
    } else {
        files.endings = {".csv"};
    }
    return run.FreeName(request.targetFolder, request.name, files);
}

CsvWriteOutcome WriteRecordingCsv(const CsvWriteRequest& request, const CsvWriteCallbacks& callbacks) {
    CsvWriteOutcome outcome;
    auto fail = [&outcome](int32_t error) {
        outcome.result = CsvWriteResult::Failed;
        outcome.fileError = error;
        return outcome;
    };
    // A name taken since it was checked and kept by the user ends the writing as a No before does.
    auto refusedOr = [&outcome, &fail](int32_t error) {
        if (error != kPlaceRefused) return fail(error);
        outcome.result = CsvWriteResult::Refused;
        return outcome;
    };
    if (!IsPlainFileName(request.name)) return fail(kErrBadFileName);
    const auto rate = ParseInt32(request.source.Rate);
    const auto numSamps = ParseInt32(request.source.NumSamps);
    const auto numSeries = ParseInt32(request.source.NumSeries);
    if (!rate || !numSamps || !numSeries || *numSeries < 1) return fail(kErrTypeMismatch);
    if (*rate == 0) return fail(kErrDivisionByZero);
    const int64_t total = *numSamps;
    const int64_t d = request.divisionSize;
    if (request.divided && d < 1) return fail(kErrInvalidCall);
    const bool divide = DividesInto(request, total);
    // Never a file this run has written already (RUN.csv of RUN.DAT for run.dat), and never a name
    // the folder cannot store: refused before anything is read or written.
    const std::string name = CsvOutputName(request, total);
    if (name.empty()) return fail(kErrBadFileName);

    DataFileRowReader reader;
    if (const int32_t error = reader.open(request.dataPath)) return fail(error);

    const std::string folder = AddBackslash(request.targetFolder);
    // The folder is read once for every file this recording writes (and, with a run, for the
    // run's other recordings too).
    SaveRun alone;
    SaveRun& run = request.run ? *request.run : alone;
    HedInfo output = request.source;
    CsvOutputFile file;
    PlaceRule place;  // how the file being written takes its name
    int32_t fileNo = 1;

    // Opens output file `fileNo` and writes its block header. Done, Refused or Failed.
    auto beginFile = [&]() -> CsvWriteResult {
        const std::string stem = divide ? CsvNumberedName(name, fileNo) : name + ".csv";
        const bool ask = divide || request.overwriteAsk == CsvOverwriteAsk::EveryFile;
        // The file asked about is the file written: the one of that name in any letter case.
        const SaveTarget target = PrepareSave(
            folder + stem, ask ? callbacks.confirmOverwrite : std::function<bool(const std::string&)>(), &run);
        if (target.refused) return CsvWriteResult::Refused;
        const std::string& path = target.path;
        place = target.rule;
        // Without a question here the file replaces what its caller asked about (the run holds the
        // agreement); with no question at all, what is there as it begins. A file that takes the
        // name later is asked about, or stops the writing.
        if (!callbacks.confirmOverwrite) place.agreed = HolderOf(path);
        place.askAgain = callbacks.confirmOverwrite;
        int64_t first = 0;
        int64_t rows = total;
        if (divide) {
            first = d * (fileNo - 1);
            rows = std::min(d, total - first);
            output.DataSet = CutRight(stem, 4);
            output.NumSamps = std::to_string(rows);
        }
        outcome.lastPath = path;
        if (const int32_t error = file.create(path)) {
            outcome.fileError = error;
            return CsvWriteResult::Failed;
        }
        if (const int32_t error = file.write(Utf8ToCp932(MakeCsvBlockHeader(output, first, rows, *rate)))) {
            outcome.fileError = error;
            return CsvWriteResult::Failed;
        }
        return CsvWriteResult::Done;
    };

    if (const CsvWriteResult begun = beginFile(); begun != CsvWriteResult::Done) {
        outcome.result = begun;
        return outcome;
    }
    std::vector<float> slopes;
    if (!ParseCsvSlopes(request.source.Slope, *numSeries, slopes)) return fail(kErrTypeMismatch);

    // Ten progress steps; step s is reached after the row past its mark.
    int64_t marks[11] = {};
    for (int s = 1; s <= 10; ++s) {
        marks[s] = RoundToInt32(static_cast<double>(total) / 10.0 * s - 2).value_or(0);
    }
    int step = 0;
    if (callbacks.started) callbacks.started(outcome.lastPath);

    std::vector<int16_t> row(static_cast<size_t>(*numSeries));
    CsvRowTexts texts(request.physical, slopes);
    std::vector<char> line(CsvRowTexts::maxRowBytes(row.size()) + 2);
    int64_t rowsInFile = 0;
    for (int64_t k = 0; k < total; ++k) {
        if (const int32_t error = reader.readRow(row)) return fail(error);
        char* end = texts.writeRow(line.data(), k + 1 - (divide ? d * (fileNo - 1) : 0), row);
        *end++ = '\r';
        *end++ = '\n';
        if (const int32_t error = file.write(std::string_view(line.data(), static_cast<size_t>(end - line.data())))) {
            return fail(error);
        }
        ++rowsInFile;
        if (divide && rowsInFile == d && k < total - 1) {
            if (const int32_t error = file.commit(place)) return refusedOr(error);
            outcome.written.push_back(outcome.lastPath);
            run.Wrote(outcome.lastPath);
            if (callbacks.stopRequested && callbacks.stopRequested()) {
                outcome.result = CsvWriteResult::Stopped;
                return outcome;
            }
            ++fileNo;
            if (const CsvWriteResult begun = beginFile(); begun != CsvWriteResult::Done) {
                outcome.result = begun;
                return outcome;
            }
            rowsInFile = 0;
        }
        if (step < 10 && marks[step + 1] < k) {
            ++step;
            if (callbacks.progressed) callbacks.progressed(10 * step, outcome.lastPath);
        }
    }
    if (const int32_t error = file.commit(place)) return refusedOr(error);
    outcome.written.push_back(outcome.lastPath);
    run.Wrote(outcome.lastPath);
    reader.close();
    outcome.result = CsvWriteResult::Done;
    if (callbacks.ended) callbacks.ended(outcome.lastPath);
    return outcome;
}
