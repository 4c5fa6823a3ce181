// Transcripts through the real km5534_lib.so against simulated instruments: what the program's
// command layer sends, and what it gets back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "SimFixture.h"
#include "devlib/km5534_lib.h"
#include "platform/usbdriver/Frame.h"

using namespace std::chrono_literals;
using kmsim::Fault;
using kmsim::FaultKind;
using kmsim::MeterConfig;

namespace {

// A device root with instruments, enumerated by the library with the 1-s read time-out of tests.
struct Link {
    // Drives the km5534 library's C entry points against a kmsim::SimServer and compares the
    // replies with what the program expects, using a fresh Link for each test or case. Link starts
    // the server over a new device root, sets KM5534_DEVICE_ROOT to it and enumerates. The helpers
    // replay the program's own call patterns: text exchanges, the card directory, headers and data
    // files. Fault tests inject one fault, run a check, then confirm that the instrument answers
    // normally, either at once or after re-enumeration.
    TempRoot root;
    // Must follow root: members are built in order, so root.path() is ready here, and the server
    // is destroyed before the directory is removed.
    kmsim::SimServer server{root.path()};
    int32_t count = 0;
    explicit Link(std::vector<MeterConfig> meters) {
        for (const auto& m : meters) server.AddMeter(m);
        std::string error;
        EXPECT_TRUE(server.Start(&error)) << error;
        // Set before Km5534CountDevices enumerates, replacing any value left by an earlier Link.
        setenv("KM5534_DEVICE_ROOT", root.path().c_str(), 1);
        Km5534SetReadTimeout(1);
        count = Km5534CountDevices();
    }
    ~Link() {
        // Closing only when Km5534Status reports 1 leaves an already-closed library alone; the
        // server is stopped afterwards.
        if (Km5534Status() == 1) Km5534Close();
        server.Stop();
    }
};

struct Reply {
    int32_t result;
    std::string line;
};

// One exchange as the command layer makes it: the text with its length, an 80-character blank reply buffer.
Reply Exchange(int32_t index, const std::string& text) {
    int32_t w = Km5534WriteA(index, text.data(), static_cast<int32_t>(text.size()));
    // Any write count other than 64 counts as a failure; that count becomes the result and is
    // shown in the line.
    if (w != 64) return {w, "<write " + std::to_string(w) + ">"};
    // 80 blank bytes plus a terminator, so whatever the read writes lands on a known fill.
    char buffer[81];
    std::memset(buffer, ' ', 80);
    buffer[80] = '\0';
    int32_t r = Km5534ReadA(index, buffer);
    if (r < 0) return {r, "<read " + std::to_string(r) + ">"};
    // The line is cut to the returned count, at most 64; a zero count gives an empty line.
    return {r, std::string(buffer, static_cast<size_t>(std::min<int32_t>(r, 64)))};
}

std::string Ask(int32_t index, const std::string& text) { return Exchange(index, text).line; }

int Commas(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), ',')); }

std::string HeaderValue(const std::string& hed, const std::string& key) {
    size_t at = hed.find(key + " ");
    if (at == std::string::npos) return "";
    return hed.substr(at + key.size() + 1, hed.find("\r\n", at) - at - key.size() - 1);
}

struct Row {
    std::string name;
    uint32_t size;
    uint32_t header_size;
};

