// Text, list and file helpers on which the program's file formats rest. Texts inside the program
// are UTF-8; text files hold CP932 bytes, converted here at the file boundary. Positions are
// 1-based where a count is asked for. Paths use "/".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/FilePaths.h"
#include "core/FolderNames.h"

class SaveRun;

// The program's file error numbers (the numbers its messages are keyed by).
constexpr int32_t kErrOutOfMemory = 7;
constexpr int32_t kErrBadFileName = 52;
constexpr int32_t kErrFileNotFound = 53;
constexpr int32_t kErrFileAlreadyOpen = 55;
constexpr int32_t kErrDeviceIO = 57;
constexpr int32_t kErrFileExists = 58;
constexpr int32_t kErrDiskFull = 61;
constexpr int32_t kErrTooManyFiles = 67;
constexpr int32_t kErrPermissionDenied = 70;
constexpr int32_t kErrPathFileAccess = 75;
constexpr int32_t kErrPathNotFound = 76;

// The one place an errno value becomes the program's file error number (0 stays 0).
int32_t ErrnoToFileError(int err);

// Reads a whole text file: every line ends with CR LF in the result, also the last one; a line
// ends at CR or CR LF, a lone LF belongs to its line; an empty file gives an empty text.
// Returns 0 or the file error number; on failure content holds what was read until then.
int32_t ReadTextFile(const std::string& path, std::string& content);

// The file a name held when it was checked: a save replaces the file the user agreed to replace,
// never one put under its name since. A file number can be handed on to a new file as soon as the
// old one is gone, so the time of the file's last change counts too (a file rewritten since is
// another than the one agreed to).
struct NameHolder {
    bool present = false;  // false: no file (nor anything else) held the name
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const NameHolder&) const = default;
};
// What holds path now (the name itself: a link is not followed).
NameHolder HolderOf(const std::string& path);

// What the step that puts a finished file in place may do with a file that holds its name.
struct PlaceRule {
    // The name is the program's own (its configuration file, its temporary folder): whatever holds
    // it is replaced.
    bool replaceAny = false;
    // The file the user agreed to replace, as it was when asked: it is replaced, and no other.
    NameHolder agreed;
    // The question about a file that took the name since it was checked, the same one asked before
    // a save: true replaces that file. Unset: such a file is never replaced (kErrFileExists).
    std::function<bool(const std::string& path)> askAgain;
};

// Not a file error: the name was taken since it was checked and the user answered No to replacing
// it. Nothing was put in place; callers take it as the No of their own question.
constexpr int32_t kPlaceRefused = -1;

// Settles, before anything is put in place, whether target may be replaced: 0 when the name is free
// or holds a file the rule allows; otherwise the rule's question is asked about it (Yes makes it the
// agreed file of the rule), kPlaceRefused for No, kErrFileExists with no question to ask. A pair
// settles both names first, so that a No to either leaves neither file replaced.
int32_t SettleTakenName(const std::string& target, PlaceRule& rule);

