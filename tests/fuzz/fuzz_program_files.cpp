// Firmware image files through the version-up window's check and the program write's reader, and
// the names a user types (the rename editor's checks) through the path helpers, on odd names and
// paths. A file is taken only when it is a "PRG"/"prg" file of exactly the image size, and then
// byte for byte; a name the card reader accepts stays a file inside its folder.
//
// Input: byte 0 options, then the name, a 0xFF byte, and the file's bytes.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzScratch.h"
#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "datafiles/frmSetFileSerRules.h"
#include "datafiles/mdlCardDownload.h"
#include "maintenance/mdlMaintenance.h"

namespace fs = std::filesystem;

namespace {

// What a saved pair cannot be named: no name, "." or "..", a character other systems refuse in a
// file name (NUL too), a line break (the header carries the name on one line), a character the
// files' code page cannot hold, or more bytes than a file name holds once ".dat" is added.
bool SaveRefuses(const std::string& name) {
    constexpr size_t kMaxNameBytes = 255 - 4;
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of(std::string("\\/:*?<>|\"\r\n\0", 12)) != std::string::npos ||
           Cp932ToUtf8(Utf8ToCp932(name)) != name || name.size() > kMaxNameBytes;
}

void ProgramFile(const std::string& folder, const std::string& name, std::string_view bytes, uint8_t options) {
    const int32_t size = static_cast<int32_t>(bytes.size());
    const int32_t imageSize = size + static_cast<int32_t>(options % 3) - 1;  // the size, one less or one more
    int32_t error = -1;
    if (!IsPlainFileName(name)) {
        // An odd path is only looked at: it names no file of ours (and may name anything).
        const std::string path = folder + name;
        const ProgramFileCheck check = CheckProgramFile(path, imageSize, error);
        struct stat st {};
        if (check == ProgramFileCheck::Ok) FUZZ_CHECK(::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
        if (check == ProgramFileCheck::FileError) FUZZ_CHECK(error != 0);
        return;
    }
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    struct stat st {};
    const bool isFile = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const bool prg = path.ends_with("PRG") || path.ends_with("prg");
    const ProgramFileCheck check = CheckProgramFile(path, imageSize, error);
    // Taken exactly when it is a program file of the image size.
    FUZZ_CHECK((check == ProgramFileCheck::Ok) == (prg && isFile && imageSize == size));
    if (check == ProgramFileCheck::FileError) FUZZ_CHECK(error != 0);
    if (imageSize >= 0 && isFile) {
        std::vector<uint8_t> image;
        const int32_t read = ReadProgramFile(path, imageSize, image);
        FUZZ_CHECK((read == 0) == (imageSize == size));
        if (read == 0) FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()) == bytes);
        else FUZZ_CHECK(image.empty());
    }
    std::error_code ec;
    fs::remove(path, ec);
}

void Names(const std::string& folder, const std::string& name) {
    // The rename editor refuses exactly the names the save cannot store.
    FUZZ_CHECK(checkFileName(name) == (SaveRefuses(name) ? 1 : 0));
    // Series: taken only with the row's count of commas and no blank item.
    const int32_t commas = CountOccurrences(name, ",");
    if (CheckSeriesText(name, commas) == SeriesCheck::Ok) {
        for (int32_t i = 1; i <= commas + 1; ++i)
            FUZZ_CHECK(GetCsvItem(name, i).find_first_not_of(' ') != std::string::npos);
    }
    FUZZ_CHECK(CheckSeriesText(name, commas + 1) == SeriesCheck::CountDiffers);

    // A name the card reader takes is one file inside the chosen folder.
    if (IsPlainFileName(name)) {
        const fs::path joined = fs::path(AddBackslash(folder) + name).lexically_normal();
        FUZZ_CHECK(joined.parent_path() == fs::path(folder).lexically_normal());
    }
    const std::string withSlash = AddBackslash(name);
    FUZZ_CHECK(!withSlash.empty() && withSlash.back() == '/');
    const std::string found = FindFileIgnoringCase(folder, name);
    if (!found.empty()) FUZZ_CHECK(IsFileMissing(found) == 0 && found.starts_with(AddBackslash(folder)));
    // Only a file that is there is present: an odd path never passes for an existing file.
    struct stat st {};
    const std::string odd = AddBackslash(folder) + name;
    if (IsFileMissing(odd) == 0) FUZZ_CHECK(::stat(odd.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (IsFolderMissing(odd) == 0) FUZZ_CHECK(::stat(odd.c_str(), &st) == 0);
    const std::string folderOf = GetFolderOfPath(odd, name);
    FUZZ_CHECK(folderOf.size() <= odd.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    static const std::string folder = FuzzScratchFolder("km-fuzz-prg");
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = input.find('\xff');
    const std::string name(input.substr(0, cut));
    const std::string_view bytes = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    ProgramFile(folder, name, bytes, data[0]);
    Names(folder, name);
    return 0;
}
