#include "platform/usbdriver/SocketTransport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/usbdriver/Frame.h"

namespace usbdriver {
namespace {

// Big enough that a command reply (header and one packet) and most of a block arrive in one recv.
constexpr size_t kReceiveBufferSize = 64 * 1024;
// A payload at least this large goes straight from the socket into the caller's buffer.
constexpr size_t kDirectReadThreshold = 4096;
// While looking for a frame header, take at most this much: enough for a header with a command
// reply (and a few more), little enough that most of a block goes straight to the caller.
constexpr size_t kHeaderReadSize = 4096;

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Round up so that the wait never ends a little before the deadline.
    return static_cast<int>(std::min<long long>(left.count() + 1, 1000LL * 60 * 60));
}

std::string SharedTmpRoot() { return "/tmp/km5534-" + std::to_string(getuid()); }

// Each refusal is reported once per process, however often the instruments are enumerated.
void ReportRefusedOnce(const char* what, const std::string& path, const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (!reported.insert(path + "\n" + problem).second) return;
    std::fprintf(stderr, "km5534_lib: %s %s: %s\n", what, path.c_str(), problem.c_str());
}

// Whoever may rename or replace entries of the folder a device root lies in can put a folder of
// their own in its place: the folder above must be the user's or the system's, and one that others
// can write into must keep them to their own entries (sticky, as /tmp).
std::string ParentProblem(const std::string& root) {
    std::string parent = root;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.find_last_of('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0)
        return std::string("the folder above it cannot be read (") + std::strerror(errno) + ")";
    if (st.st_uid != geteuid() && st.st_uid != 0) return "the folder above it is owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "other users can replace it: they can write into the folder above it";
    return {};
}

// Why the instrument at the other end of a connected socket is refused, or "" when the process
// serving it runs as the user: another user's process could pose as an instrument and take what
// the program sends (settings, firmware) or feed it readings.
std::string PeerProblem(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::string("the process serving it cannot be asked who it is (") + std::strerror(errno) + ")";
    if (peer.uid != geteuid())
        return "it is served by a process of another user (uid " + std::to_string(peer.uid) + ")";
    return {};
}

}  // namespace

std::string DeviceRoot() {
    if (const char* root = std::getenv("KM5534_DEVICE_ROOT"); root && *root) return root;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/km5534";
    return SharedTmpRoot();
}

std::string DeviceRootProblem(const std::string& root) {
    struct stat link {};
    if (lstat(root.c_str(), &link) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
    if (S_ISLNK(link.st_mode) && link.st_uid != geteuid()) return "it is a link owned by another user";
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != geteuid()) return "it is owned by another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users can write into it (chmod go-w to use it)";
    return ParentProblem(root);
}

std::string RefusedDeviceRootProblem() {
    const std::string root = DeviceRoot();
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0 && errno == ENOENT) return {};
    return DeviceRootProblem(root);
}

Transport& DefaultTransport() {
    static SocketTransport transport;
    return transport;
}

std::vector<std::string> SocketTransport::ListDevicePaths() {
    std::vector<std::string> paths;
    const std::string root = DeviceRoot();
    // The shared /tmp is the last resort: taken before anyone else can make it theirs.
    if (root == SharedTmpRoot()) mkdir(root.c_str(), 0700);
    // A root that does not exist simply has no instruments (no problem, and nothing to list).
    if (const std::string problem = RefusedDeviceRootProblem(); !problem.empty()) {
        ReportRefusedOnce("no instruments from", root, problem);
        return paths;
    }
    DIR* dir = opendir(root.c_str());
    if (!dir) return paths;
    while (dirent* entry = readdir(dir)) {
        std::string path = root + "/" + entry->d_name;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) paths.push_back(std::move(path));
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::unique_ptr<Device> SocketTransport::Open(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return nullptr;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return nullptr;
    }
    if (const std::string problem = PeerProblem(fd); !problem.empty()) {
        ReportRefusedOnce("instrument refused at", path, problem);
        close(fd);
        return nullptr;
    }
    // Non-blocking from here on: every wait is a poll with the caller's deadline.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<SocketDevice>(fd);
}

SocketDevice::SocketDevice(int fd)
    : fd_(fd), rx_(std::make_unique_for_overwrite<uint8_t[]>(kReceiveBufferSize)) {}

SocketDevice::~SocketDevice() {
    if (fd_ >= 0) close(fd_);
}

void SocketDevice::Drop() {
    gone_ = true;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    queued_.clear();
    front_taken_ = 0;
    rx_begin_ = rx_end_ = 0;
    in_transfer_ = false;
    drop_frame_ = false;
}

