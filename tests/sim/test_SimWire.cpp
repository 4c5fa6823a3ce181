// The simulated instrument on the wire: command families, states, the card and fault injection,
// spoken to with the socket frames directly.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "SimFixture.h"
#include "WireClient.h"

using namespace std::chrono_literals;
using kmsim::CardKind;
using kmsim::Fault;
using kmsim::FaultKind;
using kmsim::MeterConfig;
using kmsim::SimServer;

namespace {

// Runs one SimServer over a temporary root. The constructor installs the log sink, adds the meters
// in the order given and starts the server. The destructor stops the server before any member is
// destroyed.
struct Bench {
    TempRoot root;
    std::vector<std::string> log;
    std::mutex log_mu;
    // Initialised from root.path(), so root must stay declared before server.
    SimServer server{root.path()};
    // Stop runs in the destructor body, before the members are torn down, so the log sink cannot
    // write into a destroyed log vector or mutex.
    ~Bench() { server.Stop(); }
    explicit Bench(std::vector<MeterConfig> meters) {
        // Log lines are taken under log_mu, because the test thread may read the log while the
        // server is running.
        server.SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(log_mu);
            log.push_back(line);
        });
        for (const auto& m : meters) server.AddMeter(m);
        std::string error;
        EXPECT_TRUE(server.Start(&error)) << error;
    }
    // Waits until the server reports the slot as connected as well as for the client-side connect.
    // Later Modify, fault and state calls then act on a live connection.
    std::unique_ptr<WireClient> Connect(int meter = 0) {
        auto c = std::make_unique<WireClient>(server.SocketPath(meter));
        EXPECT_TRUE(c->ok());
        EXPECT_TRUE(WaitFor([&] { return server.Connected(meter); }));
        return c;
    }
};

// True only for a non-empty string made entirely of decimal digits.
bool Digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The status reply read field by field at the positions the program reads (1-based in its terms).
void ExpectStatusLayout(const std::string& sta, int serial, const std::string& state) {
    // In 0-based offsets: state at 0-1, date at 3-10, time at 12-19, a 00/01 flag at 21-22, four
    // 0/1 characters at 24-27, serial at 29-35, and the two version fields at 37-40 and 42-45.
    ASSERT_EQ(sta.size(), 46u) << sta;
    EXPECT_EQ(sta.substr(0, 2), state);
    EXPECT_TRUE(Digits(sta.substr(3, 2)) && sta[5] == '/' && Digits(sta.substr(6, 2)) && sta[8] == '/' &&
                Digits(sta.substr(9, 2)))
        << sta;
    EXPECT_TRUE(Digits(sta.substr(12, 2)) && sta[14] == ':' && Digits(sta.substr(15, 2)) && sta[17] == ':' &&
                Digits(sta.substr(18, 2)))
        << sta;
    EXPECT_TRUE(sta.substr(21, 2) == "00" || sta.substr(21, 2) == "01") << sta;
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(sta[24 + c] == '0' || sta[24 + c] == '1') << sta;
    // atoi alone would accept leading blanks. The Digits check that follows requires all seven
    // characters, so 1234 must appear as 0001234.
    EXPECT_EQ(std::atoi(sta.substr(29, 7).c_str()), serial) << sta;
    EXPECT_TRUE(Digits(sta.substr(29, 7))) << sta;
    EXPECT_EQ(sta.substr(37, 4), "1.00");
    EXPECT_EQ(sta.substr(42, 4), "2.10");
}

// Four comma-separated items give three commas.
int CountCommas(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), ',')); }

// Splits on every comma and keeps empty fields, so "a,,b" gives three items and an empty string
// gives one empty item.
std::vector<std::string> Csv(const std::string& s) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        size_t p = s.find(',', start);
        items.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return items;
        start = p + 1;
    }
}

// Returns the text between the first "key " found and the next CR LF, or an empty string when the
// key is absent. With no CR LF after it, the length wraps past the end and substr clamps it to the
// rest of the header.
std::string HeaderValue(const std::string& hed, const std::string& key) {
    size_t at = hed.find(key + " ");
    if (at == std::string::npos) return "";
    size_t end = hed.find("\r\n", at);
    return hed.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// Card directory rows as the program lists them: data entries with the header size met before them.
struct DirRow {
    std::string name;
    uint32_t size;
    // Size of the most recent HED entry listed before this DAT entry, or 0 if none came before it.
    uint32_t header_size;
    // Words packed as hour<<11 | minute<<5 | seconds/2 and (year-1980)<<9 | month<<5 | day, as the
    // card test below checks.
    uint16_t time;  // the DAT entry's time and date words
    uint16_t date;
};
// Sends RTD and joins 32 transfers of 512 bytes, which is 16384 bytes or 512 directory entries of
// 32 bytes each. A missing transfer returns the rows found so far, which here is none.
std::vector<DirRow> ReadDirectory(WireClient& c) {
    std::vector<DirRow> rows;
    EXPECT_TRUE(c.Send("RTD"));
    std::string dir;
    for (int block = 0; block < 32; ++block) {
        auto t = c.Transfer();
        EXPECT_TRUE(t.has_value());
        if (!t) return rows;
        EXPECT_EQ(t->size(), 512u);
        dir += *t;
    }
    uint32_t last_hed = 0;
    for (size_t j = 0; j < 512; ++j) {
        // Each 32-byte entry holds an 8-byte name at 0, a 3-byte extension at 8, the time and date
        // words at 22 and 24, and a little-endian size at 28.
        const auto* e = reinterpret_cast<const uint8_t*>(dir.data() + 32 * j);
        // A first byte of 0 ends the listing, so no entry after it is examined.
        if (e[0] == 0) break;
        // Entries whose first byte is 0xE5 are skipped, and so are the first two entries whatever
        // they hold.
        if (e[0] == 0xE5 || j < 2) continue;
        std::string ext(reinterpret_cast<const char*>(e) + 8, 3);
        uint32_t size = usbdriver::GetLe32(e + 28);
        std::string name(reinterpret_cast<const char*>(e), 8);
        // Strips the space padding from the 8-byte name field.
        name.erase(name.find_last_not_of(' ') + 1);
        // A header is only paired with data if its HED entry is listed before the DAT entry.
        if (ext == "HED") last_hed = size;
        if (ext == "DAT")
            rows.push_back({name + ".DAT", size, last_hed, static_cast<uint16_t>(e[22] | (e[23] << 8)),
                            static_cast<uint16_t>(e[24] | (e[25] << 8))});
    }
    return rows;
}

}  // namespace

