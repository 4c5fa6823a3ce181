// The host side of the instrument link, behind a small seam: the device library sees instruments
// only through Transport (enumeration and open) and Device (one opened instrument). Today the one
// implementation is the Unix-socket stand-in of the USB driver; a libusb transport for real
// instruments would be a second implementation of the same two classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usbdriver {

// Outcome of a read: bytes taken (>= 0), or one of the two failures.
constexpr int64_t kReadTimedOut = -1;  // no transfer within the time-out
constexpr int64_t kReadLinkGone = -2;  // the instrument is unplugged (connection closed)

class Device {
public:
    virtual ~Device() = default;

    // Reads from the input pipe: completes when `count` bytes of the current transfer are taken or
    // that transfer ends, whichever comes first; the rest of a transfer waits for the next read.
    // Returns the bytes taken, kReadTimedOut or kReadLinkGone. After a failure `buffer` may hold
    // part of the cancelled transfer; the rest of that transfer is given up, never handed to the
    // next read as if it were a new one.
    // A read with a time-out of 0 waits for nothing and takes what has come: a transfer that has
    // come only in part (the stream may bring a frame in pieces) is taken as far as it came, even
    // when that is nothing of its payload (0), and its rest is given up as above. So whoever drops
    // what is waiting learns of a transfer that was on its way, once; kReadTimedOut means nothing
    // had come.
    virtual int64_t Read(uint8_t* buffer, size_t count, uint32_t timeout_ms) = 0;

    // Writes `count` bytes to the output pipe as one pipe write. Returns `count`, or -1 when the
    // link is gone. Blocks until the instrument side has taken the bytes; no time-out.
    virtual int64_t Write(const uint8_t* data, size_t count) = 0;

    // One control request with its 32-byte buffer for input and output. Returns the instrument's
    // success flag; false also when the link is gone or no reply came within `timeout_ms`.
    virtual bool Control(uint32_t code, uint8_t* buffer32, uint32_t timeout_ms) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    // The device paths of every present instrument, in slot order.
    virtual std::vector<std::string> ListDevicePaths() = 0;

    // Opens one instrument; nullptr when it cannot be opened.
    virtual std::unique_ptr<Device> Open(const std::string& path) = 0;
};

// The transport in use: the Unix-socket stand-in.
Transport& DefaultTransport();

}  // namespace usbdriver