// The card directory read as the program reads it: 32 raw reads of 512 bytes, then the FAT entries.
int32_t ReadDirectory(int32_t index, std::vector<Row>* rows) {
    if (Km5534WriteA(index, "RTD", 3) != 64) return -1;
    // 32 reads of 512 bytes fill these 16384 bytes, which hold 512 directory entries of 32 bytes
    // each.
    std::vector<uint8_t> dir(16384);
    for (int i = 0; i < 32; ++i) {
        int32_t r = Km5534ReadB(index, dir.data() + 512 * i, 512);
        // Any read returning less than 1 ends the listing with 64, the value the short-block fault
        // case expects.
        if (r < 1) return 64;
        // An error reply in the first block returns the two characters after its fourth one as a
        // number: "ERR-20" gives 20.
        if (i == 0 && std::memcmp(dir.data(), "ERR", 3) == 0)
            return std::atoi(std::string(reinterpret_cast<char*>(dir.data()) + 4, 2).c_str());
    }
    uint32_t last_hed = 0;
    for (size_t j = 0; j < 512; ++j) {
        const uint8_t* e = dir.data() + 32 * j;
        // A zero first byte ends the directory; 0xE5 marks a deleted entry, and the first two
        // entries are always skipped.
        if (e[0] == 0) break;
        if (e[0] == 0xE5 || j < 2) continue;
        // Eight name bytes and three extension bytes, space-padded; only the name's trailing
        // blanks are trimmed.
        std::string name(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e) + 8, 3);
        name.erase(name.find_last_not_of(' ') + 1);
        uint32_t size = usbdriver::GetLe32(e + 28);
        // Each DAT row takes the size of the last HED entry seen before it, or 0 if none came yet.
        if (ext == "HED") last_hed = size;
        if (ext == "DAT") rows->push_back({name + "." + ext, size, last_hed});
    }
    return 0;
}

// A header as the card reader fetches it: one read of its size brought up to a multiple of 64.
std::string ReadHeader(int32_t index, const std::string& name, uint32_t size) {
    std::string cmd = "HFL" + name;
    if (Km5534WriteA(index, cmd.data(), static_cast<int32_t>(cmd.size())) != 64) return "<write>";
    // Example: size 300 gives a 320-byte read into a zero-filled 321-byte buffer, and only the
    // first 300 bytes are returned.
    std::vector<uint8_t> buf((size + 63) / 64 * 64 + 1, 0);
    // Only a result below 1 fails; a shorter read leaves the rest of the buffer as zeros.
    if (Km5534ReadB(index, buf.data(), static_cast<int32_t>(buf.size() - 1)) < 1) return "<read>";
    return std::string(reinterpret_cast<char*>(buf.data()), size);
}

// A data file as the download reads it: blocks of 65536 bytes, the rest brought up to a multiple of 64.
int32_t ReadData(int32_t index, const std::string& name, uint32_t size, std::vector<uint8_t>* out) {
    std::string cmd = "DAT" + name;
    if (Km5534WriteA(index, cmd.data(), static_cast<int32_t>(cmd.size())) != 64) return -1;
    // Example: 70000 bytes gives one full block, a rest of 4464 and a last read of 4480; 8192
    // bytes gives no full block and a single read of 8192.
    uint32_t blocks = size / 65536, rest = size - blocks * 65536, last = (rest + 63) / 64 * 64;
    std::vector<uint8_t> block(65536);
    for (uint32_t i = 0; i < blocks; ++i) {
        int32_t r = Km5534ReadB(index, block.data(), 65536);
        // A full block must return at least 1, while the last read fails only on a negative
        // result.
        if (r < 1) return r;
        out->insert(out->end(), block.begin(), block.end());
    }
    if (last) {
        int32_t r = Km5534ReadB(index, block.data(), static_cast<int32_t>(last));
        if (r < 0) return r;
        // Only rest bytes are kept, so the padding up to a multiple of 64 is dropped.
        out->insert(out->end(), block.begin(), block.begin() + rest);
    }
    return 0;
}

}  // namespace

