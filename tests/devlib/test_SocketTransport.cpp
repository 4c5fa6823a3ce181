// The driver stand-in on its own: where it looks for instruments and how it keeps transfers apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/usbdriver/Frame.h"
#include "platform/usbdriver/SocketTransport.h"
#include "platform/usbdriver/testing/TestPeer.h"

namespace {

using usbdriver::testing::TestPeer;

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceRoot, FollowsTheEnvironmentInOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> root;
        std::optional<std::string> runtime;
        std::string expected;
    };
    const std::string fallback = "/tmp/km5534-" + std::to_string(getuid());
    const Case cases[] = {
        {"ExplicitRoot", "/srv/instruments", "/run/user/1", "/srv/instruments"},
        {"RuntimeFolder", std::nullopt, "/run/user/1", "/run/user/1/km5534"},
        {"EmptyRootFallsThrough", "", "/run/user/1", "/run/user/1/km5534"},
        {"Neither", std::nullopt, std::nullopt, fallback},
        {"EmptyRuntime", std::nullopt, "", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv root("KM5534_DEVICE_ROOT", c.root);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(usbdriver::DeviceRoot(), c.expected);
    }
}

TEST(SocketTransport, ListsSocketsOnlySortedByName) {
    TestPeer peer;
    peer.UseAsDeviceRoot();
    peer.AddInstrument("m2");
    peer.AddRefusingSocket("m10");
    peer.AddInstrument("a1");
    const std::string plain = peer.Root() + "/b-not-a-socket";
    std::ofstream(plain) << "x";
    usbdriver::SocketTransport transport;
    EXPECT_EQ(transport.ListDevicePaths(),
              (std::vector<std::string>{peer.Root() + "/a1", peer.Root() + "/m10", peer.Root() + "/m2"}));
    EXPECT_EQ(transport.Open(peer.Root() + "/m10"), nullptr);
    EXPECT_NE(transport.Open(peer.Root() + "/a1"), nullptr);
    unlink(plain.c_str());
}

TEST(DeviceRoot, OnlyAFolderOfTheUsersOwnThatNoOneElseCanWriteServes) {
    TestPeer peer;
    const std::string root = peer.Root();
    const std::string other = root + "-elsewhere";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    const std::string link = root + "-link";
    ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
    const std::string file = root + "/plain";
    std::ofstream(file) << "x";
    struct Case {
        const char* name;
        std::string path;
        mode_t rootMode;
        bool serves;
    } cases[] = {
        {"0700", root, 0700, true},
        {"0755", root, 0755, true},
        {"0777", root, 0777, false},
        {"group-writable", root, 0770, false},
        {"sticky and world-writable like /tmp", root, 01777, false},
        {"the user's link to a 0700 folder", link, 0700, true},
        {"the user's link to a 0777 folder", link, 0777, false},
        {"not a folder", file, 0700, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chmod(root.c_str(), c.rootMode), 0);
        EXPECT_EQ(usbdriver::DeviceRootProblem(c.path).empty(), c.serves) << usbdriver::DeviceRootProblem(c.path);
    }
    chmod(root.c_str(), 0700);
    // A folder or a link of another user never serves, whatever its mode.
    if (geteuid() == 0) {
        const uid_t nobody = 65534;
        ASSERT_EQ(chown(other.c_str(), nobody, nobody), 0);
        EXPECT_NE(usbdriver::DeviceRootProblem(other), "");
        ASSERT_EQ(lchown(link.c_str(), nobody, nobody), 0);
        EXPECT_EQ(usbdriver::DeviceRootProblem(link), "it is a link owned by another user");
    }
    unlink(file.c_str());
    unlink(link.c_str());
    rmdir(other.c_str());
}

TEST(DeviceRoot, InstrumentsUnderARootOthersCanWriteToAreNotListed) {
    TestPeer peer;
    peer.UseAsDeviceRoot();
    peer.AddInstrument("a1");
    usbdriver::SocketTransport transport;
    for (const mode_t mode : {0777, 0770, 01777}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(peer.Root().c_str(), mode), 0);
        EXPECT_TRUE(transport.ListDevicePaths().empty());
    }
    ASSERT_EQ(chmod(peer.Root().c_str(), 0700), 0);
    EXPECT_EQ(transport.ListDevicePaths(), (std::vector<std::string>{peer.Root() + "/a1"}));
}

