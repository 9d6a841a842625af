/*
 * Builds a context on EGL's surfaceless platform, with neither a config nor a surface, and hands
 * over to FinishCreate once it is current. Each handle is stored in its member as soon as it
 * exists, so a failure at a later step can leave the cleanup to Destroy.
 */
#include "host/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "sdk/gl.h"

bool HeadlessGLContext::Create(bool debug, std::string* error) {
    auto fail = [&](const char* what) {
        if (error)
            *error = what;
        Destroy();
        return false;
    };
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return fail("EGL has no eglGetPlatformDisplayEXT");
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY)
        return fail("no surfaceless EGL display (is libegl-mesa0 installed?)");
    display = dpy;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor))
        return fail("eglInitialize failed");
    // EGL starts out bound to OpenGL ES; without this call the desktop core profile attributes
    // below would not apply.
    if (!eglBindAPI(EGL_OPENGL_API))
        return fail("EGL cannot bind the OpenGL API");
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 1,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE,
        EGL_NONE,
    };
    EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (ctx == EGL_NO_CONTEXT)
        return fail("cannot create an OpenGL 4.1 core context");
    context = ctx;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
        return fail("cannot make the context current");
    return FinishCreate(debug, error);
}

void HeadlessGLContext::Destroy() {
    if (display) {
        // Released first, because EGL puts off destroying a context while it is still current. The
        // order is release, destroy, terminate; clearing both members afterwards makes a second
        // Destroy do nothing.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context)
            eglDestroyContext(display, context);
        eglTerminate(display);
    }
    display = nullptr;
    context = nullptr;
}

bool HeadlessGLContext::IsCurrent() const { return context != nullptr && eglGetCurrentContext() == context; }