TEST(SimLibrary, HealthyInstrumentsAnswerTheConnectionSequence) {
    Link link({FastMeter(2, 1234), FastMeter(1, 1235)});
    ASSERT_EQ(link.count, 2);
    // Library indices are 1-based and are expected in the order the meters were added.
    const struct {
        int32_t index;
        int serial;
        int model;
        size_t settings_length;
    } meters[] = {{1, 1234, 2, 53}, {2, 1235, 1, 49}};
    for (const auto& m : meters) {
        SCOPED_TRACE(m.serial);
        // Version-up test: LST1 without "ERR".
        EXPECT_EQ(Ask(m.index, "LST1").find("ERR"), std::string::npos);
        // Model detection: four units, four coefficients, a model number 0..3.
        EXPECT_EQ(Commas(Ask(m.index, "LST1")), 3);
        EXPECT_EQ(Commas(Ask(m.index, "LST2")), 3);
        Reply met = Exchange(m.index, "MET");
        // MET's result counts two characters, and its leading number is the model.
        EXPECT_EQ(met.result, 2);
        EXPECT_EQ(std::atoi(met.line.c_str()), m.model);
        EXPECT_EQ(Ask(m.index, "LST1").find("ERR"), std::string::npos);
        // Status: state, serial and flags at the positions the accessors read.
        std::string sta = Ask(m.index, "STA20");
        // Fixed offsets: state in 0-1, flags at 21-22 and 24-27, and serial in 29-35, out of 46
        // characters.
        ASSERT_EQ(sta.size(), 46u);
        EXPECT_EQ(sta.substr(0, 2), "01");
        EXPECT_EQ(std::atoi(sta.substr(29, 7).c_str()), m.serial);
        EXPECT_EQ(sta.substr(21, 2), "00");
        EXPECT_EQ(sta.substr(24, 4), "0000");
        // Settings read back, then the card counts.
        EXPECT_EQ(Ask(m.index, "LST0").size(), m.settings_length);
        EXPECT_EQ(Ask(m.index, "LST1"), "ue,ue,ue,ue");
        EXPECT_EQ(Ask(m.index, "LST2"), "1.000000,1.000000,1.000000,1.000000");
        EXPECT_EQ(Ask(m.index, "FLN"), "002,098");
    }
}

TEST(SimLibrary, ReplyBufferHoldsTheLineItsNulAndTheLineFeed) {
    Link link({FastMeter(2, 1234)});
    ASSERT_EQ(link.count, 1);
    ASSERT_EQ(Km5534WriteA(1, "RUN", 3), 64);
    char buffer[80];
    std::memset(buffer, ' ', sizeof buffer);
    ASSERT_EQ(Km5534ReadA(1, buffer), 3);
    // The count covers only "END", yet bytes 3 and 4 are overwritten with NUL and line feed,
    // replacing the blank fill.
    EXPECT_EQ(std::string(buffer, 5), std::string("END\0\n", 5));
}

TEST(SimLibrary, CommandFamilyTranscripts) {
    struct Step {
        std::string send;
        std::string expect;
    };
    struct Family {
        const char* name;
        int model;
        std::vector<Step> steps;
    };
    const Family families[] = {
        {"settings", 2,
         {{"SET20303050507070707SUDUU+010M050N000P105200U010064K2122", "END"},
          {"UNTmm,V, ,ue", "END"},
          {"CEF1.000000,2.5,-0.001,1000", "END"},
          {"DMC2,1", "END"},
          {"LST0", "20303050507070707SUDUU+010M050N000P105200U010064K2122"},
          {"LST1", "mm,V, ,ue"},
          {"LST2", "1.000000,2.5,-0.001,1000"},
          {"SET405050505PSPSPSPSCUUUU+010N000N000N000200U000128K", "ERR-20"}}},
        {"clock and balance", 2,
         {{"RTM26/1/5/9:3:7", "END"}, {"BAL1", "END"}, {"DMC1,1", "END"}, {"BAL1", "ERR-20"}, {"BAL5", "ERR-20"}}},
        {"measurement", 2,
         {{"HLT", "ERR-11"}, {"MTR", "ERR-15"}, {"RUN", "END"}, {"RUN", "ERR-10"}, {"FMT", "ERR-10"},
          {"HLT", "END"}, {"FMT", "END"}, {"FLN", "000,100"}}},
        {"maintenance of an analog-output model", 3,
         {{"CHK0", "END"}, {"CHK1", "END"}, {"CHK2", "0000"}, {"CHK3", "END"}, {"CHK4", "ERR-53"},
          {"CAL1", "END"}, {"CAL0", "END"}, {"MET", "03"}, {"ADJ2,6,10", "END"}, {"ADJ3,10", "END"},
          {"SLN0012345", "END"}, {"XYZ", "ERR-22"}}},
        {"calibration refused without analog outputs", 2, {{"CAL1", "ERR-22"}, {"MET", "02"}}},
    };
    // Each family gets a fresh Link, so nothing carries over between families; within a family
    // each step relies on the earlier ones, as when LST reads back the SET, UNT and CEF values.
    for (const auto& f : families) {
        SCOPED_TRACE(f.name);
        Link link({FastMeter(f.model, 1234)});
        ASSERT_EQ(link.count, 1);
        for (const auto& s : f.steps) EXPECT_EQ(Ask(1, s.send), s.expect) << s.send;
    }
}

