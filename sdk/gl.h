#pragma once
// One place that pulls in the GL entry points. GLEW loads everything beyond GL 1.1 on the host's context.
#include <GL/glew.h>

namespace ffglex {

// Loads the entry points for the context current now. Debian's GLEW is built for GLX: under EGL it answers
// "no GLX display" (4) after it has loaded the core entry points, which counts as loaded.
inline bool LoadGLEntryPoints() {
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    return status == GLEW_OK || (status == 4 && glCreateShader != nullptr);
}

}  // namespace ffglex
