/*
 * Runs a scripted instrument peer over Unix stream sockets for tests. One peer thread polls every
 * listener, every open host connection and a wake pipe; it accepts hosts, gathers incoming bytes
 * into frames, records them and passes them to the instrument's handler. The test thread's methods
 * (Send, Unplug, Connections) also accept pending hosts themselves, so they never wait on the peer
 * thread. mutex_ guards instruments_ and stop_; send_mutex_ is held by anything that sends on a
 * host descriptor or may close or replace one, and is always taken before mutex_.
 */
#include "platform/usbdriver/testing/TestPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/usbdriver/Frame.h"

namespace usbdriver::testing {
namespace {

// Binds a non-blocking stream socket to `path` and, when `listening`, listens with a backlog of
// 16. sun_path must also hold the terminating NUL, so a path of sizeof(sun_path) characters or
// more is refused by throwing. On any failure the descriptor is closed before throwing, so nothing
// leaks.
int ListenOn(const std::string& path, bool listening) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking: a listener is drained both by the peer thread and by senders (AcceptPending).
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        (listening && listen(fd, 16) != 0)) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("cannot create socket " + path);
    }
    return fd;
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX in place and creates the folder. An empty TMPDIR counts as
// unset. The wake pipe is non-blocking so that Wake never blocks on a full pipe and the drain loop
// in Run stops once the pipe is empty. The thread starts last, once root_ and the pipe exist.
TestPeer::TestPeer() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/km5534-peer-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a device root");
    root_ = pattern;
    if (pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
    thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the lock and then the thread is woken out of poll. Descriptors are closed
// only after join, so the thread never polls a closed one. Sockets are unlinked before rmdir,
// which removes only an empty folder.
TestPeer::~TestPeer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    Wake();
    thread_.join();
    for (Instrument& in : instruments_) {
        if (in.conn_fd >= 0) close(in.conn_fd);
        if (in.listen_fd >= 0) close(in.listen_fd);
        unlink(in.path.c_str());
    }
    for (const std::string& path : refusing_) unlink(path.c_str());
    close(wake_fds_[0]);
    close(wake_fds_[1]);
    rmdir(root_.c_str());
}

// The last argument of setenv is 1, so a device root set earlier in the process is overwritten.
void TestPeer::UseAsDeviceRoot() const { setenv("KM5534_DEVICE_ROOT", root_.c_str(), 1); }

// The socket is created before the lock is taken; ListenOn throws before anything is added. The
// returned number is the index in instruments_ that every other method takes. Wake makes Run
// rebuild its poll set so the new listener is watched.
int TestPeer::AddInstrument(const std::string& name, Handler handler) {
    Instrument in;
    in.path = root_ + "/" + name;
    in.listen_fd = ListenOn(in.path, true);
    in.handler = std::move(handler);
    int number;
    {
        std::lock_guard lock(mutex_);
        instruments_.push_back(std::move(in));
        number = static_cast<int>(instruments_.size()) - 1;
    }
    Wake();
    return number;
}

void TestPeer::AddRefusingSocket(const std::string& name) {
    std::string path = root_ + "/" + name;
    // Bound but never listening, so the socket file exists while a connect to it is refused.
    close(ListenOn(path, false));  // the file stays; nobody listens behind it
    refusing_.push_back(path);
}

// at() throws for a number no AddInstrument returned.
void TestPeer::SetHandler(int instrument, Handler handler) {
    std::lock_guard lock(mutex_);
    instruments_.at(instrument).handler = std::move(handler);
}

