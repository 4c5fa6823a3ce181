/*
 * Runs simulated instruments behind Unix stream sockets: each meter listens on its own socket
 * under a device root, and an optional control socket takes text commands. One worker thread polls
 * every socket each tick. Bytes from a connection are split into frames, OUT data is cut into
 * 64-byte command packets and passed to SimMeter, and each answer is wrapped as an IN frame and
 * queued with a due time. Armed faults, matched on the command's first three characters, drop,
 * delay, reshape or repeat answers, or unplug the meter so its socket file disappears until a
 * replug. The worker holds mu_ while it builds its poll list and handles results, the calls that
 * read or change meters take the same lock, and Wake makes poll return early after such a change.
 */
#include "sim/SimServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

#include "platform/usbdriver/Frame.h"

namespace kmsim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Commands from the PC and text answers both fill whole packets of this size. A command whose CR
// LF ends at byte 60 takes one packet; one ending at byte 70 takes two.
constexpr size_t kPacket = 64;
// The poll timeout. Due answers are released and Tick runs at least this often, even when no
// socket has activity.
constexpr auto kTick = 10ms;
// An unplug that waits for its last bytes to leave gives up after this long.
constexpr auto kUnplugFlushLimit = 1000ms;

// Puts a header with the frame kind and payload length in front of the payload. The header layout
// comes from the shared usbdriver definitions, so both ends read it the same way.
std::string Frame(usbdriver::FrameKind kind, const std::string& payload) {
    uint8_t header[usbdriver::kFrameHeaderSize];
    usbdriver::PutFrameHeader(header, kind, static_cast<uint32_t>(payload.size()));
    return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
}

// Pads with spaces to a whole number of packets, never fewer than one: 5 bytes become 64, 64 stay
// 64 and 65 become 128. An empty string becomes 64 spaces.
std::string PadPacket(std::string bytes) {
    size_t size = std::max(kPacket, (bytes.size() + kPacket - 1) / kPacket * kPacket);
    bytes.resize(size, ' ');
    return bytes;
}

// Escapes control and non-ASCII bytes as \xNN so each log entry stays on one line. A CR LF would
// show as \x0D\x0A.
std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Keeps the existing flags and adds O_NONBLOCK. Returns false if either fcntl call fails.
bool SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Returns a non-blocking listening socket at path, or -1 with error set. A path that fills
// sun_path is refused because its terminating NUL must also fit. An old socket file is removed
// first, but any other kind of file at the path stops the call, so a regular file is never
// deleted.
int ListenUnix(const std::string& path, std::string* error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        *error = "socket path too long: " + path;
        return -1;
    }
    // The copy includes the terminating NUL, which the length check above left room for.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket";
            return -1;
        }
        unlink(path.c_str());  // a socket left behind by an earlier run
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Owner only: whoever can connect can drive the instrument.
    mode_t old = umask(0177);
    // The umask is restored straight after bind, so it affects only the socket file being created.
    // The chmod below sets 0600 again whatever mode bind produced.
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    // A backlog of 8 is plenty: Run keeps only one connection per meter, and a newer one replaces
    // the older.
    if (rc != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0 || !SetNonBlocking(fd)) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// USB descriptors as the two control requests return them. The identifiers are placeholders until
// the instruments' own are known.
std::string DeviceDescriptor() {
    const uint8_t d[18] = {18, 1, 0x10, 0x01, 0xFF, 0x00, 0x00, 64, 0xFF, 0xFF, 0x68, 0x55, 0x00, 0x01, 1, 2, 3, 1};
    std::string s(reinterpret_cast<const char*>(d), sizeof d);
    // The reply is padded with zero bytes to the driver's control buffer size, so it always has
    // that length, whatever the descriptor's own length is.
    s.resize(usbdriver::kControlBufferSize, '\0');
    return s;
}

std::string ConfigDescriptor() {
    const uint8_t d[32] = {9, 2, 32, 0, 1, 1, 0, 0x80, 50,                  // configuration
                           9, 4, 0, 0, 2, 0xFF, 0, 0, 0,                     // interface, two pipes
                           7, 5, 0x81, 2, 64, 0, 0,                          // PIPE00: bulk in
                           7, 5, 0x02, 2, 64, 0, 0};                         // PIPE01: bulk out
    // Unlike the device descriptor, this one is returned at exactly 32 bytes.
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// Maps the spelling of each fault, as typed on the command line or control socket, to its kind.
// needs_param marks the kinds that are refused without =N. ParseFault and FaultName both search it
// in order.
const struct {
    const char* name;
    FaultKind kind;
    bool needs_param;
} kFaultNames[] = {
    {"noreply", FaultKind::kNoReply, false},   {"late", FaultKind::kLate, true},
    {"empty", FaultKind::kEmpty, false},       {"nocrlf", FaultKind::kNoCrLf, false},
    {"garbage", FaultKind::kGarbage, false},   {"errnodigits", FaultKind::kErrNoDigits, false},
    {"short", FaultKind::kShort, false},       {"err", FaultKind::kErr, true},
    {"writefail", FaultKind::kWriteFail, false}, {"unplug", FaultKind::kUnplug, false},
    {"unplugmid", FaultKind::kUnplugMid, false}, {"shortblock", FaultKind::kShortBlock, false},
    {"slow", FaultKind::kSlow, true},          {"splitblock", FaultKind::kSplitBlock, true},
    {"twice", FaultKind::kTwice, false},       {"extraend", FaultKind::kExtraEnd, false},
    {"extrabefore", FaultKind::kExtraBefore, false}, {"split", FaultKind::kSplit, true},
};

// Used only in log entries. A kind missing from the table shows as ?.
const char* FaultName(FaultKind kind) {
    for (const auto& f : kFaultNames)
        if (f.kind == kind) return f.name;
    return "?";
}

}  // namespace

