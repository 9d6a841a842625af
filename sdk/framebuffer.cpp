#include "sdk/framebuffer.h"

#include <cassert>
#include <cstring>

#include "sdk/scoped.h"
#include "sdk/shared_programs.h"

namespace ffglex {
namespace {
Framebuffer::AllocationHook g_hook = nullptr;
void* g_hookUser = nullptr;
bool g_stale = false;
GLfloat g_staleContents[4] = {};
}  // namespace

void Framebuffer::SetAllocationHook(AllocationHook hook, void* user) {
    g_hook = hook;
    g_hookUser = user;
}

void Framebuffer::SetStaleContents(const GLfloat* rgba) {
    g_stale = rgba != nullptr;
    for (int i = 0; i < 4; ++i)
        g_staleContents[i] = rgba ? rgba[i] : 0.0f;
}

Framebuffer::~Framebuffer() {
    // GL names must have been released while the context was current.
    assert(fbo == 0 && texture == 0);
}

bool Framebuffer::Allocate(int w, int h, GLenum internalFormat) {
    if (fbo != 0 || texture != 0 || w <= 0 || h <= 0)
        return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (w > maxSize || h > maxSize)
        return false;
    if (g_hook && !g_hook(w, h, internalFormat, g_hookUser))
        return false;

    // Integer texels cannot be filtered: they are read one by one.
    const bool integer = internalFormat == GL_RGBA32UI;
    const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : integer ? GL_UNSIGNED_INT : GL_FLOAT;
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
    glGenTextures(1, &texture);
    {
        Scoped2DTextureBinding bindTexture(texture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0,
                     integer ? GL_RGBA_INTEGER : GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Storage the driver refused leaves the texture without a level 0, which makes the framebuffer incomplete.
    glGenFramebuffers(1, &fbo);
    bool complete = false;
    {
        ScopedFBOBinding bindFbo(fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete && g_stale) {
            if (integer) {
                GLuint bits[4];
                std::memcpy(bits, g_staleContents, sizeof(bits));
                glClearBufferuiv(GL_COLOR, 0, bits);
            } else {
                glClearBufferfv(GL_COLOR, 0, g_staleContents);
            }
        }
    }
    if (!complete) {
        Release();
        return false;
    }
    width = w;
    height = h;
    format = internalFormat;
    return true;
}

void Framebuffer::Release() {
    // In a context other than the one that made them, the numbers may be the host's own objects: forgotten.
    const bool forget = ForgettingGLObjects();
    if (fbo != 0 && !forget)
        glDeleteFramebuffers(1, &fbo);
    if (texture != 0 && !forget)
        glDeleteTextures(1, &texture);
    fbo = 0;
    texture = 0;
    width = 0;
    height = 0;
    format = 0;
}

}  // namespace ffglex