// mutex_ is held only to fetch the descriptor, so the peer thread can keep receiving while this
// call waits for room. MSG_NOSIGNAL turns a host that is gone into an error return instead of
// SIGPIPE. A short send advances `data` and sends the rest; EAGAIN waits up to 100 ms for room and
// then tries again.
void TestPeer::Send(int instrument, const uint8_t* data, size_t size) {
    // Held while sending so that the peer thread does not close the descriptor under us.
    std::lock_guard send_lock(send_mutex_);
    int fd;
    {
        std::lock_guard lock(mutex_);
        // A host that has connected is served even before the peer thread noticed it.
        AcceptPending(instruments_.at(instrument));
        fd = instruments_.at(instrument).conn_fd;
    }
    if (fd < 0) return;
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;  // the host went away; its own read tells the test
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// A frame is the header followed by the payload. For empty data only the header, with length 0, is
// sent, and no copy is made from an empty vector.
void TestPeer::SendTransfer(int instrument, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame(kFrameHeaderSize + data.size());
    PutFrameHeader(frame.data(), kInTransfer, static_cast<uint32_t>(data.size()));
    if (!data.empty()) std::memcpy(frame.data() + kFrameHeaderSize, data.data(), data.size());
    Send(instrument, frame.data(), frame.size());
}

void TestPeer::SendTransfer(int instrument, const std::string& text) {
    SendTransfer(instrument, std::vector<uint8_t>(text.begin(), text.end()));
}

// The payload is zeroed first: byte 0 is the success flag and the buffer follows, cut at
// kControlBufferSize bytes. A shorter buffer leaves its tail zero.
void TestPeer::SendControlReply(int instrument, bool success, const std::vector<uint8_t>& buffer32) {
    std::vector<uint8_t> frame(kFrameHeaderSize + kControlReplyPayload, 0);
    PutFrameHeader(frame.data(), kControlReply, kControlReplyPayload);
    frame[kFrameHeaderSize] = success ? 1 : 0;
    std::memcpy(frame.data() + kFrameHeaderSize + 1, buffer32.data(), std::min(buffer32.size(), kControlBufferSize));
    Send(instrument, frame.data(), frame.size());
}

void TestPeer::SendRaw(int instrument, const std::vector<uint8_t>& bytes) {
    Send(instrument, bytes.data(), bytes.size());
}

// Pending hosts are accepted first, so a host that connected but was not yet noticed is unplugged
// too. shutdown leaves the descriptor open, so its number cannot be reused while the peer thread
// still polls it.
void TestPeer::Unplug(int instrument) {
    std::lock_guard send_lock(send_mutex_);
    std::lock_guard lock(mutex_);
    Instrument& in = instruments_.at(instrument);
    AcceptPending(in);
    // The host sees the end at once; the peer thread closes the descriptor when it sees it too.
    if (in.conn_fd >= 0) shutdown(in.conn_fd, SHUT_RDWR);
}

// Returns a copy taken under the lock, so the caller may keep it while the peer thread appends
// more.
std::vector<PeerFrame> TestPeer::Received(int instrument) {
    std::lock_guard lock(mutex_);
    return instruments_.at(instrument).received;
}

bool TestPeer::WaitForReceived(int instrument, size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return received_cv_.wait_for(lock, timeout, [&] { return instruments_.at(instrument).received.size() >= count; });
}

// connections > 0 keeps an instrument that was never connected from counting as disconnected.
// HandleReadable notifies received_cv_ when it closes a connection.
bool TestPeer::WaitForDisconnect(int instrument, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return received_cv_.wait_for(lock, timeout, [&] {
        const Instrument& in = instruments_.at(instrument);
        return in.connections > 0 && in.conn_fd < 0;
    });
}

// Pending hosts are accepted first, so the count includes a connection the peer thread has not yet
// seen.
int TestPeer::Connections(int instrument) {
    std::lock_guard send_lock(send_mutex_);
    std::lock_guard lock(mutex_);
    AcceptPending(instruments_.at(instrument));
    return instruments_.at(instrument).connections;
}

// For example, "OK" gives 'O', 'K' and then 62 blanks; text longer than 64 bytes is cut at 64.
std::vector<uint8_t> TestPeer::Packet(const std::string& text) {
    std::vector<uint8_t> packet(64, ' ');
    std::memcpy(packet.data(), text.data(), std::min<size_t>(text.size(), 64));
    return packet;
}

// Accepts until accept4 fails, which on the non-blocking listener means none is left waiting. The
// accepted descriptor gets only SOCK_CLOEXEC. inbox is cleared so a partial frame of the old
// connection is not joined to the new one's bytes; received is kept across connections.
void TestPeer::AcceptPending(Instrument& in) {
    for (;;) {
        int conn = accept4(in.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;
        // The peer thread may be waiting without this descriptor: make it poll again.
        Wake();
        // One host connection per instrument; a new one (a re-enumeration) replaces it.
        if (in.conn_fd >= 0) close(in.conn_fd);
        in.conn_fd = conn;
        in.inbox.clear();
        ++in.connections;
    }
}

// A failed write is ignored: a full pipe already holds a wake-up.
void TestPeer::Wake() {
    const uint8_t byte = 1;
    (void)!write(wake_fds_[1], &byte, 1);
}

// The descriptor and the connection count are read under the lock and recv then runs without it.
// The descriptor read here is the current one, not the one that was polled, which the test thread
// may have replaced meanwhile. A return of 0 (end of stream) or an error other than EAGAIN or
// EINTR ends the connection.
void TestPeer::HandleReadable(int instrument) {
    uint8_t chunk[64 * 1024];
    int fd;
    int connection;
    {
        std::lock_guard lock(mutex_);
        fd = instruments_[instrument].conn_fd;
        connection = instruments_[instrument].connections;
    }
    if (fd < 0) return;
    ssize_t n = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    std::vector<PeerFrame> complete;
    Handler handler;
    if (n <= 0) {
        std::lock_guard send_lock(send_mutex_);
        std::lock_guard lock(mutex_);
        Instrument& in = instruments_[instrument];
        // The test thread accepts too (Connections): when it took a new connection meanwhile, the
        // end seen here was the old one's, which it closed already, and the descriptor number may
        // now be the new connection's.
        if (in.connections == connection) {
            close(in.conn_fd);
            in.conn_fd = -1;
            in.inbox.clear();
        }
        // Wakes WaitForDisconnect whether or not this connection was the one closed.
        received_cv_.notify_all();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        Instrument& in = instruments_[instrument];
        // Complete frames are cut from the front of inbox. For example, one whole frame followed
        // by the first bytes of a second: the loop takes the first, then stops because the
        // second's length exceeds the bytes it has, and the erase keeps only those bytes for the
        // next chunk. The length is read from the bytes after the kind byte.
        in.inbox.insert(in.inbox.end(), chunk, chunk + n);
        size_t at = 0;
        while (in.inbox.size() - at >= kFrameHeaderSize) {
            uint32_t length = GetLe32(in.inbox.data() + at + 1);
            if (in.inbox.size() - at - kFrameHeaderSize < length) break;
            PeerFrame frame;
            frame.kind = in.inbox[at];
            frame.payload.assign(in.inbox.begin() + static_cast<long>(at + kFrameHeaderSize),
                                 in.inbox.begin() + static_cast<long>(at + kFrameHeaderSize + length));
            at += kFrameHeaderSize + length;
            in.received.push_back(frame);
            complete.push_back(std::move(frame));
        }
        in.inbox.erase(in.inbox.begin(), in.inbox.begin() + static_cast<long>(at));
        // The handler is copied under the lock and called after it is released, so it may call
        // Send, SendTransfer or Received, which take mutex_, without deadlock.
        handler = in.handler;
    }
    if (!complete.empty()) received_cv_.notify_all();
    if (handler)
        for (const PeerFrame& frame : complete) handler(*this, instrument, frame);
}

// The poll set is rebuilt on each pass from the current instruments, so additions and closed
// connections take effect after a Wake. The wake pipe is placed last and the loop over ready
// entries stops before it. owners maps each poll entry back to its instrument and tells listener
// entries from connection entries.
void TestPeer::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::pair<int, bool>> owners;  // instrument, is listener
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            for (size_t i = 0; i < instruments_.size(); ++i) {
                fds.push_back({instruments_[i].listen_fd, POLLIN, 0});
                owners.emplace_back(static_cast<int>(i), true);
                if (instruments_[i].conn_fd >= 0) {
                    fds.push_back({instruments_[i].conn_fd, POLLIN, 0});
                    owners.emplace_back(static_cast<int>(i), false);
                }
            }
        }
        fds.push_back({wake_fds_[0], POLLIN, 0});
        // A failed poll, such as one interrupted by a signal, just starts the pass again.
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds.back().revents) {
            uint8_t drain[64];
            while (read(wake_fds_[0], drain, sizeof(drain)) > 0) {
            }
        }
        for (size_t k = 0; k + 1 < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            auto [instrument, listener] = owners[k];
            if (listener) {
                // The locks are taken in the same order as Send, Unplug and Connections
                // (send_mutex_, then mutex_), so the threads cannot deadlock on them.
                std::lock_guard send_lock(send_mutex_);
                std::lock_guard lock(mutex_);
                AcceptPending(instruments_[instrument]);
            } else {
                HandleReadable(instrument);
            }
        }
    }
}

}  // namespace usbdriver::testing
