#pragma once
#include <string>

// An OpenGL 4.1 core context without a window or a display: EGL surfaceless on Mesa.
class HeadlessGLContext {
public:
    HeadlessGLContext() = default;
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;
    ~HeadlessGLContext() { Destroy(); }

    // Creates the context, makes it current and loads the GL entry points. With debug, GL errors are
    // reported through the KHR_debug callback (see DebugMessages).
    bool Create(bool debug, std::string* error);
    void Destroy();
    bool IsCurrent() const;

    // Messages of type error reported by the driver since the last call; the list is emptied.
    std::string TakeDebugErrors();
    int MaxTextureSize() const;

private:
    // The platform-independent end of Create, once the context is current.
    bool FinishCreate(bool debug, std::string* error);

    void* display = nullptr;
    void* context = nullptr;
};
