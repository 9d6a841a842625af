#pragma once
// Ctrl-C (SIGINT) and SIGTERM stop a render: between frames, and also in the middle of a wait on ffmpeg (the count
// of a long clip, a frame that does not fit the pipe), which a signal cuts short instead of outlasting.

// From here on the two signals are caught and remembered; none so far.
void CatchStopSignals();
// The signal that came (SIGINT, SIGTERM), 0 while none did.
int StopSignal();
#if !defined(_WIN32)
// A descriptor that turns readable once a signal came (for poll), or -1 while the signals are not caught.
int StopSignalDescriptor();
#endif
