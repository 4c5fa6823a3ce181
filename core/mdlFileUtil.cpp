#include "core/mdlFileUtil.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CaseFold.h"
#include "core/FilePaths.h"
#include "core/FolderNames.h"
#include "core/TextCodec.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"

int32_t ErrnoToFileError(int err) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return kErrFileNotFound;
        case ENOTDIR:
            return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
            return kErrPermissionDenied;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
        case ELOOP:
            return kErrBadFileName;
        case EMFILE:
        case ENFILE:
            return kErrTooManyFiles;
        case ENOMEM:
            return kErrOutOfMemory;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kErrDiskFull;
        case EIO:
            return kErrDeviceIO;
        case EEXIST:
            return kErrFileExists;
        default:
            return kErrPathFileAccess;
    }
}

namespace {

// Every line ends with CR LF: CR and CR LF end a line, a lone LF stays inside its line. A text
// whose every CR is already followed by LF (the files the program writes) is only given its last
// line end when missing, without a copy.
void NormaliseLineEnds(std::string& text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    while ((at = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(end - at)))) != nullptr &&
           at + 1 < end && at[1] == '\n')
        at += 2;
    if (at != nullptr) {
        const size_t cr = static_cast<size_t>(at - begin);
        // A lone CR from here on: the rest is copied run by run, a CR LF for each line end.
        std::string out;
        out.reserve(text.size() + text.size() / 8 + 2);
        out.append(text, 0, cr);
        for (size_t i = cr; i < text.size();) {
            const size_t next = text.find('\r', i);
            if (next == std::string::npos) {
                out.append(text, i, std::string::npos);
                break;
            }
            out.append(text, i, next - i);
            out += "\r\n";
            i = next + 1;
            if (i < text.size() && text[i] == '\n') ++i;
        }
        text = std::move(out);
    }
    if (!text.empty() && !text.ends_with("\r\n")) text += "\r\n";
}

// Reads the whole file; returns errno (0 on success) with what was read in bytes.
int ReadAllBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // A folder opens but cannot be read: its read fails with EISDIR.
    char buffer[65536];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    ::close(fd);
    return err;
}