TEST(SimWire, SocketsAreOwnerOnlyAndSortInTheOrderGiven) {
    Bench b({FastMeter(2, 1234), FastMeter(1, 1235), FastMeter(0, 7)});
    std::vector<std::string> names;
    // directory_iterator yields no set order, so the names are sorted before they are compared.
    for (const auto& e : std::filesystem::directory_iterator(b.root.path())) {
        names.push_back(e.path().filename());
        struct stat st {};
        // lstat examines the entry itself, so a symbolic link to a socket would fail the S_ISSOCK
        // check.
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"meter00", "meter01", "meter02"}));
    // Slot order is the order of AddMeter: the second socket answers with the second serial.
    auto c = b.Connect(1);
    // Offsets 29-35 of the status reply carry the serial.
    EXPECT_EQ(std::atoi(c->Ask("STA20").substr(29, 7).c_str()), 1235);
}

TEST(SimWire, StartupSequenceAnswersWhatTheConnectionDecodersAccept) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    // Version-up test, model detection, version-up test again.
    std::string lst1 = c->Ask("LST1");
    EXPECT_EQ(lst1.find("ERR"), std::string::npos);
    // The second LST1 must give the default unit on all four channels. The first one is only
    // required not to be an error.
    EXPECT_EQ(c->Ask("LST1"), "ue,ue,ue,ue");
    std::string lst2 = c->Ask("LST2");
    EXPECT_EQ(CountCommas(lst2), 3);
    // Every coefficient must be non-zero, with a magnitude above 0.00001.
    for (const auto& item : Csv(lst2)) EXPECT_GT(std::fabs(std::atof(item.c_str())), 0.00001) << item;
    std::string met = c->Ask("MET");
    EXPECT_TRUE(Digits(met));
    EXPECT_EQ(std::atoi(met.c_str()), 2);
    EXPECT_EQ(c->Ask("LST1").find("ERR"), std::string::npos);
    ExpectStatusLayout(c->Ask("STA20"), 1234, "01");
    EXPECT_EQ(c->Ask("LST0"), "40505050507070707CUUUU+010N000N000N000200U000128K2222");
    EXPECT_EQ(CountCommas(c->Ask("LST1")), 3);
    EXPECT_EQ(CountCommas(c->Ask("LST2")), 3);
    std::string fln = c->Ask("FLN");
    ASSERT_EQ(fln.size(), 7u);
    // The first field counts recordings on the card and the second the room left. The default card
    // holds 2 recordings with room for 98 more, so 2 + 98 = 100.
    EXPECT_EQ(fln, "002,098");
}

TEST(SimWire, Km5534FamilyKeepsItsShorterSettingsString) {
    Bench b({FastMeter(1, 1235)});
    auto c = b.Connect();
    EXPECT_EQ(c->Ask("LST0"), "405050505PSPSPSPSCUUUU+010N000N000N000200U000128K");
    EXPECT_EQ(c->Ask("MET"), "01");
}

