/*
 * Simulates one measuring instrument that answers three-letter text commands, each with an
 * optional parameter, and keeps its own measurement state and a memory card of recordings. Handle
 * first calls Tick, so triggers, recording ends and card writes are caught up before each command
 * is answered. Tick then moves the state through waiting for a trigger (2), recording (3) and
 * writing (4), ending at idle (1) or card full (5); states of 10 and above are errors that only
 * HLT clears. The settings string is parsed again each time it is needed, and StartRecording keeps
 * a copy for the recording in progress. A recording becomes header text plus interlaced 16-bit
 * samples, and RTD rebuilds the card directory from them as FAT-style entries.
 */
#include "sim/SimMeter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kmsim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kHeaderFileBytes = 512;  // header files fill one block on the card

// Pairs a protocol code with its number: full-scale counts in the range tables, samples per
// channel in the data size table.
struct CodeValue {
    const char* code;
    int value;
};

// Range codes of the KM-5568 family with their full scale in counts.
constexpr CodeValue kRanges5568[] = {
    {"01", 200},  {"02", 500},  {"03", 1000},  {"04", 2000},  {"05", 5000},  {"06", 10000},
    {"07", 20000}, {"08", 30000}, {"21", 2000}, {"22", 5000}, {"23", 10000}, {"24", 20000},
    {"11", 200},  {"12", 500},  {"13", 1000},  {"14", 2000},  {"15", 5000},  {"16", 10000},
    {"17", 20000}, {"18", 30000}, {"31", 2000}, {"32", 5000}, {"33", 10000}, {"34", 20000},
};
// The only range codes Parse accepts for the KM-5534 family; FullScaleCounts searches this table
// after the 5568 one.
constexpr CodeValue kRanges5534[] = {{"05", 5000}, {"10", 10000}, {"20", 20000}};
// Filter codes checked per channel at settings positions 9 to 16; Parse only validates the filter
// and never stores it.
constexpr const char* kFilters5568[] = {"01", "02", "03", "04", "05", "06", "07", "08"};
constexpr const char* kFilters5534[] = {"03", "10", "30", "PS"};

// One sampling code with its sample interval in seconds and the text written to the header's RATE
// line.
struct SamplingCode {
    const char* code;
    double seconds;
    const char* rate;
};
// Matched against settings positions 38 to 41. The rate is the reciprocal of the interval: "200U"
// gives 0.0002 s and "5000".
constexpr SamplingCode kSampling[] = {
    {"005U", 0.000005, "200000"}, {"010U", 0.00001, "100000"}, {"020U", 0.00002, "50000"},
    {"050U", 0.00005, "20000"},   {"100U", 0.0001, "10000"},   {"200U", 0.0002, "5000"},
    {"500U", 0.0005, "2000"},     {"001M", 0.001, "1000"},     {"002M", 0.002, "500"},
    {"005M", 0.005, "200"},       {"010M", 0.01, "100"},       {"020M", 0.02, "50"},
    {"050M", 0.05, "20"},         {"100M", 0.1, "10"},         {"200M", 0.2, "5"},
    {"500M", 0.5, "2"},           {"001S", 1.0, "1"},
};
// K multiplies by 1024 and M by 1048576, so the default "128K" asks for 131072 samples per
// channel; FinishRecording later caps this at the configured max_samples.
constexpr CodeValue kDataSizes[] = {
    {"001K", 1024},     {"002K", 2048},     {"004K", 4096},     {"008K", 8192},      {"016K", 16384},
    {"032K", 32768},    {"064K", 65536},    {"128K", 131072},   {"256K", 262144},    {"512K", 524288},
    {"001M", 1048576},  {"002M", 2097152},  {"003M", 3145728},  {"004M", 4194304},   {"006M", 6291456},
    {"008M", 8388608},  {"012M", 12582912}, {"016M", 16777216}, {"024M", 25165824},  {"032M", 33554432},
    {"048M", 50331648}, {"060M", 62914560}, {"120M", 125829120}, {"240M", 251658240},
};
// UNT accepts exactly these spellings, case-sensitively; one unknown item rejects the whole
// command.
constexpr const char* kUnitNames[] = {
    "ue",  "mm",  "cm",   "m",   "C",  "F",      "deg", "gf", "kgf", "tf",   "N",      "kN",  "MN",
    "kg/mm2", "kPa", "MPa", "kgm", "mV", "V",    "mA",  "A",  "ohm", "Mohm", "Hz",     "G",   "%",
    "rpm", "ppm", "Tor",  " ",   "Nm", "###",    "kohm", "m/S2", "kg/cm2", "hPa", "u",    "N/mm2",
};

// Empty text counts as not all digits, so a missing field fails. The unsigned char cast keeps
// isdigit defined for bytes above 127.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Keeps empty items: "" gives one empty item, "a,,b" gives three and a trailing comma adds an
// empty last item. Callers therefore get an exact field count.
std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        size_t p = s.find(',', start);
        items.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return items;
}

// The whole text must be consumed and the value must be finite, so "1.5x", "inf" and "nan" fail.
// On a failed parse *out may still have been overwritten by strtod.
bool ParseDouble(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(*out);
}