std::string FolderForTemporary(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

uint32_t ModeForNewFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int32_t ReadTextFile(const std::string& path, std::string& content) {
    content.clear();
    if (!IsUsablePath(path)) return kErrBadFileName;
    // The bytes are read into content itself, whose room is kept from its last use.
    const int err = ReadAllBytes(path, content);
    NormaliseLineEnds(content);
    // Most files are pure ASCII: they are taken as they stand, without a converted copy.
    if (!IsAsciiText(content)) content = Cp932ToUtf8(content);
    return ErrnoToFileError(err);
}

std::function<void(const std::string& target)> gBeforePutInPlace;
std::function<void(const std::string& target)> gBeforeReplacing;

namespace {

NameHolder HolderOfStat(const struct stat& info) {
    return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<int64_t>(info.st_ctim.tv_sec), static_cast<int64_t>(info.st_ctim.tv_nsec)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

NameHolder HolderOf(const std::string& path) {
    struct stat info {};
    if (!IsUsablePath(path) || ::lstat(path.c_str(), &info) != 0) return {};
    return HolderOfStat(info);
}

namespace {

// Whether the rule lets what holds the name now be replaced.
bool MayReplace(const NameHolder& holder, const PlaceRule& rule) {
    return !holder.present || rule.replaceAny || (rule.agreed.present && holder == rule.agreed);
}

// Gives from the name to, never over an existing name: errno of the failure (EEXIST for a name
// taken), 0 once done.
int PlaceWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // A file system that cannot refuse in the rename itself: a link refuses an existing name too.
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

bool CannotExchange(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Not an errno: another file than the one the rule lets go held the name at the instant of the step,
// which changed nothing.
constexpr int kNameChanged = -1;

// Exchanges the names of temporary and target, whose file letGo the rule lets go, and makes sure
// that what came out is letGo. 0 once done, kNameChanged, or errno. *replaced is the hidden name
// letGo is kept under when kept (else it is removed); *forGood tells that it is gone whatever was
// asked.
int ExchangeWithLetGo(const std::string& temporary, const std::string& target, const struct stat& letGo,
                      bool keep, std::string* replaced, bool* forGood) {
    if (gBeforeReplacing) gBeforeReplacing(target);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        const int err = errno;
        // A file system without an exchange of names: the rename replaces what holds the name at its
        // instant, which was the file let go a moment before.
        if (CannotExchange(err)) return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
        // The name was freed meanwhile: the next pass places the file without replacing.
        return err == ENOENT && IsFileMissing(temporary) == 0 ? kNameChanged : err;
    }
    struct stat out {};
    if (::lstat(temporary.c_str(), &out) != 0 || !SameFile(out, letGo)) {
        // Another file had taken the name at that instant: it gets it back, unharmed.
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        return kNameChanged;
    }
    if (keep) {
        *replaced = temporary;
        *forGood = false;
    } else {
        ::unlink(temporary.c_str());
    }
    return 0;
}

// Gives temporary the name target, whose file was just found to be one the rule lets go: as
// ExchangeWithLetGo says.
int ReplaceLetGo(const std::string& temporary, const std::string& target, const PlaceRule& rule, bool keep,
                 std::string* replaced, bool* forGood) {
    *forGood = true;
    // The file let go is held open through the step, so that its number cannot pass to a file made
    // meanwhile: the file the exchange brings out is then told by its device and number alone (the
    // exchange itself sets the time of its last change).
    const int held = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return errno == ENOENT ? kNameChanged : errno;
    struct stat letGo {};
    int err = ::fstat(held, &letGo) != 0 ? errno : MayReplace(HolderOfStat(letGo), rule) ? 0 : kNameChanged;
    // An exchange would move a folder aside where a rename refuses to replace it.
    if (err == 0 && S_ISDIR(letGo.st_mode)) err = EISDIR;
    if (err == 0) err = ExchangeWithLetGo(temporary, target, letGo, keep, replaced, forGood);
    ::close(held);
    return err;
}

}  // namespace

int32_t SettleTakenName(const std::string& target, PlaceRule& rule) {
    for (;;) {
        const NameHolder holder = HolderOf(target);
        if (MayReplace(holder, rule)) return 0;
        if (!rule.askAgain) return kErrFileExists;
        if (!rule.askAgain(target)) return kPlaceRefused;
        // What held the name when the user said Yes; should it change again, it is asked about again.
        rule.agreed = holder;
    }
}

int32_t PutInPlace(const std::string& temporary, const std::string& target, const PlaceRule& rule,
                   Placement* placement) {
    if (gBeforePutInPlace) gBeforePutInPlace(target);
    if (placement) placement->Keep();
    const int placed = placement ? ::open(temporary.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    PlaceRule settled = rule;
    std::string replaced;
    bool forGood = false;
    int err = 0;
    // The program's own name is simply replaced. Otherwise each pass either places the file or finds
    // the name's holder changed, which is asked about anew.
    if (rule.replaceAny && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    while (!rule.replaceAny) {
        forGood = false;
        err = PlaceWithoutReplacing(temporary, target);
        if (err != EEXIST) break;
        if (const int32_t refused = SettleTakenName(target, settled)) {
            if (placed >= 0) ::close(placed);
            ::unlink(temporary.c_str());
            return refused;
        }
        err = ReplaceLetGo(temporary, target, settled, placement != nullptr, &replaced, &forGood);
        if (err != kNameChanged) break;
    }
    if (err != 0 || !placement) {
        if (placed >= 0) ::close(placed);
        if (err != 0) ::unlink(temporary.c_str());
        return ErrnoToFileError(err);
    }
    placement->target_ = target;
    placement->replaced_ = std::move(replaced);
    placement->placed_ = placed;
    placement->canTakeBack_ = placed >= 0 && !forGood && !rule.replaceAny;
    return 0;
}

void Placement::Keep() {
    if (!replaced_.empty()) ::unlink(replaced_.c_str());
    replaced_.clear();
    if (placed_ >= 0) ::close(placed_);
    placed_ = -1;
    canTakeBack_ = false;
}

void Placement::TakeBack() {
    struct stat mine {};
    if (!canTakeBack_ || ::fstat(placed_, &mine) != 0) return Keep();
    std::string aside = replaced_;
    if (aside.empty()) {
        // The name was free: the file placed is moved aside (over an empty file of the program's
        // own) and removed there, so that nothing but it can be removed.
        aside = FolderForTemporary(target_) + "/.km-XXXXXX";
        const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
        if (fd < 0) return Keep();
        ::close(fd);
        if (::rename(target_.c_str(), aside.c_str()) != 0) {
            ::unlink(aside.c_str());
            return Keep();
        }
    } else if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
        return Keep();
    }
    struct stat out {};
    if (::lstat(aside.c_str(), &out) != 0 || !SameFile(out, mine)) {
        // A file put under the name since: it gets its name back, and the step stands.
        if (replaced_.empty())
            PlaceWithoutReplacing(aside, target_);
        else
            ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
        return Keep();
    }
    ::unlink(aside.c_str());
    replaced_.clear();
    Keep();
}

namespace {

// Writes the pieces one after another as the whole new file, by the rule of WriteFileBytes.
int32_t WritePieces(const std::string& path, const PlaceRule& rule,
                    std::initializer_list<std::string_view> pieces) {
    if (!IsUsablePath(path)) return kErrBadFileName;
    std::string temporary = FolderForTemporary(path) + "/.km-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return ErrnoToFileError(errno);

    int err = 0;
    for (const std::string_view bytes : pieces) {
        size_t written = 0;
        while (err == 0 && written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno != EINTR) err = errno;
                continue;
            }
            written += static_cast<size_t>(n);
        }
    }
    if (err == 0 && ::fchmod(fd, ModeForNewFile(path)) != 0) err = errno;
    // The old file is replaced only by a new one that is on the disk as a whole.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(temporary.c_str());
        return ErrnoToFileError(err);
    }
    return PutInPlace(temporary, path, rule);
}

const PlaceRule kOwnFile{true, {}, {}};

}  // namespace

int32_t WriteFileBytes(const std::string& path, const std::string& bytes) {
    return WritePieces(path, kOwnFile, {bytes});
}

int32_t WriteFileBytes(const std::string& path, const std::string& bytes, const PlaceRule& rule) {
    return WritePieces(path, rule, {bytes});
}

int32_t WriteTextFile(const std::string& path, const std::string& content) {
    return WriteTextFile(path, content, kOwnFile);
}

int32_t WriteTextFile(const std::string& path, const std::string& content, const PlaceRule& rule) {
    // Pure ASCII (most files) is written as it stands, followed by its line end, without a copy.
    if (IsAsciiText(content)) return WritePieces(path, rule, {content, "\r\n"});
    return WritePieces(path, rule, {TextFileBytes(content)});
}

std::string TextFileBytes(const std::string& content) {
    // CR LF reads the same in both code pages: it is added after the conversion, which saves a copy
    // of the whole text.
    std::string bytes = Utf8ToCp932(content);
    bytes += "\r\n";
    return bytes;
}

namespace {

// The value of a key of keySize characters found at position p of content: the rest of its line,
// blanks trimmed, as a view into content.
std::string_view ValueViewOfKeyAt(std::string_view content, size_t p, size_t keySize, KeyFound* found) {
    if (p == std::string_view::npos) {
        if (found) *found = KeyFound::Absent;
        return {};
    }
    // The line ends at the first CR LF from the key on; a CR LF inside the key itself (which keys
    // never hold) leaves the rest of the text as the value.
    const char* const text = content.data();
    const char* const end = text + content.size();
    const char* start = text + p + keySize;
    const char* lineEnd = nullptr;
    for (const char* cr = text + p; cr < end; ++cr) {
        cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<size_t>(end - cr)));
        if (cr == nullptr) break;
        if (cr + 1 < end && cr[1] == '\n') {
            lineEnd = cr;
            break;
        }
    }
    if (found) *found = lineEnd == nullptr ? KeyFound::NoLineEnd : KeyFound::InLine;
    const char* stop = lineEnd != nullptr && lineEnd >= start ? lineEnd : end;
    while (start < stop && *start == ' ') ++start;
    while (stop > start && stop[-1] == ' ') --stop;
    return {start, static_cast<size_t>(stop - start)};
}

