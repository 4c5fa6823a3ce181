// Helpers for tests that touch files: a fresh temporary folder per test, whole-file access in
// bytes, and a write failure that also strikes when the tests run as root (a file-size limit).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/mdlFileUtil.h"

namespace kmtest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "km-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// While alive, no file can grow beyond limit bytes: writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// While alive, another program takes a name: at one moment of a save, when it is about to put a
// finished file under the file name `name` (in any folder), the file there (if any) is removed and
// a file holding `bytes` appears in its place, once. `taken` tells whether it came.
class NameTakenMeanwhile {
public:
    enum class When {
        BeforePutInPlace,  // the save has its finished file and has not yet looked at the name
        BeforeReplacing,   // the save has found the name's file one it may replace
    };
    NameTakenMeanwhile(std::string name, std::string bytes, When when = When::BeforePutInPlace)
        : name_(std::move(name)),
          bytes_(std::move(bytes)),
          hook_(when == When::BeforePutInPlace ? gBeforePutInPlace : gBeforeReplacing) {
        hook_ = [this](const std::string& target) {
            if (taken || std::filesystem::path(target).filename() != name_) return;
            taken = true;
            std::filesystem::remove(target);
            WriteBytes(target, bytes_);
        };
    }
    ~NameTakenMeanwhile() { hook_ = nullptr; }
    NameTakenMeanwhile(const NameTakenMeanwhile&) = delete;
    NameTakenMeanwhile& operator=(const NameTakenMeanwhile&) = delete;
    bool taken = false;

private:
    std::string name_;
    std::string bytes_;
    std::function<void(const std::string&)>& hook_;
};

}  // namespace kmtest
