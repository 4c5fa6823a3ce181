// Copying one recorded data file from the card to the PC, streamed block by block. The file is
// written under a temporary name in its target folder and appears under its own name only when
// every byte has arrived and been written, so a failed copy never leaves a cut data file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/mdlFileUtil.h"

// A file being written beside its target, without a name where the file system allows it (else
// under a temporary name). Commit puts it in place (PutInPlace: never over a file the rule does
// not let go); a file never committed is removed when the object goes, or never appears when the
// program ends first.
class StagedFile {
public:
    explicit StagedFile(std::string targetPath);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // 0, or the file error number when the temporary file cannot be created.
    int32_t open();
    // 0, or the file error number; every byte is written or the call fails.
    int32_t write(const uint8_t* bytes, size_t count);
    int32_t write(const std::string& bytes) { return write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    // Flushes, closes and gives the file the target's name by the rule (PutInPlace, with
    // placement). 0, kPlaceRefused or the file error number (nothing left then).
    int32_t commit(const PlaceRule& rule, Placement* placement = nullptr);
    // Closes and removes the temporary file.
    void discard();
    const std::string& targetPath() const { return target_; }

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool unnamed_ = false;  // the file has no name in the folder yet
};

// Puts a pair of finished files in place, first then second, each by its rule: both or neither.
// Both names are settled first (SettleTakenName), so that a No about either leaves neither file
// placed; when the second cannot take its name after all (a file that took it since is kept, or an
// error), the first is taken back and its name holds what it held before. 0, kPlaceRefused or the
// file error number; firstFailed tells which file an error concerns.
int32_t CommitPair(StagedFile& first, PlaceRule firstRule, StagedFile& second, PlaceRule secondRule,
                   bool* firstFailed = nullptr);

enum class CopyResult {
    Done,
    CommandFailed,  // "DAT" could not be sent (its box has been shown)
    ReadFailed,     // a block did not arrive whole, or the instrument answered "ERR" (box shown)
    WriteFailed,    // the PC file could not be written; fileError holds the number
    InDoubt,        // every byte came, but the link was found out of step after them: bytes that
                    // were no part of the file may have been taken for it (a block sent twice).
                    // The live runs that asked the instrument are out of step.
};

// Sends "DAT" & cardName and copies size bytes into out (opened here): blocks of 65536 bytes,
// then the rest read brought up to a multiple of 64 of which only the rest is written. After each
// full block progress receives the percentage done (block / blocks × 100) and events run; a run
// the user stopped meanwhile (LinkRun::requestStop) gives up the rest of the file (ReadFailed).
// The bytes count as the file's only once a question asked after them is answered first (InDoubt
// otherwise). The caller commits out once the pair is complete; on any other result out is gone.
CopyResult CopyMeterDataFile(int32_t serial, const std::string& cardName, int64_t size, StagedFile& out,
                             const std::function<void(double percent)>& progress, int32_t* fileError = nullptr);

// True when name can stand as one file name inside a folder: not empty, no "/" and no NUL, not
// "." or "..". Card names come from the instrument's directory and are never used as paths
// otherwise.
bool IsPlainFileName(const std::string& name);
