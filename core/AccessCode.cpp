/*
 * Stores and checks an access code as one line of the form
 * "pbkdf2-sha256$iterations$salt-hex$key-hex". The key is 32 bytes, made by PBKDF2-HMAC-SHA256
 * over a random 16-byte salt. HashLine builds that line. Matches parses the line, derives a key
 * again from the typed code with the stored salt and count, and compares the two keys in constant
 * time. ReadTrustedLine accepts a file's first line only when the file is a regular file owned by
 * the effective user and not writable by group or others. WriteFile hashes a code and replaces the
 * file in one rename, through a ".new" file with mode 0600.
 */
#include "core/AccessCode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace accesscode {
namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

std::string Hex(const std::vector<unsigned char>& bytes) {
    // Lower-case digits, high nibble first, for example 0xA7 becomes "a7".
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::optional<std::vector<unsigned char>> FromHex(const std::string& text) {
    // Both letter cases are accepted, so "0aFF" gives {0x0A, 0xFF}; an empty or odd-length text is
    // rejected.
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            // A single character outside 0-9, a-f or A-F fails the whole decode.
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
        }
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

bool Derive(const std::string& code, const std::vector<unsigned char>& salt, uint32_t iterations,
            std::vector<unsigned char>& key) {
    // The output length comes from key.size(), so the caller sizes key before calling; OpenSSL
    // returns 1 on success.
    return PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), salt.data(), static_cast<int>(salt.size()),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()),
                             key.data()) == 1;
}

std::vector<std::string> Split(const std::string& line, char by) {
    // Empty fields are kept: "a$$b" gives {"a", "", "b"}, and an empty line gives one empty part.
    // A missing or extra '$' therefore changes the part count.
    std::vector<std::string> parts(1);
    for (char c : line) {
        if (c == by)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

}  // namespace

std::optional<std::string> HashLine(const std::string& code, uint32_t iterations) {
    // An iteration count outside 1..kMaxIterations is rejected before any salt is drawn.
    if (iterations < 1 || iterations > kMaxIterations) return std::nullopt;
    std::vector<unsigned char> salt(kSaltBytes), key(kKeyBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
    if (!Derive(code, salt, iterations, key)) return std::nullopt;
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" + Hex(key);
}

bool Matches(const std::string& line, const std::string& typed) {
    std::string stored = line;
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    // Trailing CR and LF are stripped first, so a line ending in "\r\n" still splits into the four
    // fields.
    const std::vector<std::string> parts = Split(stored, '$');
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    const std::string& count = parts[1];
    // Digits only, at most 8 of them, so no sign or space gets through and std::stoul cannot throw
    // or overflow.
    if (count.empty() || count.size() > 8 || count.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long iterations = std::stoul(count);
    if (iterations < 1 || iterations > kMaxIterations) return false;
    const auto salt = FromHex(parts[2]);
    const auto expected = FromHex(parts[3]);
    // The stored key must decode to exactly 32 bytes; the salt only needs to be non-empty,
    // even-length hex.
    if (!salt || !expected || expected->size() != kKeyBytes) return false;
    std::vector<unsigned char> key(kKeyBytes);
    if (!Derive(typed, *salt, static_cast<uint32_t>(iterations), key)) return false;
    // CRYPTO_memcmp does not stop at the first differing byte, so the compare time does not depend
    // on where the keys differ.
    return CRYPTO_memcmp(key.data(), expected->data(), kKeyBytes) == 0;
}

FileTrust ReadTrustedLine(const std::string& path, std::string& line) {
    // Non-blocking, so that a pipe put in its place cannot hold the window.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A missing file is reported apart from every other open failure.
    if (fd < 0) return errno == ENOENT ? FileTrust::kMissing : FileTrust::kUnreadable;
    struct stat st {};
    FileTrust trust = FileTrust::kTrusted;
    // The checks run in this order, and the first one that fails decides the result; no bytes are
    // read unless all pass.
    if (fstat(fd, &st) != 0)
        trust = FileTrust::kUnreadable;
    else if (!S_ISREG(st.st_mode))
        trust = FileTrust::kNotPlain;
    else if (st.st_uid != geteuid())
        trust = FileTrust::kOtherOwner;
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        trust = FileTrust::kOthersCanWrite;
    // One line of the scheme, salt and key is a few hundred bytes; more is not a setting.
    std::string content;
    char buffer[1024];
    // Reading stops at end of file or once 4096 bytes have been collected. One read can pass that
    // limit by up to 1023 bytes.
    while (trust == FileTrust::kTrusted && content.size() < 4096) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) trust = FileTrust::kUnreadable;
        if (n <= 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // Only the text before the first newline is kept, or all of it if there is none; line is left
    // untouched unless the file is trusted.
    if (trust == FileTrust::kTrusted) line = content.substr(0, content.find('\n'));
    return trust;
}

bool WriteFile(const std::string& path, const std::string& code, std::string& error, uint32_t iterations) {
    if (code.empty()) {
        error = "an empty access code would keep the entrance closed";
        return false;
    }
    const auto line = HashLine(code, iterations);
    if (!line) {
        error = "cannot derive the key";
        return false;
    }
    // Written beside the target and renamed over it, so the file is never seen half written and
    // never with other permissions than 0600.
    const std::string temporary = path + ".new";
    // Any leftover ".new" file is removed first, because O_EXCL would refuse an existing file and
    // O_NOFOLLOW refuses a symlink at that name.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const std::string content = *line + "\n";
    // The umask may have narrowed the creation mode, so fchmod sets exactly 0600.
    bool ok = fchmod(fd, 0600) == 0;
    // Partial writes continue from where they stopped, a write of zero counts as failure, and an
    // interrupted write is retried.
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // fsync and close run even after an earlier failure, and fsync puts the content on disk before
    // the rename makes it visible.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        // On any failure the temporary file is removed and the target stays as it was.
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace accesscode
