#pragma once
// Files by their UTF-8 names on every system (Windows is given them as UTF-16), and the moves that give an output
// its final name. An output is written under a temporary name of its own beside the final one, made with an
// exclusive create, so that no file of someone else's (a download named OUT.part, a second render to the same
// output) is ever truncated or removed; the final move stays on one filesystem.
#include <cstdint>
#include <cstdio>
#include <string>

FILE* OpenFile(const std::string& path, const char* mode);
bool RemoveFile(const std::string& path);

// What a name is, without following it anywhere else: a file's device and number (volume serial and file index
// on Windows) identify it whatever the name says.
struct FileId {
    uint64_t device = 0;
    uint64_t number = 0;
    bool operator<(const FileId& other) const {
        return device != other.device ? device < other.device : number < other.number;
    }
    bool operator==(const FileId& other) const { return device == other.device && number == other.number; }
};
// kUnknown: something is there but its identity cannot be read (a caller that must tell files apart refuses).
enum class FileLookup { kMissing, kFound, kUnknown };
FileLookup IdentifyFile(const std::string& path, FileId* id);

// What a name is there, following links as opening it would.
enum class PathKind { kMissing, kFile, kFolder };
PathKind KindOfPath(const std::string& path);

// A new empty file "<target>.<tag>.part" beside target, created exclusively: the name is ours alone. tag, when
// given, is tried first (the frames of one sequence share it); a taken name is passed over for a random one.
bool CreateTemporaryBeside(const std::string& target, std::string* name, std::string* error,
                           const std::string& tag = std::string());
// A random tag for CreateTemporaryBeside.
std::string RandomTag();
// A message that names a temporary file, naming the target the user gave instead.
std::string ShownAs(std::string message, const std::string& temporary, const std::string& target);

enum class MoveResult { kMoved, kTargetExists, kFailed };
// source to target unless target exists (checked and moved in one step where the filesystem can: renameat2's
// RENAME_NOREPLACE, else a hard link and the unlink of source, or MoveFileExW without replacing).
MoveResult MoveNoReplace(const std::string& source, const std::string& target);
// source to target, replacing a file there in one step (a plain rename on Windows refuses an existing target).
bool MoveReplacing(const std::string& source, const std::string& target);

// Gives a finished temporary output its final name: replacing whatever is there when replace is set, else only
// where nothing appeared during the render. On such a conflict the file that appeared and the render both stay,
// the render under its temporary name, which the error gives; *conflict says so. On another failure the
// temporary is removed.
bool CommitOutput(const std::string& temporary, const std::string& target, bool replace, std::string* error,
                  bool* conflict = nullptr);

// The last system error in words (errno's, or Windows' last error).
std::string LastSystemError();
