// Enumeration, close, status, time-outs and the exports that do nothing.
#include "devlib/DeviceTable.h"

#pragma GCC visibility push(default)
#include "devlib/km5534_lib.h"
#pragma GCC visibility pop

namespace km5534 {

int32_t gOpened = 0;
int32_t gDeviceCount = 0;
std::unique_ptr<usbdriver::Device> gDeviceHandles[kMaxDevices + 1];
std::string gDevicePaths[kMaxDevices + 1];
uint32_t gReadTimeoutMs = 1200000;
uint32_t gWriteTimeoutMs = 1000;

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

namespace {

void ReleaseAllDevices() {
    for (auto& handle : gDeviceHandles) handle.reset();
}

// Opens every instrument the driver lists, in its order; one that cannot be opened takes no entry,
// so the later ones close up. Returns the count.
int32_t InitDeviceTables() {
    ReleaseAllDevices();
    for (auto& path : gDevicePaths) path.clear();
    usbdriver::Transport& transport = usbdriver::DefaultTransport();
    int32_t count = 0;
    for (const std::string& path : transport.ListDevicePaths()) {
        if (count == kMaxDevices) break;
        if (path.size() > kMaxDevicePathLength) continue;
        std::unique_ptr<usbdriver::Device> device = transport.Open(path);
        if (!device) continue;
        ++count;
        gDeviceHandles[count] = std::move(device);
        gDevicePaths[count] = path;
    }
    return count;
}

}  // namespace
}  // namespace km5534

using namespace km5534;

extern "C" {

int32_t Km5534CountDevices(void) {
    ExportLock lock(LibraryLock());
    if (gOpened == 1) return kErrAlreadyOpen;
    gDeviceCount = 0;
    gDeviceCount = InitDeviceTables();
    if (gDeviceCount == 0) return kErrNotPresent;
    gOpened = 1;
    return gDeviceCount;
}

int32_t Km5534Close(void) {
    ExportLock lock(LibraryLock());
    if (gOpened == 0) return kErrNotOpen;
    // Every entry, not only 1..gDeviceCount: Km5534CloseDevice may have lowered the count, and an
    // entry left open would keep its instrument connected after close.
    ReleaseAllDevices();
    gDeviceCount = 0;
    gOpened = 0;
    return 0;
}

int32_t Km5534CloseDevice(int32_t index) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return 0;
    gDeviceHandles[index].reset();
    --gDeviceCount;
    return 0;
}

int32_t Km5534Status(void) {
    ExportLock lock(LibraryLock());
    return gOpened;
}

int32_t Km5534SetReadTimeout(int32_t seconds) {
    ExportLock lock(LibraryLock());
    gReadTimeoutMs = static_cast<uint32_t>(seconds) * 1000u;
    return seconds;
}

int32_t Km5534GetReadTimeout(void) {
    ExportLock lock(LibraryLock());
    return static_cast<int32_t>(gReadTimeoutMs / 1000u);
}

int32_t Km5534SetWriteTimeout(int32_t seconds) {
    ExportLock lock(LibraryLock());
    gWriteTimeoutMs = static_cast<uint32_t>(seconds) * 1000u;
    return seconds;
}

int32_t Km5534GetWriteTimeout(void) {
    ExportLock lock(LibraryLock());
    return static_cast<int32_t>(gWriteTimeoutMs / 1000u);
}

int32_t Km5534ResetPipe(int32_t index, int32_t /*pipe*/) {
    ExportLock lock(LibraryLock());
    return IsValidIndex(index) ? 0 : kErrPipeReset;
}

int32_t Km5534ResetDevice(int32_t /*unused*/) { return 0; }

int32_t Km5534StopControl(int32_t value) { return value; }
int32_t Km5534StopRead(int32_t value) { return value; }
int32_t Km5534StopWrite(int32_t value) { return value; }

}  // extern "C"
