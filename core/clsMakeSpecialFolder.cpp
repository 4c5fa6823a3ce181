#include "core/clsMakeSpecialFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/mdlFileUtil.h"

namespace {

std::string ExecutableName() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "KM5568";
    const std::string full(path, static_cast<size_t>(n));
    return full.substr(full.rfind('/') + 1);
}

// The data home of the XDG base directories, never empty, with room for `more` characters after it
// so that a path built on it is made in one piece; a relative $XDG_DATA_HOME is ignored, as the
// standard asks.
std::string DataHome(size_t more = 0) {
    std::string home;
    if (const char* env = std::getenv("XDG_DATA_HOME"); env != nullptr && env[0] == '/') {
        const size_t length = std::strlen(env);
        home.reserve(length + 1 + more);
        home.append(env, length);
        return AddBackslash(std::move(home));
    }
    home = GetHomeFolderPath();
    home.reserve(home.size() + 13 + more);
    return home.append(".local/share/");
}

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One level; the parent must exist. False on any failure.
bool MakeFolder(const std::string& path, mode_t mode) {
    if (FolderExists(path)) return true;
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// The data home itself may be missing on a fresh account: it is made level by level, private to
// the user as the standard asks.
void MakeFolderWithParents(const std::string& path) {
    // Almost always there already: one look instead of one for every level.
    if (FolderExists(path)) return;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        MakeFolder(path.substr(0, slash), 0700);
    }
}

}  // namespace

std::string gAppExeName = ExecutableName();

namespace {

// "<data home><zendal>/<program>/", made in one piece with room for a sub-folder's name after it.
std::string ProgramFolderPath(const std::string& zendal) {
    std::string path = DataHome(zendal.size() + gAppExeName.size() + 8);
    path.append(zendal).append("/").append(gAppExeName).append("/");
    return path;
}

}  // namespace

std::string GetHomeFolderPath() {
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else {
        // No HOME (started by a service manager): the account database still knows it.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    if (home.empty()) home = "/";
    if (home.back() != '/') home += '/';
    return home;
}

std::string clsMakeSpecialFolder::GetCommonAppDataPath_WithZendal(const std::string& sZendalFolder) {
    std::string path = ProgramFolderPath(sZendalFolder);
    // Almost always made already: its "tmp" folder there means every folder above it is too.
    path += "tmp";
    const bool made = FolderExists(path);
    path.resize(path.size() - 3);
    if (made) return path;
    const std::string base = DataHome();
    MakeFolderWithParents(base);
    MakeFolder(base + sZendalFolder + "/", 0777);
    if (MakeFolder(path, 0777)) MakeFolder(path + "tmp", 0777);
    return path;
}

int16_t clsMakeSpecialFolder::ExistsCommonAppDataPath_WithZendal(const std::string& sZendalFolder) {
    return FolderExists(ProgramFolderPath(sZendalFolder)) ? -1 : 0;
}

namespace {

std::string FileIdentity(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_size);
}

}  // namespace

std::string TempFileListLine(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return path;  // nothing there: nothing to own
    return path + "\t" + FileIdentity(info);
}

void DeleteTempFiles(const std::string& listed) {
    clsMakeSpecialFolder folders;
    if (!folders.ExistsCommonAppDataPath_WithZendal("Zendal")) return;
    const std::string folder = AddBackslash(folders.GetCommonAppDataPath_WithZendal("Zendal")) + "tmp/";

    size_t start = 0;
    while (start < listed.size()) {
        size_t end = listed.find('\n', start);
        if (end == std::string::npos) end = listed.size();
        std::string line = listed.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.rfind('\t');  // the identity holds no tab; a path might
        if (tab == std::string::npos) continue;
        const std::string path = line.substr(0, tab);
        const std::string identity = line.substr(tab + 1);
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
        const std::string name = path.substr(folder.size());
        if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;  // listed twice, or removed meanwhile
        if (!S_ISREG(info.st_mode)) continue;
        if (FileIdentity(info) != identity) continue;  // saved over: the user's file now
        if ((info.st_mode & S_IWUSR) == 0) return;
        if (::unlink(path.c_str()) != 0) return;
    }
}