TEST(SimWire, CommandFamiliesAnswerAsTheProgramJudgesThem) {
    struct Case {
        const char* name;
        int model;
        bool slave;
        CardKind card;
        std::vector<std::string> setup;
        std::string command;
        std::string expect;
    };
    // Used both as a case of its own and as setup for the BAL3 case, where channel 3 must fall
    // outside the channel mode this string sets.
    const std::string set5568 = "SET20303050507070707SUDUU+010M050N000P105200U010064K2122";
    const Case cases[] = {
        {"SET accepted", 2, false, CardKind::kDefault, {}, set5568, "END"},
        {"SET with the other family's length", 2, false, CardKind::kDefault, {},
         "SET405050505PSPSPSPSCUUUU+010N000N000N000200U000128K", "ERR-20"},
        {"SET with an unknown range code", 2, false, CardKind::kDefault, {},
         "SET49905050507070707CUUUU+010N000N000N000200U000128K2222", "ERR-20"},
        {"SET of a KM-5534 with range 10", 0, false, CardKind::kDefault, {},
         "SET410050505PSPSPSPSCUUUU+010N000N000N000200U000128K", "END"},
        {"UNT with a blank unit", 2, false, CardKind::kDefault, {}, "UNTmm,V, ,ue", "END"},
        {"UNT with an unknown unit", 2, false, CardKind::kDefault, {}, "UNTmm,V,xx,ue", "ERR-20"},
        {"CEF", 2, false, CardKind::kDefault, {}, "CEF1.000000,2.5,-0.001,1000", "END"},
        {"CEF with a zero coefficient", 2, false, CardKind::kDefault, {}, "CEF1,0.000001,1,1", "ERR-20"},
        {"CEF at the smallest magnitude, as the program writes it", 2, false, CardKind::kDefault, {},
         "CEF0.00001,-0.00001,0.000010,-0.000010", "END"},
        {"CEF just below the smallest magnitude", 2, false, CardKind::kDefault, {}, "CEF1,0.0000099,1,1",
         "ERR-20"},
        {"CEF with three items", 2, false, CardKind::kDefault, {}, "CEF1,1,1", "ERR-20"},
        {"DMC", 2, false, CardKind::kDefault, {}, "DMC2,1", "END"},
        {"DMC channel 5", 2, false, CardKind::kDefault, {}, "DMC5,0", "ERR-20"},
        {"BAL", 2, false, CardKind::kDefault, {}, "BAL1", "END"},
        {"BAL of a channel outside the channel mode", 2, false, CardKind::kDefault, {set5568}, "BAL3", "ERR-20"},
        {"BAL of a channel with balance OFF", 2, false, CardKind::kDefault, {"DMC1,1"}, "BAL1", "ERR-20"},
        {"RTM as the start dialog writes it", 2, false, CardKind::kDefault, {}, "RTM26/1/5/9:3:7", "END"},
        {"RTM with month 13", 2, false, CardKind::kDefault, {}, "RTM26/13/5/9:3:7", "ERR-20"},
        {"CAL on KM-5568a", 3, false, CardKind::kDefault, {}, "CAL1", "END"},
        {"CAL on KM-5534a", 1, false, CardKind::kDefault, {}, "CAL2", "END"},
        {"CAL on KM-5568 without analog outputs", 2, false, CardKind::kDefault, {}, "CAL1", "ERR-22"},
        {"MET of KM-5534", 0, false, CardKind::kDefault, {}, "MET", "00"},
        {"MET of KM-5568a", 3, false, CardKind::kDefault, {}, "MET", "03"},
        {"CHK0 ROM", 2, false, CardKind::kDefault, {}, "CHK0", "END"},
        {"CHK1 RAM", 2, false, CardKind::kDefault, {}, "CHK1", "END"},
        {"CHK2 sensor open", 2, false, CardKind::kDefault, {}, "CHK2", "0000"},
        {"CHK3 LED", 2, false, CardKind::kDefault, {}, "CHK3", "END"},
        {"CHK4 on a card in use", 2, false, CardKind::kDefault, {}, "CHK4", "ERR-53"},
        {"CHK4 on an initialised card", 2, false, CardKind::kDefault, {"FMT"}, "CHK4",
         "000600,082000,000900,082000"},
        {"CHK4 without a card", 2, false, CardKind::kNone, {}, "CHK4", "ERR-50"},
        {"CHK5", 2, false, CardKind::kDefault, {}, "CHK5", "ERR-20"},
        {"SLN", 2, false, CardKind::kDefault, {}, "SLN0012345", "END"},
        {"SLN with too few digits", 2, false, CardKind::kDefault, {}, "SLN123", "ERR-20"},
        {"ADJ with a value", 2, false, CardKind::kDefault, {}, "ADJ2,6,10", "END"},
        {"ADJ without a value", 2, false, CardKind::kDefault, {}, "ADJ3,10", "END"},
        {"ADJ channel 5", 2, false, CardKind::kDefault, {}, "ADJ5,1", "ERR-20"},
        {"LST of an unknown list", 2, false, CardKind::kDefault, {}, "LST9", "ERR-20"},
        {"an unknown word", 2, false, CardKind::kDefault, {}, "XYZ", "ERR-22"},
        {"HLT while waiting", 2, false, CardKind::kDefault, {}, "HLT", "ERR-11"},
        {"MTR while waiting", 2, false, CardKind::kDefault, {}, "MTR", "ERR-15"},
        {"RUN on a slave", 2, true, CardKind::kDefault, {}, "RUN", "ERR-12"},
        {"RUN without a card", 2, false, CardKind::kNone, {}, "RUN", "ERR-50"},
        {"FLN without a card", 2, false, CardKind::kNone, {}, "FLN", "ERR-50"},
        {"RTD without a card", 2, false, CardKind::kNone, {}, "RTD", "ERR-50"},
        {"FMT", 2, false, CardKind::kDefault, {}, "FMT", "END"},
        {"FMT without a card", 2, false, CardKind::kNone, {}, "FMT", "ERR-50"},
        {"HFL of a file not on the card", 2, false, CardKind::kDefault, {}, "HFLDATA0099", "ERR-20"},
    };
    // Each case builds a fresh Bench, so settings, card contents and state never carry over from
    // one case to the next.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        MeterConfig cfg = FastMeter(tc.model, 1234);
        cfg.slave = tc.slave;
        cfg.card = tc.card;
        Bench b({cfg});
        auto c = b.Connect();
        // Every setup line must be accepted with END before the command under test is sent.
        for (const auto& s : tc.setup) EXPECT_EQ(c->Ask(s), "END") << s;
        EXPECT_EQ(c->Ask(tc.command), tc.expect);
    }
}

TEST(SimWire, StoredSettingsUnitsCoefficientsAndBalancePersistAcrossReconnects) {
    Bench b({FastMeter(2, 1234)});
    const std::string settings = "20303050507070707SUDUU+010M050N000P105200U010064K2122";
    {
        auto c = b.Connect();
        EXPECT_EQ(c->Ask("SET" + settings), "END");
        EXPECT_EQ(c->Ask("UNTmm,V, ,ue"), "END");
        EXPECT_EQ(c->Ask("CEF1.000000,2.5,-0.001,1000"), "END");
        EXPECT_EQ(c->Ask("DMC2,1"), "END");
        EXPECT_EQ(c->Ask("DMC4,1"), "END");
    }
    // Waits until the server has seen the first client leave, so the next Connect is a new
    // connection and not the old one still closing.
    ASSERT_TRUE(WaitFor([&] { return !b.server.Connected(0); }));
    auto c = b.Connect();
    EXPECT_EQ(c->Ask("LST0"), settings);
    EXPECT_EQ(c->Ask("LST1"), "mm,V, ,ue");
    EXPECT_EQ(c->Ask("LST2"), "1.000000,2.5,-0.001,1000");
    // DMC2,1 and DMC4,1 show up in the four per-channel characters at offsets 24-27 as 0101.
    EXPECT_EQ(c->Ask("STA20").substr(24, 4), "0101");
}

TEST(SimWire, ClockSetByRtmRunsOn) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    // RTM takes unpadded fields, and STA20 shows them zero-padded: 26/1/5 becomes 26/01/05 and
    // 9:3:7 becomes 09:03:07.
    ASSERT_EQ(c->Ask("RTM26/1/5/9:3:7"), "END");
    std::string sta = c->Ask("STA20");
    EXPECT_EQ(sta.substr(3, 8), "26/01/05");
    // A second may tick between RTM and STA20, so :08 is accepted as well.
    EXPECT_TRUE(sta.substr(12, 8) == "09:03:07" || sta.substr(12, 8) == "09:03:08") << sta;
    // Moving the clock back 2 s from :07 or :08 stays within minute 03, so only the hour and
    // minute are compared.
    b.server.Modify(0, [](kmsim::MeterState& st) { st.clock_offset -= std::chrono::seconds(2); });
    EXPECT_EQ(c->Ask("STA20").substr(12, 8).substr(0, 6), "09:03:");
}

