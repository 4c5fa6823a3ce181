// The plainest helpers for paths and file names, beneath both the listing of a folder
// (core/FolderNames.h) and the file helpers (core/mdlFileUtil.h), which use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Whether path can be handed to the file system at all: not empty and without a NUL byte.
bool IsUsablePath(const std::string& path);

// path followed by "/" unless it already ends with one; an empty path gives "/".
std::string AddBackslash(const std::string& path);
std::string AddBackslash(std::string&& path);  // the same, in the given string

// 0 when path names an ordinary file that is there; 1 otherwise (a folder, nothing, or a path the
// file system cannot look up, such as a name too long: the write that follows reports that error).
int32_t IsFileMissing(const std::string& path);

// The number that digits stand for where NumberedFileName wrote them: at least four digits, no zero
// in front of a number of four digits or more, the number at least 1. None for any other text.
std::optional<int64_t> NumberOfNumberedPart(std::string_view digits);
