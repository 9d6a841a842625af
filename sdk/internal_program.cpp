#include "sdk/internal_program.h"

namespace ffglex {

// Written here, beside the quad whose attribute locations it names, like the effect's own vertex stage in the
// plugin base.
const GLSLFile kInternalVertexShader = {"<internal vertex>",
                                        "#version 410 core\n"
                                        "layout(location = 0) in vec4 vPosition;\n"
                                        "layout(location = 1) in vec2 vUV;\n"
                                        "out vec2 uv;\n"
                                        "void main()\n"
                                        "{\n"
                                        "    gl_Position = vPosition;\n"
                                        "    uv = vUV;\n"
                                        "}\n"};

bool CompileInternalProgram(Shader& program, const GLSLFile& fragment) {
    return program.Compile(kInternalVertexShader, fragment);
}

}  // namespace ffglex