TEST(DeviceRoot, TheSharedTmpRootIsCreatedForTheUserAlone) {
    const std::string root = "/tmp/km5534-" + std::to_string(getuid());
    struct stat st {};
    if (lstat(root.c_str(), &st) == 0) GTEST_SKIP() << root << " exists already (in use)";
    ScopedEnv explicitRoot("KM5534_DEVICE_ROOT", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const mode_t saved = umask(0);
    usbdriver::SocketTransport transport;
    EXPECT_TRUE(transport.ListDevicePaths().empty());
    umask(saved);
    ASSERT_EQ(lstat(root.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    rmdir(root.c_str());
}

// Whoever can replace the device folder through the folder above it can put instruments of their
// own in its place: that folder must be the user's or the system's, and sticky when others can write
// into it.
TEST(DeviceRoot, TheFolderAboveMustNotLetOthersReplaceIt) {
    TestPeer peer;
    const std::string above = peer.Root() + "/above";
    const std::string root = above + "/dev";
    ASSERT_EQ(mkdir(above.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    struct Case {
        const char* name;
        mode_t aboveMode;
        bool otherOwner;
        bool serves;
    } cases[] = {
        {"0755", 0755, false, true},
        {"0700", 0700, false, true},
        {"sticky and world-writable like /tmp", 01777, false, true},
        {"world-writable", 0777, false, false},
        {"group-writable", 0775, false, false},
        {"another user's 0755", 0755, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) continue;  // only root can give a folder away
        ASSERT_EQ(chmod(above.c_str(), c.aboveMode), 0);
        ASSERT_EQ(chown(above.c_str(), c.otherOwner ? 65534 : geteuid(), getegid()), 0);
        const std::string problem = usbdriver::DeviceRootProblem(root);
        EXPECT_EQ(problem.empty(), c.serves) << problem;
        EXPECT_EQ(usbdriver::DeviceRootProblem(root + "/").empty(), c.serves);
        if (!c.serves) EXPECT_NE(problem.find("folder above"), std::string::npos) << problem;
    }
    ASSERT_EQ(chown(above.c_str(), geteuid(), getegid()), 0);
    ASSERT_EQ(chmod(above.c_str(), 0755), 0);
    rmdir(root.c_str());
    rmdir(above.c_str());
}

// A process of another user listening in the device folder (a socket put there before the folder
// was made the user's alone, or a server that dropped to another user) is not an instrument of the
// user's: its socket is not opened, and standard error says why. The user's own instrument beside
// it opens.
TEST(SocketTransport, AnInstrumentServedByAnotherUsersProcessIsRefusedWithTheReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to serve a socket as another user";
    TestPeer peer;
    peer.AddInstrument("a-mine");
    const std::string path = peer.Root() + "/b-foreign";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The listener's credentials are those of the process at listen(): another user's.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(1);
        if (listen(fd, 4) != 0) _exit(1);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(fd);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user's process did not listen";
    close(ready[0]);

    usbdriver::SocketTransport transport;
    ::testing::internal::CaptureStderr();
    const auto foreign = transport.Open(path);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(foreign, nullptr);
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("another user (uid 65534)"), std::string::npos) << said;
    EXPECT_NE(transport.Open(peer.Root() + "/a-mine"), nullptr);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    unlink(path.c_str());
}

class SocketDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer_.AddInstrument("dev");
        device_ = transport_.Open(peer_.Root() + "/dev");
        ASSERT_NE(device_, nullptr);
    }
    std::string ReadText(size_t count, uint32_t timeout_ms = 1000) {
        std::vector<uint8_t> buffer(count);
        int64_t got = device_->Read(buffer.data(), count, timeout_ms);
        if (got < 0) return "<" + std::to_string(got) + ">";
        return std::string(buffer.begin(), buffer.begin() + got);
    }
    TestPeer peer_;
    usbdriver::SocketTransport transport_;
    std::unique_ptr<usbdriver::Device> device_;
};

TEST_F(SocketDeviceTest, ATimedOutReadGivesUpTheRestOfItsTransfer) {
    std::vector<uint8_t> partial(usbdriver::kFrameHeaderSize + 4);
    usbdriver::PutFrameHeader(partial.data(), usbdriver::kInTransfer, 10);
    std::copy_n("OLD-", 4, partial.begin() + usbdriver::kFrameHeaderSize);
    peer_.SendRaw(0, partial);
    EXPECT_EQ(ReadText(10, 200), "<-1>");
    // The stale rest arrives after the read was cancelled: it must not pass for the next reply.
    peer_.SendRaw(0, std::vector<uint8_t>{'r', 'e', 's', 't', '!', '!'});
    peer_.SendTransfer(0, std::string("NEW"));
    EXPECT_EQ(ReadText(64), "NEW");
}

// A read that may not wait (the link's drop of whatever came before an exchange) and finds a frame
// caught half-way, wherever the stream cut it, takes that frame as far as it has come: its caller
// learns, once, that something was on its way, and the rest of the frame never passes for the next
// transfer.
TEST_F(SocketDeviceTest, AReadThatMayNotWaitTakesAFrameCaughtHalfWay) {
    std::vector<uint8_t> frame(usbdriver::kFrameHeaderSize + 10);
    usbdriver::PutFrameHeader(frame.data(), usbdriver::kInTransfer, 10);
    std::copy_n("OLD-rest!!", 10, frame.begin() + usbdriver::kFrameHeaderSize);
    const struct {
        const char* name;
        size_t cut;         // bytes of the frame that have come
        const char* taken;  // what the read that may not wait takes
    } cases[] = {
        {"inside the header", 3, ""},
        {"right after the header", usbdriver::kFrameHeaderSize, ""},
        {"inside the packet", usbdriver::kFrameHeaderSize + 4, "OLD-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer_.SendRaw(
            0, std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.cut)));
        EXPECT_EQ(ReadText(64, 0), c.taken);
        EXPECT_EQ(ReadText(64, 0), "<-1>");
        peer_.SendRaw(0,
                      std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(c.cut), frame.end()));
        peer_.SendTransfer(0, std::string("NEW"));
        EXPECT_EQ(ReadText(64), "NEW");
        EXPECT_EQ(ReadText(64, 0), "<-1>");
    }
    // Nothing on its way: nothing taken.
    EXPECT_EQ(ReadText(64, 0), "<-1>");
}