// Parses NAME or NAME=N, and for err also err=N@MS. Fields other than kind, param and late_ms are
// kept from *out, so a caller can set word and count first; on failure *out is left untouched. For
// example, err=12@300 gives param 12 and late_ms 300, late=5000 gives param 5000, and err=100 is
// refused.
bool ParseFault(const std::string& spec, Fault* out, std::string* error) {
    std::string name = spec.substr(0, spec.find('='));
    // The value is everything after the first =. With no =, the value is empty and param stays -1.
    std::string param = spec.find('=') == std::string::npos ? "" : spec.substr(spec.find('=') + 1);
    for (const auto& f : kFaultNames) {
        if (name != f.name) continue;
        Fault fault = *out;
        fault.kind = f.kind;
        // -1 means no value was given. Emit and HandleCommand then fall back to defaults such as
        // replug_ms or half the bytes.
        fault.param = -1;
        if (!param.empty()) {
            char* end = nullptr;
            long v = std::strtol(param.c_str(), &end, 10);
            long late = 0;
            // @ is accepted only for err. For any other kind, *end still points at @ and the check
            // below refuses the spec.
            if (f.kind == FaultKind::kErr && *end == '@') {
                const char* ms = end + 1;
                late = std::strtol(ms, &end, 10);
                // An @ with no digits after it sets late to -1, so the range check fails.
                if (end == ms) late = -1;
            }
            // Each value must lie in 0..3600000. Trailing text, negative numbers and err codes
            // above 99 all fail.
            if (*end != '\0' || v < 0 || v > 3600000 || (f.kind == FaultKind::kErr && v > 99) || late < 0 ||
                late > 3600000) {
                *error = "bad value in " + spec;
                return false;
            }
            fault.param = static_cast<int>(v);
            fault.late_ms = static_cast<int>(late);
        } else if (f.needs_param) {
            *error = name + " needs a value (" + name + "=N)";
            return false;
        }
        *out = fault;
        return true;
    }
    *error = "unknown fault " + name;
    return false;
}

std::string DefaultDeviceRoot() {
    // Chooses the device root: an environment variable naming it, then a fixed subfolder of
    // XDG_RUNTIME_DIR, then a folder in /tmp keyed by the user's uid. A variable that is set but
    // empty counts as unset.
    if (const char* root = std::getenv("KM5534_DEVICE_ROOT"); root && *root) return root;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/km5534";
    return "/tmp/km5534-" + std::to_string(getuid());
}

// Creates root and any missing parents with mode 0700, recursing on the part before the last
// slash. An existing path must be a folder, and lstat does not follow links, so a symlink is
// refused even when it points to a folder.
bool EnsureDeviceRoot(const std::string& root, std::string* error) {
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0) {
        size_t slash = root.find_last_of('/');
        if (slash != std::string::npos && slash > 0 && !EnsureDeviceRoot(root.substr(0, slash), error))
            return false;
        // EEXIST counts as success, so a folder created by someone else in the meantime does no
        // harm.
        if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + root + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = root + " is not a folder";
        return false;
    }
    return true;
}

// Server-side state for one meter: its SimMeter, armed faults, listening socket and plug state,
// plus everything about the current connection, which CloseConnection resets as a whole.
struct SimServer::Meter {
    std::string name;
    std::string path;
    std::unique_ptr<SimMeter> sim;
    std::vector<Fault> faults;
    // -1 while the meter is unplugged or the server has not started.
    int listen_fd = -1;
    bool plugged = true;
    // Together with replug_at, schedules an automatic replug that Run performs once now reaches
    // replug_at.
    bool has_replug = false;
    SteadyTime replug_at{};
    // The connection of the moment.
    int fd = -1;
    // Set by the writefail fault after shutdown(SHUT_RD). Run then stops polling for input on this
    // connection and watches only for hang-up.
    bool read_shut = false;
    std::string in;    // frame bytes not yet taken apart
    std::string data;  // bytes of OUT frames not yet taken as commands
    std::string out;   // frame bytes waiting for the socket
    // An answer frame waiting for its due time. flushing marks a frame already copied to out. An
    // unplug_after entry stays at the head until out drains or flush_limit passes, and then
    // unplugs with replug_ms.
    struct Pending {
        SteadyTime due;
        std::string frame;
        bool unplug_after = false;
        int replug_ms = -1;
        SteadyTime flush_limit{};
        bool flushing = false;
    };
    std::deque<Pending> queue;
    // No command is taken from data before this time, so a slow or delayed command holds back the
    // one after it.
    SteadyTime busy_until{};
    // Non-zero while a firmware image announced by a command is still arriving. Those bytes skip
    // command parsing.
    size_t image_remaining = 0;
    std::vector<uint8_t> image;
};

// One connection to the control socket: in collects text up to each newline, and out holds replies
// until send takes them.
struct SimServer::ControlClient {
    int fd = -1;
    std::string in;
    std::string out;
};

SimServer::SimServer(std::string root) : root_(std::move(root)) {}

SimServer::~SimServer() { Stop(); }

// Names meters meter00, meter01 and so on, in the order they are added, and returns the index as
// the handle every other call takes. Meters are never removed, so handles stay valid. If the
// server is already running, the socket opens at once and any listen error is dropped.
MeterHandle SimServer::AddMeter(const MeterConfig& config) {
    std::lock_guard<std::mutex> lock(mu_);
    auto m = std::make_unique<Meter>();
    char name[16];
    std::snprintf(name, sizeof name, "meter%02zu", meters_.size());
    m->name = name;
    m->path = root_ + "/" + name;
    m->sim = std::make_unique<SimMeter>(config, Clock::now());
    meters_.push_back(std::move(m));
    if (running_) {
        std::string error;
        Listen(*meters_.back(), &error);
        Wake();
    }
    return static_cast<MeterHandle>(meters_.size() - 1);
}

