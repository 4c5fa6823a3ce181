// A recorded pair (R.hed, R.dat) with arbitrary header numbers and data through the readers that
// open it: the PC-side converter's CSV writer, and the viewer's chooser, channel reader, combined
// header, cut and CSV export. Nothing crashes or reads past its data; the viewer's own run errors
// are the only exceptions; a data file shorter than its header is never converted as if whole and
// never taken by the viewer. Every converted file is checked against an oracle of its own: after
// the series line, one row per sample row, numbered from 1 in each file, each value the sample of
// the data file (little-endian, interlaced), raw or times its SLOPE item as the general text of a
// float, in files of the division size when divided.
//
// Input: byte 0 options; then NUM_SERIES, NUM_SAMPS, RATE, SLOPE, Y_OFFSET, X_OFFSET, the cut's two
// times and the first sample shown, separated by 0xFF; the rest is the data file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzScratch.h"
#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "datafiles/mdlCsvWrite.h"
#include "datafiles/mdlHedDataWork.h"
#include "viewer/WaveColumnData.h"
#include "viewer/WaveViewLayout.h"
#include "viewer/mdlWaveChooser.h"
#include "viewer/mdlWaveCut.h"
#include "viewer/mdlWaveExport.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFields = 9;

std::string List(const std::string& item, int32_t n) {
    std::string out;
    for (int32_t i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + item + (item == "CH" ? std::to_string(i) : "");
    return out;
}

void Viewer(const std::string& folder, const std::string& out, const HedInfo& hed, uint8_t options,
            const std::vector<std::string>& f) {
    std::vector<ChooserFile> files;
    FUZZ_CHECK(ScanWaveFiles(folder, files) == 0);
    FUZZ_CHECK(files.size() == 1);
    const auto samples = ParseInt32(files[0].header.NumSamps);
    if (!samples) return;  // the chooser shows the header as unreadable
    // The chooser takes only a header whose data file holds every row it names.
    FUZZ_CHECK(DataHoldsSamples(hed, static_cast<int64_t>(fs::file_size(folder + "/R.dat"))));
    const int32_t n = ChooserChannelCount(files[0]);
    WaveViewFileInfo info;
    info.FilePath[0] = folder + "/R";
    info.ChCount[0] = n;
    info.ChList[0] = (options & 1) && n > 1 ? "1," + std::to_string(n) : List("1", 1);
    info.FstDatNum = std::max<int32_t>(1, ParseInt32(f[8]).value_or(1));
    info.LstDatNum = *samples;
    info.SampleRate = ParseInt32(hed.Rate).value_or(0);
    info.DateTime = hed.Date + "," + hed.Time;
    try {
        HedInfo view;
        if (!MakeViewHeader(info, view)) return;
        std::vector<WaveColumnData> columns;
        ReadWaveColumns(info, 1 + (options >> 4) * 16, (options & 2) != 0, columns, {});
        WaveCutInfo cut;
        cut.ChList = "1";
        cut.FstTime = f[6];
        cut.LstTime = f[7];
        std::vector<WaveSetPara> settings(static_cast<size_t>(CountOccurrences(info.ChList[0], ",") + 1));
        // The cut opens a new viewer on the same data files: its selection is read as any other.
        if (const auto selection = BuildCutSelection(info, cut, settings)) {
            std::vector<WaveColumnData> cutColumns;
            ReadWaveColumns(selection->info, 32, true, cutColumns, {});
        }
        ViewCsvRequest request;
        request.csvPath = out + "/v.csv";
        request.divided = (options & 4) != 0;
        request.divisionCount = 5000;
        request.useCoeff = (options & 8) != 0;
        ExportViewCsv(info, view, request);
    } catch (const ViewerRunError&) {
        // The viewer reports its own run errors in a box.
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The converter's output against the header and the data, value by value.
void CheckCsvFiles(const CsvWriteOutcome& outcome, const CsvWriteRequest& request, std::string_view dat) {
    const int32_t n = *ParseInt32(request.source.NumSeries);
    const int64_t total = *ParseInt32(request.source.NumSamps);
    std::vector<float> slopes;
    for (int32_t c = 1; c <= n; ++c) slopes.push_back(*ParseSingle(GetCsvItem(request.source.Slope, c)));
    const bool divide = request.divided && total > request.divisionSize;
    const int64_t perFile = divide ? request.divisionSize : std::max<int64_t>(total, 1);
    const int64_t files = std::max<int64_t>(1, (total + perFile - 1) / perFile);
    FUZZ_CHECK(static_cast<int64_t>(outcome.written.size()) == files);
    int64_t k = 0;  // the recording's row
    for (int64_t f = 0; f < files; ++f) {
        const std::string csv = ReadAll(outcome.written[static_cast<size_t>(f)]);
        FUZZ_CHECK(csv.starts_with("CSV Data,"));
        const std::string seriesLine = "\r\n," + request.source.Series + "\r\n";
        const size_t at = csv.find(seriesLine);
        FUZZ_CHECK(at != std::string::npos);
        std::string expected;
        const int64_t rows = std::min(perFile, total - f * perFile);
        for (int64_t r = 1; r <= rows; ++r, ++k) {
            expected += std::to_string(r);
            for (int32_t c = 0; c < n; ++c) {
                const size_t byte = static_cast<size_t>((k * n + c) * 2);
                const auto sample = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(dat[byte])) |
                                                         static_cast<uint16_t>(static_cast<uint8_t>(dat[byte + 1])) << 8);
                expected += ',';
                expected += request.physical ? GeneralText(static_cast<float>(sample) * slopes[static_cast<size_t>(c)])
                                             : std::to_string(sample);
            }
            expected += "\r\n";
        }
        FUZZ_CHECK(csv.compare(at + seriesLine.size(), std::string::npos, expected) == 0);
    }
    FUZZ_CHECK(k == total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    static const std::string folder = FuzzScratchFolder("km-fuzz-data");
    static const std::string out = folder + "-out";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(out, ec);
    fs::create_directories(folder);
    fs::create_directories(out);

    const uint8_t options = data[0];
    std::vector<std::string> f;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    while (f.size() < kFields) {
        const size_t end = input.find('\xff', start);
        if (end == std::string_view::npos) {
            start = input.size();
            break;
        }
        f.emplace_back(input.substr(start, end - start).substr(0, 40));
        start = end + 1;
    }
    if (f.size() < kFields) return 0;
    const std::string_view dat = input.substr(start);

    HedInfo hed;
    hed.DataSet = "R";
    hed.Version = "1";
    hed.NumSeries = f[0];
    const int32_t n = std::clamp<int32_t>(ParseInt32(f[0]).value_or(1), 1, 64);
    hed.Series = List("CH", n);
    hed.VertUnits = List("ue", n);
    hed.Date = "12/14/2026";
    hed.Time = "09:30:00";
    hed.NumSamps = f[1];
    hed.Rate = f[2];
    hed.HorzUnits = "SEC";
    hed.StorageMode = "INTERLACED";
    hed.FileType = "INTEGER";
    hed.Slope = f[3];
    hed.YOffset = f[4];
    hed.XOffset = f[5];
    std::string text;
    if (MakeHedText(hed, text, "") != 0) return 0;
    if (WriteTextFile(folder + "/R.hed", text) != 0) return 0;
    std::ofstream(folder + "/R.dat", std::ios::binary).write(dat.data(), static_cast<std::streamsize>(dat.size()));

    // The converter: only a header that passes the checks is converted.
    std::string back;
    HedInfo read;
    if (ReadTextFile(folder + "/R.hed", back) == 0 && CheckHedText(back) == 0 && ReadHedText(back, read) == 0) {
        CsvWriteRequest request;
        request.source = read;
        request.dataPath = folder + "/R.dat";
        request.name = "R";
        request.targetFolder = out;
        request.divided = (options & 4) != 0;
        request.divisionSize = kCsvDivisionStep * (1 + (options >> 5));
        request.physical = (options & 8) == 0;
        request.divideRule = CsvDivideRule::OnlyWhenLonger;
        request.overwriteAsk = CsvOverwriteAsk::EveryFile;
        const CsvWriteOutcome outcome = WriteRecordingCsv(request);
        if (!DataHoldsSamples(read, static_cast<int64_t>(dat.size())))
            FUZZ_CHECK(outcome.result != CsvWriteResult::Done);
        if (outcome.result == CsvWriteResult::Done) CheckCsvFiles(outcome, request, dat);
        fs::remove_all(out, ec);
        fs::create_directories(out);
    }
    Viewer(folder, out, read, options, f);
    return 0;
}