TEST(SimWire, MonitorReplyFollowsChannelModeBalanceAndSignals) {
    Bench b({FastMeter(2, 1234)});
    b.server.Modify(0, [](kmsim::MeterState& st) {
        st.config.generators[0] = {kmsim::Generator::kDc, 0, 1234, 1};
        st.config.generators[1] = {kmsim::Generator::kDc, 0, -250, 1};
        st.config.generators[2] = {kmsim::Generator::kDc, 0, 150000, 1};
    });
    auto c = b.Connect();
    std::string mon = c->Ask("MON0");
    // Six characters per channel, a sign and five digits, for 4 channels: 24 in all.
    ASSERT_EQ(mon.size(), 24u);
    // 1234 and -250 appear as +01234 and -00250, while 150000 is clipped to +99999.
    EXPECT_EQ(mon.substr(0, 18), "+01234-00250+99999");
    EXPECT_TRUE(mon[18] == '+' || mon[18] == '-');
    EXPECT_EQ(c->Ask("SET20505050507070707CUUUU+010N000N000N000200U000128K2222"), "END");
    // After this SET, channels 3 and 4 are shown as dashes.
    EXPECT_EQ(c->Ask("MON0"), "+01234-00250------------");
    EXPECT_EQ(c->Ask("BAL1"), "END");
    // BAL1 stores the current value as the balance, so channel 1 now reads zero.
    EXPECT_EQ(c->Ask("MON0").substr(0, 6), "+00000");
    // Balance OFF shows the raw signal again; ON brings the stored balance back.
    EXPECT_EQ(c->Ask("DMC1,1"), "END");
    EXPECT_EQ(c->Ask("MON0").substr(0, 6), "+01234");
    EXPECT_EQ(c->Ask("DMC1,0"), "END");
    EXPECT_EQ(c->Ask("MON0").substr(0, 6), "+00000");
}

TEST(SimWire, RunTriggerAndHaltLeadThroughTheStatesToANewRecordingOnTheCard) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    auto before = ReadDirectory(*c);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(c->Ask("RUN"), "END");
    // RUN moves the state from 01 to 02.
    EXPECT_EQ(c->Ask("STA20").substr(0, 2), "02");
    EXPECT_EQ(c->Ask("MTR"), "END");
    std::map<std::string, int> seen;
    // CONTINUE mode: recording, writing, then waiting for the next trigger.
    ASSERT_TRUE(WaitFor([&] {
        std::string s = c->Ask("STA20").substr(0, 2);
        seen[s]++;
        return seen.count("03") && s == "02";
    }));
    EXPECT_TRUE(seen.count("04"));
    // The new recording raises the count from 2 to 3 and lowers the room left from 98 to 97.
    EXPECT_EQ(c->Ask("FLN"), "003,097");
    EXPECT_EQ(c->Ask("HLT"), "END");
    // HLT returns the instrument to state 01.
    EXPECT_EQ(c->Ask("STA20").substr(0, 2), "01");

    auto rows = ReadDirectory(*c);
    ASSERT_EQ(rows.size(), 3u);
    const DirRow& row = rows.back();
    EXPECT_EQ(row.name, "DATA0003.DAT");
    ASSERT_TRUE(c->Send("HFLDATA0003"));
    auto hed = c->Transfer();
    ASSERT_TRUE(hed.has_value());
    // The HED transfer must be exactly as long as the header size given in the directory.
    EXPECT_EQ(hed->size(), row.header_size);
    EXPECT_EQ(HeaderValue(*hed, "DATASET"), "DATA0003");
    EXPECT_EQ(HeaderValue(*hed, "NUM_SERIES"), "4");
    EXPECT_EQ(HeaderValue(*hed, "SERIES"), "CH1,CH2,CH3,CH4");
    EXPECT_EQ(HeaderValue(*hed, "RATE"), "5000");
    EXPECT_EQ(HeaderValue(*hed, "VERT_UNITS"), "ue,ue,ue,ue");
    EXPECT_EQ(HeaderValue(*hed, "SLOPE"), "1.000000,1.000000,1.000000,1.000000");
    EXPECT_EQ(hed->substr(hed->size() - 2), "\r\n");
    const int samples = std::atoi(HeaderValue(*hed, "NUM_SAMPS").c_str());
    EXPECT_EQ(samples, 4096);  // the data size, cut to the instrument's limit
    // 4096 samples x 4 channels x 2 bytes = 32768 bytes.
    EXPECT_EQ(row.size, static_cast<uint32_t>(samples * 4 * 2));

    // The program's forms of the name all reach the same file.
    ASSERT_TRUE(c->Send("HFLDATA0003.DAT.HED"));
    // The name given with .DAT.HED must yield the same header bytes as the bare name.
    EXPECT_EQ(c->Transfer(), hed);
    ASSERT_TRUE(c->Send("DATDATA0003.DAT"));
    std::string dat;
    // Data arrives in transfers of at most 65536 bytes, collected until the directory size is
    // reached.
    while (dat.size() < row.size) {
        auto t = c->Transfer();
        ASSERT_TRUE(t.has_value());
        EXPECT_LE(t->size(), 65536u);
        dat += *t;
    }
    EXPECT_EQ(dat.size(), row.size);
    // No further transfer may follow within 100 ms.
    EXPECT_FALSE(c->Transfer(100).has_value());
    // Channel 4 is a ramp from 0 to 1000: every sample of it lies in that span.
    for (int k = 0; k < samples; ++k) {
        // Samples are interleaved by channel as little-endian int16. Channel 4 of sample k starts
        // at byte (k*4+3)*2, so for k = 1 that is byte 14.
        auto v = static_cast<int16_t>(static_cast<uint8_t>(dat[(k * 4 + 3) * 2]) |
                                      (static_cast<uint8_t>(dat[(k * 4 + 3) * 2 + 1]) << 8));
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 1000);
    }
}

