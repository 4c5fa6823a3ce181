// LoadConfigFile on arbitrary file bytes. The bytes become KM5568.cfg in a private configuration
// folder (XDG_DATA_HOME points into a scratch folder); the load starts from the start-up defaults
// as it does in the program. Whatever the file holds, every value the load takes lies in the range
// its users rely on, the reals are finite, and the file written afterwards is read back whole.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "core/mdlConfig.h"
#include "core/mdlGlobal.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

std::string gConfigPath;


void CheckChannel(int32_t ch) { FUZZ_CHECK(ch >= 1 && ch <= kChannels); }
void CheckFlag(int16_t flag) { FUZZ_CHECK(flag == kTrue || flag == kFalse); }
template <typename... F>
void CheckFinite(F... values) {
    const bool finite[] = {std::isfinite(values)...};
    for (bool f : finite) FUZZ_CHECK(f);
}

// Start-up state: InitGlobalData leaves the captions and the status contents alone.
void ResetAll() {
    for (auto& r : gMoniNumSet) r.Caption.clear();
    for (auto& r : gMoniWaveSet) r.Caption.clear();
    for (auto& r : gMoniXYSet) r.Caption.clear();
    for (auto& r : gMoniBarSet) r.Caption.clear();
    for (auto& r : gMoniCircleSet) r.Caption.clear();
    gStatusContents = 0;
    InitGlobalData();
}

void CheckLoaded() {
    for (const auto& r : gMoniNumSet) {
        CheckChannel(r.Ch);
        CheckFlag(r.OnOff);
        CheckFlag(r.CvalOnOff);
        CheckFinite(r.CvalUp, r.CvalDown, r.Speed);
        FUZZ_CHECK(r.Speed >= 0 && r.Speed <= 99);
    }
    for (const auto& r : gMoniWaveSet) {
        CheckChannel(r.Ch);
        CheckFlag(r.OnOff);
        CheckFlag(r.CupOn);
        CheckFlag(r.CvalOnOff);
        CheckFinite(r.Full, r.Speed, r.CupValue, r.CvalUp, r.CvalDown);
    }
    for (const auto& r : gMoniXYSet) {
        CheckChannel(r.Ch[0]);
        CheckChannel(r.Ch[1]);
        CheckFlag(r.OnOff);
        CheckFlag(r.CvalOnOff);
        CheckFinite(r.Speed, r.Full[0], r.Full[1], r.CvalUp[0], r.CvalUp[1], r.CvalDown[0], r.CvalDown[1]);
    }
    for (const auto& r : gMoniBarSet) {
        CheckFlag(r.OnOff);
        CheckFinite(r.Speed);
        for (int b = 0; b < 4; ++b) {
            CheckChannel(r.Ch[b]);
            CheckFlag(r.CvalOnOff[b]);
            CheckFinite(r.Full[b], r.CvalUp[b], r.CvalDown[b]);
        }
    }
    for (const auto& r : gMoniCircleSet) {
        CheckChannel(r.Ch);
        CheckFlag(r.OnOff);
        CheckFlag(r.CvalOnOff);
        CheckFinite(r.Full, r.Speed, r.CvalUp, r.CvalDown);
    }
    CheckFlag(gShowShortCut);
    CheckFlag(gShowStatusBar);
    FUZZ_CHECK(gStatusMode >= 0 && gStatusMode <= 1);
    FUZZ_CHECK(gSelMeterNo >= 1 && gSelMeterNo <= kMaxMeters);
    FUZZ_CHECK(gStatusContents >= 0 && gStatusContents <= 3);
    FUZZ_CHECK(!gDataFolder.empty());
}

// The input becomes the configuration file as it stands.
void WriteInput(const uint8_t* data, size_t size) {
    const int fd = ::open(gConfigPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    FUZZ_CHECK(fd >= 0);
    for (size_t written = 0; written < size;) {
        const ssize_t n = ::write(fd, data + written, size - written);
        FUZZ_CHECK(n > 0);
        written += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dataHome = FuzzScratchFolder("km-fuzz-config");
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    gLangOffset = 5000;
    ResetAll();
    // The configuration folder exists, as after the first run of the program.
    SaveConfigFile();
    gConfigPath = dataHome;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataHome))
        if (entry.path().filename() == kConfigFileName) gConfigPath = entry.path().string();
    FUZZ_CHECK(gConfigPath != dataHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    WriteInput(data, size);
    ResetAll();
    LoadConfigFile();
    CheckLoaded();

    // What the load took is written back as a file the program reads again.
    SaveConfigFile();
    ResetAll();
    LoadConfigFile();
    CheckLoaded();
    // The reload read the whole saved file into gCfgText.
    FUZZ_CHECK(gCfgText.find("\r\nKM-5568 cfg.file\r\n") != std::string::npos);
    return 0;
}