TEST(SimLibrary, MonitorFieldsSitWhereTheMonitorsReadThem) {
    Link link({FastMeter(2, 1234)});
    // Generator slot 1 is set directly in the simulated state; the MON0 check then expects its
    // -4321 in the second field.
    link.server.Modify(0, [](kmsim::MeterState& st) {
        st.config.generators[1] = {kmsim::Generator::kDc, 0, -4321, 1};
    });
    ASSERT_EQ(Ask(1, "SET20505050507070707CUUUU+010N000N000N000200U000128K2222"), "END");
    std::string mon = Ask(1, "MON0");
    // Four fields of 6 characters; field n starts at n*6-6, so the second starts at 6, the third
    // at 12 and the fourth at 18.
    ASSERT_EQ(mon.size(), 24u);
    EXPECT_TRUE(mon[0] == '+' || mon[0] == '-');
    EXPECT_EQ(mon.substr(2 * 6 - 6, 6), "-04321");
    EXPECT_EQ(mon.substr(3 * 6 - 6, 6), "------");
    EXPECT_EQ(mon.substr(4 * 6 - 6, 6), "------");
}

TEST(SimLibrary, RecordingAppearsOnTheCardAndReadsBackWithConsistentSizes) {
    Link link({FastMeter(2, 1234)});
    ASSERT_EQ(link.count, 1);
    ASSERT_EQ(Ask(1, "SET20505050507070707SUUUU+010N000N000N000001M000002K2222"), "END");
    ASSERT_EQ(Ask(1, "UNTmm,ue,ue,ue"), "END");
    ASSERT_EQ(Ask(1, "CEF2.000000,1.000000,1.000000,1.000000"), "END");
    ASSERT_EQ(Ask(1, "RUN"), "END");
    EXPECT_EQ(Ask(1, "STA20").substr(0, 2), "02");
    ASSERT_EQ(Ask(1, "MTR"), "END");
    std::map<std::string, int> seen;
    // Every state seen while polling is counted, so the test can require that an intermediate 03
    // or 04 appeared before the return to 01.
    ASSERT_TRUE(WaitFor([&] {
        std::string s = Ask(1, "STA20").substr(0, 2);
        seen[s]++;
        return s == "01";
    }));
    EXPECT_TRUE(seen.count("03") || seen.count("04"));
    EXPECT_EQ(Ask(1, "FLN"), "003,097");

    std::vector<Row> rows;
    ASSERT_EQ(ReadDirectory(1, &rows), 0);
    // The last listed row is expected to be the new recording, DATA0003.DAT.
    ASSERT_EQ(rows.size(), 3u);
    const Row& row = rows.back();
    EXPECT_EQ(row.name, "DATA0003.DAT");
    std::string hed = ReadHeader(1, "DATA0003", row.header_size);
    EXPECT_EQ(HeaderValue(hed, "DATASET"), "DATA0003");
    EXPECT_EQ(HeaderValue(hed, "NUM_SERIES"), "2");
    EXPECT_EQ(HeaderValue(hed, "RATE"), "1000");
    EXPECT_EQ(HeaderValue(hed, "VERT_UNITS"), "mm,ue");
    EXPECT_EQ(HeaderValue(hed, "SLOPE"), "2.000000,1.000000");
    EXPECT_EQ(HeaderValue(hed, "NUM_SAMPS"), "2048");
    // 2048 samples times 2 series times 2 bytes gives 8192, which ReadData fetches in a single
    // last read.
    EXPECT_EQ(row.size, 2048u * 2 * 2);
    // The download's own form of the header name reaches the same file.
    EXPECT_EQ(ReadHeader(1, "DATA0003.DAT.HED", row.header_size), hed);
    std::vector<uint8_t> dat;
    ASSERT_EQ(ReadData(1, "DATA0003.DAT", row.size, &dat), 0);
    // The downloaded bytes are compared with the simulator's own record of the newest card file.
    EXPECT_EQ(dat, link.server.Snapshot(0).card.back().dat);
    // The link is in step again: the next command gets its own answer.
    EXPECT_EQ(Ask(1, "FLN"), "003,097");
}