// The card directory keeps a recording's time as a card does: hours, minutes and the seconds halved.
TEST(SimWire, CardDirectoryStoresTheRecordingTimeWithTheSecondsHalved) {
    struct Case {
        int hour, minute, second;
        int storedSeconds;
    };
    // Seconds are stored halved and rounded down: 37 is stored as 18, 58 as 29 and 1 as 0. For
    // 13:45:37 the word is 13*2048 + 45*32 + 18 = 28082.
    const Case cases[] = {{13, 45, 37, 18}, {23, 59, 58, 29}, {0, 0, 1, 0}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.second);
        Bench b({FastMeter(2, 1234)});
        // Rewrites the time of the first recording on the card before any client reads the
        // directory.
        b.server.Modify(0, [&](kmsim::MeterState& st) {
            kmsim::Recording& r = st.card.front();
            r.year = 2026;
            r.month = 12;
            r.day = 14;
            r.hour = tc.hour;
            r.minute = tc.minute;
            r.second = tc.second;
        });
        auto c = b.Connect();
        const auto rows = ReadDirectory(*c);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].time, (tc.hour << 11) | (tc.minute << 5) | tc.storedSeconds);
        // 14 December 2026 packs as 46<<9 | 12<<5 | 14 = 23950.
        EXPECT_EQ(rows[0].date, ((2026 - 1980) << 9) | (12 << 5) | 14);
    }
}

TEST(SimWire, TriggerModesEndWhereTheyShould) {
    struct Case {
        const char* name;
        std::string settings;
        bool manual_trigger;
        bool raise_signal;
        std::string final_state;
    };
    const Case cases[] = {
        {"SINGLE with a manual trigger", "40505050507070707SUUUU+010N000N000N000200U000128K2222", true, false, "01"},
        {"FREE RUN starts at once", "40505050507070707FUUUU+010N000N000N000200U000128K2222", false, false, "01"},
        {"CONTINUE with a level trigger", "40505050507070707CUUUU+010N000N000N000200U000128K2222", false, true,
         "02"},
        {"SINGLE with a falling level", "40505050507070707SDUUU-010N000N000N000200U000128K2222", false, true,
         "01"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Bench b({FastMeter(2, 1234)});
        if (tc.raise_signal) {
            b.server.Modify(0, [](kmsim::MeterState& st) {
                // Gives channel 1 a sine signal, so the level trigger in the settings has
                // something to react to.
                st.config.generators[0] = {kmsim::Generator::kSine, 2000, 0, 0.2};
            });
        }
        auto c = b.Connect();
        ASSERT_EQ(c->Ask("SET" + tc.settings), "END");
        ASSERT_EQ(c->Ask("RUN"), "END");
        if (tc.manual_trigger) {
            EXPECT_EQ(c->Ask("MTR"), "END");
        }
        // Each mode must put a third recording on the card, shown as 003,097, before the final
        // state is checked.
        EXPECT_TRUE(WaitFor([&] { return c->Ask("FLN") == "003,097"; }));
        // CONTINUE goes back to waiting for a trigger (02), while the other modes end in 01.
        EXPECT_TRUE(WaitFor([&] { return c->Ask("STA20").substr(0, 2) == tc.final_state; }));
    }
}

TEST(SimWire, HaltDuringRecordingKeepsTheShorterRecording) {
    MeterConfig cfg = FastMeter(2, 1234);
    // A 600 ms recording halted after 100 ms must still be kept on the card.
    cfg.record_ms = 600;
    Bench b({cfg});
    auto c = b.Connect();
    ASSERT_EQ(c->Ask("RUN"), "END");
    ASSERT_EQ(c->Ask("MTR"), "END");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(c->Ask("HLT"), "END");
    EXPECT_TRUE(WaitFor([&] { return c->Ask("STA20").substr(0, 2) == "01"; }));
    auto rec = b.server.Snapshot(0).card.back();
    int samples = std::atoi(HeaderValue(rec.hed, "NUM_SAMPS").c_str());
    EXPECT_GT(samples, 0);
    EXPECT_LT(samples, 4096);
    // Each sample takes 8 bytes: 4 channels of 2 bytes.
    EXPECT_EQ(rec.dat.size(), static_cast<size_t>(samples) * 8);
}

TEST(SimWire, CardFullStopsInStateFiveUntilTheCardIsInitialised) {
    MeterConfig cfg = FastMeter(2, 1234);
    // With room for 3 recordings and 2 already on the card, one new recording fills it.
    cfg.card_capacity = 3;
    Bench b({cfg});
    auto c = b.Connect();
    ASSERT_EQ(c->Ask("RUN"), "END");
    ASSERT_EQ(c->Ask("MTR"), "END");
    EXPECT_TRUE(WaitFor([&] { return c->Ask("STA20").substr(0, 2) == "05"; }));
    EXPECT_EQ(c->Ask("FLN"), "003,000");
    // A full card refuses RUN with ERR-56, and only FMT gives the room back.
    EXPECT_EQ(c->Ask("RUN"), "ERR-56");
    EXPECT_EQ(c->Ask("FMT"), "END");
    EXPECT_EQ(c->Ask("STA20").substr(0, 2), "01");
    // After FMT the card holds 0 recordings with room for 3, and the directory lists no DAT rows.
    EXPECT_EQ(c->Ask("FLN"), "000,003");
    EXPECT_TRUE(ReadDirectory(*c).empty());
}

TEST(SimWire, MeasuringRefusesWhatWouldDisturbItAndAnswersTheRest) {
    Bench b({FastMeter(3, 1234)});
    auto c = b.Connect();
    ASSERT_EQ(c->Ask("RUN"), "END");
    for (const char* cmd : {"SET40505050507070707CUUUU+010N000N000N000200U000128K2222", "UNTue,ue,ue,ue",
                            "CEF1,1,1,1", "DMC1,0", "BAL1", "RTM26/1/5/9:3:7", "FMT", "CAL1", "CHK0", "RTD",
                            "HFLDATA0001", "DATDATA0001.DAT", "SLN0000001", "ADJ1,6", "RUN"}) {
        SCOPED_TRACE(cmd);
        // In state 02 every listed command, RUN included, must be refused with ERR-10.
        EXPECT_EQ(c->Ask(cmd), "ERR-10");
    }
    EXPECT_EQ(c->Ask("STA20").substr(0, 2), "02");
    // The refused FMT must have left the card untouched at 002,098.
    EXPECT_EQ(c->Ask("FLN"), "002,098");
    EXPECT_EQ(c->Ask("MON0").size(), 24u);
    EXPECT_EQ(c->Ask("LST1"), "ue,ue,ue,ue");
    EXPECT_EQ(c->Ask("MET"), "03");
}

TEST(SimWire, ErrorStateShowsInTheStatusAndHaltClearsIt) {
    // The error states run from 10 to 98: the lowest and the highest as well.
    for (const char* state : {"10", "46", "98"}) {
        SCOPED_TRACE(state);
        Bench b({FastMeter(2, 1234)});
        auto c = b.Connect();
        // The control line is handled directly, without the control socket. "state" sets the
        // instrument picked by its serial to the given state.
        EXPECT_EQ(b.server.HandleControlLine(std::string("state 1234 ") + state), "OK\n");
        EXPECT_EQ(c->Ask("STA20").substr(0, 2), state);
        // RUN in an error state is refused with ERR-13, and HLT clears the state back to 01.
        EXPECT_EQ(c->Ask("RUN"), "ERR-13");
        EXPECT_EQ(c->Ask("HLT"), "END");
        EXPECT_EQ(c->Ask("STA20").substr(0, 2), "01");
    }
}

TEST(SimWire, VersionUpModeAnswersOnlyTheModelQueryAndTheProgramWrite) {
    struct Case {
        const char* name;
        int model;
        std::string met;
        std::string pwe;
        size_t image;
    };
    const Case cases[] = {
        {"KM-5568 family", 2, "02", "PWE0000006144,", 393216},
        {"KM-5534 family", 1, "ERR-22", "PWE0000002048,", 131072},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        MeterConfig cfg = FastMeter(tc.model, 1234);
        cfg.versionup = true;
        Bench b({cfg});
        auto c = b.Connect();
        EXPECT_EQ(c->Ask("LST1").substr(0, 3), "ERR");
        // In version-up mode MET still answers for the KM-5568 family but gives ERR-22 for the
        // KM-5534 family.
        EXPECT_EQ(c->Ask("MET"), tc.met);
        EXPECT_EQ(c->Ask("STA20"), "ERR-22");
        // The size field of the other family is refused.
        const std::string wrong = tc.image == 131072 ? "PWE0000006144,1" : "PWE0000002048,1";
        EXPECT_EQ(c->Ask(wrong), "ERR-20");
        EXPECT_EQ(c->Ask(tc.pwe + "2"), "ERR-20");  // parts come in order
        for (char part : {'1', '2', '3'}) EXPECT_EQ(c->Ask(tc.pwe + part), "END");
        std::string image(tc.image, '\0');
        // A position-dependent byte pattern (i*7 truncated to char) makes any lost or reordered
        // 512-byte block show up in the stored image.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
        for (size_t at = 0; at < image.size(); at += 512)
            ASSERT_TRUE(c->SendFrame(usbdriver::kOutData, image.substr(at, 512)));
        // Only one END comes, after the whole image, and none is sent for the separate frames.
        EXPECT_EQ(c->Line(), "END");
        auto st = b.server.Snapshot(0);
        // The image must be written exactly once, and the stored bytes must equal what was sent.
        EXPECT_EQ(st.firmware_writes, 1);
        EXPECT_EQ(std::string(st.firmware.begin(), st.firmware.end()), image);
    }
}

TEST(SimWire, ACommandSpanningTwoPacketsIsOneCommand) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    std::string text = "CEF" + std::string(70, '1');
    // The 73-character command fills 128 bytes of packets.
    ASSERT_EQ(WireClient::Packets(text).size(), 128u);
    EXPECT_EQ(c->Ask(text), "ERR-20");
    // No second reply within 100 ms, so both packets were taken as one command.
    EXPECT_FALSE(c->Transfer(100).has_value());
    // A command whose packets arrive in separate writes waits for its last packet.
    std::string packets = WireClient::Packets("STA20");
    ASSERT_TRUE(c->SendFrame(usbdriver::kOutData, packets.substr(0, 10)));
    // With only the first 10 bytes sent, no reply may come within 50 ms.
    EXPECT_FALSE(c->Transfer(50).has_value());
    ASSERT_TRUE(c->SendFrame(usbdriver::kOutData, packets.substr(10)));
    EXPECT_EQ(c->Line().substr(0, 2), "01");
}

