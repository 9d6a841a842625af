#pragma once
// How fxhost ends: its exit statuses, and the one way it says why on the error stream.
#include <string>

// A request that cannot be carried out as written (options, parameter names, labels, ranges, presets) is told
// apart from a run that failed (input, output, ffmpeg, the plugin).
// A stop by signal exits as a shell reports it: 128 + the signal (SIGINT 130, SIGTERM 143).
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130, kExitTerminated = 143 };

// "fxhost: MESSAGE" on the error stream; gives status back, for a return.
int Fail(int status, const std::string& message);
