#include "host/system/stop_signal.h"

#include <csignal>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t gSignal = 0;

#if defined(_WIN32)
void OnStop(int signal) { gSignal = signal; }
#else
int gWake[2] = {-1, -1};

void OnStop(int signal) {
    gSignal = signal;
    // Only async-signal-safe calls here: one byte into a non-blocking pipe wakes a poll, and a full pipe is awake.
    const char byte = 1;
    const ssize_t ignored = write(gWake[1], &byte, 1);
    (void)ignored;
}
#endif

}  // namespace

void CatchStopSignals() {
    gSignal = 0;
#if defined(_WIN32)
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
#else
    if (gWake[0] < 0 && pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0)
        gWake[0] = gWake[1] = -1;
    char drain[64];
    while (gWake[0] >= 0 && read(gWake[0], drain, sizeof(drain)) > 0) {
    }
    // Without SA_RESTART: a read or write blocked on a child returns (EINTR) and looks at the signal.
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopSignal() { return gSignal; }

#if !defined(_WIN32)
int StopSignalDescriptor() { return gWake[0]; }
#endif
