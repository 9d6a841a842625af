/*
 * Drives one plugin instance through its numbered calls and owns the GL textures and framebuffer
 * it works on. For a frame, HostCanvas takes a picture into its input texture, Render clears the
 * output and hands both to HostInstance::Process, and the ReadOutput methods fetch the result.
 * CreateOutput and an upload must therefore come before Render, and Create before any call on the
 * instance. The methods that bind a framebuffer leave framebuffer 0 bound.
 */
#include "host/plugin/host_instance.h"

#include "host/gl/gl_texture.h"

#include <algorithm>

namespace {
// The smallest power of two not below value: 641 gives 1024, 512 stays 512, and 0 gives 1. The
// value must not exceed 2^31, the largest power a uint32_t holds.
uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}
}  // namespace

// Drops the instance already held first, so this object has one at most; when instantiation fails
// it holds none.
bool HostInstance::Create(uint32_t width, uint32_t height, std::string* error) {
    Destroy();
    ffgl::Viewport viewport{0, 0, width, height};
    ffgl::FFMixed result = module.Call(ffgl::kInstantiateGL, &viewport);
    // A plugin may report failure as a null pointer or as FF_FAIL stored in the pointer, so both
    // are tested before the value is kept as a handle.
    if (result.PointerValue == nullptr ||
        result.PointerValue == reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL))) {
        if (error)
            *error = "the plugin failed to instantiate (code 18)";
        return false;
    }
    instance = result.PointerValue;
    return true;
}

// The call goes through the module, which must still be loaded. Clearing the handle makes a second
// Destroy, such as the destructor's, do nothing.
void HostInstance::Destroy() {
    if (instance)
        module.Call(ffgl::kDeinstantiateGL, 0u, instance);
    instance = nullptr;
}

bool HostInstance::SetParameter(uint32_t index, float value) const {
    ffgl::SetParameter set{};
    set.index = index;
    // The float's 32 bits fill only part of the union on a 64-bit build; clearing the pointer
    // first leaves no stray bytes beside them.
    set.value.PointerValue = nullptr;
    set.value.UIntValue = ffgl::FloatBits(value);
    return module.Call(ffgl::kSetParameter, &set, instance).UIntValue == FF_SUCCESS;
}

float HostInstance::GetParameter(uint32_t index) const {
    // The float comes back as its bit pattern in an integer, the reverse of what SetParameter
    // sends.
    return ffgl::BitsFloat(module.Call(ffgl::kGetParameter, index, instance).UIntValue);
}

bool HostInstance::SetTime(double seconds) const {
    return module.Call(ffgl::kSetTime, &seconds, instance).UIntValue == FF_SUCCESS;
}

bool HostInstance::SetBeatInfo(float bpm, float barPhase) const {
    ffgl::BeatInfo beat{bpm, barPhase};
    return module.Call(ffgl::kSetBeatInfo, &beat, instance).UIntValue == FF_SUCCESS;
}

// Tells only the plugin about the new size; the canvas changes through CreateOutput.
bool HostInstance::Resize(uint32_t width, uint32_t height) const {
    ffgl::Viewport viewport{0, 0, width, height};
    return module.Call(ffgl::kResize, &viewport, instance).UIntValue == FF_SUCCESS;
}

FFResult HostInstance::Process(ffgl::Texture** inputs, uint32_t count, GLuint hostFbo) const {
    ffgl::ProcessOpenGL frame{};
    frame.numInputTextures = count;
    frame.inputTextures = inputs;
    frame.hostFbo = hostFbo;
    return module.Call(ffgl::kProcessOpenGL, &frame, instance).UIntValue;
}

