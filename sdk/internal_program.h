#pragma once
// Internal programs: one fragment stage over the vertex stage every fullscreen pass shares, which hands the
// quad's uv to the fragment as "uv". A fragment stage is the version line, then shared pieces (luma weights,
// picture reads, a hash) and last the pass's own text, each a file of its own.
#include <initializer_list>

#include "sdk/shader.h"
#include "sdk/shader_source.h"

namespace ffglex {

// The shared vertex stage: the quad's position to the clip position, its uv to "uv".
extern const GLSLFile kInternalVertexShader;
// "#version 410 core", the first line of every fragment stage made of pieces.
extern const GLSLFile kInternalVersionLine;

// Compiles and links; on failure the shader object logs the driver's message and keeps nothing.
bool CompileInternalProgram(Shader& program, std::initializer_list<const GLSLFile*> fragmentFiles);

}  // namespace ffglex
