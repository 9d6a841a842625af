#pragma once
// One plugin instance driven in the host's call order, and the GL objects a host owns around it.
#include <string>
#include <vector>

#include "host/media/image.h"
#include "host/plugin/plugin_module.h"
#include "sdk/gl.h"

class HostInstance {
public:
    explicit HostInstance(const PluginModule& plugin) : module(plugin) {}
    HostInstance(const HostInstance&) = delete;
    HostInstance& operator=(const HostInstance&) = delete;
    ~HostInstance() { Destroy(); }

    // Instantiate (code 18) with the host viewport; needs the GL context current.
    bool Create(uint32_t width, uint32_t height, std::string* error);
    // Deinstantiate (code 19).
    void Destroy();
    void* Handle() const { return instance; }

    bool SetParameter(uint32_t index, float value) const;
    float GetParameter(uint32_t index) const;
    bool SetTime(double seconds) const;
    bool SetBeatInfo(float bpm, float barPhase) const;
    bool Resize(uint32_t width, uint32_t height) const;
    // Process frame (code 17) with the given input list; the caller has bound the host framebuffer.
    FFResult Process(ffgl::Texture** inputs, uint32_t count, GLuint hostFbo) const;

private:
    const PluginModule& module;
    void* instance = nullptr;
};

// The host's side of a frame: an input texture (premultiplied, optionally padded) and an output target.
class HostCanvas {
public:
    HostCanvas() = default;
    HostCanvas(const HostCanvas&) = delete;
    HostCanvas& operator=(const HostCanvas&) = delete;
    ~HostCanvas() { Release(); }

    // Output framebuffer of the viewport size: RGBA8, or RGBA16F for bitsPerChannel 16 (a float host).
    bool CreateOutput(int width, int height, int bitsPerChannel = 8);
    // Uploads a straight-alpha picture premultiplied; with pad, the texture is allocated at the next powers of two.
    bool UploadInput(const Image& picture, bool pad);
    // The same into an RGBA16F input texture, as a float host hands over its pictures.
    bool UploadInput16(const Image16& picture, bool pad);
    void Release();

    // Binds the output framebuffer, sets the viewport, clears to transparent, processes, restores.
    FFResult Render(const HostInstance& instance);
    Image ReadOutput() const;
    std::vector<uint8_t> ReadOutputPremultiplied() const;
    // Premultiplied floats, rows bottom-up: all a float output holds.
    std::vector<float> ReadOutputPremultipliedFloat() const;
    Image16 ReadOutput16() const;

    // The output texture, for a host that shows the frame rather than reading it back.
    GLuint OutputTexture() const { return outputTexture; }
    int OutputWidth() const { return outWidth; }
    int OutputHeight() const { return outHeight; }
    ffgl::Texture& InputRecord() { return input; }

private:
    // Uploads premultiplied texels (rows bottom-up, of type GL_UNSIGNED_BYTE or GL_FLOAT) into the input texture,
    // made anew in format at its allocated size when the one there differs.
    void PlaceInput(int width, int height, bool pad, GLenum format, GLenum type, const void* texels);
    // The output framebuffer's RGBA, rows bottom-up, as type (GL_UNSIGNED_BYTE or GL_FLOAT).
    void ReadOutputInto(GLenum type, void* pixels) const;

    GLuint inputTexture = 0;
    GLenum inputFormat = GL_RGBA8;
    ffgl::Texture input{};
    GLuint outputTexture = 0;
    GLenum outputFormat = GL_RGBA8;
    GLuint outputFbo = 0;
    int outWidth = 0;
    int outHeight = 0;
};
