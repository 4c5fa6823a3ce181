// One instrument on a virtual clock behind an in-process library table, for tests of how exchanges
// are kept apart whatever the timing. It answers every command in the order written; each answer
// is one or more transfers that arrive a chosen time after the write (never, or in time, or long
// after the read gave up), never before the answer of an earlier command. Reads wait for the next
// transfer up to the read time-out by moving the virtual clock, and the installed manual clock with
// it, instead of sleeping. Installs its table on construction and removes it on destruction.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/Doubles.h"

namespace kmlink::testing {

class VirtualMeter {
public:
    // Answers of device 1, an instrument with this serial number.
    VirtualMeter(platform::testing::ManualClock& clock, int32_t serial);
    ~VirtualMeter();
    VirtualMeter(const VirtualMeter&) = delete;
    VirtualMeter& operator=(const VirtualMeter&) = delete;

    // The transfers that answer a command text: a reply line is one transfer "line\r\n" padded to
    // 64 bytes (Line), binary answers are given as they stand. The default answers every word the
    // way an instrument in step does (see the .cpp); a test replaces entries of `answers`, keyed by
    // the command text as written (first tried) or by its word.
    std::map<std::string, std::vector<std::string>> answers;
    static std::string Line(const std::string& line);
    std::string StatusLine() const;

    // The next command whose text starts with `prefix` is answered `delayMs` after its write
    // (-1: never); its transfers are replaced by `replace` when that is not empty.
    void delayNext(const std::string& prefix, int64_t delayMs, std::vector<std::string> replace = {});
    // Called at every write after the answer was chosen: may replace the transfers (an empty list
    // sends nothing, more than one sends them one after another) and the delay (-1: never).
    std::function<void(const std::string& command, std::vector<std::string>& transfers, int64_t& delayMs)> onCommand;

    // A transfer nobody asked for, arriving at `atMs` on the virtual clock (or after the transfers
    // already on their way); later answers come after it.
    void stray(int64_t atMs, const std::string& bytes);

    int64_t now() const;
    int32_t serial() const { return serial_; }
    std::vector<std::string> written;  // every command text, in order
    // Which command each transfer that a read took (in whole or part) answered ("" for a stray),
    // and which write it was (1 for the first command written, 0 for a stray).
    std::vector<std::string> taken;
    std::vector<int64_t> takenFrom;

private:
    struct Transfer {
        int64_t arrival;
        std::string bytes;
        std::string answers;
        int64_t write = 0;
    };
    struct Delay {
        std::string prefix;
        int64_t delayMs;
        std::vector<std::string> replace;
    };
    // The library table's calls.
    static int32_t WriteA(int32_t device, const char* text, int32_t length);
    static int32_t ReadA(int32_t device, char* buffer);
    static int32_t ReadB(int32_t device, uint8_t* buffer, int32_t count);
    static int32_t SetReadTimeout(int32_t seconds);
    static int32_t GetReadTimeout();
    Transfer* wait();
    void consumed(size_t n);

    platform::testing::ManualClock& clock_;
    int32_t serial_;
    int64_t timeoutMs_ = 7000;
    std::deque<Transfer> pending_;
    std::vector<Delay> delays_;
};

}  // namespace kmlink::testing
