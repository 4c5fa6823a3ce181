#include "core/FolderNames.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <utility>

#include "core/CaseFold.h"
#include "core/FilePaths.h"

namespace {

std::atomic<uint64_t> gFolderReads{0};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension of the other file of a recorded pair: "hed" for a data file, "dat" for a header;
// "" for any other extension.
std::string PartnerExtension(const std::string& ext) {
    const std::string lower = Lower(ext);
    if (lower == "dat") return "hed";
    if (lower == "hed") return "dat";
    return {};
}

// name split at its last "." (no "." : the whole name is the stem and the extension is empty).
std::pair<std::string, std::string> SplitName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

FolderNames::FolderNames(const std::string& folder) : folder_(AddBackslash(folder)) {
    ++gFolderReads;
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) {
        readError_ = errno;
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        byFolded_[FoldCase(name)].emplace_back(name);
    }
    ::closedir(dir);
}

std::vector<std::string> FolderNames::Names() const {
    std::vector<std::string> names;
    for (const auto& [folded, stored] : byFolded_) names.insert(names.end(), stored.begin(), stored.end());
    return names;
}

uint64_t FolderNames::ReadCount() {
    return gFolderReads.load();
}

void FolderNames::Add(const std::string& name) {
    std::vector<std::string>& names = byFolded_[FoldCase(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::string FolderNames::Find(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    if (IsFileMissing(folder_ + name) == 0) return folder_ + name;
    const auto [stem, ext] = SplitName(name);
    const std::string partner = PartnerExtension(ext);
    const std::string partnerName = partner.empty() ? std::string() : stem + "." + partner;

    // The ordinary files among the names stored under folded.
    auto filesFolded = [this](const std::string& folded) {
        std::vector<std::string> files;
        if (const auto found = byFolded_.find(folded); found != byFolded_.end()) {
            for (const std::string& n : found->second) {
                if (IsFileMissing(folder_ + n) == 0) files.push_back(n);
            }
        }
        return files;
    };
    // The files the name could mean, and the other halves of their pairs. Letter case is compared
    // as a disk that ignores it compares, beyond ASCII too (ＲＵＮ, ｒｕｎ).
    std::vector<std::string> candidates = filesFolded(FoldCase(name));
    const std::vector<std::string> partners =
        partnerName.empty() ? std::vector<std::string>() : filesFolded(FoldCase(partnerName));
    std::sort(candidates.begin(), candidates.end());

    auto stemOf = [](const std::string& n) { return SplitName(n).first; };
    // The same base name with the extension in another case (NAME.hed for NAME.DAT) is this
    // recording's own file.
    for (const std::string& c : candidates) {
        if (stemOf(c) == stem) return folder_ + c;
    }
    // Only a name whose base exists in no other case may be taken: when this name has a file of its
    // own (its data file beside the header looked for), a file of another case belongs to it only
    // while that other base has no pair of its own (RUN.HED of RUN.DAT is never run.dat's header).
    const bool ownFile = std::any_of(partners.begin(), partners.end(),
                                     [&, &stem = stem](const std::string& p) { return stemOf(p) == stem; });
    for (const std::string& c : candidates) {
        const bool pairedElsewhere = std::any_of(
            partners.begin(), partners.end(), [&](const std::string& p) { return stemOf(p) == stemOf(c); });
        if (ownFile && pairedElsewhere) continue;
        return folder_ + c;
    }
    return {};
}

bool FolderNames::HoldsNumbered(const std::string& base, int64_t count, const std::string& ending) const {
    if (count < 1) return false;
    const std::string head = FoldCase(base) + "_";
    const std::string tail = FoldCase(ending);
    for (const auto& [folded, names] : byFolded_) {
        if (folded.size() < head.size() + tail.size() || !folded.starts_with(head) || !folded.ends_with(tail))
            continue;
        const std::string_view digits =
            std::string_view(folded).substr(head.size(), folded.size() - head.size() - tail.size());
        const auto number = NumberOfNumberedPart(digits);
        if (!number || *number > count) continue;
        for (const std::string& n : names) {
            if (IsFileMissing(folder_ + n) == 0) return true;
        }
    }
    return false;
}
