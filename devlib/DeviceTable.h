// The library's state: one table entry per enumerated instrument, the open flag and the time-outs.
// One copy per process. Every export holds LibraryLock() for the whole call, so calls from several
// threads run one after another and never see the table half changed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/usbdriver/Transport.h"

namespace km5534 {

constexpr int32_t kMaxDevices = 128;
constexpr size_t kMaxDevicePathLength = 255;

// Result codes.
constexpr int32_t kErrNotPresent = -1001;
constexpr int32_t kErrPipeReset = -1003;
constexpr int32_t kErrReadAscii = -1005;
constexpr int32_t kErrWriteAscii = -1007;
constexpr int32_t kErrWriteBinary = -1008;
constexpr int32_t kErrBadLength = -1009;
constexpr int32_t kErrAlreadyOpen = -1011;
constexpr int32_t kErrNotOpen = -1012;
constexpr int32_t kErrReadMulti = -1013;

extern int32_t gOpened;
extern int32_t gDeviceCount;
// Entries 1..kMaxDevices; entry 0 is never used, so that index k is entry k.
extern std::unique_ptr<usbdriver::Device> gDeviceHandles[kMaxDevices + 1];
extern std::string gDevicePaths[kMaxDevices + 1];
extern uint32_t gReadTimeoutMs;
extern uint32_t gWriteTimeoutMs;

// The one lock of the library's exports.
std::mutex& LibraryLock();
using ExportLock = std::lock_guard<std::mutex>;

// 1 <= index <= gDeviceCount, compared unsigned so that 0 and negative indexes are invalid.
inline bool IsValidIndex(int32_t index) {
    return static_cast<uint32_t>(index) - 1u < static_cast<uint32_t>(gDeviceCount);
}

}  // namespace km5534