TEST(SimWire, RepliesAreOnePacketTransfers) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    ASSERT_TRUE(c->Send("RUN"));
    auto t = c->Transfer();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(c->last_kind(), usbdriver::kInTransfer);
    // The 5-byte reply is padded with 59 spaces to 64 bytes and comes in a single in-transfer
    // frame.
    EXPECT_EQ(*t, "END\r\n" + std::string(59, ' '));
}

TEST(SimWire, DescriptorRequestsAreAnswered) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    for (uint32_t code : {usbdriver::kIoctlDeviceDescriptor, usbdriver::kIoctlConfigDescriptor, 0x220004u}) {
        SCOPED_TRACE(code);
        // The request payload is zero-filled apart from the little-endian request code at its
        // start.
        std::string req(usbdriver::kControlReqPayload, '\0');
        usbdriver::PutLe32(reinterpret_cast<uint8_t*>(req.data()), code);
        ASSERT_TRUE(c->SendFrame(usbdriver::kControlReq, req));
        auto reply = c->Transfer();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(c->last_kind(), usbdriver::kControlReply);
        ASSERT_EQ(reply->size(), usbdriver::kControlReplyPayload);
        // 0x220004 is not one of the two descriptor codes, so its reply must begin with 0 instead
        // of 1.
        bool known = code != 0x220004u;
        EXPECT_EQ((*reply)[0], known ? 1 : 0);
        if (code == usbdriver::kIoctlDeviceDescriptor) {
            EXPECT_EQ((*reply)[1], 18);
        }
        if (code == usbdriver::kIoctlConfigDescriptor) {
            EXPECT_EQ((*reply)[2], 2);
        }
    }
    // An unknown frame kind ends the connection, as the link's rules say.
    ASSERT_TRUE(c->SendFrame(9, "x"));
    EXPECT_TRUE(WaitFor([&] { return !b.server.Connected(0); }));
}

