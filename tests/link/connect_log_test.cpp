// The texts of the connection log.
#include <gtest/gtest.h>

#include <string>

#include "core/mdlGlobal.h"
#include "link/mdlConnect.h"
#include "platform/testing/Doubles.h"

namespace {

// Stands in for the dialog's log box: it keeps everything appended in one string and counts the
// appends, so a test can check the exact text added; Clear empties the text but leaves the count.
class RecordingLog : public ConnectLogBox {
public:
    void Clear() override { text.clear(); }
    void Append(const std::string& t) override {
        text += t;
        ++appends;
    }
    std::string text;
    int appends = 0;
};

// TearDown puts gLangOffset back to 0, so the edition a test picks does not carry over into the
// next test.
class ConnectLog : public ::testing::Test {
protected:
    void TearDown() override { gLangOffset = 0; }
    platform::testing::ManualPump pump;
    RecordingLog log;
};

// Serial numbers are zero-padded to seven digits (1234 gives 0001234); for message 11 the value
// picks the model banner, 0 to 3, and 4 adds nothing; the numbers 0 and 13 add nothing either.
TEST_F(ConnectLog, EnglishMessages) {
    gLangOffset = 5000;
    const struct {
        int number;
        int32_t value;
        const char* text;
    } cases[] = {
        {1, 0, "KM-5568 is not connected.\r\n"},
        {2, 3, "\r\nConnected = 3Unit\r\n"},
        {3, 1234, "Serial Number : 0001234 Connection has been confirmed.\r\n"},
        {4, 1234,
         "Serial Number : 0001234 The set contents are not normal.\r\n The set contents are made default.\r\n"},
        {5, 7654321, "Serial Number : 7654321 The set contents are normal.\r\n"},
        {6, 1234, "Serial Number : 0001234 CF card has been recognized.\r\n"},
        {7, 1234, "Serial Number : 0001234 CF card is not inserted.\r\n"},
        {8, 1234, "Serial Number : 0001234 Unexpected error has occurred in CF card.\r\n"},
        {9, 0,
         "[Caution !!]\r\nKM-5568 is in upgrade mode of the program.\r\n"
         "Don't upgrade when you connect several KM-5568.\r\n"},
        {10, 0,
         "[Caution !!]\r\nSeveral KM-5568s in upgrade mode of program are connected.\r\n"
         "Cannot be upgraded with several units in use.\r\n"},
        {11, 0, "===== KM-5534 =====\r\n"},
        {11, 1, "===== KM-5534a =====\r\n"},
        {11, 2, "===== KM-5568 =====\r\n"},
        {11, 3, "===== KM-5568a =====\r\n"},
        {11, 4, ""},
        {12, 0, "Maximum number of connection is 8.\r\nConfirm the connection.\r\n"},
        {0, 0, ""},
        {13, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.number << " value " << c.value);
        // Resetting the text before each case makes each expectation cover only what this one call
        // appended after "before\r\n".
        log.text = "before\r\n";
        // The pump count is taken before the call so the check below can demand exactly one
        // repaint per message.
        const int pumps = pump.pumps;
        AddConnectLog(c.number, c.value, log);
        EXPECT_EQ(log.text, std::string("before\r\n") + c.text);
        // The dialog repaints after every message, also one that adds nothing.
        EXPECT_EQ(pump.pumps, pumps + 1);
    }
}

// With gLangOffset 0 the sentences come out in Japanese, while the model banner reads the same as
// in the English edition.
TEST_F(ConnectLog, JapaneseEditionKeepsTheBanners) {
    gLangOffset = 0;
    AddConnectLog(3, 1234, log);
    AddConnectLog(11, 3, log);
    EXPECT_EQ(log.text, "シリアル番号 : 0001234 接続を確認しました。\r\n===== KM-5568a =====\r\n");
}

}  // namespace
