/*
 * Counts heap allocations and GL calls that can stall the CPU by standing in front of the real
 * functions, to which every call is still forwarded whether or not it is counted. The replaced
 * operator new forms feed one counter. GL calls arrive by two ways: the exported GL 1.1
 * definitions at the end, and GLEW's function pointers, which InstallWaitRecorder swaps for shims.
 * A flag gates each kind of count: Start zeroes the counters and then raises it, Stop lowers it
 * and then reads them.
 */
#include "bench/frame_discipline.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sdk/gl.h"

namespace framecheck {
namespace {

// Constant-initialised, so allocations made by other static constructors before main find them
// ready. They are atomic because any thread may allocate.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

std::atomic<bool> recordingWaits{false};
std::atomic<long> waits[kWaitCallCount];

// Relaxed order is enough, since the counter guards no other data.
void Note(WaitCall call) {
    if (recordingWaits.load(std::memory_order_relaxed))
        waits[call].fetch_add(1, std::memory_order_relaxed);
}

// Must not allocate through operator new itself, or it would recurse. The count is taken before
// malloc, so a failed request counts as well.
void* Allocate(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here; operator new has to return
    // a real pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 128. Size 0 stays 0 and is raised to one alignment unit below.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

// The real GL 1.1 entry points, found past our own definitions.
template <class Fn>
Fn Next(const char* name) {
    // RTLD_NEXT searches only the objects after this one. A plain lookup could return our own
    // definition, which would then call itself forever.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The GLEW pointers as glewInit left them.
PFNGLGETQUERYOBJECTIVPROC realGetQueryObjectiv = nullptr;
PFNGLGETQUERYOBJECTUIVPROC realGetQueryObjectuiv = nullptr;
PFNGLGETQUERYOBJECTI64VPROC realGetQueryObjecti64v = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC realGetQueryObjectui64v = nullptr;
PFNGLCLIENTWAITSYNCPROC realClientWaitSync = nullptr;
PFNGLGETBUFFERSUBDATAPROC realGetBufferSubData = nullptr;
PFNGLMAPBUFFERPROC realMapBuffer = nullptr;
PFNGLMAPBUFFERRANGEPROC realMapBufferRange = nullptr;
PFNGLREADNPIXELSPROC realReadnPixels = nullptr;

// Each shim has the signature and calling convention of the GLEW pointer it replaces, and is
// reachable only once Route has stored the real function it forwards to.
void GLAPIENTRY GetQueryObjectiv(GLuint id, GLenum pname, GLint* params) {
    Note(kGetQueryObject);
    realGetQueryObjectiv(id, pname, params);
}
void GLAPIENTRY GetQueryObjectuiv(GLuint id, GLenum pname, GLuint* params) {
    Note(kGetQueryObject);
    realGetQueryObjectuiv(id, pname, params);
}
void GLAPIENTRY GetQueryObjecti64v(GLuint id, GLenum pname, GLint64* params) {
    Note(kGetQueryObject);
    realGetQueryObjecti64v(id, pname, params);
}
void GLAPIENTRY GetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params) {
    Note(kGetQueryObject);
    realGetQueryObjectui64v(id, pname, params);
}
GLenum GLAPIENTRY ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    Note(kClientWaitSync);
    return realClientWaitSync(sync, flags, timeout);
}
void GLAPIENTRY GetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    Note(kGetBufferSubData);
    realGetBufferSubData(target, offset, size, data);
}
void* GLAPIENTRY MapBuffer(GLenum target, GLenum access) {
    Note(kMapBuffer);
    return realMapBuffer(target, access);
}
void* GLAPIENTRY MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    // Shares a slot with MapBuffer, so the report cannot tell the two apart.
    Note(kMapBuffer);
    return realMapBufferRange(target, offset, length, access);
}
void GLAPIENTRY ReadnPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                            GLsizei bufSize, void* data) {
    Note(kReadnPixels);
    realReadnPixels(x, y, width, height, format, type, bufSize, data);
}

template <class Fn>
void Route(Fn& glewPointer, Fn& real, Fn shim) {
    // A null pointer stays null, so callers can still see that the driver lacks the function. A
    // pointer already routed is skipped, because saving the shim as its own real function would
    // make it recurse without end.
    if (glewPointer == nullptr || glewPointer == shim)
        return;
    real = glewPointer;
    glewPointer = shim;
}

}  // namespace

