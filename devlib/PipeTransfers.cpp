// Transfers to and from one instrument: ASCII commands framed into 64-byte packets, reply lines,
// raw packet and block reads, chunked binary writes, multi-packet replies and descriptor queries.
#include <algorithm>
#include <cstring>

#include "devlib/DeviceTable.h"
#include "devlib/FindText.h"
#include "platform/usbdriver/Frame.h"

#pragma GCC visibility push(default)
#include "devlib/km5534_lib.h"
#pragma GCC visibility pop

namespace km5534 {
namespace {

constexpr int32_t kPacketSize = 64;
// An ASCII command is staged with its CR LF and blank padding in 1100 bytes: at most 1086
// characters of text (1088 bytes, 17 packets).
constexpr int32_t kStagingSize = 1100;
constexpr int32_t kMaxCommandLength = (kStagingSize / kPacketSize) * kPacketSize - 2;
constexpr int32_t kBinaryChunkSize = 512;
// A terminating line of a multi-packet reply: ten characters starting with "END" or "ERR-", CR LF.
constexpr int32_t kTerminatorLength = 12;

// One read of up to `count` bytes of the current input transfer within the read time-out.
// Returns the bytes received, or -1 (time-out, instrument gone, entry closed).
int32_t ReadPipe(int32_t index, uint8_t* buffer, int32_t count) {
    usbdriver::Device* device = gDeviceHandles[index].get();
    if (!device) return -1;
    int64_t got = device->Read(buffer, static_cast<size_t>(count), gReadTimeoutMs);
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

// One pipe write; returns the bytes written or -1.
int32_t WritePipe(int32_t index, const uint8_t* buffer, int32_t count) {
    usbdriver::Device* device = gDeviceHandles[index].get();
    if (!device) return -1;
    return device->Write(buffer, static_cast<size_t>(count)) < 0 ? -1 : count;
}

int32_t QueryDescriptor(int32_t index, uint32_t code, uint8_t* buffer32) {
    if (!IsValidIndex(index) || !buffer32) return 0;
    usbdriver::Device* device = gDeviceHandles[index].get();
    if (!device) return 0;
    return device->Control(code, buffer32, gReadTimeoutMs) ? 1 : 0;
}

// Position of the first `token` in bytes [0, size), or -1.
int32_t FindInPacket(const uint8_t* packet, int32_t size, const char* token) {
    return FindBytes(reinterpret_cast<const char*>(packet), size, token, 0);
}

bool EndsLineAt(const char* text, int32_t size, int32_t p) {
    return p >= 0 && p + kTerminatorLength <= size && text[p + 10] == '\r' && text[p + 11] == '\n';
}

}  // namespace
}  // namespace km5534

using namespace km5534;

extern "C" {

int32_t Km5534WriteA(int32_t index, const char* text, int32_t length) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return kErrNotPresent;
    // Anything that would not fit the staging buffer is refused rather than written past it.
    if (length < 0 || length > kMaxCommandLength || (length > 0 && !text)) return kErrBadLength;
    const int32_t size = (length + 2 + kPacketSize - 1) / kPacketSize * kPacketSize;
    uint8_t staging[kStagingSize];
    std::memset(staging, ' ', static_cast<size_t>(size));
    if (length > 0) std::memcpy(staging, text, static_cast<size_t>(length));
    staging[length] = '\r';
    staging[length + 1] = '\n';
    const int32_t written = WritePipe(index, staging, size);
    return written == -1 ? kErrWriteAscii : written;
}

int32_t Km5534ReadA(int32_t index, char* buffer) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return kErrNotPresent;
    if (!buffer) return kErrBadLength;
    uint8_t packet[kPacketSize];
    const int32_t received = ReadPipe(index, packet, kPacketSize);
    if (received < 0) return kErrReadAscii;
    for (int32_t p = 0; p < received; ++p) {
        buffer[p] = static_cast<char>(packet[p]);
        if (packet[p] == '\n' && p > 0 && packet[p - 1] == '\r') {
            buffer[p - 1] = '\0';
            return p - 1;
        }
    }
    // No line end: the whole packet is the line (only the bytes that arrived).
    return received;
}

