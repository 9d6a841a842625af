/*
 * Wraps the file operations of Windows and Linux behind one set of functions, and uses them to put
 * finished output in place. The path is to reserve a temporary name beside the target with
 * CreateTemporaryBeside, write to it, then hand it to CommitOutput, which moves it onto the target
 * with or without replacing what is there. Staying in the target's folder lets that last step be a
 * rename rather than a copy. Failures are described through LastSystemError, which depends on the
 * error state of the call just made.
 */
#include "host/system/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/system/wide_text.h"

#if defined(_WIN32)
#include "host/system/windows_api.h"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
// A missing parent folder counts as missing too, as ENOENT does on the other branch of
// IdentifyFile.
bool Missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
#endif

// Spreads each input bit over the whole word. Every step can be inverted, so different inputs
// never give the same result.
uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

enum class Created { kYes, kTaken, kFailed };

// The system tests for the name and creates the file in one step, so two processes cannot both get
// kYes for it. The empty file stays behind after the close and holds the name.
Created CreateExclusive(const std::string& name) {
#if defined(_WIN32)
    HANDLE file = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? Created::kTaken
                                                                                              : Created::kFailed;
    CloseHandle(file);
    return Created::kYes;
#else
    const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        return errno == EEXIST ? Created::kTaken : Created::kFailed;
    close(file);
    return Created::kYes;
#endif
}

}  // namespace

// Call it right after the failing call: another system call in between, even a cleanup, may
// overwrite the error code.
std::string LastSystemError() {
#if defined(_WIN32)
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, hence the
    // LocalFree below.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? Narrow(text) : std::string();
    if (text)
        LocalFree(text);
    // System messages end in a period and a line break, which would spoil a message they are built
    // into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
#else
    return std::strerror(errno);
#endif
}

FILE* OpenFile(const std::string& path, const char* mode) {
#if defined(_WIN32)
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool RemoveFile(const std::string& path) {
#if defined(_WIN32)
    return DeleteFileW(Widen(path).c_str()) != 0;
#else
    return unlink(path.c_str()) == 0;
#endif
}

// Any failed query reads as kMissing, including a refused one; IdentifyFile keeps those cases
// apart.
PathKind KindOfPath(const std::string& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::kMissing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::kFolder : PathKind::kFile;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return PathKind::kMissing;
    return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kFile;
#endif
}

// Device and number together name a file whatever path leads to it, so two paths to one file
// compare equal. The id is written only with kFound. On Windows the backup flag is what lets a
// folder be opened as well.
FileLookup IdentifyFile(const std::string& path, FileId* id) {
#if defined(_WIN32)
    // _stat gives no file numbers on Windows; the file's own record does.
    HANDLE file = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Missing(GetLastError()) ? FileLookup::kMissing : FileLookup::kUnknown;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known)
        return FileLookup::kUnknown;
    id->device = info.dwVolumeSerialNumber;
    id->number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return FileLookup::kFound;
#else
    struct stat status;
    // ENOTDIR means that a parent in the path is a plain file, so nothing can exist there.
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileLookup::kMissing : FileLookup::kUnknown;
    id->device = static_cast<uint64_t>(status.st_dev);
    id->number = static_cast<uint64_t>(status.st_ino);
    return FileLookup::kFound;
#endif
}

// Clock, process id, counter and an address are mixed, so calls in the same clock tick still
// differ in their seed. Eight base-36 digits give about 2.8 trillion tags; a repeat is possible,
// and the caller has to cope with it.
std::string RandomTag() {
    static std::atomic<uint64_t> counter{0};
    uint64_t seed = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
#if defined(_WIN32)
    seed ^= static_cast<uint64_t>(GetCurrentProcessId()) << 32;
#else
    seed ^= static_cast<uint64_t>(getpid()) << 32;
#endif
    seed = Mix(seed ^ Mix(counter.fetch_add(1) + reinterpret_cast<uintptr_t>(&counter)));
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 8; ++i, seed /= 36)
        tag += kDigits[seed % 36];
    return tag;
}

// With target out.png and tag ab12 the first try is out.png.ab12.part; later tries, or an empty
// tag, use random tags. Only a taken name is retried, since another name would not cure other
// failures. On success the file already exists, empty.
bool CreateTemporaryBeside(const std::string& target, std::string* name, std::string* error, const std::string& tag) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = target + "." + (attempt == 0 && !tag.empty() ? tag : RandomTag()) + ".part";
        switch (CreateExclusive(candidate)) {
        case Created::kYes:
            *name = candidate;
            return true;
        case Created::kTaken:
            continue;
        case Created::kFailed:
            *error = "cannot write " + target + ": " + LastSystemError();
            return false;
        }
    }
    *error = "cannot write " + target + ": no free temporary name beside it";
    return false;
}

MoveResult MoveNoReplace(const std::string& source, const std::string& target) {
#if defined(_WIN32)
    if (MoveFileExW(Widen(source).c_str(), Widen(target).c_str(), 0))
        return MoveResult::kMoved;
    const DWORD code = GetLastError();
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? MoveResult::kTargetExists : MoveResult::kFailed;
#else
    // The kernel refuses an existing target within the rename itself, leaving no gap between a
    // check and the move.
    if (syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::kMoved;
    if (errno == EEXIST)
        return MoveResult::kTargetExists;
    // These three codes can mean that the call or its flag is not supported, so the link below is
    // tried; other codes are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return MoveResult::kFailed;
    // A filesystem without RENAME_NOREPLACE: a hard link fails on an existing target as well.
    if (link(source.c_str(), target.c_str()) != 0)
        return errno == EEXIST ? MoveResult::kTargetExists : MoveResult::kFailed;
    // Until this line both names refer to the same file, so the content is never without a name.
    unlink(source.c_str());
    return MoveResult::kMoved;
#endif
}

// On Linux the rename swaps the target in one step: a reader opens either the old file or the new
// one.
bool MoveReplacing(const std::string& source, const std::string& target) {
#if defined(_WIN32)
    return MoveFileExW(Widen(source).c_str(), Widen(target).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(source.c_str(), target.c_str()) == 0;
#endif
}

// Lets a message name the file the user asked for instead of the temporary one; only the first
// occurrence changes. An empty temporary is excluded because find would match it at 0 and put the
// target in front of the message.
std::string ShownAs(std::string message, const std::string& temporary, const std::string& target) {
    const size_t at = temporary.empty() ? std::string::npos : message.find(temporary);
    return at == std::string::npos ? message : message.replace(at, temporary.size(), target);
}

// On failure the temporary is deleted, except when the target has appeared meanwhile: then both
// files stay and conflict is set, so the caller must not delete the temporary. conflict may be
// null, error may not.
bool CommitOutput(const std::string& temporary, const std::string& target, bool replace, std::string* error,
                  bool* conflict) {
    if (conflict)
        *conflict = false;
    if (replace) {
        if (MoveReplacing(temporary, target))
            return true;
        *error = "cannot write " + target + ": " + LastSystemError();
        // Removed only after the message is built, because the removal could change the error code
        // it reports.
        RemoveFile(temporary);
        return false;
    }
    switch (MoveNoReplace(temporary, target)) {
    case MoveResult::kMoved:
        return true;
    case MoveResult::kTargetExists:
        if (conflict)
            *conflict = true;
        *error = target + " appeared during the render and is kept; the render is kept as " + temporary;
        return false;
    case MoveResult::kFailed:
        break;
    }
    *error = "cannot write " + target + ": " + LastSystemError();
    RemoveFile(temporary);
    return false;
}