std::string ValueOfKeyAt(const std::string& content, size_t p, const std::string& key, KeyFound* found) {
    return std::string(ValueViewOfKeyAt(content, p, key.size(), found));
}

}  // namespace

std::string GetKeyValue(const std::string& content, const std::string& key, KeyFound* found) {
    return ValueOfKeyAt(content, content.find(key), key, found);
}

std::string GetLineKeyValue(const std::string& content, const std::string& key, KeyFound* found) {
    size_t p = key.empty() ? std::string::npos : content.find(key);
    for (; p != std::string::npos; p = content.find(key, p + 1)) {
        const size_t after = p + key.size();
        const bool opensLine = p == 0 || content[p - 1] == '\n';
        const bool wholeKey = after == content.size() || content[after] == ' ' || content[after] == ',' ||
                              content[after] == '\t' || content[after] == '\r';
        if (opensLine && wholeKey) break;
    }
    return ValueOfKeyAt(content, p, key, found);
}

namespace {

// Eight bytes at a time, as keys are a dozen characters or more: a multiply and a shift mix each
// word in, so that names differing in one letter still land apart (in the low bits too).
size_t WordHash(std::string_view word) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = 14695981039346656037ull ^ word.size();
    size_t at = 0;
    for (; at + 8 <= word.size(); at += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, word.data() + at, sizeof chunk);
        hash = (hash ^ chunk) * kMultiplier;
        hash ^= hash >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, word.data() + at, word.size() - at);
    hash = (hash ^ tail) * kMultiplier;
    return static_cast<size_t>(hash ^ (hash >> 32));
}

}  // namespace