TEST(SimWire, FaultsHappenAsOftenAsAskedAndThenTheInstrumentIsHealthy) {
    using Check = std::function<void(Bench&, WireClient&)>;
    struct Case {
        const char* name;
        std::string word;
        std::string spec;
        int count;
        Check check;
    };
    const Case cases[] = {
        {"no reply", "STA", "noreply", 1, [](Bench&, WireClient& c) { EXPECT_EQ(c.Ask("STA20"), "<none>"); }},
        {"late reply", "STA", "late=300", 1,
         [](Bench&, WireClient& c) {
             ASSERT_TRUE(c.Send("STA20"));
             // Nothing may arrive within 150 ms, and the reply is then awaited in full.
             EXPECT_FALSE(c.Transfer(150).has_value());
             EXPECT_EQ(c.Line().substr(0, 2), "01");
         }},
        {"empty line", "MET", "empty", 1, [](Bench&, WireClient& c) { EXPECT_EQ(c.Ask("MET"), ""); }},
        {"no CR LF", "FLN", "nocrlf", 1,
         [](Bench&, WireClient& c) {
             ASSERT_TRUE(c.Send("FLN"));
             auto t = c.Transfer();
             ASSERT_TRUE(t.has_value());
             // The padding is 57 spaces, filling 64 bytes after the 7 characters of reply with no
             // CR LF.
             EXPECT_EQ(*t, "002,098" + std::string(57, ' '));
         }},
        {"garbage", "MON", "garbage", 1,
         [](Bench&, WireClient& c) {
             std::string l = c.Ask("MON0");
             EXPECT_TRUE(l[0] != '+' && l[0] != '-');
             EXPECT_EQ(l.find("END"), std::string::npos);
             EXPECT_EQ(l.find("ERR"), std::string::npos);
         }},
        {"ERR without digits", "HLT", "errnodigits", 1, [](Bench&, WireClient& c) { EXPECT_EQ(c.Ask("HLT"), "ERR"); }},
        {"short MON", "MON", "short=9", 1, [](Bench&, WireClient& c) { EXPECT_EQ(c.Ask("MON0").size(), 9u); }},
        {"short STA", "STA", "short", 1, [](Bench&, WireClient& c) { EXPECT_EQ(c.Ask("STA20").size(), 23u); }},
        {"an ERR code instead of the command", "BAL", "err=42", 1,
         [](Bench& b, WireClient& c) {
             EXPECT_EQ(c.Ask("BAL1"), "ERR-42");
             // The refused BAL must leave channel 1's stored balance at zero.
             EXPECT_EQ(b.server.Snapshot(0).balance_offset[0], 0.0);
         }},
        {"always", "MON", "noreply", -1,
         [](Bench&, WireClient& c) {
             EXPECT_EQ(c.Ask("MON0"), "<none>");
             EXPECT_EQ(c.Ask("MON0"), "<none>");
             EXPECT_EQ(c.Ask("STA20").substr(0, 2), "01");  // other words are not hit
         }},
        {"twice", "*", "err=99", 2,
         [](Bench&, WireClient& c) {
             EXPECT_EQ(c.Ask("STA20"), "ERR-99");
             EXPECT_EQ(c.Ask("FLN"), "ERR-99");
         }},
        {"slow operation", "FMT", "slow=300", 1,
         [](Bench&, WireClient& c) {
             auto t0 = std::chrono::steady_clock::now();
             ASSERT_TRUE(c.Send("FMT"));
             // FLN is sent before the slow FMT has answered, and its reply must come after END.
             ASSERT_TRUE(c.Send("FLN"));  // the busy instrument takes it only afterwards
             EXPECT_EQ(c.Line(), "END");
             // 290 ms rather than 300 allows for clock granularity against the 300 ms delay.
             EXPECT_GE(std::chrono::steady_clock::now() - t0, 290ms);
             // 0 recordings with room for 100 shows the FMT really emptied the card.
             EXPECT_EQ(c.Line(), "000,100");
         }},
        {"late refusal", "FMT", "err=21@300", 1,
         [](Bench&, WireClient& c) {
             auto t0 = std::chrono::steady_clock::now();
             ASSERT_TRUE(c.Send("FMT"));
             ASSERT_TRUE(c.Send("FLN"));  // answered after the refusal, in order
             EXPECT_EQ(c.Line(), "ERR-21");
             EXPECT_GE(std::chrono::steady_clock::now() - t0, 290ms);
             EXPECT_EQ(c.Line(), "002,098");  // the card was not initialised
         }},
        {"reply frame in two pieces", "FLN", "split=300", 1,
         [](Bench&, WireClient& c) {
             auto t0 = std::chrono::steady_clock::now();
             ASSERT_TRUE(c.Send("FLN"));
             // Until the second part arrives 300 ms later, the client sees no complete frame.
             EXPECT_FALSE(c.Transfer(150).has_value());  // half a frame is no transfer yet
             EXPECT_EQ(c.Line(), "002,098");
             EXPECT_GE(std::chrono::steady_clock::now() - t0, 290ms);
         }},
        {"short binary block", "RTD", "shortblock", 1,
         [](Bench&, WireClient& c) {
             ASSERT_TRUE(c.Send("RTD"));
             auto t = c.Transfer();
             ASSERT_TRUE(t.has_value());
             // The first directory block is 256 bytes instead of 512, and nothing follows it
             // within 200 ms.
             EXPECT_EQ(t->size(), 256u);
             EXPECT_FALSE(c.Transfer(200).has_value());
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Bench b({FastMeter(2, 1234)});
        auto c = b.Connect();
        Fault f;
        f.word = tc.word;
        f.count = tc.count;
        std::string error;
        // ParseFault fills the fault from the spec text. The word and count are set beforehand,
        // and this test expects them to be kept.
        ASSERT_TRUE(kmsim::ParseFault(tc.spec, &f, &error)) << error;
        b.server.InjectFault(0, f);
        tc.check(b, *c);
        // Health is only checked for faults with a finite count. The count of -1 would still hit
        // MON, though not STA20 or LST1.
        if (tc.count > 0) {
            EXPECT_EQ(c->Ask("STA20").substr(0, 2), "01");
            EXPECT_EQ(c->Ask("LST1"), "ue,ue,ue,ue");
        }
    }
}

TEST(SimWire, WriteFailShutsTheInstrumentsReceivingSideUntilTheNextConnection) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    b.server.InjectFault(0, Fault{"STA", FaultKind::kWriteFail, -1, 1});
    EXPECT_EQ(c->Ask("STA20").substr(0, 2), "01");  // the reply still comes
    // Once the write failure has hit, the client's next send fails.
    EXPECT_EQ(c->Ask("FLN"), "<send failed>");
    c.reset();
    auto fresh = b.Connect();
    // A new connection is served normally.
    EXPECT_EQ(fresh->Ask("FLN"), "002,098");
}

TEST(SimWire, UnplugTakesTheSocketAwayAndReplugBringsItBack) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    b.server.InjectFault(0, Fault{"FLN", FaultKind::kUnplug, 300, 1});
    // The cut-off FLN gets no reply, the client sees its connection closed, and the socket file
    // disappears.
    EXPECT_EQ(c->Ask("FLN"), "<none>");
    EXPECT_TRUE(c->closed());
    EXPECT_FALSE(std::filesystem::exists(b.server.SocketPath(0)));
    // The socket file is expected back on its own after the unplug.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(b.server.SocketPath(0)); }));
    auto again = b.Connect();
    EXPECT_EQ(again->Ask("FLN"), "002,098");  // the command that was cut off did nothing

    // Unplug with -1 keeps the socket away until Replug is called, so connecting must fail in
    // between.
    b.server.Unplug(0, -1);
    EXPECT_FALSE(WireClient(b.server.SocketPath(0)).ok());
    b.server.Replug(0);
    EXPECT_TRUE(WireClient(b.server.SocketPath(0)).ok());
}

