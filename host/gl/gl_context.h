#pragma once
#include <string>
#include <vector>

#include "host/gl/gl_device_choice.h"

// The device a process's contexts are made on when their maker names none: fxhost's --device, set once before
// the first context. Nothing set means the best that works (see ChooseGLDevice).
void SetDefaultGLDevice(const GLDeviceRequest& request);
const GLDeviceRequest& DefaultGLDevice();

// The devices of EGL's device platform, in EGL's order, and whether Mesa's surfaceless platform is there too.
// Empty where contexts come from WGL, which offers no choice.
std::vector<GLDeviceInfo> EnumerateGLDevices(bool* surfacelessAvailable);

// An OpenGL 4.1 core context without a window or a display: on Linux a surfaceless EGL context on a device of
// EGL's device platform or on Mesa's surfaceless platform; on Windows a WGL context on a hidden window.
class HeadlessGLContext {
public:
    HeadlessGLContext() = default;
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;
    ~HeadlessGLContext() { Destroy(); }

    // Creates the context on the device requested (the process's default one in the first form), makes it
    // current and loads the GL entry points. With debug, GL errors are reported through the KHR_debug callback
    // (see TakeDebugErrors).
    bool Create(bool debug, std::string* error);
    bool Create(const GLDeviceRequest& device, bool debug, std::string* error);
    void Destroy();
    bool IsCurrent() const;

    // Messages of type error reported by the driver since the last call; the list is emptied.
    std::string TakeDebugErrors();
    int MaxTextureSize() const;

    // Where this context renders, as the driver says it: GL_RENDERER alone, and "vendor, renderer, version".
    std::string Renderer() const;
    std::string Description() const;
    // What it was made on ("device 0 (software, ...)", "the surfaceless platform", "WGL").
    const std::string& Source() const { return source; }
    // The candidates tried and passed over before it, each with its reason.
    const std::vector<std::string>& Skipped() const { return skipped; }

private:
    // The platform-independent end of Create, once the context is current.
    bool FinishCreate(bool debug, std::string* error);

    void* display = nullptr;
    void* context = nullptr;
    std::string source;
    std::vector<std::string> skipped;
};
