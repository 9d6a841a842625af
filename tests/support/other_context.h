#pragma once
// A second EGL context beside the test's own, on the same display: sharing nothing with it (a host with two
// output windows), or of its share group (a host's upload or preview context), where textures, buffers and
// programs are shared but vertex arrays, framebuffers and queries are the context's own.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

#include "sdk/gl.h"

class OtherContext {
public:
    explicit OtherContext(bool shared) : display(eglGetCurrentDisplay()), first(eglGetCurrentContext()) {
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION, 4,
            EGL_CONTEXT_MINOR_VERSION, 1,
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
            EGL_NONE,
        };
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, shared ? first : EGL_NO_CONTEXT, attributes);
    }
    ~OtherContext() {
        Leave();
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
    }
    OtherContext(const OtherContext&) = delete;
    OtherContext& operator=(const OtherContext&) = delete;

    bool Valid() const { return context != EGL_NO_CONTEXT; }
    bool Enter() const { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; }
    // Back to the context that was current when this one was made.
    void Leave() const { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, first); }

    // The errors GL flagged in the context current now (no debug callback is installed in this one).
    static std::string Errors() {
        std::string errors;
        for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
            errors += std::to_string(e) + " ";
        return errors;
    }

private:
    EGLDisplay display;
    EGLContext first;
    EGLContext context = EGL_NO_CONTEXT;
};
