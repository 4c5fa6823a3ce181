// The card transfers through the real library against the simulated instrument: the directory
// read with its progress window, header reads, and the results and boxes of every failure.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/mdlUSBCommand.h"
#include "tests/integration/SimFixture.h"

namespace {

// Serial number of the one simulated meter started by the fixture; tests pass 7654321 instead when
// they need a serial that matches no instrument.
constexpr int kSerial = 1234567;

// Progress sink that records calls instead of drawing them. It registers itself in its constructor
// and unregisters in its destructor, so as a fixture member it is the active sink for exactly one
// test. open and close calls go into events in order, and each draw fraction goes into fractions.
class RecordingProgress : public CardProgress {
public:
    RecordingProgress() { SetCardProgress(this); }
    ~RecordingProgress() override { SetCardProgress(nullptr); }
    void open(const std::string& label, const std::string& caption) override {
        events.push_back("open " + label + " | " + caption);
    }
    void draw(float fraction) override { fractions.push_back(fraction); }
    void close() override { events.push_back("close"); }
    std::vector<std::string> events;
    std::vector<float> fractions;
};

// Builds one card recording. Data byte i is i * 7 + 3 truncated to 8 bits, so byte 999 is (6993 +
// 3) mod 256; the data-block test checks that byte. The fixed date and time fields appear in
// directory rows as "2007/03/09 13:05:30".
kmsim::Recording Rec(const std::string& base, std::string hed, size_t datBytes) {
    kmsim::Recording r;
    r.base = base;
    r.hed = std::move(hed);
    r.dat.resize(datBytes);
    for (size_t i = 0; i < datBytes; ++i) r.dat[i] = static_cast<uint8_t>(i * 7 + 3);
    r.year = 2007;
    r.month = 3;
    r.day = 9;
    r.hour = 13;
    r.minute = 5;
    r.second = 30;
    return r;
}

// Each test starts with one simulated meter whose serial is kSerial, and the card transfer
// functions address it by that serial.
class CardTransfer : public simtest::SimLinkTest {
protected:
    void SetUp() override {
        simtest::SimLinkTest::SetUp();
        Start({simtest::Meter(kSerial)});
        // Stop SetUp unless exactly one device is counted, because handle(0) and gMeters[1] below
        // both assume that single device.
        ASSERT_EQ(Km5534CountDevices(), 1);
        // Fills meter slot 1 with the serial and device index 1, so the library can find the
        // simulated device from kSerial.
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
    }
    void SetCard(std::vector<kmsim::Recording> card) {
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.card = card; });
    }
    // Parses a fault spec such as "err=50" or "late=1500" for commands with the given word and
    // injects it into the first meter. A spec the parser rejects fails the test and prints the
    // parser's message.
    void Fault(const std::string& word, const std::string& spec) {
        kmsim::Fault f;
        f.word = word;
        std::string error;
        ASSERT_TRUE(kmsim::ParseFault(spec, &f, &error)) << error;
        server().InjectFault(handle(0), f);
    }
    // As a fixture member, the sink is constructed before SetUp and the test body, so every
    // transfer in a test reports to it.
    RecordingProgress progress;
};

TEST_F(CardTransfer, ReadDirectoryListsTheCardAndLeavesItsProgressWindowAtFull) {
    SetCard({Rec("DATA0001", std::string(512, 'h'), 4096), Rec("DATA0002", std::string(300, 'h'), 1000)});
    ASSERT_EQ(ReadDirectory(kSerial), 0);
    ASSERT_EQ(gDirDatCount, 2);
    // A row holds the name with ".DAT" appended, the data size in bytes, the recording time, and
    // the header size padded to five digits (512 gives 00512).
    EXPECT_EQ(gDirRows[1], "DATA0001.DAT,4096,2007/03/09 13:05:30,00512");
    EXPECT_EQ(gDirRows[2], "DATA0002.DAT,1000,2007/03/09 13:05:30,00300");
    // The whole directory comes from one RTD command.
    EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"RTD"});
    // On success the window is opened once and never closed, and its label and caption come from
    // texts 562 and 563.
    EXPECT_EQ(progress.events, std::vector<std::string>{"open " + GetText(562) + " | " + GetText(563)});
    // This two-entry card produces 32 progress draws, starting at exactly 0 and ending at exactly
    // 1.
    ASSERT_EQ(progress.fractions.size(), 32u);
    EXPECT_FLOAT_EQ(progress.fractions.front(), 0.0f);
    EXPECT_FLOAT_EQ(progress.fractions.back(), 1.0f);
    EXPECT_EQ(gUsbBusy, 0);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(CardTransfer, ReadDirectoryOfAnEmptyCardGivesNoRows) {
    SetCard({});
    // A nonzero count from an earlier read must be reset, so an empty card gives zero rows rather
    // than stale ones.
    gDirDatCount = 5;
    ASSERT_EQ(ReadDirectory(kSerial), 0);
    EXPECT_EQ(gDirDatCount, 0);
}

