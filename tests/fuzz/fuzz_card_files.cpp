// The readers of what comes off an instrument's card: the header-file text of a recording (the
// codec and the validation every reader runs first) and the root directory of the card (16384
// bytes of FAT entries). Any bytes give a documented result; every directory row the card reader
// lists holds its four comma items (name, size, date and time, header size).
//
// Input: byte 0 picks the reader (even: header text, odd: directory), the rest is its input (a
// directory shorter than 16384 bytes is padded with zeros, as a read of an empty card ends).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "datafiles/mdlCardTransfer.h"
#include "datafiles/mdlHedDataWork.h"

namespace {

bool IsCheckCode(int32_t code) {
    for (int32_t known : {0, -2, -9, -3, -4, -5, -6, -7, -12, -13, -14, -15})
        if (code == known) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(kCardDirectoryBytes) + 1) return 0;
    if (data[0] % 2 == 0) {
        // The header file as the reader gets it: CP932 bytes converted, lines ended by CR LF.
        const std::string text = Cp932ToUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        HedInfo hed;
        const int32_t read = ReadHedText(text, hed);
        FUZZ_CHECK(read == 0 || read == -1);
        FUZZ_CHECK(IsCheckCode(CheckHedText(text)));
        std::string block;
        FUZZ_CHECK(MakeCsvHeader(hed, block) == 0);
        std::string written;
        const int32_t made = MakeHedText(hed, written, "/tmp/DATA0001.hed");
        FUZZ_CHECK(made == 0 || made == -1);
        if (made == 0) FUZZ_CHECK(written.find("DATASET") != std::string::npos);
        return 0;
    }
    std::vector<uint8_t> directory(data + 1, data + size);
    directory.resize(kCardDirectoryBytes, 0);
    std::array<std::string, kMaxDirRows + 1> rows;
    const int32_t count = ParseCardDirectory(directory, rows);
    FUZZ_CHECK(count >= 0 && count <= kMaxDirRows);
    for (int32_t i = 1; i <= count; ++i) {
        const std::string& row = rows[static_cast<size_t>(i)];
        FUZZ_CHECK(CountOccurrences(row, ",") == 3);
        FUZZ_CHECK(GetCsvItem(row, 1).ends_with(".DAT"));
    }
    return 0;
}
