#include "support/gl_state.h"

#include <cstdio>

#include "sdk/gl.h"

GLStateSnapshot GLStateSnapshot::Capture() {
    GLStateSnapshot s;
    auto integer = [&](const char* name, GLenum e) {
        GLint v = 0;
        glGetIntegerv(e, &v);
        s.values.emplace_back(name, v);
    };
    auto vec = [&](const char* name, GLenum e, int n) {
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(e, v);
        for (int i = 0; i < n; ++i)
            s.values.emplace_back(std::string(name) + "[" + std::to_string(i) + "]", v[i]);
    };
    auto flag = [&](const char* name, GLenum e) { s.values.emplace_back(name, glIsEnabled(e) ? 1 : 0); };
    integer("CURRENT_PROGRAM", GL_CURRENT_PROGRAM);
    integer("ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE);
    integer("DRAW_FRAMEBUFFER_BINDING", GL_DRAW_FRAMEBUFFER_BINDING);
    integer("READ_FRAMEBUFFER_BINDING", GL_READ_FRAMEBUFFER_BINDING);
    integer("VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING);
    integer("ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING);
    integer("RENDERBUFFER_BINDING", GL_RENDERBUFFER_BINDING);
    integer("UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT);
    integer("PACK_ALIGNMENT", GL_PACK_ALIGNMENT);
    // A timer query left running makes the host's own GL_TIME_ELAPSED queries fail.
    GLint timer = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &timer);
    s.values.emplace_back("CURRENT_QUERY TIME_ELAPSED", timer);
    vec("VIEWPORT", GL_VIEWPORT, 4);
    vec("SCISSOR_BOX", GL_SCISSOR_BOX, 4);
    flag("BLEND", GL_BLEND);
    flag("DEPTH_TEST", GL_DEPTH_TEST);
    flag("CULL_FACE", GL_CULL_FACE);
    flag("SCISSOR_TEST", GL_SCISSOR_TEST);
    flag("STENCIL_TEST", GL_STENCIL_TEST);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; ++i)
        s.values.emplace_back("COLOR_CLEAR_VALUE[" + std::to_string(i) + "]", clear[i]);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i)
        s.values.emplace_back("COLOR_WRITEMASK[" + std::to_string(i) + "]", mask[i]);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        s.values.emplace_back("TEXTURE_BINDING_2D unit " + std::to_string(unit), bound);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return s;
}

std::string GLStateSnapshot::DiffFrom(const GLStateSnapshot& before) const {
    std::string diff;
    for (size_t i = 0; i < values.size() && i < before.values.size(); ++i) {
        if (values[i].second != before.values[i].second) {
            char line[160];
            std::snprintf(line, sizeof(line), "%s: %g -> %g\n", values[i].first.c_str(), before.values[i].second,
                          values[i].second);
            diff += line;
        }
    }
    return diff;
}

GLObjectCensus GLObjectCensus::Take(unsigned limit) {
    GLObjectCensus c;
    for (GLuint name = 1; name <= limit; ++name) {
        c.textures += glIsTexture(name) ? 1 : 0;
        c.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        c.programs += glIsProgram(name) ? 1 : 0;
        c.shaders += glIsShader(name) ? 1 : 0;
        c.vertexArrays += glIsVertexArray(name) ? 1 : 0;
        c.buffers += glIsBuffer(name) ? 1 : 0;
        c.queries += glIsQuery(name) ? 1 : 0;
    }
    return c;
}

bool GLObjectCensus::operator==(const GLObjectCensus& o) const {
    return textures == o.textures && framebuffers == o.framebuffers && programs == o.programs &&
           shaders == o.shaders && vertexArrays == o.vertexArrays && buffers == o.buffers && queries == o.queries;
}

std::string GLObjectCensus::ToString() const {
    char text[200];
    std::snprintf(text, sizeof(text), "textures %d, framebuffers %d, programs %d, shaders %d, vertex arrays %d, "
                  "buffers %d, queries %d", textures, framebuffers, programs, shaders, vertexArrays, buffers, queries);
    return text;
}