// A finished file put in place by a step that can still be taken back, for files that go in
// together or not at all (a recording's data and header): until Keep, the file it replaced stays
// beside it under a hidden name. Going out of scope keeps the step.
class Placement {
public:
    Placement() = default;
    ~Placement() { Keep(); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
    // The step stands: the file it replaced is removed.
    void Keep();
    // The name gets back what it held before the step: the file replaced, or no file. Only the
    // file placed leaves it: one put there since stays. Where the file system cannot exchange two
    // names the replaced file was gone at once, and the file placed stays too.
    void TakeBack();

private:
    friend int32_t PutInPlace(const std::string&, const std::string&, const PlaceRule&, Placement*);
    std::string target_;
    std::string replaced_;  // the hidden name of the file replaced; "" when none is kept
    int placed_ = -1;       // the file placed, held open: its number stays its own
    bool canTakeBack_ = false;
};

// Gives the finished file at temporary (in target's folder) the name target in one step that
// refuses an existing name (a rename that does not replace, or, where the file system has none, a
// link and the temporary's removal). A name taken meanwhile is replaced only as the rule allows,
// after its question where it has one, by a step that refuses any other file swapped in at its
// instant. 0, kPlaceRefused or the file error number; the temporary is gone whatever the result.
// With placement, the step can be taken back until it is kept.
int32_t PutInPlace(const std::string& temporary, const std::string& target, const PlaceRule& rule,
                   Placement* placement = nullptr);

// Tests only: told the target just before a finished file is put in place, so that a test can have
// the name taken between a save's check and its last step.
extern std::function<void(const std::string& target)> gBeforePutInPlace;
// Tests only: told the target once what holds its name has been found to be a file the rule lets
// go, just before the step that replaces it, so that a test can swap another file in at that instant.
extern std::function<void(const std::string& target)> gBeforeReplacing;

// Replaces the file as a whole with content followed by CR LF. Returns 0 or the file error
// number. The file is complete or untouched: the text goes to a temporary file in the same
// folder first, which takes the name only when every byte has been written. Without a rule the
// name is the program's own and whatever holds it is replaced; with one, as PutInPlace says
// (kPlaceRefused too).
int32_t WriteTextFile(const std::string& path, const std::string& content);
int32_t WriteTextFile(const std::string& path, const std::string& content, const PlaceRule& rule);
// The bytes WriteTextFile writes for content: the text in the files' code page with CR LF added.
std::string TextFileBytes(const std::string& content);

// The same rule for bytes written as they are (no code-page conversion, nothing appended).
int32_t WriteFileBytes(const std::string& path, const std::string& bytes);
int32_t WriteFileBytes(const std::string& path, const std::string& bytes, const PlaceRule& rule);

// The permissions a file written to path is given: those of the ordinary file it replaces, else
// what the umask leaves of read and write for all.
uint32_t ModeForNewFile(const std::string& path);

enum class KeyFound {
    Absent,       // the key does not occur: the value is empty
    InLine,       // the value is the rest of a line ended by CR LF
    NoLineEnd,    // the key's line is the last and has no CR LF: the value is the rest of the text
};

// The rest of the line after the first occurrence of key anywhere in content (case-sensitive),
// with blanks removed at both ends; empty when the key is absent. `found` tells which case held.
std::string GetKeyValue(const std::string& content, const std::string& key, KeyFound* found = nullptr);

// The same for the keys of a "KEY value" file (header files): the key counts only where it opens a
// line (at the start of content or after a line feed) and is followed by a blank, a tab, a comma or
// the line end, so a value that holds a key's name (a data set called "pcRATE") is never taken for
// that key.
std::string GetLineKeyValue(const std::string& content, const std::string& key, KeyFound* found = nullptr);

// The values of many keys of a configuration text at once, in one pass over it. Each key is a name
// followed by one blank and holds no other blank (as the configuration file's keys do); a key counts
// only where it opens a line (at the start of content or after a line feed), and its first such line
// gives its value: the rest of the line up to CR LF, blanks removed at both ends. values[k] is empty
// when keys[k] opens no line. The values are views into content.
// The keys are indexed when the index is made, so a reader that keeps its index (the configuration
// file's, read at every start and reconnection) pays only for the pass over the text.
class LineKeyIndex {
public:
    explicit LineKeyIndex(std::span<const std::string_view> keys);
    // values[k] for keys[k]; values has one entry for each key.
    void Values(std::string_view content, std::span<std::string_view> values) const;

private:
    std::vector<std::string> keys_;
    std::vector<uint32_t> table_;  // by a key's hash: its index + 1 there or in a later slot; 0 is free
    size_t longest_ = 0;
};

// The n-th item (from 1) of a comma list; items are taken as they stand. Empty for n <= 0 or
// beyond the last item. An empty list has one empty item.
std::string GetCsvItem(const std::string& list, int32_t n);
// Every item of a comma-separated list, in order: item n of the result is GetCsvItem(list, n + 1),
// and GetCsvItem gives "" for every n past the result's end.
std::vector<std::string> CsvItems(const std::string& list);
// The items of a comma list one after another, without copying: the n-th call of Next gives
// GetCsvItem(list, n), and "" once the items are used up. The list must outlive the reader.
class CsvItemReader {
public:
    CsvItemReader() = default;  // the reader of an empty list
    explicit CsvItemReader(std::string_view list) : rest_(list) {}
    std::string_view Next();
    bool AtEnd() const { return done_; }

private:
    std::string_view rest_;
    bool done_ = false;
};

// How often part occurs in s, overlapping matches included ("aa" in "aaa" is 2); 0 for an empty part.
int32_t CountOccurrences(const std::string& s, const std::string& part);

// s without one trailing ",".
std::string TrimLastComma(const std::string& s);

// s without its leading blanks (the display tables line their numbers up with them).
std::string TrimLeadingBlanks(const std::string& s);

// s without its last / first n characters; n below 0 counts as 0, beyond the length as the length.
std::string CutRight(const std::string& s, int32_t n);
std::string CutLeft(const std::string& s, int32_t n);

// path without the extension of its file name: the text from the last "." of the last path element
// on ("/d/run.dat" gives "/d/run"; "/d/v1.2/xy" has no extension and stays as it is). The folder is
// never cut, whatever the length of the name.
std::string CutFileExtension(const std::string& path);

// The folder of a full path, without its trailing "/": the text before the last "/" ("" for a
// file in the root folder, so that AddBackslash gives "/" back). The file title the dialogs know
// is the last element of the path; the cut never depends on where else that title occurs.
std::string GetFolderOfPath(const std::string& path, const std::string& fileTitle = {});

// The path of the ordinary file in folder that name means, letters compared without regard to case
// (NAME.DAT, name.dat; .HED, .hed); "" when there is none. Recordings move between file systems
// that ignore case and ours, which does not, so two recordings whose names differ only in case can
// lie side by side. The rule, in this order:
//   1. the exact name;
//   2. the exact base name with the extension in another case (NAME.hed for NAME.HED);
//   3. a name equal but for case; for a data or header file only while it belongs to no other
//      recording: when the base name looked for has a file of its own (run.dat beside which run.hed
//      is looked for), a file of another base (RUN.HED) is passed over if that base has the other
//      half of a pair (RUN.DAT). Several such names: the first in byte order.
// Every lookup of a data or header file goes through here, so the chooser, the viewer, its save,
// cut and export and the converter all find the same files.
std::string FindFileIgnoringCase(const std::string& folder, const std::string& name);

// The header path of a data file saved under dataPath: the path without its file name's extension,
// then ".hed" ("/d/run.dat" gives "/d/run.hed", "/d/xy" gives "/d/xy.hed").
std::string SavedHeaderPath(const std::string& dataPath);

// The file a save onto path writes: the one FindFileIgnoringCase finds for its name (NAME.CSV for
// name.csv), so that the question asked and the file replaced are the same and no second file that
// differs only in case is written beside it; path itself when none is there. With a run, the name is
// looked up in the run's listing of the folder (SaveRun::Folder), which is read once for the whole
// run instead of once per name.
std::string SavedFilePath(const std::string& path, SaveRun* run = nullptr);

// The pair a save onto dataPath writes: the files FindFileIgnoringCase finds for the name. The exact
// names win; a pair under another letter case (NAME.DAT, NAME.HED for name.dat) is replaced only
// while name.dat has no file of its own, so that the header written is the one found beside the
// data afterwards and no stale header is left to be preferred, and a save never writes into
// another recording's pair. Otherwise dataPath and SavedHeaderPath(dataPath).
struct SavedPair {
    std::string data;
    std::string header;
};
SavedPair SavedPairPaths(const std::string& dataPath, SaveRun* run = nullptr);

// Whether path names a header file by its extension (".hed" in any letter case): such a name
// cannot take the data file of a pair, whose header would be written over it (xy.HED beside
// xy.hed, one file on a disk that ignores case).
bool IsHeaderFileName(const std::string& path);

// The most bytes one file name may take in folder: what the file system there stores (255 on the
// usual Linux file systems), counted in the bytes the name is written in (UTF-8: a character the
// Japanese code page holds in two bytes may take three).
size_t MaxFileNameBytes(const std::string& folder);

// The longest start of text that takes at most maxBytes bytes and ends on a character boundary
// (UTF-8; a byte that is not UTF-8 counts as a character of its own).
std::string CutToBytes(const std::string& text, size_t maxBytes);

// base & "_" & number with at least four digits & ending (DATA0001_0002.csv): the names of the
// numbered files a divided save writes.
std::string NumberedFileName(const std::string& base, int64_t number, const std::string& ending);
// How many numbered names this process has made so far: a save's naming can be counted around it.
uint64_t NumberedNamesMade();

// The files a recording saved under one name writes, told without listing them (a recording of a
// million numbered files would otherwise be named a million times before its first file is
// written): name followed by each of `endings` (".dat" and ".hed"; ".csv"), and, when numbered is
// above 0, the numbered files 1 to numbered of name (NumberedFileName(name, n, numberedEnding)).
struct RecordingFiles {
    std::vector<std::string> endings;
    int64_t numbered = 0;
    std::string numberedEnding;
    // The bytes of the longest of these files' names for name: the numbered file with the most
    // digits, the last one, is the longest numbered name.
    size_t LongestBytes(const std::string& name) const;
};

// The files one run of saves has put in place: one press of Save or Convert, over every checked row
// and every numbered file. A run never asks about, nor replaces, a file it wrote itself: each
// recording is written under a name none of whose files equals, letter case ignored (as FoldCase
// compares), a file the run wrote in that folder. So two inputs whose names differ only in case
// (RUN.DAT, run.dat; ＲＵＮ.dat, ｒｕｎ.dat), or the same name twice, get outputs that a disk ignoring
// case holds side by side: the later one's name gets " (2)" (" (3)", ...), as a desktop names a
// second copy, and the files of the first stay.
// A run also keeps one listing of each folder it saves into, read on its first lookup there, so
// that the files it asks about are found without reading the folder again for every name.
class SaveRun {
public:
    // base itself while none of files(base) is, ignoring case, a file this run wrote in folder;
    // else base + " (n)" for the smallest n from 2 for which none is. Every name handed out can be
    // stored in folder: where a file of files(name) would take more than MaxFileNameBytes(folder),
    // base is shortened (CutToBytes) before " (n)" so that the longest of them fits, and all files
    // of the recording share that one name. "" when not even one character of base finds room.
    std::string FreeName(const std::string& folder, const std::string& base, const RecordingFiles& files) const;
    // The files of a pair saved under a name: name.dat and name.hed.
    static const RecordingFiles PairFiles;
    // path has been put in place by this run.
    void Wrote(const std::string& path);
    // Whether this run wrote path, the letter case of its file name ignored.
    bool HasWritten(const std::string& path) const;

