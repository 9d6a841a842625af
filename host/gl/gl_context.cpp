// What the platform contexts share: loading the entry points and collecting the driver's error reports.
#include "host/gl/gl_context.h"

#include "sdk/gl.h"

namespace {

// Shared by every context in the process: the driver's callback has no user pointer to tell them
// apart.
std::string g_debugErrors;
GLDeviceRequest g_defaultDevice;

// glGetString returns null on an error, such as no current context, and a std::string must not be
// built from null.
std::string GLString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "?";
}

void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* user) {
    // Compiler messages (warnings included) reach the plugin's log through the shader object; only API
    // errors are the host's concern here.
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER)
        return;
    // A high-severity message counts even when its type is not error; the rest is dropped.
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) {
        g_debugErrors += message;
        g_debugErrors += '\n';
    }
}

}  // namespace

void SetDefaultGLDevice(const GLDeviceRequest& request) { g_defaultDevice = request; }

const GLDeviceRequest& DefaultGLDevice() { return g_defaultDevice; }

bool HeadlessGLContext::Create(bool debug, std::string* error) { return Create(g_defaultDevice, debug, error); }

bool HeadlessGLContext::FinishCreate(bool debug, std::string* error) {
    if (!ffglex::LoadGLEntryPoints()) {
        if (error)
            *error = "cannot load the GL entry points";
        // Leaves no half-made context behind when the entry points are missing.
        Destroy();
        return false;
    }
    // Debug output entered core OpenGL in 4.3, so a 4.1 context may lack the function, and debug
    // then has no effect.
    if (debug && glDebugMessageCallback) {
        glEnable(GL_DEBUG_OUTPUT);
        // Makes the driver report inside the offending call, on the calling thread, so the string
        // is complete once that call returns.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(OnDebugMessage, nullptr);
    }
    // Drops messages left from an earlier context.
    g_debugErrors.clear();
    return true;
}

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

std::string HeadlessGLContext::Renderer() const { return GLString(GL_RENDERER); }

std::string HeadlessGLContext::Description() const {
    return GLString(GL_VENDOR) + ", " + GLString(GL_RENDERER) + ", OpenGL " + GLString(GL_VERSION);
}
