// A tiny peer of the instrument link for tests: speaks the socket frames directly, framing commands
// the way the library does (text, CR LF, blanks up to a multiple of 64 bytes).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "platform/usbdriver/Frame.h"

// Connects to a Unix stream socket and exchanges length-prefixed frames with a simulated
// instrument. Outgoing commands are wrapped by Packets and then SendFrame. Incoming bytes pile up
// in buf_ until Transfer can cut off one whole frame; it records that frame's kind byte and keeps
// any following bytes for the next call. Line and Ask build on Transfer for text replies, and
// closed() reports whether a read saw the peer hang up.
class WireClient {
public:
    explicit WireClient(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zeroed and at most size-1 bytes are copied, so sun_path stays NUL-terminated; a
        // longer path is cut short.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // On a failed connect fd_ is left at -1, which ok() reports and the destructor skips.
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~WireClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    bool SendFrame(uint8_t kind, const std::string& payload) {
        uint8_t header[usbdriver::kFrameHeaderSize];
        usbdriver::PutFrameHeader(header, static_cast<usbdriver::FrameKind>(kind),
                                  static_cast<uint32_t>(payload.size()));
        std::string bytes = std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    static std::string Packets(const std::string& text) {
        std::string p = text + "\r\n";
        // Pads with spaces up to the next multiple of 64: "MET" becomes 5 bytes, then 64; a
        // 63-character command becomes 65 bytes, then 128.
        p.resize((p.size() + 63) / 64 * 64, ' ');
        return p;
    }
    bool Send(const std::string& text) { return SendFrame(usbdriver::kOutData, Packets(text)); }

    // One IN transfer's payload; nothing within the time-out, or a closed connection, gives nullopt.
    std::optional<std::string> Transfer(int timeout_ms = 1000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            if (buf_.size() >= usbdriver::kFrameHeaderSize) {
                // Byte 0 of the header is read as the frame kind and bytes 1 to 4 as the
                // little-endian payload length.
                uint32_t len = usbdriver::GetLe32(reinterpret_cast<const uint8_t*>(buf_.data() + 1));
                if (buf_.size() >= usbdriver::kFrameHeaderSize + len) {
                    last_kind_ = static_cast<uint8_t>(buf_[0]);
                    std::string payload = buf_.substr(usbdriver::kFrameHeaderSize, len);
                    buf_.erase(0, usbdriver::kFrameHeaderSize + len);
                    return payload;
                }
            }
            // One deadline covers every poll and read, so several partial reads still end within
            // timeout_ms in total.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char tmp[65536];
            ssize_t n = read(fd_, tmp, sizeof tmp);
            // A zero-byte read means the peer closed; both that and a read error set closed_.
            if (n <= 0) {
                closed_ = true;
                return std::nullopt;
            }
            buf_.append(tmp, static_cast<size_t>(n));
        }
    }
    // The reply line of one transfer (up to its CR LF); "<none>" when nothing came.
    std::string Line(int timeout_ms = 1000) {
        auto t = Transfer(timeout_ms);
        if (!t) return "<none>";
        size_t crlf = t->find("\r\n");
        // Without CR LF the whole payload comes back, blank padding included.
        return crlf == std::string::npos ? *t : t->substr(0, crlf);
    }
    std::string Ask(const std::string& text, int timeout_ms = 1000) {
        if (!Send(text)) return "<send failed>";
        return Line(timeout_ms);
    }
    bool closed() const { return closed_; }
    uint8_t last_kind() const { return last_kind_; }
    size_t buffered() const { return buf_.size(); }

private:
    int fd_ = -1;
    std::string buf_;
    bool closed_ = false;
    uint8_t last_kind_ = 0;
};
