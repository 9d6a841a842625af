/*
 * Reports a run ended by a signal and picks its exit status.
 */
#include "host/render/stopped_run.h"

#include <csignal>

#include "host/media/video_io.h"
#include "host/render/exit_status.h"
#include "host/system/stop_signal.h"

int EndStopped(ProgressLine* progress, int64_t done, int64_t total, const std::string& output, bool existed) {
    if (progress)
        progress->Interrupt();
    const bool sequence = IsSequencePattern(output);
    std::string kept;
    if (existed)
        kept = sequence ? ", the earlier frames kept" : ", the earlier file kept";
    // Fail is called for its message alone: the status it returns is dropped, since the signal
    // decides the one returned below.
    Fail(0, (progress ? "stopped at frame " + std::to_string(done) + "/" + std::to_string(total)
                      : std::string("stopped before the first frame")) +
                "; " + output + " not written" + kept);
    return StopSignal() == SIGTERM ? kExitTerminated : kExitInterrupted;
}