bool HostCanvas::CreateOutput(int width, int height, int bitsPerChannel) {
    const GLenum format = bitsPerChannel == 16 ? GL_RGBA16F : GL_RGBA8;
    // The same size and format keep the present objects, so this can be called for every frame
    // without reallocating.
    if (outputFbo && width == outWidth && height == outHeight && format == outputFormat)
        return true;
    if (outputFbo)
        glDeleteFramebuffers(1, &outputFbo);
    if (outputTexture)
        glDeleteTextures(1, &outputTexture);
    outputFbo = 0;
    outputTexture = 0;
    outWidth = width;
    outHeight = height;
    outputFormat = format;
    // A framebuffer with a zero-sized attachment is incomplete, so the texture is at least 1 by 1,
    // while outWidth and outHeight keep the size asked for.
    outputTexture = CreateTexture2D(std::max(width, 1), std::max(height, 1), format,
                                    format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
    glGenFramebuffers(1, &outputFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, outputFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

// An empty picture is refused before anything changes, so the previous input stays in place.
bool HostCanvas::UploadInput(const Image& picture, bool pad) {
    if (picture.Empty())
        return false;
    const std::vector<uint8_t> premultiplied = ToPremultipliedBottomUp(picture);
    PlaceInput(picture.width, picture.height, pad, GL_RGBA8, GL_UNSIGNED_BYTE, premultiplied.data());
    return true;
}

bool HostCanvas::UploadInput16(const Image16& picture, bool pad) {
    if (picture.Empty())
        return false;
    const std::vector<float> premultiplied = ToPremultipliedFloatBottomUp(picture);
    PlaceInput(picture.width, picture.height, pad, GL_RGBA16F, GL_FLOAT, premultiplied.data());
    return true;
}

void HostCanvas::PlaceInput(int width, int height, bool pad, GLenum format, GLenum type, const void* texels) {
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    // The + 1 guarantees padding even when the size is already a power of two: 512 becomes 1024,
    // while 500 becomes 512.
    const uint32_t hw = pad ? NextPowerOfTwo(w + 1) : w;
    const uint32_t hh = pad ? NextPowerOfTwo(h + 1) : h;
    if (inputTexture == 0 || input.hardwareWidth != hw || input.hardwareHeight != hh || inputFormat != format) {
        if (inputTexture)
            glDeleteTextures(1, &inputTexture);
        // Padding a host leaves uninitialised; make it loud so a plugin that samples it shows.
        std::vector<float> magenta;
        if (pad) {
            magenta.resize(static_cast<size_t>(hw) * hh * 4);
            for (size_t i = 0; i < magenta.size(); i += 4) {
                magenta[i] = 1.0f;
                magenta[i + 1] = 0.0f;
                magenta[i + 2] = 1.0f;
                magenta[i + 3] = 1.0f;
            }
        }
        inputFormat = format;
        // The fill is float data whatever the format; GL converts it when the texture is RGBA8.
        inputTexture = CreateTexture2D(static_cast<int>(hw), static_cast<int>(hh), format, GL_FLOAT,
                                       pad ? magenta.data() : nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Writes only the picture's own width by height at the origin, leaving the padding beyond it
    // as it was.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, type, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The record carries both sizes so a plugin can tell picture from padding: a 640-wide picture
    // padded to 1024 ends at texture coordinate 0.625.
    input = ffgl::Texture{w, h, hw, hh, inputTexture};
}

std::vector<float> HostCanvas::ReadOutputPremultipliedFloat() const {
    // Widening before the multiplication keeps a large frame's size from overflowing int.
    std::vector<float> pixels(static_cast<size_t>(outWidth) * outHeight * 4);
    ReadOutputInto(GL_FLOAT, pixels.data());
    return pixels;
}

Image16 HostCanvas::ReadOutput16() const {
    return FromPremultipliedFloatBottomUp(outWidth, outHeight, ReadOutputPremultipliedFloat());
}

// Needs the GL context current, also when the destructor calls it. The zeroed names let it run
// twice and make the next CreateOutput or upload allocate afresh.
void HostCanvas::Release() {
    if (inputTexture)
        glDeleteTextures(1, &inputTexture);
    if (outputFbo)
        glDeleteFramebuffers(1, &outputFbo);
    if (outputTexture)
        glDeleteTextures(1, &outputTexture);
    inputTexture = outputTexture = outputFbo = 0;
    input = ffgl::Texture{};
}

FFResult HostCanvas::Render(const HostInstance& instance) {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFbo);
    glViewport(0, 0, outWidth, outHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Points at the canvas's own record, so changes made through InputRecord reach the plugin.
    ffgl::Texture* inputs[1] = {&input};
    // The plugin also gets the framebuffer's name, so it can bind it again after passes into
    // targets of its own.
    const FFResult result = instance.Process(inputs, 1, outputFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

std::vector<uint8_t> HostCanvas::ReadOutputPremultiplied() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(outWidth) * outHeight * 4);
    ReadOutputInto(GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The buffer must hold outWidth * outHeight * 4 elements of type. Reading a float output as bytes
// clamps it to 0..1.
void HostCanvas::ReadOutputInto(GLenum type, void* pixels) const {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, outWidth, outHeight, GL_RGBA, type, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Image HostCanvas::ReadOutput() const {
    return FromPremultipliedBottomUp(outWidth, outHeight, ReadOutputPremultiplied());
}
