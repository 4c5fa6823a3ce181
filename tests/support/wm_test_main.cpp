// Test entry for tests under a real window manager: each test process gets an X server of its own
// (Xvfb on a display number the server picks itself, so tests in parallel never share one) and
// openbox on it, then one QApplication on the xcb platform. Both children die with the test, even
// when it crashes or is killed for taking too long.
#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
// Last: Xlib defines names (None, Bool) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "CrashStack.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kStartLimit{60};

pid_t Spawn(const std::vector<std::string>& args, int keepFd) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (!std::getenv("KM_WM_VERBOSE")) dup2(devnull, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool Exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

pid_t gWindowManager = -1;

struct XSession {
    pid_t server = -1;
    pid_t wm = -1;
    std::string error;

    ~XSession() {
        Stop(wm);
        Stop(server);
    }

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return Fail("pipe failed");
        server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-dpi",
                        "96", "-nolisten", "tcp", "-noreset"},
                       fds[1]);
        close(fds[1]);
        std::string number;
        // A loaded machine starting several servers at once may take a while; this only bounds a
        // server that never comes.
        const auto limit = Clock::now() + kStartLimit;
        while (number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count());
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) return Fail("Xvfb did not start (is it installed?)");
        const std::string display = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display.c_str(), 1);
        if (std::getenv("KM_WM_VERBOSE")) std::fprintf(stderr, "X display %s\n", display.c_str());

        wm = Spawn({"openbox", "--sm-disable"}, -1);
        gWindowManager = wm;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return Fail("cannot connect to " + display);
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        bool ready = false;
        const auto managed = Clock::now() + kStartLimit;
        while (!ready && Clock::now() < managed && !Exited(wm)) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                ready = count == 1;
                XFree(data);
            }
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // openbox announces itself before its event loop runs, and a window mapped in between can
        // be lost; so a window of our own must be managed (mapped again until it is) first.
        if (ready) ready = ManageProbeWindow(d, managed);
        XCloseDisplay(d);
        if (!ready) return Fail("openbox did not take the screen (is it installed?)");
        return true;
    }

    static bool Listed(Display* d, Window w) {
        const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            auto* v = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || v[i] == w;
            XFree(data);
        }
        return found;
    }

    bool ManageProbeWindow(Display* d, Clock::time_point limit) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        bool managed = false;
        while (!managed && Clock::now() < limit && !Exited(wm)) {
            XMapWindow(d, w);
            XSync(d, False);
            const auto retry = Clock::now() + std::chrono::milliseconds(300);
            while (!(managed = Listed(d, w)) && Clock::now() < retry)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!managed) {
                XUnmapWindow(d, w);
                XSync(d, False);
            }
        }
        XDestroyWindow(d, w);
        XSync(d, False);
        while (managed && Listed(d, w) && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return managed && !Listed(d, w);
    }

    bool Fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

}  // namespace

namespace xwm {
void PauseWindowManager() {
    if (gWindowManager > 0) kill(gWindowManager, SIGSTOP);
}
void ResumeWindowManager() {
    if (gWindowManager > 0) kill(gWindowManager, SIGCONT);
}
}  // namespace xwm

// On the xcb platform Qt looks for the desktop's message bus, which these sessions do not have;
// the bus library keeps a buffer of that attempt to the end. Not ours to free: the leak checker of
// sanitizer builds leaves that library's allocations out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    testsupport::PrintStackOnCrash();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    XInitThreads();
    XSession x;
    if (listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        if (!x.Start()) {
            std::fprintf(stderr, "cannot start the X server and window manager for this test: %s\n",
                         x.error.c_str());
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_SCALE_FACTOR");
        unsetenv("QT_SCREEN_SCALE_FACTORS");
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
