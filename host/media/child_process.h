#pragma once
// A helper program (ffmpeg, ffprobe) run as a child process with one pipe: we read its standard output or
// write its standard input. Its standard error goes to an unnamed temporary file rather than a second pipe, so a
// chatty child can never block on a full pipe while we wait on the other one; the text is read back for the
// message of a failure.
#include <cstddef>
#include <string>
#include <vector>

class ChildProcess {
public:
    enum class Direction { kReadOutput, kWriteInput };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is stopped: an abandoned pipeline must not outlive the render that started it.
    ~ChildProcess();

    // argv[0] is the program's path (see FindProgram); no shell is involved.
    bool Start(const std::vector<std::string>& argv, Direction direction, std::string* error);
    bool Running() const;

    // Reads until size bytes arrived or the output ended; returns the count read.
    size_t Read(void* data, size_t size);
    // Everything left on the child's output.
    std::string ReadAll();
    // False when the child stopped reading (it exited or failed).
    bool Write(const void* data, size_t size);
    // Ends the child's input (or our reading end), so it can finish.
    void ClosePipe();

    // Waits for the exit; the exit status, or -1 when it was killed or could not be waited for.
    int Wait();
    // Stops the child and waits for it.
    void Kill();
    // The last non-empty line the child wrote on its standard error (after Wait or Kill).
    std::string LastErrorLine() const;

private:
#if defined(_WIN32)
    void* process = nullptr;
    void* pipe = nullptr;
    void* errorFile = nullptr;
#else
    int pid = -1;
    int pipe = -1;
    int errorFile = -1;
#endif
    int status = -1;
};

// The full path of a program found on PATH (with ".exe" on Windows), or empty when there is none.
std::string FindProgram(const std::string& name);
