// The names of the files in one folder, read once and kept folded as a disk that ignores letter
// case compares them, so that a save of many files looks each name up without reading the folder
// again: the work of a save grows with its names plus the folder's files, never with their product.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class FolderNames {
  public:
    // Reads folder in one pass. A folder that cannot be read holds no names.
    explicit FolderNames(const std::string& folder);

    // The path of the ordinary file in the folder that name means, by FindFileIgnoringCase's rule
    // (core/mdlFileUtil.h): the exact name (looked for on the disk itself), the same base with the
    // extension in another case, then a name equal but for case that is no other recording's own
    // pair. "" when there is none.
    std::string Find(const std::string& name) const;

    // Whether an ordinary file in the folder is, letter case ignored, one of the numbered files 1 to
    // count of base (NumberedFileName(base, n, ending)). One pass over the names read: the numbered
    // names themselves are never made.
    bool HoldsNumbered(const std::string& base, int64_t count, const std::string& ending) const;

    // A file put in the folder since it was read (by the save that keeps this listing).
    void Add(const std::string& name);

    // The folder, with its "/".
    const std::string& folder() const { return folder_; }
    // The errno of the folder's read; 0 when it was read.
    int readError() const { return readError_; }
    // Every name read (and added), in no particular order.
    std::vector<std::string> Names() const;

    // How many folders this process has read so far: a save's reads can be counted around it.
    static uint64_t ReadCount();

  private:
    std::string folder_;
    int readError_ = 0;
    // The names as FoldCase folds them, each with the names stored under it (several when they
    // differ only in case).
    std::unordered_map<std::string, std::vector<std::string>> byFolded_;
};
