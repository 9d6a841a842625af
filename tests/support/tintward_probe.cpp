/*
 * Drives one plugin instance through a host's frame cycle and lets a test swap parts of its effect
 * shader. ProbeHost sets up the input texture, the float output target and then the plugin; Frame
 * renders into the target and Output reads it back. RecompileEffectWith edits the shader text and
 * rebuilds the main program and its variants from it. KeyedDisc makes premultiplied pictures.
 */
#include "support/tintward_probe.h"

#include <algorithm>
#include <cmath>

std::vector<float> KeyedDisc(int width, int height, double cx, double cy, double edge, double soft,
                             const float (&rgb)[3]) {
    std::vector<float> texels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Alpha rises inwards from the edge over a band soft texels wide: with edge 10 and
            // soft 4, a distance of 8 gives 0.5, and 6 or less gives 1.
            const float a = static_cast<float>(std::clamp((edge - d) / soft, 0.0, 1.0));
            float* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                t[c] = rgb[c] * a;
            t[3] = a;
        }
    return texels;
}

bool TintwardProbe::RecompileEffectWith(const std::string& from, const std::string& to) {
    return RecompileEffectWith({{from, to}});
}

bool TintwardProbe::RecompileEffectWith(const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::string text = GetFragmentShaderCode();
    // Pairs apply in order to a local copy, so a later pair sees the result of earlier ones. A
    // text that is not found returns false before anything is compiled.
    for (const auto& [from, to] : replacements) {
        const size_t found = text.find(from);
        if (found == std::string::npos)
            return false;
        // The search resumes after the inserted text, so a replacement may contain the text it
        // replaces, as the exact look functions do with their own signatures.
        for (size_t at = found; at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    if (!shader.Compile(VertexShaderCode(), BuildFragmentText(text)))
        return false;
    // The specialised builds come from the changed text too; a build of the original would otherwise draw in
    // its place once ready.
    effectVariants.Release();
    effectVariants.Prepare(*this, ffglex::ShaderSource(VertexShaderCode(), "<sdk vertex>"),
                           BuildFragmentSource(ffglex::ShaderSource(text)));
    return true;
}

ProbeHost::ProbeHost(int viewportWidth, int viewportHeight, int inputWidth, int inputHeight, int hardwareWidth,
                     int hardwareHeight)
    : width(viewportWidth), height(viewportHeight) {
    TestGL();
    // A hardware size of 0 or less means a texture exactly as large as the input, with no padding.
    const int hw = hardwareWidth > 0 ? hardwareWidth : inputWidth;
    const int hh = hardwareHeight > 0 ? hardwareHeight : inputHeight;
    inputTexture = MakeTextureRGBA32F(hw, hh, std::vector<float>(static_cast<size_t>(hw) * hh * 4, 0.5f));
    input = ffgl::Texture{static_cast<uint32_t>(inputWidth), static_cast<uint32_t>(inputHeight),
                          static_cast<uint32_t>(hw), static_cast<uint32_t>(hh), inputTexture};
    output.Allocate(viewportWidth, viewportHeight, GL_RGBA32F);
    ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(viewportWidth), static_cast<uint32_t>(viewportHeight)};
    EXPECT_EQ(plugin.InitGL(viewport), FF_SUCCESS);
}

ProbeHost::~ProbeHost() {
    // The plugin lets go of its GL side first, while the target and input it was used with still
    // exist.
    plugin.DeInitGL();
    output.Release();
    DeleteTexture(inputTexture);
}

void ProbeHost::FillInput(const std::vector<float>& texels) {
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    // Writes only the input area, from the lower left corner; any padding keeps the 0.5 set by the
    // constructor. The vector must hold width * height * 4 floats of the input size.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(input.width), static_cast<GLsizei>(input.height),
                    GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ProbeHost::Resize(int viewportWidth, int viewportHeight) {
    width = viewportWidth;
    height = viewportHeight;
    output.Release();
    output.Allocate(viewportWidth, viewportHeight, GL_RGBA32F);
    plugin.Resize(ffgl::Viewport{0, 0, static_cast<uint32_t>(viewportWidth), static_cast<uint32_t>(viewportHeight)});
}

FFResult ProbeHost::Frame(double t) {
    plugin.SetHostTime(t);
    // The target is both bound here and handed to the plugin as the host's framebuffer below, with
    // the viewport covering all of it.
    glBindFramebuffer(GL_FRAMEBUFFER, output.GetFBOHandle());
    glViewport(0, 0, width, height);
    ffgl::Texture* list[1] = {&input};
    ffgl::ProcessOpenGL frame{1, list, output.GetFBOHandle()};
    const FFResult result = plugin.ProcessOpenGL(frame);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

std::vector<float> ProbeHost::Output() const { return ReadTarget(output); }
