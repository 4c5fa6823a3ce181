// Serves simulated instruments on the socket stand-in of the instrument link: one Unix domain stream
// socket per instrument in the device root, named meter00, meter01, ... so that the order of
// AddMeter is the slot order. Runs on a thread of its own; every public method is thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimMeter.h"

namespace kmsim {

enum class FaultKind {
    kNoReply,      // the command takes effect, no answer leaves
    kLate,         // the answer leaves param ms late
    kEmpty,        // an empty reply line
    kNoCrLf,       // the reply line without CR LF, blank padded to 64 bytes
    kGarbage,      // a line of junk instead of the reply
    kErrNoDigits,  // "ERR" without its number
    kShort,        // the reply line cut to param characters (half when no param)
    kErr,          // "ERR-<param>" instead of carrying out the command
    kWriteFail,    // after this command the instrument takes no more data on the connection
    kUnplug,       // the instrument vanishes on this command; back after param ms (its replug_ms default)
    kUnplugMid,    // as kUnplug, but in the middle of the command's binary answer
    kShortBlock,   // the first binary block comes short and the rest of the transfer never comes
    kSplitBlock,   // the first binary block comes at half its size, the other half param ms later
    kSlow,         // the instrument works param ms longer before answering and takes no input meanwhile
    kTwice,        // the reply line (of a binary answer its first block) leaves twice, the copy param ms
                   // after the first (0 when no param)
    kExtraEnd,     // an extra "END" line right after the reply, or param ms after it
    kExtraBefore,  // an extra "END" line right before the reply
    kSplit,        // the reply line's frame leaves in two pieces, the second param ms after the first
};

struct Fault {
    std::string word = "*";  // the command word it hits, "*" any, "IMG" the answer to a firmware image
    FaultKind kind = FaultKind::kNoReply;
    int param = -1;
    int count = 1;    // how many more commands it hits; -1 always
    int late_ms = 0;  // kErr: the refusal leaves this many ms after it would have ("err=NN@MS")
};

// "late=500", "err=42", "noreply" ...; false with a message on a bad spec.
bool ParseFault(const std::string& spec, Fault* out, std::string* error);
// The device root as the driver stand-in computes it.
std::string DefaultDeviceRoot();
// Creates the root (owner only) when missing; refuses a root that is not ours or open to others.
bool EnsureDeviceRoot(const std::string& root, std::string* error);

using MeterHandle = int;

class SimServer {
public:
    explicit SimServer(std::string root);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    MeterHandle AddMeter(const MeterConfig& config);
    // The control socket of the line protocol (see README); call before Start.
    void SetControlSocket(const std::string& path);
    bool Start(std::string* error);
    void Stop();

    // Every command received and every reply sent, one line each with the instrument's serial number.
    void SetLogSink(std::function<void(const std::string&)> sink);

    void InjectFault(MeterHandle meter, const Fault& fault);
    void ClearFaults(MeterHandle meter);
    void Unplug(MeterHandle meter, int replug_after_ms);  // -1: stays away until Replug
    void Replug(MeterHandle meter);
    MeterState Snapshot(MeterHandle meter) const;
    void Modify(MeterHandle meter, const std::function<void(MeterState&)>& change);
    bool Connected(MeterHandle meter) const;

    std::string SocketPath(MeterHandle meter) const;
    const std::string& Root() const { return root_; }
    std::string HandleControlLine(const std::string& line);

private:
    struct Meter;
    struct ControlClient;
    void Run();
    void Wake();
    bool Listen(Meter& m, std::string* error);
    void CloseConnection(Meter& m, const char* why);
    void UnplugLocked(Meter& m, int replug_after_ms);
    void ReplugLocked(Meter& m);
    void ProcessInput(Meter& m, SteadyTime now);
    void HandleCommand(Meter& m, const std::string& text, SteadyTime now);
    void Emit(Meter& m, CommandResult result, const Fault* fault, SteadyTime now);
    Fault* MatchFault(Meter& m, const std::string& word);
    void Enqueue(Meter& m, SteadyTime due, std::string frame, bool unplug_after = false, int replug_ms = -1);
    void Log(const Meter& m, const std::string& what);
    std::string ControlLocked(const std::string& line);
    Meter* FindMeter(const std::string& id);

    std::string root_;
    std::string control_path_;
    mutable std::mutex mu_;
    std::vector<std::unique_ptr<Meter>> meters_;
    std::vector<std::unique_ptr<ControlClient>> control_clients_;
    std::function<void(const std::string&)> log_;
    int control_fd_ = -1;
    int wake_[2] = {-1, -1};
    bool running_ = false;
    std::thread thread_;
};

}  // namespace kmsim
