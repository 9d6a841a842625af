/*
 * Builds an internal program's fragment stage from separate text pieces and compiles it over one
 * shared vertex stage, passing the shader an array of pointers, not joined text.
 */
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

const GLSLFile kInternalVersionLine = {"<version>", "#version 410 core\n"};

bool CompileInternalProgram(Shader& program, std::initializer_list<const GLSLFile*> fragmentFiles) {
    const GLSLFile* files[8];
    size_t count = 0;
    // The version line goes first because GLSL allows only blanks and comments before #version.
    files[count++] = &kInternalVersionLine;
    for (const GLSLFile* file : fragmentFiles) {
        // With slot 0 taken, seven pieces fit; an eighth returns false before Compile runs,
        // leaving program untouched.
        if (count == sizeof(files) / sizeof(files[0]))
            return false;
        files[count++] = file;
    }
    return program.Compile(kInternalVertexShader, files, count);
}

}  // namespace ffglex
