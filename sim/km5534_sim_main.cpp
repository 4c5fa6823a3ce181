// km5534-sim: serves simulated instruments on the socket stand-in until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimServer.h"

namespace {

// Printed to stdout for --help and appended to the message on stderr when an option is unknown or
// no --meter is given.
const char kUsage[] =
    "Usage: km5534-sim [--root DIR] [--control PATH] [--log FILE] --meter SPEC [--meter SPEC ...]\n"
    "\n"
    "Serves simulated KM-5568/KM-5534 instruments until it gets SIGINT or SIGTERM.\n"
    "\n"
    "  --root DIR      device root holding one socket per instrument (meter00, meter01, ...\n"
    "                  in the order of the --meter options, which is the slot order).\n"
    "                  Default: $KM5534_DEVICE_ROOT, else $XDG_RUNTIME_DIR/km5534,\n"
    "                  else /tmp/km5534-<uid>.\n"
    "  --control PATH  control socket (default: <root>.control, beside the root so that it\n"
    "                  is never taken for an instrument). Owner-only permissions.\n"
    "  --log FILE      append every command received and every reply sent, one line each\n"
    "                  with the instrument's serial number.\n"
    "  --meter SPEC    one instrument; SPEC is comma-separated:\n"
    "                    model=KM-5568|KM-5568a|KM-5534|KM-5534a   (required)\n"
    "                    serial=N           serial number, 0..9999999 (required)\n"
    "                    slave              the instrument is a slave\n"
    "                    versionup          the instrument waits in program version-up mode\n"
    "                    rom=BOOT/MAIN      ROM versions, four characters each (default 1.00/2.10)\n"
    "                    card=default|empty|none   card with two recordings, a freshly\n"
    "                                       initialised card, or no card (default: default)\n"
    "  --help          show this text\n"
    "\n"
    "Example:\n"
    "  km5534-sim --meter model=KM-5568,serial=1234 --meter model=KM-5534a,serial=1235\n"
    "\n"
    "Control socket: a line protocol, one command per line, answered by lines ending in\n"
    "\"OK\" or by one line \"ERR <reason>\":\n"
    "  list                                   one line per instrument\n"
    "  fault METER WORD|* KIND[=N] [COUNT|always]   (COUNT default 1)\n"
    "  clear METER                            remove the instrument's faults\n"
    "  unplug METER [MS]                      unplug; back after MS ms, or at replug\n"
    "  replug METER\n"
    "  state METER CODE                       force a state or error code 1..98\n"
    "  help\n"
    "METER is a socket name (meter00) or a serial number; WORD a command word such as STA,\n"
    "\"*\" for any, or IMG for the answer to a firmware image.\n"
    "Fault KINDs: noreply, late=MS, empty, nocrlf, garbage, errnodigits, short[=N], err=NN,\n"
    "  writefail, unplug[=MS], unplugmid[=MS], shortblock, slow=MS (see sim/README.md).\n";

// Splits the spec at commas into items of the form key or key=value and fills cfg item by item, so
// a repeated key overwrites the earlier one and keys never named keep cfg's defaults. It returns
// false at the first bad item, leaving cfg partly filled.
bool ParseMeter(const std::string& spec, kmsim::MeterConfig* cfg, std::string* error) {
    bool have_model = false, have_serial = false;
    size_t start = 0;
    // The <= lets the text after the last comma run as an item too. For "model=X,serial=5",
    // "model=X" ends at the comma and start becomes 8; then find gives npos, "serial=5" is taken,
    // and start becomes size+1, which ends the loop. An empty spec or a trailing comma yields an
    // empty item, which fails as an unknown item.
    while (start <= spec.size()) {
        size_t comma = spec.find(',', start);
        std::string item = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? spec.size() + 1 : comma + 1;
        // Without '=' the whole item is the key and the value is empty, so "slave" and "slave="
        // are both accepted, while "slave=1" falls through to the unknown-item error.
        std::string key = item.substr(0, item.find('='));
        std::string value = item.find('=') == std::string::npos ? "" : item.substr(item.find('=') + 1);
        if (key == "model") {
            cfg->model = kmsim::ModelFromName(value);
            if (cfg->model < 0) {
                *error = "unknown model " + value;
                return false;
            }
            have_model = true;
        } else if (key == "serial") {
            char* end = nullptr;
            long v = std::strtol(value.c_str(), &end, 10);
            // The end check rejects trailing text such as "12a" and an empty value, which strtol
            // would otherwise read as 0. Out-of-range input clamps to LONG_MAX or LONG_MIN, which
            // the range test then refuses.
            if (value.empty() || *end != '\0' || v < 0 || v > 9999999) {
                *error = "serial must be 0..9999999: " + value;
                return false;
            }
            cfg->serial = static_cast<int>(v);
            have_serial = true;
        } else if (key == "slave" && value.empty()) {
            cfg->slave = true;
        } else if (key == "versionup" && value.empty()) {
            cfg->versionup = true;
        } else if (key == "rom") {
            size_t slash = value.find('/');
            // Only exactly nine characters with the first slash at index 4 pass, as in
            // "1.00/2.10". Both halves then have four characters each.
            if (slash != 4 || value.size() != 9) {
                *error = "rom must be BOOT/MAIN with four characters each: " + value;
                return false;
            }
            cfg->boot_rom = value.substr(0, 4);
            cfg->main_rom = value.substr(5);
        } else if (key == "card") {
            if (value == "default") {
                cfg->card = kmsim::CardKind::kDefault;
            } else if (value == "empty") {
                cfg->card = kmsim::CardKind::kEmpty;
            } else if (value == "none") {
                cfg->card = kmsim::CardKind::kNone;
            } else {
                *error = "card must be default, empty or none: " + value;
                return false;
            }
        } else {
            *error = "unknown meter item " + item;
            return false;
        }
    }
    // Checked after the loop, so model= and serial= may come in either order.
    if (!have_model || !have_serial) {
        *error = "a meter needs model= and serial=";
        return false;
    }
    return true;
}

}  // namespace

