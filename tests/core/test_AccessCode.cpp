// The stored access code: a salted hash in a file only its owner can read, compared exactly.
#include "core/AccessCode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
