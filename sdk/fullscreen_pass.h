#pragma once
// The one way every internal pass draws: one quad, one program, one target, bindings scoped and restored.
#include <initializer_list>

#include "sdk/framebuffer.h"
#include "sdk/gl.h"
#include "sdk/quad.h"
#include "sdk/scoped.h"
#include "sdk/shader.h"

struct PassTexture {
    GLuint unit;
    const char* sampler;
    GLuint texture;
};

// The passes draw through viewport 0 alone. glViewport would set every index of the host's viewport array, and
// a host that draws layers or views through indices 1 and up would find them all equal to its index 0.
inline void SetPassViewport(int width, int height) {
    glViewportIndexedf(0, 0.0f, 0.0f, static_cast<GLfloat>(width), static_cast<GLfloat>(height));
}

// Viewport 0 as the host left it: whole pixels for the sizes the frame derives from it, and the bounds as GL
// holds them (a host may set fractional ones) to be put back exactly.
struct SavedViewport {
    GLint x = 0, y = 0, width = 0, height = 0;
    GLfloat bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool fromGL = false;

    static SavedViewport Current() {
        SavedViewport saved;
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegeri_v(GL_VIEWPORT, 0, v);
        glGetFloati_v(GL_VIEWPORT, 0, saved.bounds);
        saved.x = v[0];
        saved.y = v[1];
        saved.width = v[2];
        saved.height = v[3];
        saved.fromGL = true;
        return saved;
    }
    void Restore() const {
        if (fromGL)
            glViewportIndexedfv(0, bounds);
        else
            glViewportIndexedf(0, static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(width),
                               static_cast<GLfloat>(height));
    }
};

// Puts a saved viewport back when the scope ends, on every way out of it.
class ScopedViewportRestore {
public:
    explicit ScopedViewportRestore(const SavedViewport& viewport) : saved(viewport) {}
    ~ScopedViewportRestore() { saved.Restore(); }
    ScopedViewportRestore(const ScopedViewportRestore&) = delete;
    ScopedViewportRestore& operator=(const ScopedViewportRestore&) = delete;

private:
    const SavedViewport& saved;
};

// Binds each texture on its unit and names the unit to its sampler; on destruction, an exception's unwinding
// included, unbinds them in reverse order and leaves unit 0 active.
// It holds kMaxTextures bindings, the units a fragment program is sure to have. A binding beyond them is not
// made, and the set is no longer complete: its sampler would keep the unit it was last given, which for a program
// the instances share holds another instance's texture, so whoever draws checks Complete() first and skips.
class ScopedPassTextures {
public:
    static constexpr int kMaxTextures = 16;

    explicit ScopedPassTextures(ffglex::Shader& bound) : program(bound) {}
    ScopedPassTextures(ffglex::Shader& bound, std::initializer_list<PassTexture> textures) : program(bound) {
        // The units are copied: a braced list given to a named object dies with the full expression.
        try {
            for (const PassTexture& t : textures)
                Bind(t.unit, t.sampler, t.texture);
        } catch (...) {
            // A constructor that throws gets no destructor: what it bound is unbound here.
            UnbindAll();
            throw;
        }
    }
    ffglex::Shader& Program() const { return program; }
    // Leaves unit 0 active. False, with nothing bound or named, when the set is full.
    bool Bind(GLuint unit, const char* sampler, GLuint texture) {
        if (count == kMaxTextures) {
            complete = false;
            return false;
        }
        units[count++] = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        glActiveTexture(GL_TEXTURE0);
        program.SetInt(sampler, static_cast<int>(unit));
        return true;
    }
    // Every binding asked for was made.
    bool Complete() const { return complete; }
    ~ScopedPassTextures() { UnbindAll(); }
    ScopedPassTextures(const ScopedPassTextures&) = delete;
    ScopedPassTextures& operator=(const ScopedPassTextures&) = delete;

private:
    void UnbindAll() {
        while (count > 0) {
            glActiveTexture(GL_TEXTURE0 + units[--count]);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }

    ffglex::Shader& program;
    GLuint units[kMaxTextures] = {};
    int count = 0;
    bool complete = true;
};

// Draws one fullscreen pass into a valid target: binds it (saving both framebuffer bindings), sets the
// viewport to its size, binds the program and the textures, lets the caller set uniforms, draws, unwinds and
// finally restores the given viewport. Nothing is drawn into an invalid target, nor with a texture list the
// bindings cannot hold.
template <class SetUniforms>
bool RunFullscreenPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                       std::initializer_list<PassTexture> textures, SetUniforms&& setUniforms,
                       const SavedViewport& restore) {
    if (!target.IsValid() || !program.IsReady())
        return false;
    ScopedViewportRestore restoreViewport(restore);
    ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle());
    SetPassViewport(target.Width(), target.Height());
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    ScopedPassTextures bindTextures(program, textures);
    if (!bindTextures.Complete())
        return false;
    setUniforms(program);
    quad.Draw();
    return true;
}

// Clears targets to transparent black, each with a viewport of its own size, then restores the viewport.
inline void ClearTargets(std::initializer_list<ffglex::Framebuffer*> targets) {
    const SavedViewport saved = SavedViewport::Current();
    GLfloat previousClear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    for (ffglex::Framebuffer* target : targets) {
        if (!target->IsValid())
            continue;
        ffglex::ScopedFBOBinding bindTarget(target->GetFBOHandle());
        SetPassViewport(target->Width(), target->Height());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
    saved.Restore();
}
