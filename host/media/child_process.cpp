/*
 * Runs a helper program behind one pipe, with a Windows half and a POSIX half that implement the
 * same methods over different handles. Start creates the error file and the pipe, gives the child
 * one end and keeps the other; Read or Write then moves the data, and Wait or Kill collects the
 * exit. Both of those close the pipe before they wait, and they leave the error file open so that
 * LastErrorLine can still read it. The handles double as the state: a null or negative one means
 * there is nothing to close, read or wait for.
 */
#include "host/media/child_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/system/stop_signal.h"
#include "host/system/wide_text.h"

#if defined(_WIN32)
#include "host/system/windows_api.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// Works backwards from the end: trailing breaks and spaces are dropped, then begin walks to the
// previous break. "bad file\n \n" has 11 characters; end falls to 8, begin to 0, and "bad file" is
// returned. A carriage return counts as a break too, so of "frame 1\rframe 2\r" only "frame 2"
// remains.
std::string LastLine(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
            --end;
        size_t begin = end;
        while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r')
            --begin;
        // After the trim the character before end is neither a break nor a space, so this range is
        // empty only when end has reached 0, that is, when the text held nothing but those.
        if (end > begin)
            return text.substr(begin, end - begin);
        end = begin;
    }
    return std::string();
}

// Only the tail is read back: the last line is what explains a failure, and a long run may log a lot.
constexpr long kErrorTail = 16384;

}  // namespace

#if defined(_WIN32)

namespace {

// The quoting the C runtime's argument parser undoes: backslashes are literal except before a quote.
std::wstring QuoteArgument(const std::wstring& argument) {
    // An empty argument still needs its quotes, or it would vanish from the command line and shift
    // the ones after it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // The loop has no condition of its own because the inner loop may run i to the end while
    // counting backslashes; the test after it is the way out.
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == argument.size()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            // Doubling keeps the backslashes literal and the extra one escapes the quote: one
            // backslash before a quote becomes three.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(argument[i]);
    }
    return quoted + L"\"";
}

// The security attributes make the handle inheritable, which the child needs to use it as a
// standard stream.
HANDLE OpenInheritable(const wchar_t* path, DWORD access, DWORD disposition, DWORD flags) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, disposition,
                       flags, nullptr);
}

}  // namespace

