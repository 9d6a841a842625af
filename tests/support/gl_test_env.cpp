/*
 * Holds the test binary's single GL context, created on first use, and wraps texture upload,
 * framebuffer readback and error collection around it. The texture makers and TakeGLErrors obtain
 * the context themselves, while the readback and delete helpers expect it to be current already.
 */
#include "support/gl_test_env.h"

#include <cstdlib>

#include "host/gl/gl_texture.h"
#include "sdk/scoped.h"

HeadlessGLContext& TestGL() {
    static HeadlessGLContext context;
    static bool created = false;
    // A failed creation aborts the whole binary, so callers never receive a context that was not
    // created.
    if (!created) {
        std::string error;
        if (!context.Create(true, &error)) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::abort();
        }
        created = true;
    }
    return context;
}

namespace {
GLuint MakeTexture(int width, int height, GLenum internalFormat, GLenum type, const void* data) {
    // Called for its side effect: a test's first GL work may be making a texture.
    TestGL();
    return CreateTexture2D(width, height, internalFormat, type, data);
}
}  // namespace

GLuint MakeTextureRGBA32F(int width, int height, const std::vector<float>& texels) {
    return MakeTexture(width, height, GL_RGBA32F, GL_FLOAT, texels.empty() ? nullptr : texels.data());
}

GLuint MakeTextureRGBA8(int width, int height, const std::vector<uint8_t>& texels) {
    return MakeTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, texels.empty() ? nullptr : texels.data());
}

void DeleteTexture(GLuint texture) {
    if (texture != 0)
        glDeleteTextures(1, &texture);
}

std::vector<float> ReadFramebuffer(GLuint fbo, int width, int height) {
    std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    ffglex::ScopedFBOBinding bind(fbo);
    // An RGBA float pixel is 16 bytes, so no pack alignment pads the rows.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<float> ReadTarget(const ffglex::Framebuffer& target) {
    return ReadFramebuffer(target.GetFBOHandle(), target.Width(), target.Height());
}

std::string TakeGLErrors() { return TestGL().TakeDebugErrors(); }
