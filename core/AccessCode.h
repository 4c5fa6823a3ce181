// The access code of the hidden service entrance, kept as a salted hash: the settings file beside
// the executables holds one line
//     pbkdf2-sha256$<iterations>$<salt, hexadecimal>$<derived key, hexadecimal>
// and never the code itself. scripts/set-access-code writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace accesscode {

// Iterations of PBKDF2-HMAC-SHA256 for a newly written code.
constexpr uint32_t kDefaultIterations = 600000;
// The most iterations a stored line may ask for: the check runs while the version window waits,
// and at this count it still takes well under half a second. A line asking for more matches
// nothing.
constexpr uint32_t kMaxIterations = 800000;

// Whether the file holding the code may be believed: whoever can write it can set a code of their
// own, so it must be a plain file of the user running the program that nobody else can write.
enum class FileTrust { kTrusted, kMissing, kNotPlain, kOtherOwner, kOthersCanWrite, kUnreadable };

// Reads the first line of the file at `path` when it may be trusted (the checks are made on the
// file as opened, so it cannot be swapped between check and read). `line` is set only for kTrusted.
FileTrust ReadTrustedLine(const std::string& path, std::string& line);

// The line that stores `code` (its bytes as typed, UTF-8) with a fresh random salt; nullopt when
// no random salt or no key could be made.
std::optional<std::string> HashLine(const std::string& code, uint32_t iterations = kDefaultIterations);

// Whether `typed` is the code stored in `line` (a trailing CR or LF is ignored). An empty or
// malformed line matches nothing, so a broken setting keeps the entrance closed.
bool Matches(const std::string& line, const std::string& typed);

// Writes HashLine(code) to `path` with mode 0600, replacing the file as a whole. False with a
// reason in `error` on failure.
bool WriteFile(const std::string& path, const std::string& code, std::string& error,
               uint32_t iterations = kDefaultIterations);

}  // namespace accesscode