void SimServer::SetControlSocket(const std::string& path) { control_path_ = path; }

bool SimServer::Listen(Meter& m, std::string* error) {
    m.listen_fd = ListenUnix(m.path, error);
    return m.listen_fd >= 0;
}

// Does nothing while already running. It creates the root, the wake pipe, one socket per plugged
// meter and the optional control socket, and only then starts the worker thread and sets running_.
bool SimServer::Start(std::string* error) {
    std::lock_guard<std::mutex> lock(mu_);
    if (running_) return true;
    if (!EnsureDeviceRoot(root_, error)) return false;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = "pipe failed";
        return false;
    }
    for (auto& m : meters_) {
        if (m->plugged && !Listen(*m, error)) return false;
    }
    if (!control_path_.empty()) {
        control_fd_ = ListenUnix(control_path_, error);
        if (control_fd_ < 0) return false;
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Clears running_ and wakes the worker so it sees the flag. It joins the worker outside the lock,
// because the worker needs mu_ to reach its check. It then closes every connection, listening
// socket and pipe end, and unlinks the socket files.
void SimServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!running_) return;
        running_ = false;
        Wake();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& m : meters_) {
        if (m->fd >= 0) CloseConnection(*m, "server stopped");
        if (m->listen_fd >= 0) {
            close(m->listen_fd);
            m->listen_fd = -1;
            unlink(m->path.c_str());
        }
    }
    for (auto& c : control_clients_) close(c->fd);
    control_clients_.clear();
    if (control_fd_ >= 0) {
        close(control_fd_);
        control_fd_ = -1;
        unlink(control_path_.c_str());
    }
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// One byte on the pipe makes the worker's poll return before the tick ends. The pipe is
// non-blocking, so when it is full the write simply fails and a wakeup is still pending. Nothing
// is written while the write end is -1, as after Stop.
void SimServer::Wake() {
    if (wake_[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    }
}

void SimServer::SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(mu_);
    log_ = std::move(sink);
}

// Prefixes the local wall-clock time to the millisecond and the meter's serial as seven digits. It
// is called with mu_ held, so the sink runs under the lock and cannot call back into the server
// without deadlocking.
void SimServer::Log(const Meter& m, const std::string& what) {
    if (!log_) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d %07d ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms,
                  m.sim->State().serial);
    log_(buf + what);
}

void SimServer::InjectFault(MeterHandle meter, const Fault& fault) {
    std::lock_guard<std::mutex> lock(mu_);
    // at() throws std::out_of_range for an unknown handle, as do the other handle-taking calls
    // below.
    meters_.at(static_cast<size_t>(meter))->faults.push_back(fault);
}

void SimServer::ClearFaults(MeterHandle meter) {
    std::lock_guard<std::mutex> lock(mu_);
    meters_.at(static_cast<size_t>(meter))->faults.clear();
}

// A negative replug_after_ms leaves the meter unplugged until Replug is called.
void SimServer::Unplug(MeterHandle meter, int replug_after_ms) {
    std::lock_guard<std::mutex> lock(mu_);
    UnplugLocked(*meters_.at(static_cast<size_t>(meter)), replug_after_ms);
    Wake();
}

void SimServer::Replug(MeterHandle meter) {
    std::lock_guard<std::mutex> lock(mu_);
    ReplugLocked(*meters_.at(static_cast<size_t>(meter)));
    Wake();
}

// Returns a copy taken under the lock, so the caller can read it while the worker keeps running.
MeterState SimServer::Snapshot(MeterHandle meter) const {
    std::lock_guard<std::mutex> lock(mu_);
    return meters_.at(static_cast<size_t>(meter))->sim->State();
}

// change runs under mu_, so the worker never sees a half-made change. It must not call back into
// the server.
void SimServer::Modify(MeterHandle meter, const std::function<void(MeterState&)>& change) {
    std::lock_guard<std::mutex> lock(mu_);
    change(meters_.at(static_cast<size_t>(meter))->sim->State());
}

bool SimServer::Connected(MeterHandle meter) const {
    std::lock_guard<std::mutex> lock(mu_);
    return meters_.at(static_cast<size_t>(meter))->fd >= 0;
}

std::string SimServer::SocketPath(MeterHandle meter) const {
    std::lock_guard<std::mutex> lock(mu_);
    return meters_.at(static_cast<size_t>(meter))->path;
}

// Drops all buffered bytes, queued answers (including an unplug still waiting in the queue) and
// any half-received image, so a new connection starts clean. The SimMeter state and armed faults
// are kept.
void SimServer::CloseConnection(Meter& m, const char* why) {
    if (m.fd < 0) return;
    close(m.fd);
    m.fd = -1;
    m.read_shut = false;
    m.in.clear();
    m.data.clear();
    m.out.clear();
    m.queue.clear();
    m.image_remaining = 0;
    m.image.clear();
    m.busy_until = {};
    Log(m, std::string("EV disconnected (") + why + ")");
}

// Removing the socket file means no client can connect until ReplugLocked listens again. A
// negative replug_after_ms clears has_replug; replug_at is still set, with the delay clamped to
// zero.
void SimServer::UnplugLocked(Meter& m, int replug_after_ms) {
    CloseConnection(m, "unplugged");
    if (m.listen_fd >= 0) {
        close(m.listen_fd);
        m.listen_fd = -1;
        unlink(m.path.c_str());
    }
    m.plugged = false;
    m.has_replug = replug_after_ms >= 0;
    m.replug_at = Clock::now() + std::chrono::milliseconds(std::max(0, replug_after_ms));
    Log(m, "EV unplugged");
}

