#pragma once
// A run stopped by a signal (Ctrl-C, a kill): what it says, and the status it ends with.
#include <cstdint>
#include <string>

#include "host/render/progress.h"

// The exit status a shell gives the signal, after the line that says how far the run came and what was left
// of the output (existed: an earlier output was there, and stays). progress is null before the first frame.
// The signal wins over the failure it caused: a Ctrl-C stops ffmpeg too, and the write to it fails.
int EndStopped(ProgressLine* progress, int64_t done, int64_t total, const std::string& output, bool existed);
