#include "core/clsMakeSpecialFolder.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

// The data home of the XDG base directories; a relative $XDG_DATA_HOME is ignored, as the
// standard asks.
std::string DataHome() {
    if (const char* env = std::getenv("XDG_DATA_HOME"); env != nullptr && env[0] == '/') {
        return AddBackslash(env);
    }
    return GetHomeFolderPath() + ".local/share/";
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
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        MakeFolder(path.substr(0, slash), 0700);
    }
}

}  // namespace

std::string gAppExeName = ExecutableName();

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
    const std::string base = DataHome();
    if (base.empty()) return {};
    MakeFolderWithParents(base);
    std::string path = base + sZendalFolder + "/";
    MakeFolder(path, 0777);
    path += gAppExeName + "/";
    if (MakeFolder(path, 0777)) MakeFolder(path + "tmp", 0777);
    return path;
}

int16_t clsMakeSpecialFolder::ExistsCommonAppDataPath_WithZendal(const std::string& sZendalFolder) {
    const std::string base = DataHome();
    if (base.empty()) return 0;
    return FolderExists(base + sZendalFolder + "/" + gAppExeName + "/") ? -1 : 0;
}

void DeleteTempFiles() {
    clsMakeSpecialFolder folders;
    if (!folders.ExistsCommonAppDataPath_WithZendal("Zendal")) return;
    const std::string folder = AddBackslash(folders.GetCommonAppDataPath_WithZendal("Zendal")) + "tmp/";

    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()); dir != nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return;
        if (S_ISDIR(info.st_mode)) continue;
        if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return;
        if (::unlink(path.c_str()) != 0) return;
    }
}