// Cancels any pending automatic replug, even when the meter is already plugged. While the server
// is stopped, it only marks the meter plugged and Start opens the socket later. If listening
// fails, the meter stays unplugged and no retry is scheduled.
void SimServer::ReplugLocked(Meter& m) {
    m.has_replug = false;
    if (m.plugged) return;
    std::string error;
    if (running_ && !Listen(m, &error)) {
        Log(m, "EV replug failed: " + error);
        return;
    }
    m.plugged = true;
    Log(m, "EV plugged in");
}

// Returns the first armed fault, in insertion order, whose word matches or is *. Faults with count
// 0 are skipped, and a negative count never runs out. The pointer refers into m.faults, so callers
// copy the fault before decrementing its count.
Fault* SimServer::MatchFault(Meter& m, const std::string& word) {
    for (auto it = m.faults.begin(); it != m.faults.end(); ++it) {
        if (it->count == 0 || (it->word != "*" && it->word != word)) continue;
        if (it->word == "*" && word == "IMG") continue;  // the image answer is hit only by name
        return &*it;
    }
    return nullptr;
}

void SimServer::Enqueue(Meter& m, SteadyTime due, std::string frame, bool unplug_after, int replug_ms) {
    // Clamping keeps the queue sorted by due time, so Run only ever releases from the front. An
    // answer due now, queued behind one due in 500 ms, also leaves at 500 ms.
    if (!m.queue.empty()) due = std::max(due, m.queue.back().due);  // answers leave in order
    Meter::Pending p;
    p.due = due;
    p.frame = std::move(frame);
    p.unplug_after = unplug_after;
    p.replug_ms = replug_ms;
    m.queue.push_back(std::move(p));
}

void SimServer::ProcessInput(Meter& m, SteadyTime now) {
    // Frames first: OUT data joins the command stream, control requests are answered at once.
    while (m.in.size() >= usbdriver::kFrameHeaderSize) {
        // Each header holds one kind byte, then a little-endian 32-bit length starting at offset
        // 1.
        auto kind = static_cast<uint8_t>(m.in[0]);
        uint32_t len = usbdriver::GetLe32(reinterpret_cast<const uint8_t*>(m.in.data() + 1));
        // Only OUT data and control requests may come from the PC. Any other kind, or an oversized
        // length, ends the connection, because the frame boundaries that follow can no longer be
        // found.
        if ((kind != usbdriver::kOutData && kind != usbdriver::kControlReq) || len > usbdriver::kMaxFramePayload) {
            CloseConnection(m, "bad frame");
            return;
        }
        // The frame is incomplete; wait for more bytes on a later pass.
        if (m.in.size() < usbdriver::kFrameHeaderSize + len) break;
        std::string payload = m.in.substr(usbdriver::kFrameHeaderSize, len);
        m.in.erase(0, usbdriver::kFrameHeaderSize + len);
        if (kind == usbdriver::kOutData) {
            m.data += payload;
            continue;
        }
        if (payload.size() != usbdriver::kControlReqPayload) {
            CloseConnection(m, "bad control request");
            return;
        }
        uint32_t code = usbdriver::GetLe32(reinterpret_cast<const uint8_t*>(payload.data()));
        std::string reply;
        // Descriptor requests are answered with a leading status byte 1. Any other code gets a 0
        // byte followed by the request's bytes after its 4-byte code.
        if (code == usbdriver::kIoctlDeviceDescriptor) {
            reply = std::string(1, '\1') + DeviceDescriptor();
        } else if (code == usbdriver::kIoctlConfigDescriptor) {
            reply = std::string(1, '\1') + ConfigDescriptor();
        } else {
            reply = std::string(1, '\0') + payload.substr(4);
        }
        Log(m, "RX control request " + std::to_string(code));
        // The reply is due now, but Enqueue still places it behind any answer already waiting.
        Enqueue(m, now, Frame(usbdriver::kControlReply, reply));
    }
    // Then the command stream: a firmware image being received, or 64-byte command packets.
    while (m.fd >= 0 && now >= m.busy_until) {
        if (m.image_remaining > 0) {
            if (m.data.empty()) break;
            // Takes no more than the image still needs. Any bytes beyond it stay in data as the
            // next command packets.
            size_t n = std::min(m.image_remaining, m.data.size());
            m.image.insert(m.image.end(), m.data.begin(), m.data.begin() + static_cast<long>(n));
            m.data.erase(0, n);
            m.image_remaining -= n;
            if (m.image_remaining == 0) {
                Log(m, "RX <firmware image " + std::to_string(m.image.size()) + " bytes>");
                std::vector<uint8_t> image;
                image.swap(m.image);
                // A fault on the image matches only the word IMG. With err, the reply is ERR-NN
                // and ImageReceived is never called, so the image is thrown away and the stored
                // firmware does not change.
                Fault* f = MatchFault(m, "IMG");
                Fault applied;
                if (f) {
                    applied = *f;
                    if (f->count > 0) --f->count;
                }
                if (f && applied.kind == FaultKind::kErr) {
                    CommandResult r;
                    char line[16];
                    std::snprintf(line, sizeof line, "ERR-%02d", applied.param);
                    r.outputs.push_back(Output{false, line});
                    Emit(m, r, nullptr, now);
                } else {
                    Emit(m, m.sim->ImageReceived(std::move(image)), f ? &applied : nullptr, now);
                }
            }
            continue;
        }
        // A command is the text up to CR LF, but it consumes its packets whole. With CR LF at
        // offset 10, framed is 64, so all 64 bytes are removed although only 10 are text.
        size_t crlf = m.data.find("\r\n");
        if (crlf == std::string::npos) {
            if (m.data.size() > 4096) m.data.clear();  // no command line in sight: drop the noise
            break;
        }
        size_t framed = (crlf + 2 + kPacket - 1) / kPacket * kPacket;
        if (m.data.size() < framed) break;  // the rest of the padding is on its way
        std::string text = m.data.substr(0, crlf);
        m.data.erase(0, framed);
        HandleCommand(m, text, now);
    }
}