SocketDevice::Io SocketDevice::FillReceiveBuffer(Clock::time_point deadline, size_t max_bytes) {
    if (rx_begin_ == rx_end_) {
        rx_begin_ = rx_end_ = 0;
    } else if (rx_end_ == kReceiveBufferSize) {
        std::memmove(rx_.get(), rx_.get() + rx_begin_, rx_end_ - rx_begin_);
        rx_end_ -= rx_begin_;
        rx_begin_ = 0;
    }
    for (;;) {
        ssize_t n = recv(fd_, rx_.get() + rx_end_, std::min(max_bytes, kReceiveBufferSize - rx_end_), 0);
        if (n > 0) {
            rx_end_ += static_cast<size_t>(n);
            return Io::kOk;
        }
        if (n == 0) return Io::kGone;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::kGone;
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return Io::kTimedOut;
        if (ready < 0 && errno != EINTR) return Io::kGone;
    }
}

SocketDevice::Io SocketDevice::Take(uint8_t* out, size_t count, Clock::time_point deadline, size_t& taken) {
    taken = 0;
    while (taken < count) {
        if (rx_begin_ < rx_end_) {
            size_t chunk = std::min(count - taken, rx_end_ - rx_begin_);
            if (out) std::memcpy(out + taken, rx_.get() + rx_begin_, chunk);
            rx_begin_ += chunk;
            taken += chunk;
            continue;
        }
        if (out && count - taken >= kDirectReadThreshold) {
            ssize_t n = recv(fd_, out + taken, count - taken, 0);
            if (n > 0) {
                taken += static_cast<size_t>(n);
                continue;
            }
            if (n == 0) return Io::kGone;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::kGone;
            pollfd p{fd_, POLLIN, 0};
            int ready = poll(&p, 1, RemainingMs(deadline));
            if (ready == 0) return Io::kTimedOut;
            if (ready < 0 && errno != EINTR) return Io::kGone;
            continue;
        }
        Io io = FillReceiveBuffer(deadline);
        if (io != Io::kOk) return io;
    }
    return Io::kOk;
}

SocketDevice::Io SocketDevice::Skip(Clock::time_point deadline) {
    while (skip_remaining_ > 0) {
        if (rx_begin_ == rx_end_) {
            Io io = FillReceiveBuffer(deadline);
            if (io != Io::kOk) return io;
        }
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(skip_remaining_, rx_end_ - rx_begin_));
        rx_begin_ += chunk;
        skip_remaining_ -= chunk;
    }
    return Io::kOk;
}

SocketDevice::Io SocketDevice::NextHeader(uint8_t& kind, uint32_t& length, Clock::time_point deadline) {
    for (;;) {
        Io io = Skip(deadline);
        if (io != Io::kOk) return io;
        while (rx_end_ - rx_begin_ < kFrameHeaderSize) {
            io = FillReceiveBuffer(deadline, kHeaderReadSize);
            if (io != Io::kOk) return io;
        }
        kind = rx_[rx_begin_];
        length = GetLe32(rx_.get() + rx_begin_ + 1);
        rx_begin_ += kFrameHeaderSize;
        // A frame whose header a read that may not wait found cut was handed over then: the rest
        // of it is nobody's. A header no instrument sends is left to the caller, which drops the link.
        if (!drop_frame_ || !IsKnownKind(kind) || length > kMaxFramePayload) {
            drop_frame_ = false;
            return Io::kOk;
        }
        drop_frame_ = false;
        skip_remaining_ = length;
    }
}

int64_t SocketDevice::Read(uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    if (gone_) return kReadLinkGone;
    if (!queued_.empty()) {
        std::vector<uint8_t>& front = queued_.front();
        size_t chunk = std::min(count, front.size() - front_taken_);
        if (chunk > 0) std::memcpy(buffer, front.data() + front_taken_, chunk);
        front_taken_ += chunk;
        if (front_taken_ == front.size()) {
            queued_.pop_front();
            front_taken_ = 0;
        }
        return static_cast<int64_t>(chunk);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const bool no_wait = timeout_ms == 0;
    while (!in_transfer_) {
        uint8_t kind = 0;
        uint32_t length = 0;
        Io io = NextHeader(kind, length, deadline);
        if (io == Io::kTimedOut) {
            // Part of a header has come: a frame is on its way, caught before any of its payload.
            if (no_wait && !drop_frame_ && skip_remaining_ == 0 && rx_begin_ < rx_end_) {
                drop_frame_ = true;
                return 0;
            }
            return kReadTimedOut;
        }
        if (io == Io::kGone) {
            Drop();
            return kReadLinkGone;
        }
        if (kind == kInTransfer && length <= kMaxFramePayload) {
            in_transfer_ = true;
            in_remaining_ = length;
        } else if (kind == kControlReply && length == kControlReplyPayload) {
            // A reply to a control request that gave up waiting: nobody asks for it any more.
            skip_remaining_ = length;
        } else {
            Drop();  // not a frame an instrument sends: a broken peer
            return kReadLinkGone;
        }
    }
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, in_remaining_));
    size_t taken = 0;
    Io io = Take(buffer, want, deadline, taken);
    in_remaining_ -= taken;
    if (io == Io::kGone) {
        Drop();
        return kReadLinkGone;
    }
    if (io == Io::kTimedOut) {
        // The read is cancelled; what is left of its transfer is given up with it, so that the
        // next read does not start in the middle of a stale transfer.
        skip_remaining_ = in_remaining_;
        in_transfer_ = false;
        in_remaining_ = 0;
        // A read that may not wait has found a transfer the stream has brought only in part: what
        // came of it is what there was.
        return no_wait ? static_cast<int64_t>(taken) : kReadTimedOut;
    }
    if (in_remaining_ == 0) in_transfer_ = false;
    return static_cast<int64_t>(taken);
}

