#include "host/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "sdk/gl.h"

namespace {

std::string g_debugErrors;

void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* user) {
    // Compiler messages (warnings included) reach the plugin's log through the shader object; only API
    // errors are the host's concern here.
    if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER) {
        g_debugErrors += message;
        g_debugErrors += '\n';
    }
}

}  // namespace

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
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    // Debian's GLEW is built for GLX: under EGL it answers "no GLX display" after loading the core functions.
    if (status != GLEW_OK && !(status == 4 && glCreateShader != nullptr))
        return fail("cannot load the GL entry points");
    if (debug && glDebugMessageCallback) {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(OnDebugMessage, nullptr);
    }
    g_debugErrors.clear();
    return true;
}

void HeadlessGLContext::Destroy() {
    if (display) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context)
            eglDestroyContext(display, context);
        eglTerminate(display);
    }
    display = nullptr;
    context = nullptr;
}

bool HeadlessGLContext::IsCurrent() const { return context != nullptr && eglGetCurrentContext() == context; }

std::string HeadlessGLContext::TakeDebugErrors() {
    std::string errors;
    errors.swap(g_debugErrors);
    return errors;
}

int HeadlessGLContext::MaxTextureSize() const {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}