void SimServer::HandleCommand(Meter& m, const std::string& text, SteadyTime now) {
    Log(m, "RX " + Printable(text));
    // The fault word is the first three characters. A shorter command gives a shorter word that
    // only a * fault can match.
    std::string word = text.substr(0, 3);
    Fault* f = MatchFault(m, word);
    // applied is copied before the count drops, so a fault used up by this very command still acts
    // on it.
    Fault applied;
    if (f) {
        applied = *f;
        if (f->count > 0) --f->count;
    }
    const Fault* fault = f ? &applied : nullptr;
    // Whoever watches the log knows which answers were disturbed, and how.
    if (fault) Log(m, std::string("EV fault ") + FaultName(fault->kind) + " on " + word);
    // err replaces the answer entirely. SimMeter never sees the command, so its state does not
    // change.
    if (fault && fault->kind == FaultKind::kErr) {
        CommandResult r;
        char line[16];
        std::snprintf(line, sizeof line, "ERR-%02d", fault->param);
        r.outputs.push_back(Output{false, line});
        // A late refusal leaves after the answers already on their way, the delay counted from the
        // moment it would have left.
        Fault late;
        late.kind = FaultKind::kLate;
        late.param = fault->late_ms;
        // Example: with late_ms 300 and an answer already queued for t+500, the refusal leaves at
        // t+800.
        const SteadyTime after = m.queue.empty() ? now : std::max(now, m.queue.back().due);
        Emit(m, r, fault->late_ms > 0 ? &late : nullptr, after);
        return;
    }
    // unplug also swallows the command. The fault's value, when given, overrides the configured
    // replug_ms.
    if (fault && fault->kind == FaultKind::kUnplug) {
        UnplugLocked(m, fault->param >= 0 ? fault->param : m.sim->State().config.replug_ms);
        return;
    }
    // For every other fault kind, SimMeter still handles the command, and Emit reshapes its answer
    // afterwards.
    CommandResult r = m.sim->Handle(text, now);
    if (r.expect_image > 0) {
        // ProcessInput reads the firmware bytes that follow as raw data before it looks at any
        // further command.
        m.image_remaining = r.expect_image;
        m.image.clear();
    }
    Emit(m, std::move(r), fault, now);
}

