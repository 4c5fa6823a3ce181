/*
 * Tests model detection over the scripted fake library. GetMeterType asks LST1, LST2 and MET in
 * that order and stops at the first answer it cannot use; IsVersionUpMode asks LST1 and, after a
 * failed question, brings the link back in step with MET before asking once more; ProbeMeterType
 * asks MET and uses LST1 to get back in step. Each case checks the command texts written, the
 * device they went to, that gUsbBusy is held during every library call, and that it is 0 again
 * afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "link/mdlMeterType.h"

namespace {

using namespace linktest;
using kmlink::testing::FakeCall;

// A unit list with three commas, the only shape of LST1 answer the detection cases accept.
constexpr const char* kUnits = "ue,ue,ue,ue";
constexpr const char* kCoeffs = "1.000000,1.000000,1.000000,1.000000";

// A scripted answer: a reply line, or none (time-out).
using Reply = std::optional<std::string>;

class Detection : public LinkTest {
protected:
    // The previous queue is dropped so each case reads only its own answers; a std::nullopt entry
    // queues a time-out in place of a line.
    void script(const std::vector<Reply>& replies) {
        lib.replies.clear();
        for (const auto& r : replies) r ? lib.replyLine(*r) : lib.replyTimeout();
    }
};

// The MET answer decides the model: "2", "3" and "01" read as numbers, an ERR answer gives 0,
// while "4", letters or an empty line give -1. An LST1 answer with other than three commas, or
// with ERR, ends detection after that one question, and any time-out ends it with -1.
TEST_F(Detection, GetMeterType) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        int32_t model;
        std::vector<std::string> sent;
    };
    // The full question sequence of a detection that reaches MET.
    const std::vector<std::string> all = {"LST1", "LST2", "MET"};
    const std::vector<Case> cases = {
        {"KM-5568", {kUnits, kCoeffs, "2"}, 2, all},
        {"KM-5568a", {kUnits, kCoeffs, "3"}, 3, all},
        {"two-digit model", {kUnits, kCoeffs, "01"}, 1, all},
        {"MET unknown to the instrument", {kUnits, kCoeffs, "ERR-22"}, 0, all},
        {"model 4", {kUnits, kCoeffs, "4"}, -1, all},
        {"letters", {kUnits, kCoeffs, "AB"}, -1, all},
        {"empty MET line", {kUnits, kCoeffs, ""}, -1, all},
        {"LST1 with two commas stops at once", {"ue,ue,ue", kCoeffs, "2"}, -1, {"LST1"}},
        {"LST1 with four commas", {"ue,ue,ue,ue,ue", kCoeffs, "2"}, -1, {"LST1"}},
        {"LST1 version-up ERR", {"ERR-99", kCoeffs, "2"}, -1, {"LST1"}},
        {"LST2 time-out", {kUnits, std::nullopt}, -1, {"LST1", "LST2"}},
        {"MET time-out", {kUnits, kCoeffs, std::nullopt}, -1, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        script(c.replies);
        EXPECT_EQ(GetMeterType(2), c.model);
        EXPECT_EQ(lib.writtenTexts(), c.sent);
        // Every write goes to the device index that was passed in, here 2.
        for (const auto& w : lib.callsOf(FakeCall::Kind::WriteA)) EXPECT_EQ(w.device, 2);
        EXPECT_TRUE(busyDuringEveryCall());
        EXPECT_EQ(gUsbBusy, 0);
        EXPECT_TRUE(box.shown.empty());
    }
}

// A failed question may only mean that its answer is late: the link is brought back in step by
// what a version-up instrument answers too (its model code, or the unit list after MET itself
// failed) and the question is asked once more.
TEST_F(Detection, IsVersionUpMode) {
    // write_ok false queues a failed write result, so the first question fails at the write and
    // the exchange takes the "ask again" path.
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        bool write_ok;
        bool expected;
        std::vector<std::string> sent;
    };
    const std::vector<std::string> once = {"LST1"};
    const std::vector<std::string> again = {"LST1", "MET", "LST1"};
    // ERR anywhere in the line, as in "xxERR", marks version-up mode, and a unit list marks the
    // opposite. A time-out, an empty line or a failed write all lead to MET followed by a second
    // LST1.
    const std::vector<Case> cases = {
        {"ERR reply", {"ERR-99"}, true, true, once},
        {"ERR inside the reply", {"xxERR"}, true, true, once},
        {"unit list", {kUnits}, true, false, once},
        {"time-out, then ERR when asked again", {std::nullopt, "ERR-22"}, true, true, again},
        {"time-out twice", {std::nullopt, std::nullopt}, true, false, again},
        {"empty line, then a unit list", {"", kUnits}, true, false, again},
        {"write failure, then ERR when asked again", {"ERR-99"}, false, true, again},
    };
    // Only DevIndex is set, and it is the device every write is checked against.
    MeterInfo meter;
    meter.DevIndex = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        lib.writeResults.clear();
        script(c.replies);
        if (!c.write_ok) lib.writeResult(-1007);
        EXPECT_EQ(IsVersionUpMode(meter), c.expected);
        EXPECT_EQ(lib.writtenTexts(), c.sent);
        for (const auto& w : lib.callsOf(FakeCall::Kind::WriteA)) EXPECT_EQ(w.device, 2);
        EXPECT_TRUE(busyDuringEveryCall());
        EXPECT_EQ(gUsbBusy, 0);
    }
}

// Any line other than ERR counts as an answer and gives code 2, even "3", while an ERR answer
// gives 0. When both tries get no line, or an empty line, the result is false and the code is left
// untouched.
TEST_F(Detection, ProbeMeterTypeAsksDeviceOne) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        bool answered;
        int32_t code;
        std::vector<std::string> sent;
    };
    const std::vector<std::string> once = {"MET"};
    const std::vector<std::string> again = {"MET", "LST1", "MET"};
    const std::vector<Case> cases = {
        {"number", {"2"}, true, 2, once},
        {"any other line", {"3"}, true, 2, once},
        {"ERR reply", {"ERR-22"}, true, 0, once},
        {"no answer, then a number when asked again", {std::nullopt, "2"}, true, 2, again},
        {"no answer twice", {std::nullopt, std::nullopt}, false, 77, again},
        {"empty line twice", {"", ""}, false, 77, again},
    };
    gMeters[1].DevIndex = 5;  // the probe ignores the table
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.calls.clear();
        ForgetLinkMarks();  // every case starts on a link in step
        script(c.replies);
        // Preset to 77 so the unanswered cases prove the output is not written.
        int32_t code = 77;
        EXPECT_EQ(ProbeMeterType(code), c.answered);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lib.writtenTexts(), c.sent);
        for (const auto& w : lib.callsOf(FakeCall::Kind::WriteA)) EXPECT_EQ(w.device, 1);
        EXPECT_EQ(gUsbBusy, 0);
    }
}

}  // namespace
