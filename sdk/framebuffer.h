#pragma once
#include "sdk/gl.h"

namespace ffglex {

// A framebuffer with one colour texture: linear filtering (nearest for GL_RGBA32UI, whose texels are read one by
// one), clamped edges, contents undefined until drawn.
class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    ~Framebuffer();

    // Fails when already allocated, when the size is not positive or the framebuffer is incomplete;
    // a failure deletes everything it made.
    bool Allocate(int width, int height, GLenum internalFormat);
    // Safe on an empty target.
    void Release();

    bool IsValid() const { return fbo != 0; }
    GLuint GetFBOHandle() const { return fbo; }
    GLuint GetTextureHandle() const { return texture; }
    int Width() const { return width; }
    int Height() const { return height; }
    GLenum Format() const { return format; }

    // Test seam: when set, it is asked before every allocation and a false answer fails it.
    using AllocationHook = bool (*)(int width, int height, GLenum internalFormat, void* user);
    static void SetAllocationHook(AllocationHook hook, void* user);
    // Test seam: when set (four values), every new texture holds this colour, as on a driver that hands out
    // storage still holding another texture's pixels; integer textures hold the values' bits. Null: as the
    // driver gives it.
    static void SetStaleContents(const GLfloat* rgba);

private:
    GLuint fbo = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    GLenum format = 0;
};

}  // namespace ffglex