TEST(SimWire, UnplugInTheMiddleOfADataTransfer) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    b.server.InjectFault(0, Fault{"DAT", FaultKind::kUnplugMid, 300, 1});
    ASSERT_TRUE(c->Send("DATDATA0001.DAT"));
    // The file is 2048 samples x 4 channels x 2 bytes in one block; half of it arrives, then the line dies.
    EXPECT_FALSE(c->Transfer().has_value());
    EXPECT_TRUE(c->closed());
    // The client holds one frame header plus 8192 of the 16384 data bytes, which is half the file.
    EXPECT_EQ(c->buffered(), usbdriver::kFrameHeaderSize + 8192u);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(b.server.SocketPath(0)); }));
}

TEST(SimWire, ImageAnswerTakesItsOwnFault) {
    MeterConfig cfg = FastMeter(0, 1234);
    Bench b({cfg});
    auto c = b.Connect();
    b.server.InjectFault(0, Fault{"IMG", FaultKind::kErr, 30, 1});
    for (char part : {'1', '2', '3'}) EXPECT_EQ(c->Ask(std::string("PWE0000002048,") + part), "END");
    // The whole 131072-byte image is sent here as a single frame.
    ASSERT_TRUE(c->SendFrame(usbdriver::kOutData, std::string(131072, 'x')));
    EXPECT_EQ(c->Line(), "ERR-30");
    // The refused image must not be written.
    EXPECT_EQ(b.server.Snapshot(0).firmware_writes, 0);
}

TEST(SimWire, ControlLinesSetFaultsAndReportTheInstruments) {
    Bench b({FastMeter(2, 1234), FastMeter(1, 1235)});
    auto c = b.Connect(1);
    // "always" makes the fault last, so every STA20 is refused until "clear" removes it. Clear
    // picks the meter by socket name rather than by serial.
    EXPECT_EQ(b.server.HandleControlLine("fault 1235 STA err=46 always"), "OK\n");
    EXPECT_EQ(c->Ask("STA20"), "ERR-46");
    EXPECT_EQ(c->Ask("STA20"), "ERR-46");
    EXPECT_EQ(b.server.HandleControlLine("clear meter01"), "OK\n");
    EXPECT_EQ(c->Ask("STA20").substr(0, 2), "01");
    std::string list = b.server.HandleControlLine("list");
    EXPECT_NE(list.find("meter00 serial=0001234 model=KM-5568 state=1"), std::string::npos) << list;
    EXPECT_NE(list.find("meter01 serial=0001235 model=KM-5534a state=1 plugged=yes connected=yes"),
              std::string::npos)
        << list;
    struct Bad {
        const char* line;
        const char* reason;
    };
    // Each bad line must get a reply starting with "ERR " and naming its reason. The command word
    // must be an exact upper-case command word, so LST1, sta and ST are all refused.
    for (const Bad& bad : {Bad{"fault 999 STA noreply", "no meter"}, Bad{"fault 1234 STA late", "needs a value"},
                           Bad{"fault 1234 STA bogus", "unknown fault"}, Bad{"fault 1234 STA noreply 0", "bad count"},
                           Bad{"fault 1234 LST1 err=22", "no command word"}, Bad{"fault 1234 sta noreply", "no command word"},
                           Bad{"fault 1234 ST noreply", "no command word"},
                           Bad{"state 1234 99", "1..98"}, Bad{"jump 1234", "unknown command"}}) {
        SCOPED_TRACE(bad.line);
        std::string reply = b.server.HandleControlLine(bad.line);
        EXPECT_EQ(reply.substr(0, 4), "ERR ");
        EXPECT_NE(reply.find(bad.reason), std::string::npos) << reply;
    }
}

TEST(SimWire, LogHasEveryCommandAndReplyWithTheSerialNumber) {
    Bench b({FastMeter(2, 1234)});
    auto c = b.Connect();
    c->Ask("MET");
    c->Ask("XYZ");
    std::lock_guard<std::mutex> lock(b.log_mu);
    std::vector<std::string> tail;
    for (const auto& l : b.log)
        if (l.find(" RX ") != std::string::npos || l.find(" TX ") != std::string::npos) tail.push_back(l.substr(13));
    // Each received command is logged before its reply, under the seven-digit serial, including
    // the ERR-22 reply to an unknown word.
    EXPECT_EQ(tail, (std::vector<std::string>{"0001234 RX MET", "0001234 TX 02", "0001234 RX XYZ", "0001234 TX ERR-22"}));
}
