#pragma once
// Internal programs: one fragment text over the vertex stage every fullscreen pass shares, which hands the
// quad's uv to the fragment as "uv".
#include "sdk/shader.h"
#include "sdk/shader_source.h"

namespace ffglex {

// The shared vertex stage: the quad's position to the clip position, its uv to "uv".
extern const GLSLFile kInternalVertexShader;

// Compiles and links; on failure the shader object logs the driver's message and keeps nothing.
bool CompileInternalProgram(Shader& program, const GLSLFile& fragment);

}  // namespace ffglex