// Collects the options, builds and starts the server, then parks the main thread until a stop
// signal arrives.
int main(int argc, char** argv) {
    std::string root, control, log_path;
    std::vector<kmsim::MeterConfig> meters;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the loop does not see the value again. A
        // missing value ends the process with status 2.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "km5534-sim: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--root") {
            root = value("--root");
        } else if (arg == "--control") {
            control = value("--control");
        } else if (arg == "--log") {
            log_path = value("--log");
        } else if (arg == "--meter") {
            kmsim::MeterConfig cfg;
            std::string error;
            // The half-filled cfg is dropped because the program exits.
            if (!ParseMeter(value("--meter"), &cfg, &error)) {
                std::fprintf(stderr, "km5534-sim: %s\n", error.c_str());
                return 2;
            }
            meters.push_back(cfg);
        } else {
            std::fprintf(stderr, "km5534-sim: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (meters.empty()) {
        std::fprintf(stderr, "km5534-sim: no --meter given\n%s", kUsage);
        return 2;
    }
    if (meters.size() > 100) {
        std::fprintf(stderr, "km5534-sim: at most 100 meters\n");
        return 2;
    }
    if (root.empty()) root = kmsim::DefaultDeviceRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (control.empty()) control = root + ".control";

    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t stop;
    // New threads inherit the signal mask, so blocking before Start keeps SIGINT and SIGTERM off
    // the server thread. They then stay pending until sigwait below takes them, and Stop always
    // runs instead of the process dying on the default action.
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    // Declared before server, so it is destroyed after it. The raw FILE* captured by the log sink
    // therefore stays open for as long as the server can call the sink.
    std::unique_ptr<FILE, int (*)(FILE*)> log(nullptr, &std::fclose);
    if (!log_path.empty()) {
        log.reset(std::fopen(log_path.c_str(), "a"));
        if (!log) {
            std::fprintf(stderr, "km5534-sim: cannot open %s: %s\n", log_path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    kmsim::SimServer server(root);
    if (log) {
        FILE* f = log.get();
        // Flushing after every line keeps the log complete up to the last line written, even if
        // the process is killed.
        server.SetLogSink([f](const std::string& line) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fflush(f);
        });
    }
    // The order of the --meter options is passed on unchanged, and it becomes the slot order. The
    // control socket must be set before Start.
    for (const auto& cfg : meters) server.AddMeter(cfg);
    server.SetControlSocket(control);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "km5534-sim: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "km5534-sim: %zu instrument(s) in %s, control socket %s\n", meters.size(), root.c_str(),
                 control.c_str());
    int sig = 0;
    // Blocks until either signal arrives. The exit status is 0 whichever signal it was.
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
}