LineKeyIndex::LineKeyIndex(std::span<const std::string_view> keys) : keys_(keys.begin(), keys.end()) {
    size_t slots = 16;
    while (slots < keys_.size() * 2) slots *= 2;
    table_.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t k = 0; k < keys_.size(); ++k) {
        size_t slot = WordHash(keys_[k]) & mask;
        while (table_[slot] != 0) slot = (slot + 1) & mask;
        table_[slot] = static_cast<uint32_t>(k + 1);
        longest_ = std::max(longest_, keys_[k].size());
    }
}

void LineKeyIndex::Values(std::string_view content, std::span<std::string_view> values) const {
    // One pass over the lines: each line's first word (with its blank) is looked up among the keys,
    // instead of searching the whole text for every key. A key found has a value that points into
    // content (even when it is empty), which tells that its first line has been taken.
    std::fill(values.begin(), values.end(), std::string_view());
    const size_t mask = table_.size() - 1;
    size_t left = keys_.size();
    const char* const begin = content.data();
    const char* const end = begin + content.size();
    for (const char* line = begin; line < end && left > 0;) {
        // The blank is looked for only as far as the longest key reaches, so a long line without
        // blanks costs no more than a short one.
        const size_t reach = std::min(longest_, static_cast<size_t>(end - line));
        if (const auto* blank = static_cast<const char*>(std::memchr(line, ' ', reach))) {
            const std::string_view word(line, static_cast<size_t>(blank + 1 - line));
            for (size_t slot = WordHash(word) & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
                const size_t k = table_[slot] - 1;
                if (values[k].data() != nullptr || keys_[k] != word) continue;
                const size_t at = static_cast<size_t>(line - begin);
                values[k] = ValueViewOfKeyAt(content, at, word.size(), nullptr);
                --left;
            }
        }
        const size_t rest = static_cast<size_t>(end - line);
        const auto* lineFeed = static_cast<const char*>(std::memchr(line, '\n', rest));
        if (lineFeed == nullptr) break;
        line = lineFeed + 1;
    }
}