// Each case gives the expected return code and the number of message boxes. A short first block
// and a missing answer both return 64 and show no box, while ERR answers show one box.
TEST_F(CardTransfer, FailedDirectoryReadsKeepThePreviousRows) {
    struct Case {
        const char* name;
        const char* fault;
        int32_t result;
        int boxes;
    } cases[] = {
        {"ERR answer shows its number once", "err=50", 50, 1},
        {"a short first block is a failed read, not an empty card", "shortblock", 64, 0},
        {"no answer times out", "noreply", 64, 0},
        {"ERR without digits", "errnodigits", kUnexpectedReply, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        progress.events.clear();
        // A sentinel row is seeded before each case so the test can check that the failed read
        // left the previous rows untouched.
        gDirRows[1] = "KEPT.DAT,1,2000/01/01 00:00:00,00000";
        gDirDatCount = 1;
        Fault("RTD", c.fault);
        EXPECT_EQ(ReadDirectory(kSerial), c.result);
        EXPECT_EQ(gDirDatCount, 1);
        EXPECT_EQ(gDirRows[1], "KEPT.DAT,1,2000/01/01 00:00:00,00000");
        ASSERT_EQ(static_cast<int>(box.shown.size()), c.boxes);
        // When a box is shown, its text is the meter error text for the very code that
        // ReadDirectory returned.
        if (c.boxes) {
            EXPECT_EQ(box.shown[0].title, GetText(619));
            EXPECT_EQ(box.shown[0].text, GetMeterErrorText(c.result));
        }
        // A failed read closes its progress window, while a successful one leaves the window open.
        ASSERT_FALSE(progress.events.empty());
        EXPECT_EQ(progress.events.back(), "close");
        EXPECT_EQ(gUsbBusy, 0);
        // The faults are cleared before the follow-up read, so that read only succeeds if no bytes
        // of the failed transfer are left on the link.
        server().ClearFaults(handle(0));
        // Nothing of the failed transfer is left on the link for the next command.
        EXPECT_EQ(ReadDirectory(kSerial), 0);
    }
}

// For an unknown serial the failed command write ends the read before any progress window or box,
// and its kNotConnected code is returned as is.
TEST_F(CardTransfer, ReadDirectoryOfAMissingInstrumentReturnsTheWriteResultSilently) {
    EXPECT_EQ(ReadDirectory(7654321), kNotConnected);
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(progress.events.empty());
}

TEST_F(CardTransfer, AHeaderOf300BytesIsReadInOneReadOf320AndDeliveredWithOneMoreCharacter) {
    std::string hed(300, 'x');
    // The first 11 bytes are replaced so the header is not uniform, which lets the test check that
    // the bytes arrive in order.
    hed.replace(0, 11, "DATASET A\r\n");
    SetCard({Rec("DATA0001", hed, 64)});
    std::string text;
    ASSERT_EQ(ReadHedFromMeter(kSerial, "DATA0001", 300, text), 0);
    // The delivered text is one byte longer than the header size, and that last byte is a NUL.
    ASSERT_EQ(text.size(), 301u);
    EXPECT_EQ(text.substr(0, 300), hed);
    EXPECT_EQ(text[300], '\0');
    EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"HFLDATA0001"});
    EXPECT_EQ(gUsbBusy, 0);
}

// 128 is two whole 64-byte blocks, so the extra NUL byte comes from the buffer rather than from
// any padding of the read.
TEST_F(CardTransfer, AHeaderWhoseSizeIsAMultipleOf64EndsInTheBuffersExtraZero) {
    SetCard({Rec("DATA0001", std::string(128, 'k'), 64)});
    std::string text;
    ASSERT_EQ(ReadHedFromMeter(kSerial, "DATA0001.DAT.HED", 128, text), 0);
    EXPECT_EQ(text, std::string(128, 'k') + '\0');
}