SocketDevice::Io SocketDevice::SendAll(const uint8_t* header, size_t header_size, const uint8_t* payload,
                                       size_t payload_size) {
    iovec parts[2] = {{const_cast<uint8_t*>(header), header_size}, {const_cast<uint8_t*>(payload), payload_size}};
    size_t part = 0;
    while (part < 2) {
        if (parts[part].iov_len == 0) {
            ++part;
            continue;
        }
        msghdr message{};
        message.msg_iov = parts + part;
        message.msg_iovlen = 2 - part;
        // MSG_NOSIGNAL: an unplugged instrument is a failed write, never a SIGPIPE for the process.
        ssize_t n = sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::kGone;
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) return Io::kGone;
            continue;
        }
        size_t sent = static_cast<size_t>(n);
        while (part < 2 && sent >= parts[part].iov_len) {
            sent -= parts[part].iov_len;
            parts[part].iov_len = 0;
            ++part;
        }
        if (part < 2) {
            parts[part].iov_base = static_cast<uint8_t*>(parts[part].iov_base) + sent;
            parts[part].iov_len -= sent;
        }
    }
    return Io::kOk;
}

int64_t SocketDevice::Write(const uint8_t* data, size_t count) {
    if (gone_ || count > kMaxFramePayload) return -1;
    uint8_t header[kFrameHeaderSize];
    PutFrameHeader(header, kOutData, static_cast<uint32_t>(count));
    if (SendAll(header, sizeof(header), data, count) != Io::kOk) {
        Drop();
        return -1;
    }
    return static_cast<int64_t>(count);
}

bool SocketDevice::Control(uint32_t code, uint8_t* buffer32, uint32_t timeout_ms) {
    if (gone_) return false;
    uint8_t header[kFrameHeaderSize];
    uint8_t request[kControlReqPayload];
    PutFrameHeader(header, kControlReq, kControlReqPayload);
    PutLe32(request, code);
    std::memcpy(request + 4, buffer32, kControlBufferSize);
    if (SendAll(header, sizeof(header), request, sizeof(request)) != Io::kOk) {
        Drop();
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Reads one payload of `length` bytes; when it stalls past the deadline, what is left of it is
    // skipped later, so the stream stays in step with the frames.
    auto take_payload = [&](uint8_t* out, uint64_t length) {
        size_t taken = 0;
        Io io = Take(out, static_cast<size_t>(length), deadline, taken);
        if (io == Io::kTimedOut) skip_remaining_ = length - taken;
        if (io == Io::kGone) Drop();
        return io;
    };
    // Input transfers ahead of the reply belong to later reads: keep them whole, in order.
    if (in_transfer_) {
        std::vector<uint8_t> rest(static_cast<size_t>(in_remaining_));
        in_transfer_ = false;
        in_remaining_ = 0;
        if (take_payload(rest.data(), rest.size()) != Io::kOk) return false;
        queued_.push_back(std::move(rest));
    }
    for (;;) {
        uint8_t kind = 0;
        uint32_t length = 0;
        Io io = NextHeader(kind, length, deadline);
        if (io == Io::kGone) Drop();
        if (io != Io::kOk) return false;
        if (kind == kInTransfer && length <= kMaxFramePayload) {
            std::vector<uint8_t> transfer(length);
            if (take_payload(transfer.data(), length) != Io::kOk) return false;
            queued_.push_back(std::move(transfer));
        } else if (kind == kControlReply && length == kControlReplyPayload) {
            uint8_t reply[kControlReplyPayload];
            if (take_payload(reply, length) != Io::kOk) return false;
            std::memcpy(buffer32, reply + 1, kControlBufferSize);
            return reply[0] != 0;
        } else {
            Drop();
            return false;
        }
    }
}

}  // namespace usbdriver
