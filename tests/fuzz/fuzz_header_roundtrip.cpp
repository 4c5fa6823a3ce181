// A header with arbitrary names and values, written through the program's own writer (the header
// text and the text-file writer) and read back through its own reader: every value comes back the
// same (blanks at either end are not kept), or the writer refuses the header before writing.
//
// Input: the 15 values and the file name, separated by 0xFF bytes (missing ones are empty).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzScratch.h"
#include "core/mdlFileUtil.h"
#include "datafiles/mdlHedDataWork.h"

namespace {

using Field = std::string HedInfo::*;
constexpr Field kFields[] = {
    &HedInfo::DataSet,   &HedInfo::Version,   &HedInfo::Series,      &HedInfo::Date,     &HedInfo::Time,
    &HedInfo::Rate,      &HedInfo::VertUnits, &HedInfo::HorzUnits,   &HedInfo::NumSeries, &HedInfo::StorageMode,
    &HedInfo::FileType,  &HedInfo::Slope,     &HedInfo::YOffset,     &HedInfo::XOffset,  &HedInfo::NumSamps,
};

std::string TrimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const std::string folder = FuzzScratchFolder("km-fuzz-hed");
    std::vector<std::string> parts;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (parts.size() < 16) {
        const size_t end = input.find('\xff', start);
        parts.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    parts.resize(16);

    HedInfo hed;
    for (size_t i = 0; i < 15; ++i) hed.*kFields[i] = parts[i];
    // The data set comes from the file name the header is saved under, when there is one.
    const std::string& name = parts[15];
    const bool namedFile = !name.empty() && name.find('/') == std::string::npos;
    const std::string path = namedFile ? "/saved/" + name + ".hed" : std::string();
    HedInfo expected = hed;
    if (namedFile) expected.DataSet = name;

    std::string text;
    if (MakeHedText(hed, text, path) != 0) return 0;  // refused before anything is written
    const std::string file = folder + "/h.hed";
    FUZZ_CHECK(WriteTextFile(file, text) == 0);
    std::string back;
    FUZZ_CHECK(ReadTextFile(file, back) == 0);
    HedInfo read;
    FUZZ_CHECK(ReadHedText(back, read) == 0);
    for (size_t i = 0; i < 15; ++i) FUZZ_CHECK(read.*kFields[i] == TrimBlanks(expected.*kFields[i]));
    // A header that passes the checks once passes them again after the round trip.
    std::string direct;
    FUZZ_CHECK(MakeHedText(read, direct, "") == 0);
    FUZZ_CHECK(CheckHedText(direct + "\r\n") == CheckHedText(back));
    return 0;
}
