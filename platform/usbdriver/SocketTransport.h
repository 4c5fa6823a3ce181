// The USB driver stand-in: every instrument is a Unix domain stream socket under the device root,
// and the two pipes are the two directions of the one connection (frames of Frame.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/usbdriver/Transport.h"

namespace usbdriver {

// $KM5534_DEVICE_ROOT if set, else $XDG_RUNTIME_DIR/km5534, else /tmp/km5534-<uid>.
std::string DeviceRoot();

// Why the folder cannot serve as the device root, or "" when it can: it must be a folder owned by
// the user and writable by nobody else, since whoever can write into it can put an instrument of
// their own there or take the place of one. A symbolic link to such a folder serves when the link
// itself is the user's. The folder above it must be the user's or the system's, and writable by
// others only when sticky (as /tmp), or another user could put a folder of their own in its place.
std::string DeviceRootProblem(const std::string& root);

// Why the device root in use is refused, or "" when it serves or does not exist (no folder simply
// means no instruments). What enumeration finds nothing because of, for the user to read.
std::string RefusedDeviceRootProblem();

class SocketTransport final : public Transport {
public:
    // Every socket under DeviceRoot(), sorted by name. None when the root may not be trusted
    // (DeviceRootProblem), which is said once on standard error. /tmp/km5534-<uid> is created
    // (0700) when it is missing.
    std::vector<std::string> ListDevicePaths() override;
    // Connects to the socket; nullptr when it refuses, the path does not fit a socket address, or
    // the process serving it runs as another user (said once on standard error, with the reason).
    std::unique_ptr<Device> Open(const std::string& path) override;
};

class SocketDevice final : public Device {
public:
    explicit SocketDevice(int fd);
    ~SocketDevice() override;
    SocketDevice(const SocketDevice&) = delete;
    SocketDevice& operator=(const SocketDevice&) = delete;

    int64_t Read(uint8_t* buffer, size_t count, uint32_t timeout_ms) override;
    int64_t Write(const uint8_t* data, size_t count) override;
    bool Control(uint32_t code, uint8_t* buffer32, uint32_t timeout_ms) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Io { kOk, kTimedOut, kGone };

    // Receives at least one more byte (at most `max_bytes`) into rx_, waiting until the deadline.
    Io FillReceiveBuffer(Clock::time_point deadline, size_t max_bytes = SIZE_MAX);
    Io Take(uint8_t* out, size_t count, Clock::time_point deadline, size_t& taken);
    Io Skip(Clock::time_point deadline);
    Io NextHeader(uint8_t& kind, uint32_t& length, Clock::time_point deadline);
    Io SendAll(const uint8_t* header, size_t header_size, const uint8_t* payload, size_t payload_size);
    void Drop();

    int fd_;
    bool gone_ = false;

    // Bytes received from the socket and not yet taken; payloads of large reads bypass it. Its
    // bytes are written before they are read, so it is not cleared when a device opens.
    std::unique_ptr<uint8_t[]> rx_;
    size_t rx_begin_ = 0;
    size_t rx_end_ = 0;

    // The transfer being read from the stream: bytes of it still to come.
    bool in_transfer_ = false;
    uint64_t in_remaining_ = 0;
    // Bytes still to skip in the stream: the rest of a transfer a timed-out read gave up, or the
    // payload of an unsolicited control reply.
    uint64_t skip_remaining_ = 0;
    // The frame whose header is coming was handed over, cut, by a read that may not wait: its
    // payload is skipped once the header is complete.
    bool drop_frame_ = false;

    // Whole transfers that arrived while a control request waited for its reply; reads take them
    // first, in order (front_taken_ bytes of the first are already taken).
    std::deque<std::vector<uint8_t>> queued_;
    size_t front_taken_ = 0;
};

}  // namespace usbdriver
