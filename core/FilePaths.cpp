#include "core/FilePaths.h"

#include <sys/stat.h>

#include <utility>

bool IsUsablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

std::string AddBackslash(const std::string& path) {
    return AddBackslash(std::string(path));
}

std::string AddBackslash(std::string&& path) {
    if (path.empty() || path.back() != '/') path += '/';
    return std::move(path);
}

int32_t IsFileMissing(const std::string& path) {
    // Only a file that is there counts as present: a name the file system refuses (too long, not
    // usable) or cannot look up is no file to replace, and writing it reports its own error.
    struct stat info {};
    if (!IsUsablePath(path) || ::stat(path.c_str(), &info) != 0) return 1;
    return S_ISREG(info.st_mode) ? 0 : 1;
}

std::optional<int64_t> NumberOfNumberedPart(std::string_view digits) {
    // Four digits at least; a longer run never starts with 0; 18 digits keep clear of overflow.
    if (digits.size() < 4 || digits.size() > 18 || (digits.size() > 4 && digits[0] == '0'))
        return std::nullopt;
    int64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < 1) return std::nullopt;
    return number;
}