TEST_F(SocketDeviceTest, ALateControlReplyIsSkippedByTheNextRead) {
    uint8_t buffer[32] = {};
    EXPECT_FALSE(device_->Control(usbdriver::kIoctlDeviceDescriptor, buffer, 200));
    peer_.SendControlReply(0, true, std::vector<uint8_t>(32, 0x42));
    peer_.SendTransfer(0, std::string("DATA"));
    EXPECT_EQ(ReadText(64), "DATA");
}

TEST_F(SocketDeviceTest, ControlKeepsTransfersThatArriveBeforeItsReplyInOrder) {
    peer_.SetHandler(0, [](TestPeer& p, int instrument, const usbdriver::testing::PeerFrame& frame) {
        if (frame.kind != usbdriver::kControlReq) return;
        p.SendTransfer(instrument, std::string("FIRST"));
        p.SendTransfer(instrument, std::string("SECOND"));
        p.SendControlReply(instrument, true, std::vector<uint8_t>(32, 7));
    });
    // A transfer half read before the request: its rest comes first afterwards.
    peer_.SendTransfer(0, std::string("HALF+REST"));
    EXPECT_EQ(ReadText(5), "HALF+");
    uint8_t buffer[32] = {};
    EXPECT_TRUE(device_->Control(usbdriver::kIoctlConfigDescriptor, buffer, 1000));
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(ReadText(64), "REST");
    EXPECT_EQ(ReadText(3), "FIR");
    EXPECT_EQ(ReadText(64), "ST");
    EXPECT_EQ(ReadText(64), "SECOND");
    EXPECT_EQ(ReadText(64, 100), "<-1>");
}

}  // namespace
