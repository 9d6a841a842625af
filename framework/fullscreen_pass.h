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

struct SavedViewport {
    GLint x = 0, y = 0, width = 0, height = 0;

    static SavedViewport Current() {
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, v);
        return SavedViewport{v[0], v[1], v[2], v[3]};
    }
    void Restore() const { glViewport(x, y, width, height); }
};

// Binds each texture on its unit; on destruction unbinds them in reverse order and leaves unit 0 active.
class ScopedPassTextures {
public:
    ScopedPassTextures(ffglex::Shader& program, std::initializer_list<PassTexture> bound) {
        // The units are copied: a braced list given to a named object dies with the full expression.
        for (const PassTexture& t : bound) {
            if (count == kMaxTextures)
                break;
            units[count++] = t.unit;
            glActiveTexture(GL_TEXTURE0 + t.unit);
            glBindTexture(GL_TEXTURE_2D, t.texture);
            program.SetInt(t.sampler, static_cast<int>(t.unit));
        }
        glActiveTexture(GL_TEXTURE0);
    }
    ~ScopedPassTextures() {
        while (count > 0) {
            glActiveTexture(GL_TEXTURE0 + units[--count]);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    ScopedPassTextures(const ScopedPassTextures&) = delete;
    ScopedPassTextures& operator=(const ScopedPassTextures&) = delete;

private:
    static constexpr int kMaxTextures = 16;
    GLuint units[kMaxTextures] = {};
    int count = 0;
};

// Draws one fullscreen pass into a valid target: binds it (saving both framebuffer bindings), sets the
// viewport to its size, binds the program and the textures, lets the caller set uniforms, draws, unwinds and
// finally restores the given viewport. Nothing is drawn into an invalid target.
template <class SetUniforms>
bool RunFullscreenPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                       std::initializer_list<PassTexture> textures, SetUniforms&& setUniforms,
                       const SavedViewport& restore) {
    if (!target.IsValid() || !program.IsReady())
        return false;
    {
        ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle());
        glViewport(0, 0, target.Width(), target.Height());
        ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
        ScopedPassTextures bindTextures(program, textures);
        setUniforms(program);
        quad.Draw();
    }
    restore.Restore();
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
        glViewport(0, 0, target->Width(), target->Height());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
    saved.Restore();
}
