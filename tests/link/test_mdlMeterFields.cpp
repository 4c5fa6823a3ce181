/*
 * Checks how replies are cut into fields: the rule for a numeric field, the status accessors for
 * serial number, clock, master/slave and balance flags, their behaviour on a short or empty
 * buffer, and the card text built from an FLN reply. Replies are scripted on the fake library held
 * by LinkTest and taken through SendSTA or SendFLN, so each accessor reads gRecvText exactly as
 * the command layer leaves it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkFixture.h"
#include "link/mdlMeterFields.h"

namespace {

using namespace linktest;

//                       1         2         3         4
//              1234567890123456789012345678901234567890123456
const char* kStatus = "01 26/01/05 09:03:07 01 0101 0001234 B1.2 M3.4";

// A status reply with `text` put at 1-based position `pos`.
std::string StatusWith(int pos, const std::string& text) {
    // The replace overwrites text.size() characters starting at the 0-based index pos - 1, so the
    // line keeps its length; StatusWith(22, "00") turns the master/slave "01" at columns 22 and 23
    // into "00".
    std::string s = kStatus;
    s.replace(static_cast<size_t>(pos - 1), text.size(), text);
    return s;
}

class ReplyFields : public LinkTest {
protected:
    // Takes the reply through the command layer, so the accessors read the real reply buffer.
    void status(const std::string& line) {
        // The scripted line is the next answer; the ASSERT stops this helper at once if SendSTA
        // does not return 0.
        lib.replyLine(line);
        ASSERT_EQ(SendSTA(1), 0);
    }
};

// The cases accept only a non-empty run of decimal digits, nine digits at most ("999999999"
// passes, "1234567890" does not), and refuse signs, blanks, points and letters.
TEST_F(ReplyFields, NumberRule) {
    struct Case {
        const char* field;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"0001234", true, 1234}, {"0", true, 0},         {"01", true, 1},     {"", false, -7},
        {"  ", false, -7},       {" 1", false, -7},      {"1 ", false, -7},   {"-1", false, -7},
        {"+1", false, -7},       {"1.0", false, -7},     {"12a", false, -7},  {"999999999", true, 999999999},
        {"1234567890", false, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.field + "]");
        // Preset to -7 so every refused case also proves that the output is left untouched.
        int32_t v = -7;
        EXPECT_EQ(ParseFieldNumber(c.field, v), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

// The serial falls back to 9999999 when its field holds letters or the reply is too short, a
// broken clock field gives an empty date and time, and master/slave reads 1 only for "01".
TEST_F(ReplyFields, StatusAccessors) {
    struct Case {
        const char* name;
        std::string reply;
        int32_t serial;
        const char* date;
        const char* time;
        int16_t masterSlave;
        // Indexed by channel, so element 0 is never compared; a flag reads 1 only where its column
        // holds '1', as the "1210" case shows with channel 2 reading 0.
        std::array<int16_t, 5> balance;  // [1..4]
    };
    const std::vector<Case> cases = {
        {"well-formed", kStatus, 1234, "26/01/05", "09:03:07", 1, {0, 0, 1, 0, 1}},
        {"serial letters", StatusWith(30, "00A1234"), 9999999, "26/01/05", "09:03:07", 1, {0, 0, 1, 0, 1}},
        {"master", StatusWith(22, "00"), 1234, "26/01/05", "09:03:07", 0, {0, 0, 1, 0, 1}},
        {"master/slave 02 reads as master", StatusWith(22, "02"), 1234, "26/01/05", "09:03:07", 0, {0, 0, 1, 0, 1}},
        {"master/slave blanks", StatusWith(22, "  "), 1234, "26/01/05", "09:03:07", 0, {0, 0, 1, 0, 1}},
        {"balance flag 3 is character 27 only", StatusWith(25, "1210"), 1234, "26/01/05", "09:03:07", 1,
         {0, 1, 0, 1, 0}},
        {"bad clock fields", StatusWith(4, "26-01-05 09:0x:07"), 1234, "", "", 1, {0, 0, 1, 0, 1}},
        {"short reply", "01 26/01/05", 9999999, "26/01/05", "", 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status(c.reply);
        EXPECT_EQ(GetSerialNumber(), c.serial);
        EXPECT_EQ(GetMeterDate(), c.date);
        EXPECT_EQ(GetMeterTime(), c.time);
        EXPECT_EQ(GetMasterSlave(), c.masterSlave);
        for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(GetBalanceFlag(ch), c.balance[ch]) << "channel " << ch;
    }
}

// gRecvText is set directly, with no command, to check that every accessor bounds its reads:
// channels 0 and 5 are outside 1..4 and give 0, and card text with no counts gives "Error".
TEST_F(ReplyFields, AccessorsNeverReadPastAShortOrEmptyBuffer) {
    for (const char* held : {"", "01", "01 26/01/05 09:03"}) {
        SCOPED_TRACE(held);
        gRecvText = held;
        EXPECT_EQ(GetSerialNumber(), 9999999);
        EXPECT_EQ(GetMeterTime(), "");
        EXPECT_EQ(GetMasterSlave(), 0);
        EXPECT_EQ(GetBalanceFlag(4), 0);
        EXPECT_EQ(GetBalanceFlag(0), 0);
        EXPECT_EQ(GetBalanceFlag(5), 0);
        EXPECT_EQ(GetCardText(0), "Error");
    }
}

// A timed-out status request leaves gRecvText alone, so the time still comes from the first reply.
TEST_F(ReplyFields, AfterAFailedStatusRequestThePreviousReplyIsRead) {
    status(kStatus);
    lib.replyTimeout();
    EXPECT_EQ(SendSTA(2), -1005);
    EXPECT_EQ(GetMeterTime(), "09:03:07");
}

// With code 0, well-formed counts "012,345" become "012/345"; code 50 gives "Un-insert", code 100
// gives "Error", any other code gives empty text, and counts that are not digits or too short give
// "Error" even with code 0.
TEST_F(ReplyFields, CardText) {
    struct Case {
        const char* name;
        const char* reply;
        int32_t code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"counts", "012,345", 0, "012/345"},
        {"not inserted", "012,345", 50, "Un-insert"},
        {"unexpected reply", "012,345", 100, "Error"},
        {"other code", "012,345", 51, ""},
        {"counts that are not numbers", "0A2,345", 0, "Error"},
        {"reply too short", "1,2", 0, "Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib.replyLine(c.reply);
        ASSERT_EQ(SendFLN(kSerialA), 0);
        EXPECT_EQ(GetCardText(c.code), c.text);
    }
}

}  // namespace
