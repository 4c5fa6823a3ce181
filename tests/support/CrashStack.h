// A test process that crashes prints its stack before it ends, so that a crash seen once on a
// loaded machine says where it happened. Sanitizer builds keep their own, fuller report.
#pragma once

#include <execinfo.h>
#include <unistd.h>

#include <csignal>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
#define KM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_TEST_SANITIZED 1
#endif
#endif

inline void PrintStackAndEnd(int signal) {
    static const char kHead[] =
        "\n*** the test process crashed; its stack (mangled names; c++filt reads them):\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kHead, sizeof kHead - 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

inline void PrintStackOnCrash() {
#ifndef KM_TEST_SANITIZED
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, PrintStackAndEnd);
#endif
}

}  // namespace testsupport
