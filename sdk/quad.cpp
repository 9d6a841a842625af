/*
 * Draws a full-screen quad from a vertex array and buffer that it owns. Initialise uploads the six
 * constant vertices and can be run again, as it releases first; Draw does nothing until then. Both
 * put back the bindings they change. Release must come before destruction, because the destructor
 * only asserts that both names are zero.
 */
#include "sdk/quad.h"

#include <cassert>

#include "sdk/shared_programs.h"

namespace ffglex {
namespace {
// x, y, z, w, u, v
const float kVertices[6][6] = {
    {-1.f, -1.f, 0.f, 1.f, 0.f, 0.f}, {1.f, -1.f, 0.f, 1.f, 1.f, 0.f}, {1.f, 1.f, 0.f, 1.f, 1.f, 1.f},
    {-1.f, -1.f, 0.f, 1.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 1.f, 1.f, 1.f}, {-1.f, 1.f, 0.f, 1.f, 0.f, 1.f},
};
}  // namespace

ScreenQuad::~ScreenQuad() { assert(vao == 0 && vbo == 0); }

bool ScreenQuad::Initialise() {
    Release();
    GLint previousVao = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex is 6 floats, 24 bytes: position fills the first 16 and uv starts at byte 16.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    // The array buffer binding is not part of vertex array state, so it needs its own restore.
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    return vao != 0 && vbo != 0;
}

void ScreenQuad::Draw() const {
    if (vao == 0)
        return;
    GLint previousVao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(static_cast<GLuint>(previousVao));
}

void ScreenQuad::Release() {
    // Vertex arrays are never shared between contexts: in another context the numbers are the host's.
    if (ForgettingGLObjects()) {
        vao = 0;
        vbo = 0;
        return;
    }
    if (vbo != 0)
        glDeleteBuffers(1, &vbo);
    if (vao != 0)
        glDeleteVertexArrays(1, &vao);
    vao = 0;
    vbo = 0;
}

}  // namespace ffglex