// Kill waits for the child, so no process is left when the handles go. Closing errorFile also lets
// Windows delete the temporary file, which was opened to be deleted on close.
ChildProcess::~ChildProcess() {
    if (Running())
        Kill();
    ClosePipe();
    if (errorFile)
        CloseHandle(errorFile);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, Direction direction, std::string* error) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"fxh", 0, name)) {
        *error = "cannot create a temporary file for " + argv[0] + "'s messages";
        return false;
    }
    // GetTempFileNameW, given 0, has already created the file, so CREATE_ALWAYS takes over an
    // existing one.
    errorFile = OpenInheritable(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    HANDLE nul = OpenInheritable(L"NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (errorFile == INVALID_HANDLE_VALUE || nul == INVALID_HANDLE_VALUE || !CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        if (nul != INVALID_HANDLE_VALUE)
            CloseHandle(nul);
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, but the other methods test for
        // null, so the value is translated before it can reach CloseHandle or ReadFile.
        errorFile = errorFile == INVALID_HANDLE_VALUE ? nullptr : errorFile;
        *error = "cannot create a pipe to " + argv[0];
        return false;
    }
    const bool reading = direction == Direction::kReadOutput;
    pipe = reading ? readEnd : writeEnd;
    HANDLE childEnd = reading ? writeEnd : readEnd;
    // CreatePipe made both ends inheritable. If the child also held our end, it would keep its own
    // input open and never see it end after ClosePipe.
    SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuoteArgument(Widen(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = reading ? nul : childEnd;
    startup.hStdOutput = reading ? childEnd : nul;
    startup.hStdError = errorFile;
    PROCESS_INFORMATION info{};
    const std::wstring program = Widen(argv[0]);
    // CreateProcessW may change the command line in place, hence the writable buffer. The program
    // is passed separately, so Windows does not have to find it by parsing that line.
    const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &info);
    // Our copy of the child's end has to go: while we hold a write end ourselves, reading the
    // output would never come to its end.
    CloseHandle(childEnd);
    CloseHandle(nul);
    if (!started) {
        *error = "cannot run " + argv[0] + " (error " + std::to_string(GetLastError()) + ")";
        ClosePipe();
        return false;
    }
    CloseHandle(info.hThread);
    process = info.hProcess;
    return true;
}

bool ChildProcess::Running() const { return process != nullptr; }

// One ReadFile on a pipe may bring fewer bytes than asked for, so the loop goes on until size is
// reached. A short count means the output ended or failed; the two are not told apart.
size_t ChildProcess::Read(void* data, size_t size) {
    size_t done = 0;
    while (pipe && done < size) {
        DWORD got = 0;
        // The count is a 32-bit DWORD, so a request is capped at 1 GiB; an uncapped 4 GiB would be
        // cut to 0.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!ReadFile(pipe, static_cast<char*>(data) + done, want, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return done;
}

// True means that the pipe took all size bytes, not that the child has read them. With the pipe
// closed, only a write of 0 bytes succeeds.
bool ChildProcess::Write(const void* data, size_t size) {
    size_t done = 0;
    while (pipe && done < size) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!WriteFile(pipe, static_cast<const char*>(data) + done, want, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return done == size;
}

void ChildProcess::ClosePipe() {
    if (pipe)
        CloseHandle(pipe);
    pipe = nullptr;
}

// May be called again: once process is null, the status stored by the first call is returned.
int ChildProcess::Wait() {
    ClosePipe();
    if (!process)
        return status;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    status = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
    CloseHandle(process);
    process = nullptr;
    return status;
}

void ChildProcess::Kill() {
    if (process)
        TerminateProcess(process, 1);
    // TerminateProcess only starts the ending, so Wait blocks until the process is gone. The
    // status is then overwritten, so that a killed child reports -1 and not the exit code 1 passed
    // above.
    Wait();
    status = -1;
}

std::string ChildProcess::LastErrorLine() const {
    if (!errorFile)
        return std::string();
    LARGE_INTEGER size{};
    GetFileSizeEx(errorFile, &size);
    LARGE_INTEGER from{};
    // With 20000 bytes logged, reading starts at 3616 and takes the last 16384.
    from.QuadPart = size.QuadPart > kErrorTail ? size.QuadPart - kErrorTail : 0;
    // The child's inherited handle shares this file position, so moving it belongs after the
    // child's end, when nothing more is appended.
    SetFilePointerEx(errorFile, from, nullptr, FILE_BEGIN);
    std::string text(static_cast<size_t>(size.QuadPart - from.QuadPart), '\0');
    DWORD got = 0;
    if (!text.empty() && ReadFile(errorFile, &text[0], static_cast<DWORD>(text.size()), &got, nullptr))
        text.resize(got);
    return LastLine(text);
}

// Tries the PATH folders in order and returns the first match. Empty entries are skipped, and a
// folder that happens to bear the program's name does not count.
std::string FindProgram(const std::string& name) {
    const wchar_t* path = _wgetenv(L"PATH");
    std::string folders = path ? Narrow(path) : "";
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(';', begin);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(begin, end - begin);
        if (!folder.empty()) {
            const std::string candidate = folder + "\\" + name + ".exe";
            const DWORD attributes = GetFileAttributesW(Widen(candidate).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return candidate;
        }
        begin = end + 1;
    }
    return std::string();
}

#else

namespace {

// Waits until the pipe is ready for events, or a stop signal came (false): a child that takes its time (the
// count of a long clip, an encoder that is not reading) must not hold up a Ctrl-C.
bool ReadyUnlessStopped(int pipe, short events) {
    // Without a stop descriptor there is nothing to wait on besides the pipe, so the caller goes
    // straight to its blocking read or write.
    const int wake = StopSignalDescriptor();
    if (wake < 0)
        return true;
    for (;;) {
        // Tested before poll for a signal that has already come, and again after it for one that
        // ended the wait.
        if (StopSignal() != 0)
            return false;
        pollfd watched[2] = {{pipe, events, 0}, {wake, POLLIN, 0}};
        const int ready = poll(watched, 2, -1);
        if (ready < 0 && errno != EINTR)
            return true;   // the read or write itself will tell what is wrong
        if (StopSignal() != 0)
            return false;
        // Any event counts, a hang-up or error included, so that the read or write that follows
        // can report the closed pipe.
        if (ready > 0 && watched[0].revents != 0)
            return true;
    }
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (Running())
        Kill();
    ClosePipe();
    if (errorFile >= 0)
        close(errorFile);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, Direction direction, std::string* error) {
    // A child that exits early must show up as a failed write (EPIPE), not kill us before we can clean up.
    signal(SIGPIPE, SIG_IGN);
    // The file lives in memory and has no name to clean up. It and both pipe ends are
    // close-on-exec: the child keeps just the copies dup2 makes on descriptors 0 to 2, which do
    // not carry that flag.
    errorFile = memfd_create("fxhost-child-stderr", MFD_CLOEXEC);
    int ends[2] = {-1, -1};
    if (errorFile < 0 || pipe2(ends, O_CLOEXEC) != 0) {
        *error = "cannot create a pipe to " + argv[0] + ": " + std::strerror(errno);
        return false;
    }
    const bool reading = direction == Direction::kReadOutput;
    const int childEnd = reading ? ends[1] : ends[0];
    pipe = reading ? ends[0] : ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (reading) {
        // With /dev/null as its input, the child cannot take input meant for us.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, childEnd, 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, errorFile, 2);
    // We ignore SIGPIPE; the child must not inherit that, so it stops when we stop reading it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    // The array points into argv's own strings, which outlive the call, and must end with a null
    // pointer.
    args.push_back(nullptr);
    // posix_spawn returns the error number instead of setting errno, and it takes argv[0] as a
    // path without searching PATH.
    const int failed = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child has its own copy now. Keeping ours would hide the end of its output from Read, or
    // its exit from Write.
    close(childEnd);
    if (failed != 0) {
        // A failed spawn leaves pid unspecified, and Running, Wait and Kill all rely on a positive
        // value meaning a child.
        pid = -1;
        ClosePipe();
        *error = "cannot run " + argv[0] + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

bool ChildProcess::Running() const { return pid > 0; }

// Returns fewer than size bytes at the end of the output, on an error or after a stop signal. In
// the last case the child has been killed, so Running is false afterwards.
size_t ChildProcess::Read(void* data, size_t size) {
    size_t done = 0;
    while (pipe >= 0 && done < size) {
        if (!ReadyUnlessStopped(pipe, POLLIN)) {
            // Stopped: what the child still had to say is of no use.
            Kill();
            break;
        }
        const ssize_t got = read(pipe, static_cast<char*>(data) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// On a stop signal this returns false but leaves the child running; Kill or the destructor ends
// it. A child that has exited shows up as a negative result, because Start ignores SIGPIPE.
bool ChildProcess::Write(const void* data, size_t size) {
    size_t done = 0;
    while (pipe >= 0 && done < size) {
        if (!ReadyUnlessStopped(pipe, POLLOUT))
            return false;
        const ssize_t put = write(pipe, static_cast<const char*>(data) + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return done == size;
}

void ChildProcess::ClosePipe() {
    if (pipe >= 0)
        close(pipe);
    pipe = -1;
}

int ChildProcess::Wait() {
    // Closing first: a child blocked writing to us, or waiting for more input, can then finish.
    ClosePipe();
    if (pid <= 0)
        return status;
    int raw = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &raw, 0);
    } while (waited < 0 && errno == EINTR);
    // A child ended by a signal has no exit status and gives -1, as does a failed waitpid.
    status = waited == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid = -1;
    return status;
}

void ChildProcess::Kill() {
    if (pid > 0)
        kill(pid, SIGKILL);
    Wait();
    // Set after Wait, which would otherwise leave the exit status of a child that finished before
    // the signal reached it.
    status = -1;
}

std::string ChildProcess::LastErrorLine() const {
    if (errorFile < 0)
        return std::string();
    struct stat info {};
    if (fstat(errorFile, &info) != 0)
        return std::string();
    const off_t from = info.st_size > kErrorTail ? info.st_size - kErrorTail : 0;
    std::string text(static_cast<size_t>(info.st_size - from), '\0');
    // pread leaves the file position alone, which the child's standard error shares with this
    // descriptor.
    const ssize_t got = pread(errorFile, &text[0], text.size(), from);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return LastLine(text);
}

std::string FindProgram(const std::string& name) {
    // A name with a slash is a path already and is checked as it stands, as a shell would do.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        // An empty PATH entry stands for the current folder: "/usr/bin::/bin" searches it second.
        // An unset PATH becomes one empty entry and so searches just that folder.
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // Folders usually carry the execute permission too, so the test for a regular file is what
        // rules them out.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return std::string();
}

#endif

std::string ChildProcess::ReadAll() {
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = Read(buffer, sizeof(buffer))) > 0) {
        text.append(buffer, got);
        // Read stops short only when there is no more to come, so a partly filled buffer is the
        // last. An output of 10000 bytes arrives as 4096, 4096 and 1808; one of exactly 8192 takes
        // a third call, which returns 0.
        if (got < sizeof(buffer))
            break;
    }
    return text;
}