int32_t Km5534ReadA0(int32_t index, char* buffer64) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return kErrNotPresent;
    if (!buffer64) return kErrBadLength;
    uint8_t packet[kPacketSize];
    const int32_t received = ReadPipe(index, packet, kPacketSize);
    if (received < 0) return kErrReadAscii;
    std::memcpy(buffer64, packet, static_cast<size_t>(received));
    return received;
}

int32_t Km5534ReadB(int32_t index, uint8_t* buffer, int32_t count) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return kErrNotPresent;
    if (count == 0) return 0;
    if (count < 0 || !buffer) return -1;
    return ReadPipe(index, buffer, count);
}

int32_t Km5534WriteB(int32_t index, const uint8_t* data, int32_t count) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return kErrNotPresent;
    if (count <= 0 || !data) return kErrBadLength;
    for (int32_t offset = 0; offset < count;) {
        const int32_t chunk = std::min(count - offset, kBinaryChunkSize);
        // A failed chunk ends the call; the chunks before it stay written.
        if (WritePipe(index, data + offset, chunk) == -1) return kErrWriteBinary;
        offset += chunk;
    }
    return count;
}

int32_t Km5534ReadAs(int32_t index, char* buffer) {
    ExportLock lock(LibraryLock());
    if (!IsValidIndex(index)) return kErrNotPresent;
    if (!buffer) return kErrBadLength;
    int32_t total = 0;
    buffer[0] = '\0';
    // The reply as a C string ends at its first NUL, which a packet may hold: its length is kept
    // up to date here instead of being measured again from the start for every packet.
    int32_t text_length = 0;
    bool nul_seen = false;
    uint8_t packet[kPacketSize];
    for (;;) {
        // The buffer holds kKm5534ReadAsBufferSize bytes: a reply that would not fit with its NUL
        // is refused before another packet is taken.
        if (total + kPacketSize + 1 > kKm5534ReadAsBufferSize) return kErrReadMulti;
        const int32_t received = ReadPipe(index, packet, kPacketSize);
        if (received < 0) return kErrReadMulti;

        int32_t p = FindInPacket(packet, received, "END");
        if (p < 0) p = FindInPacket(packet, received, "ERR-");
        if (EndsLineAt(reinterpret_cast<const char*>(packet), received, p)) {
            if (p == 0 && total > 0) {
                // The terminating line opens a packet: drop the padding after the last line end.
                const int32_t q = FindTextReverse(buffer, "\r\n", total - 1);
                if (q > 0) total = q + 2;
            }
            std::memcpy(buffer + total, packet, static_cast<size_t>(p + kTerminatorLength));
            total += p + kTerminatorLength;
            buffer[total] = '\0';
            return total;
        }

        std::memcpy(buffer + total, packet, static_cast<size_t>(received));
        if (!nul_seen) {
            const void* nul = std::memchr(packet, '\0', static_cast<size_t>(received));
            nul_seen = nul != nullptr;
            text_length = total + (nul_seen ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - packet)
                                            : received);
        }
        total += received;
        buffer[total] = '\0';
        // A terminating line may straddle two packets: look back far enough to find its start.
        if (total > kPacketSize + kTerminatorLength + 1) {
            const int32_t window = total - (kPacketSize + kTerminatorLength + 2);
            int32_t t = FindBytes(buffer, text_length, "END", window);
            if (t < 0) t = FindBytes(buffer, text_length, "ERR-", window);
            if (EndsLineAt(buffer, total, t)) {
                total = t + kTerminatorLength;
                buffer[total] = '\0';
                return total;
            }
        }
    }
}

int32_t Km5534GetDeviceDescriptor(int32_t index, uint8_t* buffer32) {
    ExportLock lock(LibraryLock());
    return QueryDescriptor(index, usbdriver::kIoctlDeviceDescriptor, buffer32);
}

int32_t Km5534GetConfigDescriptor(int32_t index, uint8_t* buffer32) {
    ExportLock lock(LibraryLock());
    return QueryDescriptor(index, usbdriver::kIoctlConfigDescriptor, buffer32);
}

}  // extern "C"
