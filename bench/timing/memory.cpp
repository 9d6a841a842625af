#include "bench/timing/memory.h"

#include <cstdio>
#include <string>

#include "bench/profiles/scene.h"
#include "host/gl/gl_texture.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "sdk/gl.h"

namespace memory {

namespace {


constexpr GLuint kNameLimit = 4096;   // names in this driver are small and reused

// Names of live textures, renderbuffers and buffers, for telling the instance's from the host's.
struct Names {
    std::vector<bool> texture, renderbuffer, buffer;
    static Names Take() {
        Names n{std::vector<bool>(kNameLimit + 1), std::vector<bool>(kNameLimit + 1),
                std::vector<bool>(kNameLimit + 1)};
        for (GLuint name = 1; name <= kNameLimit; ++name) {
            n.texture[name] = glIsTexture(name);
            n.renderbuffer[name] = glIsRenderbuffer(name);
            n.buffer[name] = glIsBuffer(name);
        }
        return n;
    }
};

// Every level of a texture, by the bits its format stores per texel.
double TextureBytes(GLuint texture) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    double bytes = 0.0;
    for (GLint level = 0; level < 16; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0)
            break;
        GLint bits = 0;
        for (GLenum size : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE,
                            GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE}) {
            GLint b = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, size, &b);
            bits += b;
        }
        bytes += static_cast<double>(w) * h * bits / 8.0;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return bytes;
}

// A renderbuffer (the effect's own stencil), by the bits its format stores per sample.
double RenderbufferBytes(GLuint renderbuffer) {
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint w = 0, h = 0, samples = 0, bits = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    for (GLenum size : {GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
                        GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE}) {
        GLint b = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, size, &b);
        bits += b;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    return static_cast<double>(w) * h * (samples > 0 ? samples : 1) * bits / 8.0;
}

double BufferBytes(GLuint buffer) {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint64 size = 0;
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    return static_cast<double>(size);
}

// Bytes of the textures, renderbuffers and buffers alive now that were not in `before`. The instance's textures
// are all 2D.
double BytesSince(const Names& before) {
    double bytes = 0.0;
    for (GLuint name = 1; name <= kNameLimit; ++name) {
        if (!before.texture[name] && glIsTexture(name))
            bytes += TextureBytes(name);
        if (!before.renderbuffer[name] && glIsRenderbuffer(name))
            bytes += RenderbufferBytes(name);
        if (!before.buffer[name] && glIsBuffer(name))
            bytes += BufferBytes(name);
    }
    return bytes;
}

// A host at one depth: a mid-grey picture with a transparent corner for the keyed profiles, and a framebuffer
// of the same format. -1 when a frame fails.
double InstanceBytes(const PluginModule& module, const PluginDescription& description, const Profile& profile,
                     Size size, bool floatHost, int frames) {
    const GLenum format = floatHost ? GL_RGBA16F : GL_RGBA8;
    const GLuint input = CreateTexture2D(size.width, size.height, format, GL_FLOAT, nullptr);
    const GLuint output = CreateTexture2D(size.width, size.height, format, GL_FLOAT, nullptr);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input, 0);
    glViewport(0, 0, size.width, size.height);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (profile.AlphaInput()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, size.width / 4, size.height / 4);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const Names before = Names::Take();
    double bytes = -1.0;
    {
        HostInstance instance(module);
        std::string error;
        if (instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error) &&
            SetProfile(instance, description, profile)) {
            ffgl::Texture record{static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                                 static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), input};
            bool ok = true;
            // What a target holds does not change its size: a scissor box of a few pixels, which the effect
            // leaves as the host set it, makes every target at its full size and draws next to nothing.
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 4, 4);
            for (int n = 0; n < frames && ok; ++n) {
                instance.SetTime(n * kFrameSeconds);
                glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                glViewport(0, 0, size.width, size.height);
                ffgl::Texture* inputs[1] = {&record};
                ok = instance.Process(inputs, 1, fbo) == FF_SUCCESS;
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
            glDisable(GL_SCISSOR_TEST);
            if (ok)
                bytes = BytesSince(before);
        } else {
            std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        }
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
    return bytes;
}

}  // namespace

std::vector<std::vector<double>> Measure(const PluginModule& module, const PluginDescription& description,
                                         const std::vector<const Profile*>& profiles) {
    const int frames = 2;
    std::vector<std::vector<double>> bytes;
    for (const Profile* profile : profiles) {
        std::fprintf(stderr, "fxbench: memory of %s ...\n", profile->name);
        std::vector<double> row;
        for (Size size : kSizes)
            for (bool floatHost : {false, true})
                row.push_back(InstanceBytes(module, description, *profile, size, floatHost, frames));
        bytes.push_back(row);
    }
    return bytes;
}

}  // namespace memory