    // The run's listing of folder: read on the first call for it (beforeRead is told first), then
    // kept, with the files the run writes there added.
    FolderNames& Folder(const std::string& folder);
    // Told the folder just before the run reads it, so that the window can say what it does.
    std::function<void(const std::string& folder)> beforeRead;

    // The user agreed to replace what holds path now (the question about it, or about the pair it
    // belongs to, was answered Yes): the run replaces that file when it puts path in place, and
    // no file put there since.
    void Agree(const std::string& path);
    // The rule by which the run puts a finished file onto path: the file agreed to (Agree), and
    // askAgain for a file that took the name since.
    PlaceRule RuleFor(const std::string& path, std::function<bool(const std::string&)> askAgain) const;

private:
    std::unordered_map<std::string, NameHolder> agreed_;  // by path
    struct WrittenInFolder {
        std::unordered_set<std::string> names;  // as FoldCase folds them
        // The numbered files written: by folded base, "/" and folded ending, the lowest number.
        std::unordered_map<std::string, int64_t> lowestNumber;
    };
    std::unordered_map<std::string, WrittenInFolder> written_;  // by folder, with its "/"
    std::unordered_map<std::string, FolderNames> folders_;      // by folder, with its "/"
};

// The one step before a single file is written: the file the save writes (SavedFilePath(path, run))
// and whether it may be replaced. The question (confirm, with that file's path) comes only when it
// exists; without confirm no question is asked here (the caller asked before, and its run holds the
// agreement). The question and the write are about one file. The rule puts the file in place: the
// file agreed to is replaced, and one that took the name since is asked about with confirm.
struct SaveTarget {
    std::string path;
    bool refused = false;  // the question was answered No: nothing may be written
    PlaceRule rule;
};
SaveTarget PrepareSave(const std::string& path, const std::function<bool(const std::string&)>& confirm,
                       SaveRun* run = nullptr);

// The file of the pair that a save would replace, for the question asked before it: the data file
// when it exists, else the header file; "" when neither exists.
std::string ReplacedFileOfPair(const SavedPair& pair);

// The question before a pair is saved, about ReplacedFileOfPair (none when neither file exists):
// false for No. A Yes is about both files as they are now, which run may then replace (Agree);
// a file put under either name since is asked about again as the pair is put in place.
bool ConfirmPairSave(const SavedPair& pair, const std::function<bool(const std::string&)>& confirm,
                     SaveRun& run);

// 1 when nothing (no folder and no file) exists at path, 0 otherwise.
int32_t IsFolderMissing(const std::string& path);

// Asks "path / This file name is already in use.Overwrite?" with Yes and No; 0 for No, else 1.
int32_t ConfirmOverwrite(const std::string& path);