// Output longer than 127 characters is cut off by snprintf; every format used here is a short
// fixed field.
std::string Fmt(const char* format, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Uses POSIX localtime_r, so the instrument clock is shown in the host's local time zone.
std::tm LocalTm(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// Stores x low byte first. The vector must already hold at least at + 2 bytes; nothing here grows
// it.
void PutLe16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// Writes one 32-byte FAT directory entry: 8.3 name at 0, attribute at 11, packed time at 22,
// packed date at 24, start cluster at 26 and 32-bit size at 28.
void PutDirEntry(std::vector<uint8_t>& dir, int index, const std::string& name8, const std::string& ext3,
                 uint8_t attr, const Recording* stamp, uint32_t size, uint16_t cluster) {
    size_t at = static_cast<size_t>(index) * 32;
    // Pads with blanks and cuts at 8 and 3 characters, so "CARDINFO" with "SYS" becomes
    // "CARDINFOSYS". An empty extension gives three blanks.
    std::string name = (name8 + "        ").substr(0, 8) + (ext3 + "   ").substr(0, 3);
    std::copy(name.begin(), name.end(), dir.begin() + static_cast<long>(at));
    dir[at + 11] = attr;
    // Without a stamp the time and date stay zero, because Directory starts from a zeroed buffer.
    // With one, 14:30:08 packs as (14<<11)|(30<<5)|4 = 29636, since seconds are stored halved.
    if (stamp) {
        PutLe16(dir, at + 22,
                static_cast<uint16_t>((stamp->hour << 11) | (stamp->minute << 5) | (stamp->second / 2)));
        PutLe16(dir, at + 24,
                static_cast<uint16_t>(((stamp->year - 1980) << 9) | (stamp->month << 5) | stamp->day));
    }
    PutLe16(dir, at + 26, cluster);
    for (int i = 0; i < 4; ++i) dir[at + 28 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
}

}  // namespace

// Reduces time to a phase in [0, 1) of the period; a non-positive period pins the phase to 0.
// Example: a square wave with period 2 at t = 1.5 has phase 0.75 and returns offset − amplitude.
double Generator::ValueAt(double t_s) const {
    double phase = period_s > 0 ? std::fmod(t_s, period_s) / period_s : 0.0;
    // fmod keeps the sign of t, so negative times (pre-trigger samples before the epoch) need the
    // shift into [0, 1).
    if (phase < 0) phase += 1.0;
    switch (kind) {
        case kSine: return offset + amplitude * std::sin(2 * kPi * phase);
        case kSquare: return offset + (phase < 0.5 ? amplitude : -amplitude);
        // The ramp climbs from offset to just under offset + amplitude, then drops back at each
        // period start.
        case kRamp: return offset + amplitude * phase;
        case kDc: return offset;
    }
    return offset;
}

std::array<Generator, 4> DefaultGenerators() {
    // Amplitudes stay below the default trigger level (+10 % of 5000 ue on channel 1), so a recording
    // starts only when a trigger is given or the signal is raised.
    return {Generator{Generator::kSine, 400, 0, 1.0}, Generator{Generator::kSine, 800, 100, 0.5},
            Generator{Generator::kSquare, 300, 0, 2.0}, Generator{Generator::kRamp, 1000, 0, 4.0}};
}

// Exact, case-sensitive match against the four names ModelName knows; any other text gives -1.
int ModelFromName(const std::string& name) {
    for (int m = 0; m < 4; ++m)
        if (name == ModelName(m)) return m;
    return -1;
}

// Model index 0 to 3; any other value gives "?" rather than reading past the table.
const char* ModelName(int model) {
    static const char* names[] = {"KM-5534", "KM-5534a", "KM-5568", "KM-5568a"};
    return model >= 0 && model < 4 ? names[model] : "?";
}

bool IsKm5534Family(int model) { return model == 0 || model == 1; }

// Layout: channel mode, four 2-character ranges, four filters, trigger mode, four slopes, four
// 4-character levels, sampling code, 3-digit pre-trigger percentage and data size. The 5568 family
// adds four excitation digits, so the strings are 49 and 53 characters long.
std::string DefaultSettingsString(int model) {
    return IsKm5534Family(model) ? "405050505PSPSPSPSCUUUU+010N000N000N000200U000128K"
                                 : "40505050507070707CUUUU+010N000N000N000200U000128K2222";
}

// Searches the 5568 table first, then the 5534 one; an unknown code falls back to 5000 counts.
int FullScaleCounts(const std::string& code) {
    for (const auto& r : kRanges5568)
        if (code == r.code) return r.value;
    for (const auto& r : kRanges5534)
        if (code == r.code) return r.value;
    return 5000;
}

// True for any two-character code starting with 2 or 3. MakeRecording then scales that channel's
// slope by 0.1.
bool IsDecimalRange(const std::string& code) { return code.size() == 2 && (code[0] == '2' || code[0] == '3'); }

// Fills a local copy and writes *out only when every field checks out, so on false the caller's
// Settings keep their old contents. Field positions are fixed by the model's string length.
bool Settings::Parse(const std::string& text, int model, Settings* out) {
    const bool small = IsKm5534Family(model);
    if (text.size() != (small ? 49u : 53u)) return false;
    Settings s;
    switch (text[0]) {
        case '1': s.channels = 1; break;
        case '2': s.channels = 2; break;
        case '4': s.channels = 4; break;
        default: return false;
    }
    for (int c = 0; c < 4; ++c) {
        // Channel c's range sits at 1 + 2c and its filter at 9 + 2c. All four channels are checked
        // even when the channel mode uses fewer.
        std::string range = text.substr(1 + 2 * c, 2);
        std::string filter = text.substr(9 + 2 * c, 2);
        bool ok = false;
        if (small) {
            for (const auto& r : kRanges5534) ok = ok || range == r.code;
        } else {
            for (const auto& r : kRanges5568) ok = ok || range == r.code;
        }
        if (!ok) return false;
        ok = false;
        if (small) {
            for (const char* f : kFilters5534) ok = ok || filter == f;
        } else {
            for (const char* f : kFilters5568) ok = ok || filter == f;
        }
        if (!ok) return false;
        s.range[c] = range;
    }
    s.trig_mode = text[17];
    if (s.trig_mode != 'S' && s.trig_mode != 'C' && s.trig_mode != 'F') return false;
    for (int c = 0; c < 4; ++c) {
        s.slope[c] = text[18 + c];
        if (s.slope[c] != 'U' && s.slope[c] != 'D') return false;
        // Each level is a sign letter plus three digits. "+010" means 10 %, "P055" means 5.5 % and
        // "M100" means −10 %. "N" turns the level off but still needs three digits.
        std::string level = text.substr(22 + 4 * c, 4);
        std::string digits = level.substr(1);
        if (!AllDigits(digits)) return false;
        int v = std::atoi(digits.c_str());
        switch (level[0]) {
            case 'N': s.level_off[c] = true; break;
            case '+': s.level_percent[c] = v; break;
            case '-': s.level_percent[c] = -v; break;
            case 'P': s.level_percent[c] = v / 10.0; break;
            case 'M': s.level_percent[c] = -v / 10.0; break;
            default: return false;
        }
        // Levels beyond ±100 % are rejected, e.g. "+150".
        if (std::fabs(s.level_percent[c]) > 100.0) return false;
    }
    bool ok = false;
    // The loop keeps scanning after a match; the codes are distinct, so at most one entry matches.
    for (const auto& sc : kSampling) {
        if (text.compare(38, 4, sc.code) == 0) {
            s.sample_seconds = sc.seconds;
            s.rate_text = sc.rate;
            ok = true;
        }
    }
    if (!ok) return false;
    std::string pre = text.substr(42, 3);
    if (!AllDigits(pre)) return false;
    int pre_v = std::atoi(pre.c_str());
    // Only multiples of ten from 0 to 100 are accepted: "030" gives a pre-trigger ratio of 0.3.
    if (pre_v % 10 != 0 || pre_v > 100) return false;
    // 100 % is stored as 0.99.
    s.pre_ratio = pre_v == 100 ? 0.99 : pre_v / 100.0;
    ok = false;
    for (const auto& d : kDataSizes) {
        if (text.compare(45, 4, d.code) == 0) {
            s.data_samples = d.value;
            ok = true;
        }
    }
    if (!ok) return false;
    // Excitation digits exist only in the 53-character form, and each must be '0', '1' or '2'.
    if (!small) {
        for (int c = 0; c < 4; ++c) {
            s.excitation[c] = text[49 + c];
            if (s.excitation[c] < '0' || s.excitation[c] > '2') return false;
        }
    }
    *out = s;
    return true;
}

// epoch_ is signal time zero for every generator. The default card is built here, so its
// recordings use the default settings of the configured model.
SimMeter::SimMeter(const MeterConfig& config, SteadyTime now) : epoch_(now) {
    st_.config = config;
    st_.serial = config.serial;
    st_.settings = DefaultSettingsString(config.model);
    st_.card_present = config.card != CardKind::kNone;
    if (config.card == CardKind::kDefault) BuildDefaultCard();
}

// clock_offset is whole seconds set by RTM, so the instrument clock runs with the host clock.
std::chrono::system_clock::time_point SimMeter::InstrumentNow() const {
    return std::chrono::system_clock::now() + st_.clock_offset;
}

double SimMeter::SignalTime(SteadyTime t) const { return std::chrono::duration<double>(t - epoch_).count(); }

// Balance flag 0 subtracts the offset BAL stored for that channel; any other flag shows the raw
// generator value.
double SimMeter::ReadingAt(int channel, SteadyTime now) const {
    double v = st_.config.generators[static_cast<size_t>(channel)].ValueAt(SignalTime(now));
    if (st_.balance[static_cast<size_t>(channel)] == 0) v -= st_.balance_offset[static_cast<size_t>(channel)];
    return v;
}

std::string SimMeter::MonitorReply(SteadyTime now) const {
    Settings s;
    // Falls back to four channels if the stored settings fail to parse.
    int channels = Settings::Parse(st_.settings, st_.config.model, &s) ? s.channels : 4;
    std::string reply;
    for (int c = 0; c < 4; ++c) {
        if (c >= channels) {
            reply += "------";
            continue;
        }
        // Each channel takes exactly six characters: the value is rounded and clamped to ±99999,
        // then printed as "%+06ld", e.g. "+00400" or "-00123". Channels outside the mode print
        // "------".
        long v = std::lround(ReadingAt(c, now));
        v = std::clamp(v, -99999L, 99999L);
        reply += Fmt("%+06ld", v);
    }
    return reply;
}

// Fields are the state, YY/MM/DD HH:MM:SS, the slave flag, the four balance flags, the serial cut
// to 7 digits, and the boot and main ROM texts padded or cut to 4 characters. The reply ends with
// the main ROM text.
std::string SimMeter::StatusReply() const {
    std::tm tm = LocalTm(InstrumentNow());
    return Fmt("%02d,%02d/%02d/%02d %02d:%02d:%02d,%02d,%d%d%d%d,%07d,", st_.state % 100, tm.tm_year % 100,
               tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, st_.config.slave ? 1 : 0,
               st_.balance[0], st_.balance[1], st_.balance[2], st_.balance[3], st_.serial % 10000000) +
           (st_.config.boot_rom + "    ").substr(0, 4) + "," + (st_.config.main_rom + "    ").substr(0, 4);
}

// A single text output; delay_ms holds the reply back, for example the LED check delay for CHK 3.
CommandResult SimMeter::Line(const std::string& line, int delay_ms) const {
    CommandResult r;
    r.outputs.push_back(Output{false, line});
    r.delay_ms = delay_ms;
    return r;
}

// Error replies read "ERR-" plus two digits, e.g. Err(20) gives "ERR-20".
CommandResult SimMeter::Err(int code) const { return Line(Fmt("ERR-%02d", code)); }

// The match is case-insensitive, so "data0001.dat.hed" finds DATA0001. Returns a pointer into
// st_.card, which stays valid only until the card vector changes.
const Recording* SimMeter::FindRecording(const std::string& name) const {
    // The program names a file as NAME, NAME.HED, NAME.DAT or NAME.DAT.HED: the base name decides.
    std::string base = name.substr(0, name.find('.'));
    for (const auto& rec : st_.card) {
        if (rec.base.size() == base.size() &&
            std::equal(base.begin(), base.end(), rec.base.begin(),
                       [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
            return &rec;
    }
    return nullptr;
}

// The command word is the first three characters and the parameter is the rest. Commands shorter
// than three characters match no word and fall through to Err(22).
CommandResult SimMeter::Handle(const std::string& text, SteadyTime now) {
    Tick(now);
    const std::string word = text.substr(0, 3);
    const std::string param = text.size() > 3 ? text.substr(3) : std::string();
    const int model = st_.config.model;

    // MET here still answers only for the 5568 family and gives Err(22) for a 5534; every command
    // except PWE gets Err(22).
    if (st_.config.versionup) {
        // Only the model query and the program write are alive in version-up mode.
        if (word == "MET") return IsKm5534Family(model) ? Err(22) : Line(Fmt("%02d", model));
        if (word != "PWE") return Err(22);
    }

    if (word == "STA") return Line(StatusReply());
    if (word == "MON") {
        if (param != "0") return Err(20);
        return Line(MonitorReply(now));
    }
    // Replies "files used,files free", e.g. "002,098", with the free count never below zero.
    if (word == "FLN") {
        if (!st_.card_present) return Err(50);
        int n = static_cast<int>(st_.card.size());
        return Line(Fmt("%03d,%03d", n, std::max(0, st_.config.card_capacity - n)));
    }
    if (word == "MET") return Line(Fmt("%02d", model));
    if (word == "LST") {
        if (param == "0") return Line(st_.settings);
        if (param == "1") return Line(st_.units);
        if (param == "2") return Line(st_.coeffs);
        return Err(20);
    }
    // The checks run in a fixed order, so the first failing one picks the error: slave, already
    // measuring, error state, no card, then card full.
    if (word == "RUN") {
        if (st_.config.slave) return Err(12);
        if (Measuring()) return Err(10);
        if (st_.state >= 10) return Err(13);
        if (!st_.card_present) return Err(50);
        if (st_.state == 5 || static_cast<int>(st_.card.size()) >= st_.config.card_capacity) return Err(56);
        halt_requested_ = false;
        Settings s;
        Settings::Parse(st_.settings, model, &s);
        // Free-run mode ('F') records at once. Otherwise the meter waits in state 2, and clearing
        // have_last_ makes the first Tick only take starting readings, so a level crossed before
        // RUN does not fire.
        if (s.trig_mode == 'F') {
            StartRecording(now);
        } else {
            st_.state = 2;
            have_last_ = false;
        }
        return Line("END");
    }
    // In an error state HLT only clears the error and returns to idle.
    if (word == "HLT") {
        if (st_.config.slave) return Err(12);
        if (st_.state >= 10) {
            st_.state = 1;  // stopping clears an instrument error
            return Line("END");
        }
        if (!Measuring()) return Err(11);
        halt_requested_ = true;
        if (st_.state == 2) {
            st_.state = 1;
        } else if (st_.state == 3) {
            // A halted recording keeps the elapsed share of its samples. With a 2000 ms recording
            // halted after 500 ms, fraction is 0.25. halt_requested_ stops continuous mode from
            // re-arming after the write.
            double total = std::chrono::duration<double>(rec_end_ - rec_start_).count();
            double done = std::chrono::duration<double>(now - rec_start_).count();
            FinishRecording(now, total > 0 ? std::clamp(done / total, 0.0, 1.0) : 1.0);
        }
        return Line("END");
    }
    // A manual trigger works only while waiting for one (state 2).
    if (word == "MTR") {
        if (st_.config.slave) return Err(12);
        if (st_.state != 2) return Err(15);
        StartRecording(now);
        return Line("END");
    }

    // Everything below changes the instrument or its card and waits while it measures.
    if (Measuring() && word != "PWE") {
        static const char* kRefused[] = {"SET", "UNT", "CEF", "DMC", "BAL", "RTM", "FMT", "CAL",
                                         "CHK", "RTD", "HFL", "DAT", "SLN", "ADJ"};
        for (const char* w : kRefused)
            if (word == w) return Err(10);
    }
    // The raw text is stored only after it parses, so every string stored through SET is valid for
    // the model.
    if (word == "SET") {
        Settings s;
        if (!Settings::Parse(param, model, &s)) return Err(20);
        st_.settings = param;
        return Line("END");
    }
    if (word == "UNT") {
        auto items = SplitComma(param);
        if (items.size() != 4) return Err(20);
        for (const auto& item : items) {
            bool known = false;
            for (const char* u : kUnitNames) known = known || item == u;
            if (!known) return Err(20);
        }
        st_.units = param;
        return Line("END");
    }
    // Needs four comma-separated finite numbers, at most 62 characters in all, each with magnitude
    // at least 0.00001, so a zero coefficient is refused.
    if (word == "CEF") {
        auto items = SplitComma(param);
        if (items.size() != 4 || param.size() > 62) return Err(20);
        for (const auto& item : items) {
            double v;
            if (!ParseDouble(item, &v) || std::fabs(v) < 0.00001) return Err(20);
        }
        st_.coeffs = param;
        return Line("END");
    }
    // Parameter "c,f" with channel c from 1 to 4 and flag f 0 or 1. Flag 0 makes ReadingAt and
    // recordings subtract that channel's balance offset.
    if (word == "DMC") {
        if (param.size() != 3 || param[1] != ',' || param[0] < '1' || param[0] > '4' ||
            (param[2] != '0' && param[2] != '1'))
            return Err(20);
        st_.balance[static_cast<size_t>(param[0] - '1')] = param[2] - '0';
        return Line("END");
    }
    // The settings parse result is ignored, so s.channels comes from the stored string.
    if (word == "BAL") {
        Settings s;
        Settings::Parse(st_.settings, model, &s);
        if (param.size() != 1 || param[0] < '1' || param[0] > '4') return Err(20);
        int c = param[0] - '1';
        // A channel outside the channel mode or with its balance OFF has nothing to balance.
        if (c >= s.channels || st_.balance[static_cast<size_t>(c)] != 0) return Err(20);
        // Stores the raw generator value, not ReadingAt, so a repeated BAL replaces the offset
        // instead of adding to it.
        st_.balance_offset[static_cast<size_t>(c)] =
            st_.config.generators[static_cast<size_t>(c)].ValueAt(SignalTime(now));
        return Line("END");
    }
    if (word == "RTM") {
        int f[6];
        char sep[5];
        int consumed = 0;
        // Expects six numbers with five one-character separators; %n has to reach the end, so
        // trailing text fails. The date and time may be separated by '/' or a blank.
        if (std::sscanf(param.c_str(), "%d%c%d%c%d%c%d%c%d%c%d%n", &f[0], &sep[0], &f[1], &sep[1], &f[2],
                        &sep[2], &f[3], &sep[3], &f[4], &sep[4], &f[5], &consumed) != 11 ||
            consumed != static_cast<int>(param.size()))
            return Err(20);
        if (sep[0] != '/' || sep[1] != '/' || (sep[2] != '/' && sep[2] != ' ') || sep[3] != ':' ||
            sep[4] != ':' || f[0] < 0 || f[0] > 99 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 ||
            f[3] < 0 || f[3] > 23 || f[4] < 0 || f[4] > 59 || f[5] < 0 || f[5] > 59)
            return Err(20);
        std::tm tm{};
        // Two-digit years map to 2000 to 2099, and mktime reads the fields as local time with
        // daylight saving left to it.
        tm.tm_year = 100 + f[0];
        tm.tm_mon = f[1] - 1;
        tm.tm_mday = f[2];
        tm.tm_hour = f[3];
        tm.tm_min = f[4];
        tm.tm_sec = f[5];
        tm.tm_isdst = -1;
        auto target = std::chrono::system_clock::from_time_t(std::mktime(&tm));
        // Only the difference to the host clock is kept, cut to whole seconds.
        st_.clock_offset =
            std::chrono::duration_cast<std::chrono::seconds>(target - std::chrono::system_clock::now());
        return Line("END");
    }
    // Empties the card and restarts file numbering at DATA0001. A full card (state 5) returns to
    // idle.
    if (word == "FMT") {
        if (!st_.card_present) return Err(50);
        st_.card.clear();
        st_.next_file = 1;
        if (st_.state == 5) st_.state = 1;
        return Line("END");
    }
    // Parameters 0 and 1 just answer END. 2 returns the open-sensor text, 3 answers END after the
    // LED check delay, and 4 runs the card check, only on an empty card.
    if (word == "CHK") {
        if (param == "0" || param == "1") return Line("END");
        if (param == "2") return Line(st_.open_sensors);
        if (param == "3") return Line("END", st_.config.led_check_ms);
        if (param == "4") {
            if (!st_.card_present) return Err(50);
            if (!st_.card.empty()) return Err(53);  // only a freshly initialised card is measured
            return Line(st_.card_check_reply, st_.config.card_check_ms);
        }
        return Err(20);
    }
    // Only models 1 and 3 (the "a" variants) accept CAL, with an output selection digit from 0 to
    // 2.
    if (word == "CAL") {
        if (model != 1 && model != 3) return Err(22);
        if (param.size() != 1 || param[0] < '0' || param[0] > '2') return Err(20);
        st_.cal_output = param[0] - '0';
        return Line("END");
    }
    // The directory is sent as 32 binary blocks of 512 bytes, 16384 bytes in all, which is 512
    // entries of 32 bytes.
    if (word == "RTD") {
        if (!st_.card_present) return Err(50);
        std::vector<uint8_t> dir = Directory();
        CommandResult r;
        for (size_t block = 0; block < 32; ++block)
            r.outputs.push_back(Output{true, std::string(dir.begin() + static_cast<long>(block * 512),
                                                         dir.begin() + static_cast<long>((block + 1) * 512))});
        return r;
    }
    if (word == "HFL" || word == "DAT") {
        if (!st_.card_present) return Err(50);
        const Recording* rec = FindRecording(param);
        if (!rec) return Err(20);
        CommandResult r;
        if (word == "HFL") {
            r.outputs.push_back(Output{true, rec->hed});
        } else {
            // Data goes out in 65536-byte pieces: a 150000-byte file gives 65536, 65536 and 18928.
            // An empty data file sends no output at all.
            for (size_t at = 0; at < rec->dat.size(); at += 65536) {
                size_t n = std::min<size_t>(65536, rec->dat.size() - at);
                r.outputs.push_back(Output{true, std::string(rec->dat.begin() + static_cast<long>(at),
                                                             rec->dat.begin() + static_cast<long>(at + n))});
            }
        }
        return r;
    }
    // Exactly seven digits; the new serial shows in STA and in the SerialNumber-style field of
    // StatusReply.
    if (word == "SLN") {
        if (param.size() != 7 || !AllDigits(param)) return Err(20);
        st_.serial = std::atoi(param.c_str());
        return Line("END");
    }
    // Parameter "ch,item" or "ch,item,value"; without a value, -9999 is stored.
    if (word == "ADJ") {
        int ch = 0, item = 0, value = -9999, consumed = 0;
        int n = std::sscanf(param.c_str(), "%d,%d%n", &ch, &item, &consumed);
        if (n != 2) return Err(20);
        if (consumed != static_cast<int>(param.size())) {
            int more = 0;
            if (std::sscanf(param.c_str() + consumed, ",%d%n", &value, &more) != 1 ||
                consumed + more != static_cast<int>(param.size()))
                return Err(20);
        }
        if (ch < 1 || ch > 4 || item < 0 || item > 58) return Err(20);
        // The map is keyed by (channel, item), so repeating a pair overwrites the earlier value.
        st_.adjustments[{ch, item}] = value;
        return Line("END");
    }
    if (word == "PWE") {
        // "PWE" ten digits (image length in 64-byte packets) "," part.
        if (Measuring()) return Err(10);
        // The packet count must match the model: 2048 for a 5534 and 6144 for a 5568.
        if (param.size() != 12 || !AllDigits(param.substr(0, 10)) || param[10] != ',' || param[11] < '1' ||
            param[11] > '3')
            return Err(20);
        long packets = std::atol(param.substr(0, 10).c_str());
        if (packets != (IsKm5534Family(model) ? 2048 : 6144)) return Err(20);
        int part = param[11] - '0';
        // Parts must come as 1, 2, 3. Part 1 always restarts the sequence, and any other
        // out-of-order part resets it and fails.
        if (part != 1 && part != st_.pwe_part + 1) {
            st_.pwe_part = 0;
            return Err(20);
        }
        st_.pwe_part = part;
        CommandResult r = Line("END");
        // After part 3 the caller must deliver packets × 64 bytes (131072 or 393216) to
        // ImageReceived.
        if (part == 3) r.expect_image = static_cast<size_t>(packets) * 64;
        return r;
    }
    return Err(22);
}

// Keeps the image and counts the write. Resetting pwe_part_ means the next firmware write must
// start again at part 1.
CommandResult SimMeter::ImageReceived(std::vector<uint8_t> image) {
    st_.firmware = std::move(image);
    st_.firmware_writes += 1;
    st_.pwe_part = 0;
    return Line("END");
}

// Triggers are checked only at the moments Tick runs, by comparing each reading with the one from
// the previous call. Several steps can happen in one call.
void SimMeter::Tick(SteadyTime now) {
    if (st_.state == 2) {
        Settings s;
        Settings::Parse(st_.settings, st_.config.model, &s);
        bool fire = false;
        for (int c = 0; c < s.channels; ++c) {
            double v = ReadingAt(c, now);
            // The level in counts is its percentage of the range's full scale: +10 % on range "05"
            // is 500, above the 400 amplitude of the default first generator.
            double level = s.level_percent[static_cast<size_t>(c)] / 100.0 *
                           FullScaleCounts(s.range[static_cast<size_t>(c)]);
            if (have_last_ && !s.level_off[static_cast<size_t>(c)]) {
                double prev = last_value_[static_cast<size_t>(c)];
                // Rising slope ('U') fires when the level is crossed upward, e.g. from 480 to 510
                // against 500; 'D' fires on a downward crossing. A level-off channel never fires
                // but still updates its last reading.
                if (s.slope[static_cast<size_t>(c)] == 'U' ? (prev < level && v >= level)
                                                           : (prev > level && v <= level))
                    fire = true;
            }
            last_value_[static_cast<size_t>(c)] = v;
        }
        have_last_ = true;
        if (fire) StartRecording(now);
    }
    // A recording that ran to its end keeps all its samples.
    if (st_.state == 3 && now >= rec_end_) FinishRecording(now, 1.0);
    // Only after the write delay does the file appear on the card and the file number advance, so
    // FLN and RTD do not show it while it is being written.
    if (st_.state == 4 && now >= write_end_) {
        st_.card.push_back(pending_);
        st_.next_file += 1;
        if (static_cast<int>(st_.card.size()) >= st_.config.card_capacity) {
            st_.state = 5;
        } else if (rec_settings_.trig_mode == 'C' && !halt_requested_) {
            st_.state = 2;
            have_last_ = false;
        } else {
            st_.state = 1;
        }
    }
}

// Takes a copy of the settings at the trigger, and Tick and FinishRecording use that copy.
// rec_trigger_t_ is the signal time that pre-trigger samples count back from.
void SimMeter::StartRecording(SteadyTime now) {
    Settings::Parse(st_.settings, st_.config.model, &rec_settings_);
    rec_start_ = now;
    rec_end_ = now + std::chrono::milliseconds(st_.config.record_ms);
    rec_trigger_t_ = SignalTime(now);
    st_.state = 3;
}

// Example: a total of 1000 samples, fraction 0.25 and pre ratio 0.3 give 250 samples, and pre =
// min(250, 300) = 250. The data then starts 250 sample intervals before the trigger. At least one
// sample is always kept.
void SimMeter::FinishRecording(SteadyTime now, double fraction) {
    int total = std::min(rec_settings_.data_samples, st_.config.max_samples);
    int samples = std::max(1, static_cast<int>(std::lround(total * fraction)));
    int pre = std::min(samples, static_cast<int>(std::lround(total * rec_settings_.pre_ratio)));
    double start_t = rec_trigger_t_ - pre * rec_settings_.sample_seconds;
    pending_ = MakeRecording(rec_settings_, start_t, samples, pre, InstrumentNow());
    write_end_ = now + std::chrono::milliseconds(st_.config.writing_ms);
    st_.state = 4;
}

// Named after st_.next_file, which callers advance once the recording is stored. Generators are
// sampled at signal time start_signal_t plus k intervals.
Recording SimMeter::MakeRecording(const Settings& s, double start_signal_t, int samples, int pre_samples,
                                  std::chrono::system_clock::time_point stamp) {
    (void)pre_samples;
    Recording rec;
    rec.base = Fmt("DATA%04d", st_.next_file);
    std::tm tm = LocalTm(stamp);
    rec.year = tm.tm_year + 1900;
    rec.month = tm.tm_mon + 1;
    rec.day = tm.tm_mday;
    rec.hour = tm.tm_hour;
    rec.minute = tm.tm_min;
    rec.second = tm.tm_sec;

    const int n = s.channels;
    auto units = SplitComma(st_.units);
    auto coeffs = SplitComma(st_.coeffs);
    std::string series, vert, slope, yoff;
    for (int c = 0; c < n; ++c) {
        const char* sep = c ? "," : "";
        series += Fmt("%sCH%d", sep, c + 1);
        // A missing unit falls back to "ue", and a missing coefficient keeps 1.0.
        vert += sep + (c < static_cast<int>(units.size()) ? units[static_cast<size_t>(c)] : std::string("ue"));
        double coeff = 1.0;
        if (c < static_cast<int>(coeffs.size())) ParseDouble(coeffs[static_cast<size_t>(c)], &coeff);
        // Slope = coefficient × 0.1 for decimal ranges × 4 for excitation '1'. Coefficient 2.5 on
        // range "22" with excitation '1' gives 1.000000.
        double k = coeff * (IsDecimalRange(s.range[static_cast<size_t>(c)]) ? 0.1 : 1.0) *
                   (s.excitation[static_cast<size_t>(c)] == '1' ? 4.0 : 1.0);
        // Slopes below 0.001 get nine decimals so small values keep their digits.
        slope += sep + Fmt(std::fabs(k) < 0.001 ? "%.9f" : "%.6f", k);
        yoff += sep + std::string("0");
    }
    const char* crlf = "\r\n";
    rec.hed = "DATASET " + rec.base + crlf + "VERSION 1" + crlf + "SERIES " + series + crlf +
              Fmt("DATE %02d/%02d/%04d", rec.month, rec.day, rec.year) + crlf +
              Fmt("TIME %02d:%02d:%02d", rec.hour, rec.minute, rec.second) + crlf + "RATE " + s.rate_text +
              crlf + "VERT_UNITS " + vert + crlf + "HORZ_UNITS SEC" + crlf + Fmt("NUM_SERIES %d", n) + crlf +
              "STORAGE_MODE INTERLACED" + crlf + "FILE_TYPE INTEGER" + crlf + "SLOPE " + slope + crlf +
              "X_OFFSET 0" + crlf + "Y_OFFSET " + yoff + crlf + Fmt("NUM_SAMPS %d", samples) + crlf;
    // The instrument writes its header files in a fixed block of 512 bytes: a last line of blanks
    // fills it; the card reader previews only headers of at least 300 bytes.
    if (rec.hed.size() + 2 < kHeaderFileBytes) rec.hed += std::string(kHeaderFileBytes - 2 - rec.hed.size(), ' ') + crlf;

    // Samples are interlaced channel by channel within each time step, as little-endian int16,
    // clamped to −32768 to 32767. The size is samples × channels × 2 bytes.
    rec.dat.resize(static_cast<size_t>(samples) * static_cast<size_t>(n) * 2);
    size_t at = 0;
    for (int k = 0; k < samples; ++k) {
        double t = start_signal_t + k * s.sample_seconds;
        for (int c = 0; c < n; ++c) {
            double v = st_.config.generators[static_cast<size_t>(c)].ValueAt(t);
            if (st_.balance[static_cast<size_t>(c)] == 0) v -= st_.balance_offset[static_cast<size_t>(c)];
            auto raw = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
            PutLe16(rec.dat, at, static_cast<uint16_t>(raw));
            at += 2;
        }
    }
    return rec;
}

// The first recording is DATA0001 with the default channel mode, 2048 samples from signal time 0,
// stamped a day back. The second is DATA0002 with two channels at 1 ms, 1024 samples from 10 s,
// stamped an hour back.
void SimMeter::BuildDefaultCard() {
    // Two earlier recordings with a deleted entry between them, as a card in use looks.
    const auto now = InstrumentNow();
    Settings s;
    Settings::Parse(DefaultSettingsString(st_.config.model), st_.config.model, &s);
    s.data_samples = 2048;
    st_.card.push_back(MakeRecording(s, 0.0, 2048, 0, now - std::chrono::hours(24)));
    st_.next_file = 2;
    s.channels = 2;
    s.sample_seconds = 0.001;
    s.rate_text = "1000";
    Recording second = MakeRecording(s, 10.0, 1024, 0, now - std::chrono::hours(1));
    second.deleted_entry_before = true;
    st_.card.push_back(second);
    st_.next_file = 3;
}

// Entry 0 is a volume label (attribute 0x08) and entry 1 is CARDINFO.SYS at cluster 2. Each
// recording then adds its HED and DAT entries, starting at cluster 3.
std::vector<uint8_t> SimMeter::Directory() const {
    std::vector<uint8_t> dir(32 * 512, 0);
    PutDirEntry(dir, 0, "KM5568CF", "", 0x08, nullptr, 0, 0);
    PutDirEntry(dir, 1, "CARDINFO", "SYS", 0x06, nullptr, 512, 2);
    int index = 2;
    uint16_t cluster = 3;
    for (const auto& rec : st_.card) {
        // A placeholder entry whose first byte is 0xE5, the FAT mark for a deleted entry, goes
        // before a recording that asks for it.
        if (rec.deleted_entry_before && index < 512) {
            PutDirEntry(dir, index, "DATA0000", "DAT", 0x20, &rec, 0, 0);
            dir[static_cast<size_t>(index) * 32] = 0xE5;
            ++index;
        }
        // Stops when fewer than two of the 512 entries are left, so a recording never shows a HED
        // entry without its DAT entry.
        if (index + 1 >= 512) break;
        PutDirEntry(dir, index++, rec.base, "HED", 0x20, &rec, static_cast<uint32_t>(rec.hed.size()), cluster++);
        PutDirEntry(dir, index++, rec.base, "DAT", 0x20, &rec, static_cast<uint32_t>(rec.dat.size()),
                    cluster);
        // The HED file takes one cluster and the DAT file starts at the next. The count then
        // advances by size / 32768 + 1, so a 16384-byte data file moves the next recording two
        // clusters past the HED file.
        cluster = static_cast<uint16_t>(cluster + rec.dat.size() / 32768 + 1);
    }
    return dir;
}

}  // namespace kmsim