int32_t CountOccurrences(const std::string& s, const std::string& part) {
    if (part.empty()) return 0;
    int32_t count = 0;
    for (auto p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++count;
    return count;
}

std::string GetCsvItem(const std::string& list, int32_t n) {
    if (n <= 0) return {};
    size_t start = 0;
    for (int32_t item = 1; item < n; ++item) {
        const auto comma = list.find(',', start);
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
    const auto comma = list.find(',', start);
    return list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

std::string_view CsvItemReader::Next() {
    if (done_) return {};
    const char* const begin = rest_.data();
    const auto* comma =
        rest_.empty() ? nullptr : static_cast<const char*>(std::memchr(begin, ',', rest_.size()));
    if (comma == nullptr) {
        done_ = true;
        return rest_;
    }
    const size_t length = static_cast<size_t>(comma - begin);
    rest_ = std::string_view(comma + 1, rest_.size() - length - 1);
    return {begin, length};
}

std::vector<std::string> CsvItems(const std::string& list) {
    std::vector<std::string> items;
    for (CsvItemReader reader(list); !reader.AtEnd();) items.emplace_back(reader.Next());
    return items;
}

std::string TrimLastComma(const std::string& s) {
    if (!s.empty() && s.back() == ',') return s.substr(0, s.size() - 1);
    return s;
}

std::string TrimLeadingBlanks(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string CutRight(const std::string& s, int32_t n) {
    if (n <= 0) return s;
    if (static_cast<size_t>(n) >= s.size()) return {};
    return s.substr(0, s.size() - static_cast<size_t>(n));
}

std::string CutLeft(const std::string& s, int32_t n) {
    if (n <= 0) return s;
    if (static_cast<size_t>(n) >= s.size()) return {};
    return s.substr(static_cast<size_t>(n));
}

std::string CutFileExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string GetFolderOfPath(const std::string& path, const std::string& /*fileTitle*/) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

std::string FindFileIgnoringCase(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || !IsUsablePath(name)) return {};
    // The exact name needs no listing of the folder.
    const std::string base = AddBackslash(folder);
    if (IsFileMissing(base + name) == 0) return base + name;
    return FolderNames(folder).Find(name);
}

std::string SavedHeaderPath(const std::string& dataPath) {
    return CutFileExtension(dataPath) + ".hed";
}

std::string SavedFilePath(const std::string& path, SaveRun* run) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const std::string found = run ? run->Folder(folder).Find(name) : FindFileIgnoringCase(folder, name);
    return found.empty() ? path : found;
}

SavedPair SavedPairPaths(const std::string& dataPath, SaveRun* run) {
    const size_t slash = dataPath.find_last_of('/');
    if (slash == std::string::npos) return {dataPath, SavedHeaderPath(dataPath)};
    const std::string folder = dataPath.substr(0, slash);
    SavedPair pair;
    pair.data = SavedFilePath(dataPath, run);
    // Looked for as the viewer and the chooser look for it, so the header written is the one they
    // find beside the data; another recording's header (RUN.HED beside RUN.DAT) is never taken.
    const std::string headerName = (CutFileExtension(pair.data) + ".HED").substr(slash + 1);
    pair.header = run ? run->Folder(folder).Find(headerName) : FindFileIgnoringCase(folder, headerName);
    if (pair.header.empty()) pair.header = SavedHeaderPath(pair.data);
    return pair;
}

std::string ReplacedFileOfPair(const SavedPair& pair) {
    if (IsFileMissing(pair.data) == 0) return pair.data;
    if (IsFileMissing(pair.header) == 0) return pair.header;
    return {};
}

bool ConfirmPairSave(const SavedPair& pair, const std::function<bool(const std::string&)>& confirm,
                     SaveRun& run) {
    const std::string replaced = ReplacedFileOfPair(pair);
    if (replaced.empty()) return true;
    if (confirm && !confirm(replaced)) return false;
    run.Agree(pair.data);
    run.Agree(pair.header);
    return true;
}

bool IsHeaderFileName(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && ::strcasecmp(name.c_str() + dot + 1, "hed") == 0;
}

namespace {

// path split into its folder (with "/") and its file name.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::atomic<uint64_t> gNumberedNames{0};

// The length in bytes of the character (UTF-8) that starts at text[at]; 1 for a byte that starts
// none.
size_t CharacterBytes(const std::string& text, size_t at) {
    uint32_t cp = 0;
    return std::max<size_t>(DecodeUtf8(text, at, cp), 1);
}

}  // namespace

size_t MaxFileNameBytes(const std::string& folder) {
    constexpr size_t kUsualMaxNameBytes = 255;
    const long stored = IsUsablePath(folder) ? ::pathconf(folder.c_str(), _PC_NAME_MAX) : -1;
    return stored > 0 ? static_cast<size_t>(stored) : kUsualMaxNameBytes;
}

std::string CutToBytes(const std::string& text, size_t maxBytes) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + CharacterBytes(text, end);
        if (next > maxBytes) break;
        end = next;
    }
    return text.substr(0, end);
}

std::string NumberedFileName(const std::string& base, int64_t number, const std::string& ending) {
    ++gNumberedNames;
    std::string digits = std::to_string(number);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return base + "_" + digits + ending;
}

uint64_t NumberedNamesMade() { return gNumberedNames.load(); }

size_t RecordingFiles::LongestBytes(const std::string& name) const {
    size_t longest = 0;
    for (const std::string& ending : endings) longest = std::max(longest, name.size() + ending.size());
    if (numbered > 0) {
        const size_t digits = std::max<size_t>(4, std::to_string(numbered).size());
        longest = std::max(longest, name.size() + 1 + digits + numberedEnding.size());
    }
    return longest;
}

const RecordingFiles SaveRun::PairFiles{{".dat", ".hed"}, 0, {}};

