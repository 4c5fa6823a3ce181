// The fault matrix: each command procedure meets each way an instrument fails (no reply, a reply
// past the read time-out, an empty line, garbage, "ERR" without its number, "ERR-nn", a write the
// instrument no longer takes, an unplug) through the real library and the simulated instrument.
// Every cell must give the right result code and the right box, leave gUsbBusy at 0, and end
// within the read time-out (with a generous margin; SendMON may make one retry, so two).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "platform/testing/Doubles.h"
#include "sim/SimServer.h"

namespace {

using kmsim::Fault;
using kmsim::FaultKind;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSerial = 1234567;
constexpr int32_t kReadTimeoutSeconds = 1;
constexpr int kLateMs = 1500;  // past the read time-out
constexpr int32_t kErrNumber = 42;
constexpr int32_t kProbeUntouched = 77;

enum class Cell { NoReply, Late, Empty, Garbage, ErrNoDigits, ErrNumber, WriteFail, Unplug };

const char* CellName(Cell c) {
    switch (c) {
        case Cell::NoReply: return "NoReply";
        case Cell::Late: return "LateReply";
        case Cell::Empty: return "EmptyLine";
        case Cell::Garbage: return "Garbage";
        case Cell::ErrNoDigits: return "ErrWithoutDigits";
        case Cell::ErrNumber: return "Err42";
        case Cell::WriteFail: return "FailedWrite";
        case Cell::Unplug: return "Unplug";
    }
    return "?";
}

// What a cell must give: the code and whether the "USB Error" box shows it (or, for a run that
// found its link out of step, the run's one box instead).
struct Outcome {
    int32_t code;
    bool box;
    bool outOfStepBox = false;
};

struct Procedure {
    const char* name;
    std::function<int32_t()> run;
    // The expected outcome for each fault, in the order of Cell.
    std::vector<Outcome> expected;
    int attempts = 1;  // exchanges the procedure may make on a link failure (SendMON retries once)
    // SendMON only: the link-error counters (send, receive, content) after each fault.
    std::vector<std::array<int32_t, 3>> counters = {};
};

// The common rows: a reply line that is not "END" is 100, "ERR-42" is 42; the library's own
// failures are -1005 (nothing came, or the instrument went away) and -1007 (the write).
std::vector<Outcome> Judged(bool box) {
    return {{-1005, box}, {-1005, box}, {100, box}, {100, box}, {100, box}, {kErrNumber, box}, {-1007, box},
            {-1005, box}};
}

// A command confirmed as a run (of one): a reply past the time-out is found in the way of the
// question that checks the link, so the answer is not known to be the command's own.
std::vector<Outcome> JudgedAsARun() {
    std::vector<Outcome> outcomes = Judged(true);
    outcomes[static_cast<size_t>(Cell::Late)] = {100, true, true};
    return outcomes;
}

const std::vector<Procedure>& Procedures() {
    static const std::vector<Procedure> procedures = {
        {"SendSTA", [] { return SendSTA(1); },
         // Any reply line is the status; only the empty line and the library failures are not.
         {{-1005, false}, {-1005, false}, {100, false}, {0, false}, {0, false}, {0, false}, {-1007, false},
          {-1005, false}}},
        {"SendRTM", [] { return SendRTM(kSerial, "26/12/14 09:30:00"); }, JudgedAsARun()},
        {"SendSET", [] { return SendSET(kSerial, "40505050507070707CUUUU+010N000N000N000200U000128K2222"); },
         Judged(true)},
        {"SendUNT", [] { return SendUNT(kSerial, "ue,ue,ue,ue"); }, Judged(true)},
        {"SendCEF", [] { return SendCEF(kSerial, "1.000000,1.000000,1.000000,1.000000"); }, Judged(true)},
        {"SendLST", [] { return SendLST(kSerial, 1); },
         // Every reply line is kept but an "ERR" line, which is a failure; the box only when no line came.
         {{-1005, true}, {-1005, true}, {100, true}, {0, false}, {100, false}, {kErrNumber, false}, {-1007, true},
          {-1005, true}}},
        {"SendCHK", [] { return SendCHK(kSerial, 2); },
         {{-1005, true}, {-1005, true}, {100, true}, {0, false}, {100, true}, {kErrNumber, true}, {-1007, true},
          {-1005, true}}},
        {"SendBAL", [] { return SendBAL(kSerial, 3); }, Judged(true)},
        {"SendMON", [] { return SendMON(kSerial, 0); },
         // One retry for a link failure and one for bad content: a single fault is recovered from,
         // except where the link itself is gone.
         {{0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {kMonFailed, false},
          {kMonFailed, false}},
         2,
         {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        {"SendRUN", [] { return SendRUN(kSerial); }, JudgedAsARun()},
        {"SendHLT", [] { return SendHLT(kSerial); }, JudgedAsARun()},
        {"SendMTR", [] { return SendMTR(kSerial); }, JudgedAsARun()},
        {"SendFLN", [] { return SendFLN(kSerial); }, Judged(false)},
        {"SendFMT", [] { return SendFMT(kSerial); }, Judged(true)},
        {"SendMET", [] { return SendMET(kSerial); }, Judged(false)},
        {"SendDMC", [] { return SendDMC(kSerial, 2, 1); }, Judged(true)},
        {"SendCAL", [] { return SendCAL(kSerial, 1); }, Judged(true)},
        {"WriteSerialNumber", [] { return WriteSerialNumber("1234567", nullptr); }, JudgedAsARun()},
        {"SendADJ", [] { return SendADJ(kSerial, 3, 12, 150); }, Judged(false)},
        {"SendPWE", [] { return SendPWE(1, 131072); }, Judged(false)},
        // Model detection folds every failure into -1; LST1 is the exchange the fault hits.
        {"GetMeterType", [] { return GetMeterType(1); },
         {{-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, false}, {-1, false},
          {-1, false}}},
        // True (1) only for an "ERR" answer to LST1.
        {"IsVersionUpMode", [] { return IsVersionUpMode(gMeters[1]) ? 1 : 0; },
         {{0, false}, {0, false}, {0, false}, {0, false}, {1, false}, {1, false}, {0, false}, {0, false}}},
        // 1 with the code for any reply line (0 for "ERR", else 2); 0, code untouched, for none. A
        // question that failed is asked once more once the link is back in step.
        {"ProbeMeterType",
         [] {
             int32_t code = kProbeUntouched;
             const bool answered = ProbeMeterType(code);
             return answered ? 100 + code : code;
         },
         {{102, false}, {102, false}, {102, false}, {102, false}, {100, false}, {100, false},
          {kProbeUntouched, false}, {kProbeUntouched, false}},
         2},
    };
    return procedures;
}

struct MatrixCell {
    size_t procedure;
    Cell cell;
};

// The cell by name in test output, not as raw bytes.
void PrintTo(const MatrixCell& m, std::ostream* os) { *os << Procedures()[m.procedure].name << " x " << CellName(m.cell); }

std::vector<MatrixCell> AllCells() {
    std::vector<MatrixCell> cells;
    for (size_t p = 0; p < Procedures().size(); ++p) {
        for (Cell c : {Cell::NoReply, Cell::Late, Cell::Empty, Cell::Garbage, Cell::ErrNoDigits, Cell::ErrNumber,
                       Cell::WriteFail, Cell::Unplug}) {
            // SendCHK reads with its own 60-s time-out (the card write check is slow): a silent
            // instrument keeps it waiting that long by design, which has no place in a unit test.
            if (std::string(Procedures()[p].name) == "SendCHK" && (c == Cell::NoReply || c == Cell::Late)) continue;
            cells.push_back({p, c});
        }
    }
    return cells;
}

class FaultMatrix : public ::testing::TestWithParam<MatrixCell> {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "km-faults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        setenv("KM5534_DEVICE_ROOT", (base_ + "/devices").c_str(), 1);
        server_ = std::make_unique<kmsim::SimServer>(base_ + "/devices");
        kmsim::MeterConfig meter;
        meter.serial = kSerial;
        meter.model = 2;
        handle_ = server_->AddMeter(meter);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        if (!kmlink::Km().ReadA) {
            ASSERT_TRUE(kmlink::BindKm5534Library(error)) << error;
        }
        gLangOffset = 5000;
        InitGlobalData();
        Km5534SetReadTimeout(kReadTimeoutSeconds);
        ASSERT_EQ(Km5534CountDevices(), 1);
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
        gUsbBusy = 0;
        gSendErrCount = gRecvErrCount = gContentErrCount = 0;
        ForgetLinkMarks();  // a fresh instrument: no earlier cell's exchange is on its link
    }
    void TearDown() override {
        if (kmlink::Km().Status && Km5534Status() == 1) Km5534Close();
        if (server_) server_->Stop();
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
        unsetenv("KM5534_DEVICE_ROOT");
        gLangOffset = 0;
    }

    // Arms the simulated instrument so that the procedure's (first) exchange meets the fault.
    void Inject(Cell cell) {
        Fault f;
        f.word = "*";
        f.count = 1;
        switch (cell) {
            case Cell::NoReply: f.kind = FaultKind::kNoReply; break;
            case Cell::Late:
                f.kind = FaultKind::kLate;
                f.param = kLateMs;
                break;
            case Cell::Empty: f.kind = FaultKind::kEmpty; break;
            case Cell::Garbage: f.kind = FaultKind::kGarbage; break;
            case Cell::ErrNoDigits: f.kind = FaultKind::kErrNoDigits; break;
            case Cell::ErrNumber:
                f.kind = FaultKind::kErr;
                f.param = kErrNumber;
                break;
            case Cell::WriteFail: {
                // The instrument stops taking data after a command: the procedure's own write is the
                // first to meet the shut receiving side.
                Fault shut;
                shut.word = "STA";
                shut.kind = FaultKind::kWriteFail;
                server_->InjectFault(handle_, shut);
                ASSERT_EQ(SendSTA(1), 0);
                box.shown.clear();
                return;
            }
            case Cell::Unplug:
                f.kind = FaultKind::kUnplug;
                f.param = 60000;  // stays away for the rest of the cell
                break;
        }
        server_->InjectFault(handle_, f);
    }

    platform::testing::ScriptedMessageBox box;
    platform::testing::ManualClock clock;
    platform::testing::ManualPump pump{&clock};  // SendMON's 1-s and 15-s waits pass at once

    std::string base_;
    std::unique_ptr<kmsim::SimServer> server_;
    kmsim::MeterHandle handle_ = 0;
};

TEST_P(FaultMatrix, CodeBoxBusyFlagAndTime) {
    const MatrixCell& m = GetParam();
    const Procedure& procedure = Procedures()[m.procedure];
    const Outcome expected = procedure.expected[static_cast<size_t>(m.cell)];
    SCOPED_TRACE(std::string(procedure.name) + " x " + CellName(m.cell));
    Inject(m.cell);
    if (HasFatalFailure()) return;

    const auto start = Clock::now();
    const int32_t code = procedure.run();
    const auto elapsed = Clock::now() - start;

    EXPECT_EQ(code, expected.code);
    EXPECT_EQ(gUsbBusy, 0);
    if (expected.box) {
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_EQ(box.shown[0].text, expected.outOfStepBox ? GetText(381) : GetMeterErrorText(code));
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
    } else {
        EXPECT_TRUE(box.shown.empty()) << box.shown.front().text;
    }
    // Only SendMON counts link errors, each fault once.
    const std::array<int32_t, 3> counted{gSendErrCount, gRecvErrCount, gContentErrCount};
    const std::array<int32_t, 3> none{0, 0, 0};
    EXPECT_EQ(counted, procedure.counters.empty() ? none : procedure.counters[static_cast<size_t>(m.cell)]);
    // Generous: the read time-out of every attempt, each after a recovery that may wait as long for
    // the instrument to fall silent, plus a second; never a tight timing.
    const auto bound = std::chrono::seconds(2 * kReadTimeoutSeconds * procedure.attempts + 1);
    EXPECT_LE(elapsed, bound) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";

    // The link is clean after the fault: the next command reads its own answer, never a reply the
    // fault left on its way (an instrument that went away has nothing to read).
    if (m.cell != Cell::WriteFail && m.cell != Cell::Unplug) {
        const std::string units = server_->Snapshot(handle_).units;
        gRecvText.clear();
        ASSERT_EQ(SendLST(kSerial, 1), 0);
        EXPECT_EQ(gRecvText.substr(0, units.size()), units);
    }
}

std::string CellTestName(const ::testing::TestParamInfo<MatrixCell>& info) {
    return std::string(Procedures()[info.param.procedure].name) + "_" + CellName(info.param.cell);
}

INSTANTIATE_TEST_SUITE_P(EveryProcedure, FaultMatrix, ::testing::ValuesIn(AllCells()), CellTestName);

}  // namespace
