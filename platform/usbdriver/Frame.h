// Wire format between the host side of the instrument link and an instrument, one Unix domain
// stream socket per instrument. Other programs (the simulated instrument among them) speak it too,
// so it changes only together with every peer.
//
// A frame is: 1 byte kind, 4 bytes little-endian payload length, then the payload.
//   kOutData      PC -> instrument: the bytes of one pipe write.
//   kInTransfer   instrument -> PC: one transfer; its end is the end of the transfer, as a short or
//                 zero-length packet ends a USB bulk transfer.
//   kControlReq   PC -> instrument: 4-byte little-endian control code, then the 32-byte buffer.
//   kControlReply instrument -> PC: 1 byte success flag, then the 32-byte buffer.
// A frame of any other kind closes the connection.
#pragma once

#include <cstddef>
#include <cstdint>

namespace usbdriver {

enum FrameKind : uint8_t {
    kOutData = 1,
    kInTransfer = 2,
    kControlReq = 3,
    kControlReply = 4,
};

constexpr size_t kFrameHeaderSize = 5;
constexpr size_t kControlBufferSize = 32;
constexpr size_t kControlReqPayload = 4 + kControlBufferSize;
constexpr size_t kControlReplyPayload = 1 + kControlBufferSize;
// Largest payload a peer accepts; anything larger is a broken peer and closes the connection.
constexpr uint32_t kMaxFramePayload = 16u * 1024u * 1024u;

// Control codes of the two descriptor queries.
constexpr uint32_t kIoctlDeviceDescriptor = 0x22000C;
constexpr uint32_t kIoctlConfigDescriptor = 0x220000;

inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutFrameHeader(uint8_t* header, FrameKind kind, uint32_t length) {
    header[0] = kind;
    PutLe32(header + 1, length);
}

inline bool IsKnownKind(uint8_t kind) { return kind >= kOutData && kind <= kControlReply; }

}  // namespace usbdriver