const char* WaitCallName(int call) {
    // The order must follow the WaitCall enum, which indexes this table.
    static const char* const names[kWaitCallCount] = {
        "glFinish",          "glReadPixels", "glGetTexImage", "glGetQueryObject*",
        "glClientWaitSync",  "glGetBufferSubData", "glMapBuffer*", "glReadnPixels"};
    return call >= 0 && call < kWaitCallCount ? names[call] : "?";
}

long WaitCounts::Total() const {
    long total = 0;
    for (long c : calls)
        total += c;
    return total;
}

void StartCountingAllocations() {
    // Zeroed before the flag goes up, so nothing counted in the new window is wiped. A second
    // Start discards the count so far.
    allocations.store(0);
    countingAllocations.store(true);
}

long StopCountingAllocations() {
    countingAllocations.store(false);
    return allocations.load();
}

// GLEW's pointers must be loaded already, since null ones are passed over. Running glewInit again
// would reload them and drop the shims, so this would have to follow once more.
void InstallWaitRecorder() {
    Route(__glewGetQueryObjectiv, realGetQueryObjectiv, &GetQueryObjectiv);
    Route(__glewGetQueryObjectuiv, realGetQueryObjectuiv, &GetQueryObjectuiv);
    Route(__glewGetQueryObjecti64v, realGetQueryObjecti64v, &GetQueryObjecti64v);
    Route(__glewGetQueryObjectui64v, realGetQueryObjectui64v, &GetQueryObjectui64v);
    Route(__glewClientWaitSync, realClientWaitSync, &ClientWaitSync);
    Route(__glewGetBufferSubData, realGetBufferSubData, &GetBufferSubData);
    Route(__glewMapBuffer, realMapBuffer, &MapBuffer);
    Route(__glewMapBufferRange, realMapBufferRange, &MapBufferRange);
    Route(__glewReadnPixels, realReadnPixels, &ReadnPixels);
}

void StartRecordingWaits() {
    for (auto& w : waits)
        w.store(0);
    recordingWaits.store(true);
}

WaitCounts StopRecordingWaits() {
    // Lowered first, so the copies below are not taken while new calls are still being admitted.
    recordingWaits.store(false);
    WaitCounts counts;
    for (int i = 0; i < kWaitCallCount; ++i)
        counts.calls[i] = waits[i].load();
    return counts;
}

}  // namespace framecheck

// ---------------------------------------------------------------------------------------------------------
// Replacements visible to the whole process.

#define FX_EXPORTED __attribute__((visibility("default")))

FX_EXPORTED void* operator new(std::size_t size) { return framecheck::Allocate(size); }
FX_EXPORTED void* operator new[](std::size_t size) { return framecheck::Allocate(size); }
FX_EXPORTED void* operator new(std::size_t size, std::align_val_t a) { return framecheck::AllocateAligned(size, a); }
FX_EXPORTED void* operator new[](std::size_t size, std::align_val_t a) {
    return framecheck::AllocateAligned(size, a);
}
// The exception has to be caught here: leaving a noexcept function would end the process, while
// callers of this form expect null.
FX_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return framecheck::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
FX_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return framecheck::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
// All delete forms can share free, because memory from both malloc and aligned_alloc is released
// that way, and free accepts the null pointer that delete allows.
FX_EXPORTED void operator delete(void* p) noexcept { std::free(p); }
FX_EXPORTED void operator delete[](void* p) noexcept { std::free(p); }
FX_EXPORTED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
FX_EXPORTED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
FX_EXPORTED void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
FX_EXPORTED void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
FX_EXPORTED void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
FX_EXPORTED void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" {

FX_EXPORTED void GLAPIENTRY glFinish(void) {
    // The static local looks the function up on the first call only; later calls go straight
    // through.
    static auto real = framecheck::Next<void(GLAPIENTRY*)(void)>("glFinish");
    framecheck::Note(framecheck::kFinish);
    real();
}

FX_EXPORTED void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                         GLenum type, void* pixels) {
    static auto real =
        framecheck::Next<void(GLAPIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
    // Counts every call without looking at the bindings, so a read into a pixel pack buffer is
    // recorded as well.
    framecheck::Note(framecheck::kReadPixels);
    real(x, y, width, height, format, type, pixels);
}

FX_EXPORTED void GLAPIENTRY glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    static auto real = framecheck::Next<void(GLAPIENTRY*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
    framecheck::Note(framecheck::kGetTexImage);
    real(target, level, format, type, pixels);
}

}  // extern "C"
