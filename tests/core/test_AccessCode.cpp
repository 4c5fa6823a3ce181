// The stored access code: a salted hash in a file only its owner can read, compared exactly.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/AccessCode.h"
#include "tests/core/FileTestSupport.h"

namespace {

constexpr uint32_t kFew = 1000;  // iterations: enough to exercise the derivation, quick to test

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(AccessCode, StoredLineMatchesOnlyTheExactCode) {
    const auto line = accesscode::HashLine("試験Q", kFew);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->find("試験Q"), std::string::npos);
    EXPECT_EQ(line->rfind("pbkdf2-sha256$1000$", 0), 0u) << *line;
    struct Case {
        const char* typed;
        bool match;
    } cases[] = {
        {"試験Q", true}, {"試験q", false}, {"試験Q ", false}, {"試験", false}, {"", false}, {"試験QQ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(accesscode::Matches(*line, c.typed), c.match);
        EXPECT_EQ(accesscode::Matches(*line + "\r\n", c.typed), c.match);
    }
    // A fresh salt every time: the same code never gives the same line twice.
    EXPECT_NE(accesscode::HashLine("試験Q", kFew), line);
}

TEST(AccessCode, MalformedSettingsMatchNothing) {
    const std::string good = *accesscode::HashLine("Code", kFew);
    const size_t lastDollar = good.rfind('$');
    const std::string key = good.substr(lastDollar + 1);
    const std::string saltPart = good.substr(0, lastDollar);
    const std::string salt = saltPart.substr(saltPart.rfind('$') + 1);
    const std::string lines[] = {
        "",
        "Code",
        "plain$1000$" + salt + "$" + key,
        "pbkdf2-sha256$0$" + salt + "$" + key,
        "pbkdf2-sha256$-1000$" + salt + "$" + key,
        "pbkdf2-sha256$999999999$" + salt + "$" + key,
        "pbkdf2-sha256$1000$" + salt + "$" + key.substr(2),
        "pbkdf2-sha256$1000$" + salt + "$" + key + "00",
        "pbkdf2-sha256$1000$zz" + salt + "$" + key,
        "pbkdf2-sha256$1000$$" + key,
        "pbkdf2-sha256$1000$" + salt + "$" + key + "$",
    };
    EXPECT_TRUE(accesscode::Matches(good, "Code"));
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(accesscode::Matches(line, "Code"));
        EXPECT_FALSE(accesscode::Matches(line, ""));
    }
}

TEST(AccessCode, FileIsWrittenForItsOwnerAloneAndReplacedWhole) {
    kmtest::TempFolder dir;
    const std::filesystem::path path = dir / "KM5568Eng.access";
    // An earlier file readable by everyone is replaced, not rewritten in place.
    std::ofstream(path) << "old\n";
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    const mode_t saved = umask(0);
    std::string error;
    const bool written = accesscode::WriteFile(path.string(), "TestingCodE", error, kFew);
    umask(saved);
    ASSERT_TRUE(written) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string content = Slurp(path);
    EXPECT_EQ(content.find("TestingCodE"), std::string::npos);
    EXPECT_TRUE(accesscode::Matches(content, "TestingCodE"));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));

    EXPECT_FALSE(accesscode::WriteFile(path.string(), "", error, kFew));
    EXPECT_TRUE(accesscode::Matches(Slurp(path), "TestingCodE"));
    EXPECT_FALSE(accesscode::WriteFile(dir / "missing/x.access", "c", error, kFew));
    EXPECT_FALSE(error.empty());
}

// A stored count above the ceiling would hold the version window for seconds on every check: such a
// line matches nothing, though its key is right for the code; at the ceiling it still matches.
TEST(AccessCode, AnIterationCountAboveTheCeilingMatchesNothing) {
    const std::vector<unsigned char> salt(16, 0x5A);
    auto lineWith = [&](uint32_t iterations) {
        std::vector<unsigned char> key(32);
        const std::string code = "Code";
        EXPECT_EQ(PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), salt.data(),
                                    static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                                    static_cast<int>(key.size()), key.data()),
                  1);
        auto hex = [](const std::vector<unsigned char>& bytes) {
            std::string out;
            for (unsigned char b : bytes)
                out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
            return out;
        };
        return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + hex(salt) + "$" + hex(key);
    };
    // The ceiling is held by its count, not by the constant: raising the constant must fail here.
    EXPECT_EQ(accesscode::kMaxIterations, 800000u);
    EXPECT_TRUE(accesscode::Matches(lineWith(800000), "Code"));
    EXPECT_FALSE(accesscode::Matches(lineWith(800001), "Code"));
    EXPECT_FALSE(accesscode::HashLine("Code", 800001).has_value());
}

// Only a plain file of the user's own that nobody else can write is read; anything else is refused
// with its reason, and a missing file is simply missing.
TEST(AccessCode, OnlyTheOwnersFileNoOneElseCanWriteIsRead) {
    kmtest::TempFolder dir;
    const std::filesystem::path path = dir / "KM5568.access";
    using accesscode::FileTrust;
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        FileTrust trust;
    } cases[] = {
        {"0600", 0600, false, FileTrust::kTrusted},
        {"0644", 0644, false, FileTrust::kTrusted},
        {"0400", 0400, false, FileTrust::kTrusted},
        {"0666", 0666, false, FileTrust::kOthersCanWrite},
        {"0602", 0602, false, FileTrust::kOthersCanWrite},
        {"0620", 0620, false, FileTrust::kOthersCanWrite},
        {"another user's 0600", 0600, true, FileTrust::kOtherOwner},
        {"another user's 0644", 0644, true, FileTrust::kOtherOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
        std::filesystem::remove(path);
        std::ofstream(path) << "first line\nsecond\n";
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.otherOwner) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        std::string line = "unchanged";
        EXPECT_EQ(accesscode::ReadTrustedLine(path.string(), line), c.trust);
        EXPECT_EQ(line, c.trust == FileTrust::kTrusted ? "first line" : "unchanged");
    }
    std::string line;
    EXPECT_EQ(accesscode::ReadTrustedLine(dir / "missing.access", line), FileTrust::kMissing);
    std::filesystem::create_directory(dir / "folder.access");
    EXPECT_EQ(accesscode::ReadTrustedLine(dir / "folder.access", line), FileTrust::kNotPlain);
    const std::filesystem::path fifo = dir / "fifo.access";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(accesscode::ReadTrustedLine(fifo.string(), line), FileTrust::kNotPlain);
}