// Every failure shows exactly one box. Errors reported by the instrument leave "ERR" in the text.
// A read that times out, including one asking for 460 bytes of a 400-byte header, leaves the
// caller's text unchanged.
TEST_F(CardTransfer, FailedHeaderReadsShowOneBoxAndReturnTheirCode) {
    SetCard({Rec("DATA0001", std::string(400, 'h'), 64)});
    struct Case {
        const char* name;
        const char* fault;  // "" none
        const char* file;
        int32_t size;
        int32_t result;
        const char* text;  // the out text afterwards
    } cases[] = {
        {"unknown name answers ERR-20", "", "NOPE", 400, 20, "ERR"},
        {"instrument error", "err=50", "DATA0001", 400, 50, "ERR"},
        {"no answer", "noreply", "DATA0001", 400, -1, "before"},
        {"a header shorter than the directory says is not taken whole", "", "DATA0001", 460, kReadTimedOut,
         "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        // An empty fault string means that case injects no fault.
        if (*c.fault) Fault("HFL", c.fault);
        std::string text = "before";
        EXPECT_EQ(ReadHedFromMeter(kSerial, c.file, c.size, text), c.result);
        EXPECT_EQ(text, c.text);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_EQ(box.shown[0].text, GetMeterErrorText(c.result));
        EXPECT_EQ(gUsbBusy, 0);
        server().ClearFaults(handle(0));
    }
}

// A size of zero is rejected with kBadArgument before any command is sent, and no box is shown.
TEST_F(CardTransfer, AHeaderSizeOfZeroAsksTheInstrumentNothing) {
    std::string text = "before";
    EXPECT_EQ(ReadHedFromMeter(kSerial, "DATA0001", 0, text), kBadArgument);
    EXPECT_EQ(text, "before");
    EXPECT_TRUE(CommandsOf(kSerial).empty());
    EXPECT_TRUE(box.shown.empty());
}

// OpenMeterDataFile sends "DAT" followed by the full file name. ReadMeterBlock sizes the buffer to
// the 1024 bytes requested but returns only the 1000 bytes actually received.
TEST_F(CardTransfer, OpenMeterDataFileReadsNoAnswerAndReadMeterBlockReturnsTheBytesReceived) {
    SetCard({Rec("DATA0001", std::string(300, 'h'), 1000)});
    ASSERT_EQ(OpenMeterDataFile(kSerial, "DATA0001.DAT"), 0);
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ReadMeterBlock(kSerial, 1024, buffer), 1000);
    EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"DATDATA0001.DAT"});
    EXPECT_EQ(buffer.size(), 1024u);
    EXPECT_EQ(buffer[999], static_cast<uint8_t>(999 * 7 + 3));
    EXPECT_EQ(gUsbBusy, 0);
    EXPECT_TRUE(box.shown.empty());
}

// Unlike ReadDirectory, opening a data file reports a failed command write with one box.
TEST_F(CardTransfer, AFailingDataCommandWriteShowsTheBoxOnce) {
    EXPECT_EQ(OpenMeterDataFile(7654321, "DATA0001.DAT"), kNotConnected);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetMeterErrorText(kNotConnected));
}

// A header or directory that came after its time-out is discarded: the next row of the same run
// reads its own header, and a second directory read its own blocks.
TEST_F(CardTransfer, ATransferThatTimedOutLeavesNothingForTheNextRead) {
    const std::vector<kmsim::Recording> two = {Rec("DATA0001", std::string(400, '1'), 64),
                                               Rec("DATA0002", std::string(300, '2'), 64)};
    struct Case {
        const char* name;
        const char* word;
        const char* fault;
        // The pause lets late bytes arrive while no read is waiting, which covers a second path
        // for discarding them.
        int pauseMs;  // before the next read: the late bytes come in while the link is idle
        // Defaults to -1, the timeout code of the "late" faults; the split-block case expects
        // -1005 instead.
        int32_t firstResult = -1;
    } cases[] = {
        {"header", "HFL", "late=1500", 0},
        {"header that comes after the link went quiet", "HFL", "late=3000", 1500},
        // The read ends after the first half; the rest lands while the next row's request waits.
        {"header that came short, its rest later", "HFL", "splitblock=500", 0, -1005},
        {"directory", "RTD", "late=1500", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCard(two);
        box.shown.clear();
        Fault(c.word, c.fault);
        std::string text;
        if (std::string(c.word) == "HFL") {
            EXPECT_EQ(ReadHedFromMeter(kSerial, "DATA0001", 400, text), c.firstResult);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        } else {
            // The late directory fault makes the first read return 64.
            EXPECT_EQ(ReadDirectory(kSerial), 64);
            // The card differs from the late directory: the second read must give the card's own.
            std::vector<kmsim::Recording> three = two;
            three.push_back(Rec("DATA0003", std::string(200, '3'), 64));
            SetCard(three);
            ASSERT_EQ(ReadDirectory(kSerial), 0);
            EXPECT_EQ(gDirDatCount, 3);
        }
        // Every case ends by reading the second header. It must return DATA0002's own bytes and no
        // leftover bytes from the first transfer.
        ASSERT_EQ(ReadHedFromMeter(kSerial, "DATA0002", 300, text), 0);
        EXPECT_EQ(text.substr(0, 300), std::string(300, '2'));
        EXPECT_EQ(gUsbBusy, 0);
        server().ClearFaults(handle(0));
    }
}

}  // namespace
