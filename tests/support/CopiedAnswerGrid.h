// The grid of a late copy and a refusal behind it, for the tests that a run never ends as success
// on answers that were not its own: one answer of the run leaves twice, the copy `copyMs` after it,
// and the next command is refused (ERR-21) `refuseMs` after the copy. The instrument answers in
// order, so the next command reads the copy ("END" or whatever the first answer was) and its own
// refusal comes later, often after the run's last exchange.
#pragma once

#include <string>
#include <vector>

#include "sim/SimServer.h"

namespace testsupport {

struct CopiedAnswer {
    int copyMs;
    int refuseMs;
    std::string name() const {
        return "copy " + std::to_string(copyMs) + " ms after the answer, refusal " + std::to_string(refuseMs) +
               " ms after the copy";
    }
};

// Copies 5 to 300 ms after an answer, refusals 0 to 300 ms after the copy.
inline std::vector<CopiedAnswer> CopiedAnswerGrid() { return {{5, 0}, {5, 300}, {100, 150}, {300, 0}, {300, 300}}; }

// The faults, in the order the instrument meets them: `skip` commands of `copiedWord` answered as
// usual, the next one answered twice, then the next `refusedWord` command refused late.
inline std::vector<kmsim::Fault> CopyThenRefusal(const std::string& copiedWord, int skip, const std::string& refusedWord,
                                                 const CopiedAnswer& c) {
    std::vector<kmsim::Fault> faults;
    if (skip > 0) faults.push_back({copiedWord, kmsim::FaultKind::kLate, 0, skip});
    faults.push_back({copiedWord, kmsim::FaultKind::kTwice, c.copyMs, 1});
    kmsim::Fault refused{refusedWord, kmsim::FaultKind::kErr, 21, 1};
    refused.late_ms = c.refuseMs;
    faults.push_back(refused);
    return faults;
}

}  // namespace testsupport
