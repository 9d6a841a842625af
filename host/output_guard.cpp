/*
 * Decides whether a render may write its output without destroying something. CheckOutputFree
 * works through the names the output stands for, compares each one already on disk with the inputs
 * through SameFile, and only then applies the overwrite choice. A refusal leaves an exit status
 * and a message; nothing on disk is changed.
 */
#include "host/output_guard.h"

#include <sys/stat.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "host/render_command.h"
#include "host/video_io.h"
#include "host/wide_text.h"

namespace {

#if defined(_WIN32)
using FileStatus = struct _stat64;
int StatusOf(const std::string& path, FileStatus* status) { return _stat64(path.c_str(), status); }
#else
using FileStatus = struct stat;
int StatusOf(const std::string& path, FileStatus* status) { return stat(path.c_str(), status); }
#endif

// A failed status call of whatever kind counts as absent, so a path in a missing folder is simply
// free.
bool Exists(const std::string& path) {
    FileStatus status;
    return StatusOf(path, &status) == 0;
}

}  // namespace

// Compares the files themselves, not the spelling of their paths: "a.png", "./a.png" and a link to
// it are one file. A path that cannot be looked up matches nothing, not even itself.
bool SameFile(const std::string& a, const std::string& b) {
    FileStatus first, second;
    if (StatusOf(a, &first) != 0 || StatusOf(b, &second) != 0)
        return false;
#if defined(_WIN32)
    // _stat gives no file numbers on Windows; the file's own record does.
    const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
        // Asks for attributes only and shares everything, so a file another program has open can
        // still be identified; the backup flag lets a folder be opened too.
        HANDLE file = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(file, info) != 0;
        CloseHandle(file);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION x, y;
    return identity(a, &x) && identity(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
#else
    // An inode number is unique only within its device, so both must agree.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

bool CheckOutputFree(const std::string& output, int64_t count, const std::vector<std::string>& inputs,
                     Overwrite overwrite, bool* existed, int* status, std::string* error) {
    // The files the output writes: its own name, or frames 1..count of a sequence (named one at a time: a long
    // sequence is millions of names).
    const bool sequence = IsSequencePattern(output);
    // A sequence with a count of 0 names no files and passes.
    const int64_t files = sequence ? count : 1;
    *existed = false;
    int64_t present = 0;
    std::string first;
    for (int64_t k = 1; k <= files; ++k) {
        const std::string file = sequence ? SequenceFrameName(output, k) : output;
        if (!Exists(file))
            continue;
        // This comes before the overwrite choice, so even Overwrite::kYes cannot replace an input.
        for (const std::string& input : inputs) {
            // A sequence input is compared frame for frame: the same pattern in another spelling names the same
            // files at the same numbers.
            const std::string source = IsSequencePattern(input) ? SequenceFrameName(input, k) : input;
            if (SameFile(file, source)) {
                *status = kExitUsage;
                *error = output + " is the input " + input + ": the render would overwrite its own source; choose "
                         "another output";
                return false;
            }
        }
        // Keeps the lowest-numbered existing frame for the message while the loop goes on
        // counting.
        if (present++ == 0)
            first = file;
    }
    *existed = present > 0;
    if (present == 0 || overwrite == Overwrite::kYes)
        return true;
    *status = kExitFailed;
    // With frames 3, 4 and 5 present, the other branch names frame 3 "and 2 more frames".
    if (present == 1) {
        *error = (first == output ? output : first + " of " + output) + " exists; " +
                 (overwrite == Overwrite::kNever ? "-n keeps it" : "-y replaces it");
    } else {
        *error = first + " and " + std::to_string(present - 1) + " more frame" + (present > 2 ? "s" : "") + " of " +
                 output + " exist; " + (overwrite == Overwrite::kNever ? "-n keeps them" : "-y replaces them");
    }
    return false;
}