TEST(SimLibrary, FirmwareImageIsReceivedAfterTheThreeParts) {
    MeterConfig cfg = FastMeter(2, 1234);
    // versionup makes LST1 answer with ERR, the opposite of the healthy case.
    cfg.versionup = true;
    Link link({cfg});
    ASSERT_EQ(link.count, 1);
    EXPECT_EQ(Ask(1, "LST1").substr(0, 3), "ERR");
    EXPECT_EQ(Ask(1, "MET"), "02");
    for (const char* part : {"PWE0000006144,1", "PWE0000006144,2", "PWE0000006144,3"}) EXPECT_EQ(Ask(1, part), "END");
    std::vector<uint8_t> image(393216);
    // A repeating pattern, i*13 truncated to 8 bits, so a misplaced or dropped chunk changes the
    // comparison.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
    // The whole 393216-byte image goes in one WriteB after the three PWE parts, and only then does
    // ReadA get END.
    ASSERT_EQ(Km5534WriteB(1, image.data(), static_cast<int32_t>(image.size())), 393216);
    char buffer[80];
    ASSERT_EQ(Km5534ReadA(1, buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "END");
    EXPECT_EQ(link.server.Snapshot(0).firmware, image);
}

TEST(SimLibrary, EachFaultShowsOnceThroughTheLibrary) {
    using Check = std::function<void()>;
    struct Case {
        const char* name;
        Fault fault;
        Check check;
    };
    const Case cases[] = {
        {"no reply is a read time-out", Fault{"STA", FaultKind::kNoReply, -1, 1},
         [] { EXPECT_EQ(Exchange(1, "STA20").result, -1005); }},
        {"a late reply misses the time-out and waits for the next read", Fault{"MET", FaultKind::kLate, 1300, 1},
         [] {
             // The 1-second read time-out set in Link expires first with -1005; the late "02" is
             // then picked up by the next plain ReadA.
             EXPECT_EQ(Exchange(1, "MET").result, -1005);
             char buffer[80];
             EXPECT_EQ(Km5534ReadA(1, buffer), 2);
             EXPECT_EQ(std::string(buffer, 2), "02");
         }},
        {"empty line", Fault{"MET", FaultKind::kEmpty, -1, 1}, [] { EXPECT_EQ(Exchange(1, "MET").result, 0); }},
        {"no CR LF", Fault{"FLN", FaultKind::kNoCrLf, -1, 1},
         [] {
             Reply r = Exchange(1, "FLN");
             // Without CR LF the library still returns 64, and the line still begins with the
             // reply.
             EXPECT_EQ(r.result, 64);
             EXPECT_EQ(r.line.substr(0, 7), "002,098");
         }},
        {"garbage", Fault{"MON", FaultKind::kGarbage, -1, 1},
         [] {
             std::string l = Ask(1, "MON0");
             EXPECT_TRUE(l[0] != '+' && l[0] != '-');
         }},
        {"ERR without digits", Fault{"HLT", FaultKind::kErrNoDigits, -1, 1}, [] { EXPECT_EQ(Ask(1, "HLT"), "ERR"); }},
        {"short MON", Fault{"MON", FaultKind::kShort, 9, 1}, [] { EXPECT_EQ(Exchange(1, "MON0").result, 9); }},
        {"short STA", Fault{"STA", FaultKind::kShort, -1, 1}, [] { EXPECT_EQ(Exchange(1, "STA20").result, 23); }},
        {"ERR code", Fault{"RUN", FaultKind::kErr, 10, 1}, [] { EXPECT_EQ(Ask(1, "RUN"), "ERR-10"); }},
        {"slow operation", Fault{"FMT", FaultKind::kSlow, 400, 1},
         [] {
             auto t0 = std::chrono::steady_clock::now();
             EXPECT_EQ(Ask(1, "FMT"), "END");
             // The check allows 10 ms below the injected 400.
             EXPECT_GE(std::chrono::steady_clock::now() - t0, 390ms);
         }},
        {"short binary block", Fault{"RTD", FaultKind::kShortBlock, -1, 1},
         [] {
             std::vector<Row> rows;
             EXPECT_EQ(ReadDirectory(1, &rows), 64);  // the second block never comes
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Link link({FastMeter(2, 1234)});
        ASSERT_EQ(link.count, 1);
        link.server.InjectFault(0, tc.fault);
        tc.check();
        // The same Link must still answer STA20 and LST1 normally, showing that the fault did not
        // linger.
        EXPECT_EQ(Ask(1, "STA20").substr(0, 2), "01");
        EXPECT_EQ(Ask(1, "LST1"), "ue,ue,ue,ue");
    }
}

TEST(SimLibrary, LostLinkFaultsLastUntilTheNextEnumeration) {
    struct Case {
        const char* name;
        Fault fault;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"write failure", Fault{"STA", FaultKind::kWriteFail, -1, 1},
         [] {
             // STA20 itself still gets its answer; the failure shows on the next write, FLN, as
             // -1007.
             EXPECT_EQ(Ask(1, "STA20").substr(0, 2), "01");
             EXPECT_EQ(Km5534WriteA(1, "FLN", 3), -1007);
         }},
        {"unplug fails the read at once", Fault{"FLN", FaultKind::kUnplug, 200, 1},
         [] {
             auto t0 = std::chrono::steady_clock::now();
             EXPECT_LT(Exchange(1, "FLN").result, 0);
             // Well under the 1-second read time-out, so the read failed on the unplug rather than
             // by timing out.
             EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
         }},
        {"unplug in the middle of a data transfer", Fault{"DAT", FaultKind::kUnplugMid, 200, 1},
         [] {
             std::vector<uint8_t> dat;
             // 16384 bytes means ReadData makes a single read of 16384, and a negative result is
             // expected.
             EXPECT_LT(ReadData(1, "DATA0001.DAT", 16384, &dat), 0);
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Link link({FastMeter(2, 1234)});
        ASSERT_EQ(link.count, 1);
        link.server.InjectFault(0, tc.fault);
        tc.check();
        // The program reconnects: a new enumeration finds the instrument healthy again.
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(link.server.SocketPath(0)); }));
        ASSERT_EQ(Km5534Close(), 0);
        ASSERT_EQ(Km5534CountDevices(), 1);
        EXPECT_EQ(Ask(1, "FLN"), "002,098");
    }
}
