// One simulated instrument: its command words, measurement states, clock, stored settings and card.
// It knows nothing of sockets; SimServer feeds it command lines and carries its answers.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kmsim {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class CardKind { kDefault, kEmpty, kNone };

// A per-channel signal source, in instrument counts, as a function of time in seconds.
struct Generator {
    enum Kind { kSine, kSquare, kRamp, kDc };
    Kind kind = kSine;
    double amplitude = 0.0;
    double offset = 0.0;
    double period_s = 1.0;
    double ValueAt(double t_s) const;
};

std::array<Generator, 4> DefaultGenerators();

struct MeterConfig {
    int model = 2;  // 0 KM-5534, 1 KM-5534a, 2 KM-5568, 3 KM-5568a
    int serial = 1;
    bool slave = false;
    bool versionup = false;
    std::string boot_rom = "1.00";  // four characters each
    std::string main_rom = "2.10";
    CardKind card = CardKind::kDefault;
    int card_capacity = 100;  // recordings the card holds
    // Time in the instrument is compressed: a recording lasts record_ms whatever its sample count.
    int record_ms = 2000;
    int writing_ms = 500;
    int led_check_ms = 1500;
    int card_check_ms = 1000;
    int replug_ms = 1000;        // unplug faults come back after this long
    int max_samples = 131072;    // per channel; larger data sizes are cut to this
    std::array<Generator, 4> generators = DefaultGenerators();
};

// Model names as the command line and the instrument table spell them; -1 for an unknown name.
int ModelFromName(const std::string& name);
const char* ModelName(int model);
bool IsKm5534Family(int model);
std::string DefaultSettingsString(int model);

// A settings string taken apart; Parse fails on any field the instrument does not accept.
struct Settings {
    int channels = 4;
    std::array<std::string, 4> range;
    char trig_mode = 'C';
    std::array<char, 4> slope{};
    std::array<bool, 4> level_off{};
    std::array<double, 4> level_percent{};
    double sample_seconds = 0.0002;
    std::string rate_text = "5000";
    double pre_ratio = 0.0;
    int data_samples = 131072;
    std::array<char, 4> excitation{'2', '2', '2', '2'};
    static bool Parse(const std::string& text, int model, Settings* out);
};

// Full-scale reading of a range code, in counts (tenths for the ranges with one decimal).
int FullScaleCounts(const std::string& range_code);
bool IsDecimalRange(const std::string& range_code);

struct Recording {
    std::string base;  // DATA0001
    std::string hed;   // the header file's bytes
    std::vector<uint8_t> dat;
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool deleted_entry_before = false;  // a deleted directory entry stands before this pair
};

struct MeterState {
    MeterConfig config;
    int serial = 1;
    int state = 1;  // 1 waiting, 2 waiting for trigger, 3 recording, 4 writing, 5 card full, 10..98 errors
    std::string settings;
    std::string units = "ue,ue,ue,ue";
    std::string coeffs = "1.000000,1.000000,1.000000,1.000000";
    std::array<int, 4> balance{};  // 0 ON, 1 OFF
    std::array<double, 4> balance_offset{};
    std::chrono::seconds clock_offset{0};  // instrument clock minus PC clock
    bool card_present = true;
    std::vector<Recording> card;
    int next_file = 1;
    std::string open_sensors = "0000";  // CHK2 answer: 1 = channel open
    std::string card_check_reply = "000600,082000,000900,082000";
    int cal_output = 0;                  // 0 off, 1 +1 V, 2 -1 V
    std::map<std::pair<int, int>, int> adjustments;  // (channel, item) -> value (-9999 none)
    int pwe_part = 0;                     // last program-write part accepted
    std::vector<uint8_t> firmware;        // last image received
    int firmware_writes = 0;
};

struct Output {
    bool binary = false;  // false: a reply line without CR LF; true: one binary transfer
    std::string bytes;
};

struct CommandResult {
    std::vector<Output> outputs;
    int delay_ms = 0;          // the instrument works this long before its answer leaves
    size_t expect_image = 0;   // bytes of a firmware image that follow the command
};

class SimMeter {
public:
    SimMeter(const MeterConfig& config, SteadyTime now);

    CommandResult Handle(const std::string& text, SteadyTime now);
    // The firmware image announced by the last program-write part has arrived in full.
    CommandResult ImageReceived(std::vector<uint8_t> image);
    // Advances the measurement states; called often by the server.
    void Tick(SteadyTime now);

    MeterState& State() { return st_; }
    const MeterState& State() const { return st_; }

    // Live reading of channel 0..3 in counts, balance applied.
    double ReadingAt(int channel, SteadyTime now) const;
    std::string MonitorReply(SteadyTime now) const;
    std::string StatusReply() const;
    std::vector<uint8_t> Directory() const;

private:
    CommandResult Line(const std::string& line, int delay_ms = 0) const;
    CommandResult Err(int code) const;
    double SignalTime(SteadyTime t) const;
    bool Measuring() const { return st_.state >= 2 && st_.state <= 4; }
    void StartRecording(SteadyTime now);
    void FinishRecording(SteadyTime now, double fraction);
    void BuildDefaultCard();
    Recording MakeRecording(const Settings& s, double start_signal_t, int samples, int pre_samples,
                            std::chrono::system_clock::time_point stamp);
    std::chrono::system_clock::time_point InstrumentNow() const;
    const Recording* FindRecording(const std::string& name) const;

    MeterState st_;
    SteadyTime epoch_;
    // Recording in progress.
    Settings rec_settings_;
    SteadyTime rec_start_{}, rec_end_{}, write_end_{};
    double rec_trigger_t_ = 0.0;
    bool halt_requested_ = false;
    Recording pending_;
    std::array<double, 4> last_value_{};
    bool have_last_ = false;
};

}  // namespace kmsim
