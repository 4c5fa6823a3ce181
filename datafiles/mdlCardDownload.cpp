#include "datafiles/mdlCardDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "core/mdlFileUtil.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"

namespace {

constexpr int32_t kPacketBytes = 64;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

StagedFile::StagedFile(std::string targetPath) : target_(std::move(targetPath)) {}

StagedFile::~StagedFile() { discard(); }

int32_t StagedFile::open() {
    discard();
    if (target_.empty() || target_.find('\0') != std::string::npos) return kErrBadFileName;
    // Where the file system allows it, the file has no name until it is committed: a run that ends
    // before (a crash, a kill) leaves nothing in the user's folder. Giving it its name goes through
    // /proc, so without /proc the file is named from the start and removed when not committed.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
            return 0;
        }
    }
    temporary_ = FolderOf(target_) + "/.km-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        temporary_.clear();
        return ErrnoToFileError(err);
    }
    return 0;
}

int32_t StagedFile::write(const uint8_t* bytes, size_t count) {
    if (fd_ < 0) return kErrBadFileName;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrnoToFileError(errno);
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int32_t StagedFile::commit(const PlaceRule& rule, Placement* placement) {
    if (fd_ < 0) return kErrBadFileName;
    int err = 0;
    if (::fchmod(fd_, ModeForNewFile(target_)) != 0) err = errno;
    if (err == 0 && ::fsync(fd_) != 0) err = errno;
    if (err == 0 && unnamed_) {
        // A name of its own beside the target first, from which it takes the target's name.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = FolderOf(target_) + "/.km-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = std::move(name);
                break;
            }
            if (errno != EEXIST) {
                err = errno;
                break;
            }
        }
        if (err == 0 && temporary_.empty()) err = EEXIST;
    }
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    unnamed_ = false;
    const std::string temporary = std::move(temporary_);
    temporary_.clear();
    if (err != 0) {
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return ErrnoToFileError(err);
    }
    return PutInPlace(temporary, target_, rule, placement);
}

void StagedFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

int32_t CommitPair(StagedFile& first, PlaceRule firstRule, StagedFile& second, PlaceRule secondRule,
                   bool* firstFailed) {
    int32_t placed = SettleTakenName(first.targetPath(), firstRule);
    if (placed == 0) placed = SettleTakenName(second.targetPath(), secondRule);
    Placement firstPlaced;
    if (placed == 0) placed = first.commit(firstRule, &firstPlaced);
    if (firstFailed) *firstFailed = placed != 0;
    if (placed == 0) placed = second.commit(secondRule);
    if (placed != 0) firstPlaced.TakeBack();
    return placed;
}

CopyResult CopyMeterDataFile(int32_t serial, const std::string& cardName, int64_t size, StagedFile& out,
                             const std::function<void(double percent)>& progress, int32_t* fileError) {
    // Once "DAT" has gone out, a copy that stops early leaves the rest of the file on the link.
    auto writeFailed = [&](int32_t number) {
        if (fileError) *fileError = number;
        out.discard();
        DiscardMeterTransfer(serial);
        return CopyResult::WriteFailed;
    };
    auto readFailed = [&] {
        out.discard();
        DiscardMeterTransfer(serial);
        return CopyResult::ReadFailed;
    };
    if (const int32_t e = out.open(); e != 0) {
        if (fileError) *fileError = e;
        return CopyResult::WriteFailed;  // nothing asked of the instrument yet
    }
    if (OpenMeterDataFile(serial, cardName) != 0) {
        out.discard();
        return CopyResult::CommandFailed;
    }
    const int64_t blocks = size / kDataBlockBytes;
    const int64_t rest = size - blocks * kDataBlockBytes;
    const int32_t lastRead = static_cast<int32_t>((rest + kPacketBytes - 1) / kPacketBytes * kPacketBytes);

    // An instrument that refuses the name answers one "ERR" packet in place of the data.
    auto readBlock = [&](int32_t count, int64_t needed, std::vector<uint8_t>& buffer) {
        const int32_t got = ReadMeterBlock(serial, count, buffer);
        if (got >= 3 && got < needed && buffer[0] == 'E' && buffer[1] == 'R' && buffer[2] == 'R') {
            // Inside a run, a refusal may have been another exchange's reply.
            ConfirmRunFailure(GetDeviceIndex(serial));
            ShowUsbError(usbcmd_detail::ErrNumber(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                                   static_cast<size_t>(std::min(got, kPacketBytes)))));
            return false;
        }
        return got >= needed;
    };

    std::vector<uint8_t> buffer;
    for (int64_t i = 0; i < blocks; ++i) {
        if (!readBlock(kDataBlockBytes, kDataBlockBytes, buffer)) return readFailed();
        if (const int32_t e = out.write(buffer.data(), kDataBlockBytes); e != 0) return writeFailed(e);
        if (progress) progress(static_cast<double>(i) / static_cast<double>(blocks) * 100.0);
        platform::pump().doEvents();
        // The user stopped the run meanwhile: the rest of the file is given up.
        if (RunStoppedWith(GetDeviceIndex(serial))) return readFailed();
    }
    if (lastRead != 0) {
        if (!readBlock(lastRead, rest, buffer)) return readFailed();
        if (const int32_t e = out.write(buffer.data(), static_cast<size_t>(rest)); e != 0) return writeFailed(e);
    }
    // The blocks carry no mark of their place: a block sent twice shifts every later one unseen, and
    // shows only as bytes left over after the file. The instrument answers in order, so a question
    // answered first shows that every byte taken was the file's own.
    const int32_t dev = GetDeviceIndex(serial);
    if (RunStoppedWith(dev)) return readFailed();
    if (!AnswersConfirmed(dev)) {
        out.discard();
        MarkRunsOutOfStep(dev);
        return CopyResult::InDoubt;
    }
    return CopyResult::Done;
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
