#pragma once
// Scoped bindings: each restores on destruction what its constructor changed.
#include "sdk/gl.h"

namespace ffglex {

// Binds a framebuffer as GL_FRAMEBUFFER; restores both the draw and the read binding it found.
class ScopedFBOBinding {
public:
    explicit ScopedFBOBinding(GLuint fbo) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    ~ScopedFBOBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    }
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

private:
    GLint previousDraw = 0;
    GLint previousRead = 0;
};

// Binds a program; binds program 0 when the scope ends.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(0); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

// Selects a texture unit; selects unit 0 again when the scope ends.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedSamplerActivation() { glActiveTexture(GL_TEXTURE0); }
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a 2D texture on the active unit; when the scope ends binds 0 on that same unit, whichever unit is active
// by then, and leaves the active unit as it finds it.
class Scoped2DTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~Scoped2DTextureBinding() {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        if (active != unit)
            glActiveTexture(static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        if (active != unit)
            glActiveTexture(static_cast<GLenum>(active));
    }
    Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
    Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;

private:
    GLint unit = GL_TEXTURE0;
};

}  // namespace ffglex