// Turns a CommandResult into queued IN frames. Each text output becomes one space-padded packet
// run ending in CR LF, and each binary output goes out unchanged. Faults that alter content touch
// only the first output, except noreply, which drops every output, and short on a binary answer,
// which also drops the outputs after the first.
void SimServer::Emit(Meter& m, CommandResult r, const Fault* fault, SteadyTime now) {
    int delay_ms = r.delay_ms;
    bool unplug_mid = false;
    bool split_rest = false;  // the first block was split: its second half leaves later
    if (fault) {
        Output* first = r.outputs.empty() ? nullptr : &r.outputs.front();
        switch (fault->kind) {
            case FaultKind::kNoReply: r.outputs.clear(); break;
            // late and slow both delay this answer. slow also holds back the next command, through
            // busy_until below.
            case FaultKind::kLate: delay_ms += fault->param; break;
            case FaultKind::kSlow: delay_ms += fault->param; break;
            case FaultKind::kEmpty:
                if (first) *first = Output{false, ""};
                break;
            case FaultKind::kGarbage:
                if (first) {
                    const std::string junk = "#?@!GARBAGE!@";
                    if (first->binary) {
                        // The binary block keeps its length: it is filled with 0x7f and starts
                        // with the junk text. A 5-byte block gets only the first 5 junk
                        // characters.
                        std::string block(first->bytes.size(), '\x7f');
                        block.replace(0, std::min(block.size(), junk.size()), junk, 0,
                                      std::min(block.size(), junk.size()));
                        first->bytes = block;
                    } else {
                        first->bytes = junk;
                    }
                }
                break;
            case FaultKind::kErrNoDigits:
                if (first) *first = Output{false, "ERR"};
                break;
            case FaultKind::kNoCrLf:
                // The text is padded to whole packets without CR LF. The normal path below then
                // sends it as it is, so the PC gets packets with no line end.
                if (first && !first->binary) first->bytes = PadPacket(first->bytes);
                break;
            case FaultKind::kShort:
            case FaultKind::kShortBlock:
                if (first && !first->binary) {
                    // Text is cut to param bytes, or to half its length without a value, so a
                    // 10-byte line becomes 5; the cut line still gets CR LF below. A binary answer
                    // is halved whatever the value.
                    size_t n = fault->param >= 0 ? static_cast<size_t>(fault->param) : first->bytes.size() / 2;
                    first->bytes = first->bytes.substr(0, n);
                } else if (first) {
                    first->bytes.resize(first->bytes.size() / 2);
                    r.outputs.resize(1);  // the instrument gives up on the rest of the transfer
                }
                break;
            case FaultKind::kSplitBlock:
                if (first && first->binary) {
                    // Two transfers: the PC's read ends after the first half; the rest comes later.
                    Output rest{true, first->bytes.substr(first->bytes.size() / 2)};
                    first->bytes.resize(first->bytes.size() / 2);
                    // With a 1000-byte block, each transfer carries 500 bytes, and the loop below
                    // sends the second param ms after the first.
                    r.outputs.insert(r.outputs.begin() + 1, rest);
                    split_rest = true;
                }
                break;
            case FaultKind::kWriteFail:
                // The PC's next write finds the instrument's receiving side shut (EPIPE).
                if (m.fd >= 0) {
                    shutdown(m.fd, SHUT_RD);
                    m.read_shut = true;
                    Log(m, "EV receiving side shut");
                }
                break;
            case FaultKind::kUnplugMid: unplug_mid = true; break;
            case FaultKind::kExtraEnd:
                // With a delay the extra line leaves later on its own (see below).
                if (first && !first->binary && fault->param <= 0)
                    r.outputs.insert(r.outputs.begin() + 1, Output{false, "END"});
                break;
            case FaultKind::kExtraBefore:
                // The stray END leaves ahead of the real answer, in the same burst.
                if (first && !first->binary) r.outputs.insert(r.outputs.begin(), Output{false, "END"});
                break;
            default: break;
        }
    }
    // slow sets busy_until from the total delay, and the instrument's own delay_ms can only
    // lengthen it afterwards. For example, delay_ms 200 and slow=1000 put both busy_until and the
    // answer at now+1200.
    if (fault && fault->kind == FaultKind::kSlow) m.busy_until = now + std::chrono::milliseconds(delay_ms);
    // Without slow, only the instrument's own delay holds back the next command. late delays the
    // answer but not later commands.
    if (r.delay_ms > 0) m.busy_until = std::max(m.busy_until, now + std::chrono::milliseconds(r.delay_ms));
    SteadyTime due = now + std::chrono::milliseconds(delay_ms);
    // Used only for unplugmid. The fault's value, when given, replaces the configured replug time.
    const int replug_ms =
        fault && fault->param >= 0 ? fault->param : m.sim->State().config.replug_ms;

    // Sends about half the binary bytes, then unplugs. With blocks of 400 and 600, the budget is
    // 500: the first block goes whole, and the second is cut after 100 bytes while its header
    // still announces 600. A text output ends the walk, so an answer that starts with text sends
    // nothing before the unplug.
    if (unplug_mid) {
        size_t total = 0;
        for (const auto& o : r.outputs) total += o.binary ? o.bytes.size() : 0;
        size_t budget = total / 2;
        std::string frames;
        for (const auto& o : r.outputs) {
            if (!o.binary || budget == 0) break;
            std::string frame = Frame(usbdriver::kInTransfer, o.bytes);
            if (o.bytes.size() > budget) {
                // The frame announces the whole block; the line dies in the middle of it.
                frames += frame.substr(0, usbdriver::kFrameHeaderSize + budget);
                Log(m, "TX <binary " + std::to_string(budget) + " of " + std::to_string(o.bytes.size()) +
                           " bytes, then unplugged>");
                budget = 0;
                break;
            }
            frames += frame;
            budget -= o.bytes.size();
            Log(m, "TX <binary " + std::to_string(o.bytes.size()) + " bytes>");
        }
        // A single entry flagged unplug_after. Run puts its bytes on the wire, waits up to
        // kUnplugFlushLimit for them to leave, then unplugs. An empty frames string still unplugs.
        Enqueue(m, due, frames, true, replug_ms);
        return;
    }
    for (size_t k = 0; k < r.outputs.size(); ++k) {
        Output& o = r.outputs[k];
        // The second half of a split block leaves param ms after the first, and every later output
        // follows it.
        if (split_rest && k == 1) due += std::chrono::milliseconds(fault->param);
        std::string payload;
        if (o.binary) {
            payload = o.bytes;
            Log(m, "TX <binary " + std::to_string(o.bytes.size()) + " bytes>");
        } else if (fault && fault->kind == FaultKind::kNoCrLf) {
            payload = o.bytes;
            // The padding spaces are trimmed only for the log entry; the payload keeps them.
            Log(m, "TX " + Printable(o.bytes.substr(0, o.bytes.find_last_not_of(' ') + 1)) + " (no CR LF)");
        } else {
            payload = PadPacket(o.bytes + "\r\n");
            Log(m, "TX " + Printable(o.bytes));
        }
        const std::string frame = Frame(usbdriver::kInTransfer, payload);
        if (fault && fault->kind == FaultKind::kSplit && k == 0 && !o.binary) {
            // The stream carries the frame in two pieces, as a loaded link or a relay may: the PC
            // finds the first half of it before the rest has come.
            const size_t half = frame.size() / 2;
            Log(m, "EV frame split, rest " + std::to_string(fault->param) + " ms later");
            Enqueue(m, due, frame.substr(0, half));
            Enqueue(m, due + std::chrono::milliseconds(fault->param), frame.substr(half));
        } else {
            Enqueue(m, due, frame);
        }
        if (fault && fault->kind == FaultKind::kExtraEnd && fault->param > 0 && k == 0 && !o.binary) {
            // The extra line keeps its place among the answers, as a copy does.
            Log(m, "TX END (extra)");
            Enqueue(m, due + std::chrono::milliseconds(fault->param),
                    Frame(usbdriver::kInTransfer, PadPacket("END\r\n")));
        }
        if (fault && fault->kind == FaultKind::kTwice && k == 0) {
            // The copy keeps its place among the answers: what is answered after it waits for it.
            // Of a binary answer the first block leaves twice, and the blocks after it follow the
            // copy, so the PC's reads take every later block one block late.
            Log(m, o.binary ? "TX <binary " + std::to_string(o.bytes.size()) + " bytes> (again)"
                            : "TX " + Printable(o.bytes) + " (again)");
            // With no value given, param is -1 and the copy leaves right behind the original.
            Enqueue(m, due + std::chrono::milliseconds(std::max(fault->param, 0)),
                    Frame(usbdriver::kInTransfer, payload));
        }
    }
}

