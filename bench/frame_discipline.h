#pragma once
// Process-wide probes for what a frame must not do once it runs in steady state: allocate on the heap, or
// make the CPU wait for the GPU. Shared by the benchmark (which watches the loaded module) and the
// frame-discipline tests (which watch the plugin's objects linked in).
//
// Linking frame_discipline.cpp into a binary replaces the global operator new/delete with counting ones and
// defines glFinish, glReadPixels and glGetTexImage, so that every caller in the process, a module loaded
// later included (when the executable exports its symbols), reaches the recorders first.

namespace framecheck {

// Heap allocations (operator new of any form) on every thread between Start and Stop.
void StartCountingAllocations();
long StopCountingAllocations();

// Calls that block until the GPU has finished earlier work or read results back into client memory.
// State queries (glGetIntegerv, glGetFloatv, ...) are not among them: Mesa answers them from the
// context's own state without synchronising with the rasteriser.
enum WaitCall {
    kFinish,
    kReadPixels,
    kGetTexImage,
    kGetQueryObject,      // any of the four glGetQueryObject* forms, results and availability alike
    kClientWaitSync,
    kGetBufferSubData,
    kMapBuffer,           // glMapBuffer and glMapBufferRange
    kReadnPixels,
    kWaitCallCount
};
const char* WaitCallName(int call);

struct WaitCounts {
    long calls[kWaitCallCount] = {};
    long Total() const;
};

// Routes GLEW's entry points of the calls above through the recorder; call once after glewInit.
// The GL 1.1 ones (glFinish, glReadPixels, glGetTexImage) are always routed.
void InstallWaitRecorder();
void StartRecordingWaits();
WaitCounts StopRecordingWaits();

}  // namespace framecheck