std::string SaveRun::FreeName(const std::string& folder, const std::string& base,
                              const RecordingFiles& files) const {
    const std::string prefix = AddBackslash(folder);
    const size_t maxBytes = MaxFileNameBytes(folder);
    const auto writtenHere = written_.find(prefix);
    // Whether a file of name is one this run wrote in the folder: looked up by the name's endings
    // and its numbered files' lowest number written, never by making every numbered name.
    auto taken = [&](const std::string& name) {
        if (writtenHere == written_.end()) return false;
        const WrittenInFolder& written = writtenHere->second;
        const std::string folded = FoldCase(name);
        for (const std::string& ending : files.endings) {
            if (written.names.count(folded + FoldCase(ending)) != 0) return true;
        }
        if (files.numbered < 1) return false;
        const auto lowest = written.lowestNumber.find(folded + "/" + FoldCase(files.numberedEnding));
        return lowest != written.lowestNumber.end() && lowest->second <= files.numbered;
    };
    // base with suffix, base shortened where the longest file of the name would not fit: the bytes
    // the files add to a name (".hed", "_0001.csv") and the suffix keep their room. "" for none.
    auto fitted = [&](const std::string& suffix) -> std::string {
        const std::string name = base + suffix;
        const size_t longest = files.LongestBytes(name);
        if (longest <= maxBytes) return name;
        const size_t added = (longest > name.size() ? longest - name.size() : 0) + suffix.size();
        if (added >= maxBytes) return {};
        const std::string cut = CutToBytes(base, maxBytes - added);
        return cut.empty() ? std::string() : cut + suffix;
    };
    for (int32_t n = 1;; ++n) {
        const std::string name = fitted(n == 1 ? std::string() : " (" + std::to_string(n) + ")");
        if (name.empty() || !taken(name)) return name;
    }
}

void SaveRun::Wrote(const std::string& path) {
    const auto [folder, name] = FolderAndName(path);
    WrittenInFolder& written = written_[folder];
    const std::string folded = FoldCase(name);
    written.names.insert(folded);
    // A numbered file (base_0002.csv) is kept by its base and ending too, with the lowest number.
    if (const size_t underscore = folded.rfind('_'); underscore != std::string::npos) {
        size_t end = underscore + 1;
        while (end < folded.size() && folded[end] >= '0' && folded[end] <= '9') ++end;
        if (const auto number = NumberOfNumberedPart(std::string_view(folded).substr(underscore + 1, end - underscore - 1))) {
            const auto [at, added] =
                written.lowestNumber.emplace(folded.substr(0, underscore) + "/" + folded.substr(end), *number);
            if (!added) at->second = std::min(at->second, *number);
        }
    }
    if (const auto listed = folders_.find(folder); listed != folders_.end()) listed->second.Add(name);
}

bool SaveRun::HasWritten(const std::string& path) const {
    const auto [folder, name] = FolderAndName(path);
    const auto written = written_.find(folder);
    return written != written_.end() && written->second.names.count(FoldCase(name)) != 0;
}

FolderNames& SaveRun::Folder(const std::string& folder) {
    const std::string key = AddBackslash(folder);
    if (const auto listed = folders_.find(key); listed != folders_.end()) return listed->second;
    if (beforeRead) beforeRead(key);
    return folders_.emplace(key, FolderNames(key)).first->second;
}

void SaveRun::Agree(const std::string& path) {
    if (const NameHolder holder = HolderOf(path); holder.present) agreed_[path] = holder;
}

PlaceRule SaveRun::RuleFor(const std::string& path, std::function<bool(const std::string&)> askAgain) const {
    PlaceRule rule;
    if (const auto agreed = agreed_.find(path); agreed != agreed_.end()) rule.agreed = agreed->second;
    rule.askAgain = std::move(askAgain);
    return rule;
}

SaveTarget PrepareSave(const std::string& path, const std::function<bool(const std::string&)>& confirm,
                       SaveRun* run) {
    SaveTarget target{SavedFilePath(path, run)};
    target.rule = run ? run->RuleFor(target.path, confirm) : PlaceRule{false, {}, confirm};
    if (IsFileMissing(target.path) != 0 || !confirm) return target;
    // What the question is about, as it is when asked: only that file may be replaced.
    const NameHolder asked = HolderOf(target.path);
    target.refused = !confirm(target.path);
    if (!target.refused) {
        target.rule.agreed = asked;
        if (run) run->Agree(target.path);
    }
    return target;
}

int32_t IsFolderMissing(const std::string& path) {
    if (!IsUsablePath(path)) return 1;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? 0 : 1;
}

int32_t ConfirmOverwrite(const std::string& path) {
    const int answer = platform::MsgBox(path + "\r\n" + GetText(664), GetText(180), platform::MsgIcon::Exclamation,
                                        platform::MsgButtons::YesNo);
    return answer == platform::kNo ? 0 : 1;
}