// Each pass builds the poll list under the lock and polls without it for at most one tick. It then
// takes the lock again and handles ready descriptors, control replies, automatic replugs, input,
// Tick and the release of due answers. who records which client or meter each pollfd belongs to,
// by index.
void SimServer::Run() {
    std::vector<pollfd> fds;
    enum Who { kWake, kControl, kControlClient, kListen, kConn };
    std::vector<std::pair<Who, size_t>> who;
    while (true) {
        fds.clear();
        who.clear();
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!running_) return;
            fds.push_back({wake_[0], POLLIN, 0});
            who.push_back({kWake, 0});
            if (control_fd_ >= 0) {
                fds.push_back({control_fd_, POLLIN, 0});
                who.push_back({kControl, 0});
            }
            for (size_t i = 0; i < control_clients_.size(); ++i) {
                short ev = POLLIN;
                if (!control_clients_[i]->out.empty()) ev |= POLLOUT;
                fds.push_back({control_clients_[i]->fd, ev, 0});
                who.push_back({kControlClient, i});
            }
            for (size_t i = 0; i < meters_.size(); ++i) {
                Meter& m = *meters_[i];
                if (m.listen_fd >= 0) {
                    fds.push_back({m.listen_fd, POLLIN, 0});
                    who.push_back({kListen, i});
                }
                if (m.fd >= 0) {
                    // A connection whose read side is shut is polled with no requested events, but
                    // poll still reports hang-up and errors on it.
                    short ev = m.read_shut ? 0 : POLLIN;
                    if (!m.out.empty()) ev |= POLLOUT;
                    fds.push_back({m.fd, ev, 0});
                    who.push_back({kConn, i});
                }
            }
        }
        // The return value is not needed: every revents starts at zero, and a timeout or
        // interruption leaves them zero.
        poll(fds.data(), fds.size(), static_cast<int>(kTick.count()));

        std::lock_guard<std::mutex> lock(mu_);
        if (!running_) return;
        SteadyTime now = Clock::now();
        for (size_t k = 0; k < fds.size(); ++k) {
            short re = fds[k].revents;
            if (re == 0) continue;
            auto [kind, i] = who[k];
            if (kind == kWake) {
                char buf[64];
                // Drains every pending wake byte so the next poll does not return at once.
                while (read(wake_[0], buf, sizeof buf) > 0) {
                }
            } else if (kind == kControl) {
                int cfd = accept4(control_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (cfd >= 0) {
                    auto c = std::make_unique<ControlClient>();
                    c->fd = cfd;
                    control_clients_.push_back(std::move(c));
                }
            } else if (kind == kControlClient) {
                ControlClient& c = *control_clients_[i];
                if (re & (POLLIN | POLLHUP | POLLERR)) {
                    char buf[4096];
                    ssize_t n = read(c.fd, buf, sizeof buf);
                    // End of file or an error marks the client closed. It is removed after this
                    // loop, so the indexes in who stay valid for the rest of the pass.
                    if (n <= 0) {
                        close(c.fd);
                        c.fd = -1;
                        continue;
                    }
                    c.in.append(buf, static_cast<size_t>(n));
                    size_t nl;
                    while ((nl = c.in.find('\n')) != std::string::npos) {
                        std::string line = c.in.substr(0, nl);
                        c.in.erase(0, nl + 1);
                        if (!line.empty() && line.back() == '\r') line.pop_back();
                        // ControlLocked is used because mu_ is already held; HandleControlLine
                        // would try to lock it again.
                        c.out += ControlLocked(line);
                    }
                }
            } else if (kind == kListen) {
                Meter& m = *meters_[i];
                int cfd = accept4(m.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (cfd < 0) continue;
                // A new connection replaces an old one, as a fresh enumeration does.
                if (m.fd >= 0) CloseConnection(m, "replaced by a new connection");
                m.fd = cfd;
                Log(m, "EV connected");
            } else if (kind == kConn) {
                Meter& m = *meters_[i];
                // The connection may have been replaced or closed earlier in this pass, by a new
                // accept or an unplug. These events belong to the old descriptor.
                if (m.fd != fds[k].fd) continue;
                if (m.read_shut) {
                    if (re & (POLLHUP | POLLERR)) CloseConnection(m, "closed by the PC");
                    continue;
                }
                if (re & (POLLIN | POLLHUP | POLLERR)) {
                    char buf[65536];
                    ssize_t n = read(m.fd, buf, sizeof buf);
                    // EAGAIN and EINTR only mean no data this time; the next pass tries again.
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        CloseConnection(m, "closed by the PC");
                        continue;
                    }
                    // Bytes are only buffered here. ProcessInput splits them into frames further
                    // down in the same pass.
                    if (n > 0) m.in.append(buf, static_cast<size_t>(n));
                }
            }
        }
        control_clients_.erase(std::remove_if(control_clients_.begin(), control_clients_.end(),
                                              [](const auto& c) { return c->fd < 0; }),
                               control_clients_.end());
        for (auto& c : control_clients_) {
            if (c->out.empty()) continue;
            // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. A client whose send fails
            // stays listed until its read reports the close.
            ssize_t n = send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
            if (n > 0) c->out.erase(0, static_cast<size_t>(n));
        }

        for (auto& mp : meters_) {
            Meter& m = *mp;
            // Performs a scheduled replug once its time has come.
            if (!m.plugged && m.has_replug && now >= m.replug_at) ReplugLocked(m);
            // Input is handled before the queue is released, so an answer with no delay can leave
            // in this same pass.
            if (m.fd >= 0) ProcessInput(m, now);
            m.sim->Tick(now);
            // Release the answers that are due, in order.
            while (m.fd >= 0 && !m.queue.empty() && m.queue.front().due <= now) {
                Meter::Pending& p = m.queue.front();
                // A frame is copied to out only once. The flag stops a waiting unplug entry from
                // being appended again on later passes.
                if (!p.flushing) {
                    m.out += p.frame;
                    p.flushing = true;
                    p.flush_limit = now + kUnplugFlushLimit;
                }
                if (p.unplug_after) {
                    // Once the limit passes, the unplug goes ahead with bytes still unsent, and
                    // CloseConnection drops them.
                    if (!m.out.empty() && now < p.flush_limit) break;  // let the last bytes leave first
                    int replug_ms = p.replug_ms;
                    UnplugLocked(m, replug_ms);
                    break;
                }
                m.queue.pop_front();
            }
            // Writes until the socket would block. The rest waits until the next pass polls for
            // POLLOUT.
            while (m.fd >= 0 && !m.out.empty()) {
                ssize_t n = send(m.fd, m.out.data(), m.out.size(), MSG_NOSIGNAL);
                if (n > 0) {
                    m.out.erase(0, static_cast<size_t>(n));
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
                // After the close, fd is -1, which ends the loop.
                CloseConnection(m, "send failed");
            }
            // An unplug waiting for its bytes may go now that they have left.
            if (m.fd >= 0 && !m.queue.empty() && m.queue.front().flushing && m.queue.front().unplug_after &&
                m.out.empty())
                UnplugLocked(m, m.queue.front().replug_ms);
        }
    }
}

