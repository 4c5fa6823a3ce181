// km5534-sim as a program: its help, its sockets and its control socket.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "SimFixture.h"
#include "WireClient.h"

namespace {

// Runs the command through the shell with popen and reads its standard output in 4096-byte chunks
// until fread returns 0. An empty string comes back if popen fails, and the command's exit status
// is discarded.
std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A line-protocol client of the control socket.
std::string Control(const std::string& path, const std::string& line) {
    // Opens an AF_UNIX stream socket to the path, sends the line with a trailing newline, and
    // collects reads until the reply holds "OK\n" or "ERR". It also stops when a read ends or one
    // second passes with nothing to read. A refused connect gives "<no connection>".
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying at most sizeof sun_path - 1 bytes leaves the last byte of the zeroed struct as the
    // terminator, even when the path is longer.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return "<no connection>";
    std::string msg = line + "\n";
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE and
    // killing the test process.
    send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
    std::string reply;
    // The reply can arrive over several reads, so the loop keeps appending until one of the
    // markers appears anywhere in the text gathered so far.
    while (reply.find("OK\n") == std::string::npos && reply.find("ERR") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts 1000 ms. A silent server ends the loop with whatever was gathered, which
        // may be an empty string.
        if (poll(&p, 1, 1000) <= 0) break;
        char buf[1024];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

}  // namespace

TEST(SimProgram, HelpDocumentsEveryOption) {
    std::string help = RunCapture(std::string(KM_SIM_PROGRAM) + " --help");
    // Each word is searched for as a substring anywhere in the help text, so its order and layout
    // are not checked.
    for (const char* word : {"--root", "--meter", "--log", "--control", "--help", "model=KM-5568|KM-5568a|KM-5534|KM-5534a",
                             "serial=", "slave", "versionup", "rom=", "card=default|empty|none", "KM5534_DEVICE_ROOT",
                             "fault METER", "unplug", "writefail", "shortblock"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

TEST(SimProgram, BadMeterSpecsAreRefused) {
    for (const char* spec : {"model=KM-9999,serial=1", "model=KM-5568", "model=KM-5568,serial=12345678",
                             "model=KM-5568,serial=1,card=full", "model=KM-5568,serial=1,rom=1.0"}) {
        SCOPED_TRACE(spec);
        std::string cmd = std::string(KM_SIM_PROGRAM) + " --root /nonexistent/never --meter " + spec + " 2>&1";
        int status = system(cmd.c_str());
        // system returns the shell's wait status, and WEXITSTATUS takes the program's exit code
        // from it. Every spec in the list must be refused with code 2.
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

TEST(SimProgram, ServesTheMetersGivenAndTakesFaultsThroughItsControlSocket) {
    TempRoot root;
    std::string log = root.base() + "/sim.log";
    // The child runs the simulator in place of itself. _exit(127) reports a failed exec without
    // running the parent's exit handlers in the child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(KM_SIM_PROGRAM, "km5534-sim", "--root", root.path().c_str(), "--log", log.c_str(), "--meter",
              "model=KM-5568,serial=1234", "--meter", "model=KM-5534a,serial=1235", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The control socket sits beside the root directory as its path plus ".control". Its
    // appearance, awaited for up to 3000 ms, is taken as the sign that the program is ready.
    std::string control = root.path() + ".control";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(control); }, 3000));
    EXPECT_TRUE(std::filesystem::exists(root.path() + "/meter00"));
    EXPECT_TRUE(std::filesystem::exists(root.path() + "/meter01"));
    // The fault is addressed by serial number: 1235 is the second --meter, served at meter01. Only
    // the first MET gets ERR-22, and the next one is answered normally with "01".
    EXPECT_EQ(Control(control, "fault 1235 MET err=22"), "OK\n");
    {
        WireClient second(root.path() + "/meter01");
        ASSERT_TRUE(second.ok());
        EXPECT_EQ(second.Ask("MET"), "ERR-22");
        EXPECT_EQ(second.Ask("MET"), "01");
    }
    std::string list = Control(control, "list");
    // The list pads serials to seven digits, so 1234 shows as 0001234.
    EXPECT_NE(list.find("meter00 serial=0001234 model=KM-5568 "), std::string::npos) << list;
    EXPECT_NE(list.find("meter01 serial=0001235 model=KM-5534a "), std::string::npos) << list;
    // SIGTERM must lead to exit code 0 and to removal of both the meter sockets and the control
    // socket.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/meter00"));
    EXPECT_FALSE(std::filesystem::exists(control));
    // The log is read only after waitpid, once the simulator has exited. It must hold the received
    // command and both replies under the padded serial.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("0001235 RX MET"), std::string::npos);
    EXPECT_NE(text.str().find("0001235 TX ERR-22"), std::string::npos);
    EXPECT_NE(text.str().find("0001235 TX 01"), std::string::npos);
}
