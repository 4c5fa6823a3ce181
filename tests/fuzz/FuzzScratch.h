// A private scratch folder for harnesses that read files: in memory (/dev/shm) when the machine has
// it, because a disk-backed folder makes every input wait on the file system; else under $TMPDIR.
// It is removed when the process ends normally (libFuzzer's timed end skips that: scripts/fuzz
// then removes its own folder).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string FuzzScratchFolder(const std::string& prefix) {
    std::string base;
    // scripts/fuzz hands over a folder of its own, which it removes however the harness ends.
    if (const char* given = std::getenv("KM_FUZZ_SCRATCH"); given && *given) {
        base = given;
    } else if (access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    static std::string folder = base + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}