// Looks up by name first, then by serial written as decimal digits. A name such as meter00 never
// parses as a serial, and when serials repeat, the first meter wins.
SimServer::Meter* SimServer::FindMeter(const std::string& id) {
    for (auto& m : meters_)
        if (m->name == id) return m.get();
    char* end = nullptr;
    long serial = std::strtol(id.c_str(), &end, 10);
    // The whole word must be digits, so 12x is not taken as serial 12.
    if (!id.empty() && *end == '\0') {
        for (auto& m : meters_)
            if (m->sim->State().serial == serial) return m.get();
    }
    return nullptr;
}

// The entry point for callers outside the worker. It takes the lock and wakes the worker, since
// the line may have changed faults, plug state or the state code.
std::string SimServer::HandleControlLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string reply = ControlLocked(line);
    Wake();
    return reply;
}

// Splits the line on whitespace. A success answer ends with an OK line (list and help send their
// text lines before it); any failure is a single ERR line. Every command except help and list
// needs a meter, given by name or serial.
std::string SimServer::ControlLocked(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    if (w.empty()) return "ERR empty command\n";
    const std::string& cmd = w[0];
    if (cmd == "help") {
        return "list\n"
               "fault METER WORD|* KIND[=N] [COUNT|always]\n"
               "clear METER\n"
               "unplug METER [MS]\n"
               "replug METER\n"
               "state METER CODE\n"
               "OK\n";
    }
    if (cmd == "list") {
        std::string out;
        for (auto& m : meters_) {
            const MeterState& st = m->sim->State();
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s serial=%07d model=%s state=%d plugged=%s connected=%s faults=%zu\n",
                          m->name.c_str(), st.serial, ModelName(st.config.model), st.state,
                          m->plugged ? "yes" : "no", m->fd >= 0 ? "yes" : "no", m->faults.size());
            out += buf;
        }
        return out + "OK\n";
    }
    if (w.size() < 2) return "ERR missing METER\n";
    Meter* m = FindMeter(w[1]);
    if (!m) return "ERR no meter " + w[1] + "\n";
    if (cmd == "fault") {
        if (w.size() < 4 || w.size() > 5) return "ERR usage: fault METER WORD|* KIND[=N] [COUNT|always]\n";
        Fault f;
        f.word = w[2];
        // A fault is matched against the command's first three characters: any other word would be
        // armed but never fire.
        const bool word_ok = f.word == "*" || (f.word.size() == 3 && std::all_of(f.word.begin(), f.word.end(), [](char ch) {
                                                  return ch >= 'A' && ch <= 'Z';
                                              }));
        if (!word_ok) return "ERR no command word " + f.word + " (three capital letters, IMG or *)\n";
        std::string error;
        if (!ParseFault(w[3], &f, &error)) return "ERR " + error + "\n";
        // always stores -1, which MatchFault never counts down. A number must be at least 1,
        // because a count of 0 would never match. Without a COUNT, the count set by Fault's own
        // initialiser is kept.
        if (w.size() == 5) {
            if (w[4] == "always") {
                f.count = -1;
            } else {
                char* end = nullptr;
                long n = std::strtol(w[4].c_str(), &end, 10);
                if (*end != '\0' || n < 1) return "ERR bad count " + w[4] + "\n";
                f.count = static_cast<int>(n);
            }
        }
        m->faults.push_back(f);
        return "OK\n";
    }
    if (cmd == "clear") {
        m->faults.clear();
        return "OK\n";
    }
    if (cmd == "unplug") {
        // Without MS, the meter stays unplugged until replug. atoi turns a word that is not a
        // number into 0, which replugs the meter on the worker's next pass.
        int ms = w.size() > 2 ? std::atoi(w[2].c_str()) : -1;
        UnplugLocked(*m, ms);
        return "OK\n";
    }
    if (cmd == "replug") {
        ReplugLocked(*m);
        return "OK\n";
    }
    if (cmd == "state") {
        int code = w.size() > 2 ? std::atoi(w[2].c_str()) : 0;
        // Writes the state code directly, bypassing SimMeter's own transitions. Codes outside
        // 1..98 are refused.
        if (code < 1 || code > 98) return "ERR state must be 1..98\n";
        m->sim->State().state = code;
        return "OK\n";
    }
    return "ERR unknown command " + cmd + "\n";
}

}  // namespace kmsim
