#pragma once
// A test-only effect that switches on the history, state and pre facilities and shows everything they hand
// over, one value group per output column, and a host that drives it frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "framework/fx_base.h"
#include "sdk/scoped.h"
#include "support/gl_test_env.h"
#include "support/same_bits.h"

namespace facilities_rig {

// The state and pre functions split their target into parts so that one frame shows several groups.
// The comment keeps the framework's generic inertia off: these effects do no inertia of their own, and a
// displaced coordinate would only blur what the columns show.
inline constexpr const char kShowEverythingSource[] = R"GLSL(
vec4 fxState(vec2 uv)
{
    if (uv.x < 1.0 / 3.0) {
        vec4 prev = stateAt(uv);
        // r counts passes since the last reset; g keeps every iteration number as a base-4 digit.
        return vec4(prev.r + 1.0, prev.g * 4.0 + float(stateIter), beatClock, -3.0);
    }
    if (uv.x < 2.0 / 3.0)
        return vec4(texture(inputTexture, uv * maxUV).r, texture(maskField, uv).r, motionAt(uv).b,
                    preCell(vec2(0.25, 0.5)).x);
    return vec4(resolution, texture(physField, uv).a, stateDt);
}

vec4 fxPre(vec2 uv)
{
    if (uv.x < 0.5)
        return vec4(resolution, beatClock, -7.0);
    return vec4(texture(inputTexture, uv * maxUV).r, texture(maskField, uv).r, motionAt(uv).b,
                texture(physField, uv).a);
}

void main()
{
    vec2 c = vec2(0.5);
    int column = int(gl_FragCoord.x);
    if (column == 0)
        fragColor = vec4(echoAt(0, c).r, echoAt(1, c).r, echoAt(2, c).r, echoAt(3, c).r);
    else if (column == 1)
        fragColor = echoAge;
    else if (column == 2)
        fragColor = vec4(float(echoCount), stateDt, 1.0 / stateTexel);
    else if (column == 3)
        fragColor = stateCell(vec2(1.0 / 6.0, 0.5));
    else if (column == 4)
        fragColor = stateCell(vec2(0.5, 0.5));
    else if (column == 5)
        fragColor = stateCell(vec2(5.0 / 6.0, 0.5));
    else if (column == 6)
        fragColor = vec4(1.0 / preTexel, beatClock, 0.0);
    else if (column == 7)
        fragColor = preCell(vec2(0.25, 0.5));
    else
        fragColor = preCell(vec2(0.75, 0.5));
}
)GLSL";

// What each output column shows.
enum Column {
    kEchoes = 0,      // r of echoAt(0..3)
    kEchoAges = 1,    // echoAge
    kStateInfo = 2,   // echoCount, stateDt, 1 / stateTexel
    kStateA = 3,      // passes since reset, iteration digits, beatClock, a negative request
    kStateB = 4,      // input r, mask field r, motion field b, pre target x
    kStateC = 5,      // resolution, physics field a, stateDt
    kPreInfo = 6,     // 1 / preTexel, beatClock
    kPreA = 7,        // resolution, beatClock, -7
    kPreB = 8,        // input r, mask field r, motion field b, physics field a
    kColumns = 9,
};

struct FacilityConfig {
    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    bool delayParam = false;
    float delay = 0.0f;
    bool state = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    bool pre = false;
    float preScale = 0.5f;
    double preBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
};

class FacilityEffect : public FXBase {
public:
    explicit FacilityEffect(const FacilityConfig& config, const std::string& source = kShowEverythingSource) {
        if (config.delayParam)
            AddParam(ffglqs::ParamRange::Create("Delay", {0.0f, 2.0f}, config.delay));
        if (config.historyCount > 0)
            EnableHistory(config.historyCount, config.historyScale, config.historyInterval);
        if (config.state)
            EnableState(config.stateScale, config.stateIterations);
        if (config.pre)
            EnablePre(config.preScale, config.preBudget, config.preFixedWidth, config.preFixedHeight);
        // Full-frame scope keeps the input stabiliser off, so the facilities see the host input itself.
        SetupEffect(source.c_str(), false, 0, 2);
    }

    TargetSize EchoSize() const { return history.Size(); }
    TargetSize StateSize() const { return stateMemory.Size(); }
    TargetSize PreSize() const { return prePass.Size(); }
    GLenum PreFormat() const { return prePass.Format(); }
    const ffglex::Framebuffer& PreTarget() const { return prePass.Target(); }
    void SetParamValue(const char* name, float value) {
        ffglqs::Param* param = GetParam(name);
        ASSERT_NE(param, nullptr) << name;
        param->SetValue(value);
    }
};

using Pixel = std::array<float, 4>;

// Picture value of frame `id`: exact in the 8-bit history slots.
inline float PictureValue(int id) { return static_cast<float>(id * 8) / 255.0f; }
inline int IdOf(float value) { return static_cast<int>(std::lround(value * 255.0f / 8.0f)); }

// The default host viewport: 32 x 1 keeps the analysis fields at their smallest (480 x 16) and gives
// 32 x 8 state, 16 x 8 history and 32 x 16 pre targets (the work size is at least 16 x 16).
constexpr int kViewportWidth = 32;

// A host with its own float framebuffer of kColumns x 1 pixels; the viewport it announces may be larger
// (the pixels outside the framebuffer are simply not drawn), which lets size rules run at full-HD cost only
// inside the facility targets.
class FacilityHost {
public:
    FacilityHost(FacilityEffect& hosted, int viewportWidth = kViewportWidth, int viewportHeight = 1)
        : effect(hosted), width(viewportWidth), height(viewportHeight) {
        TestGL();
        EXPECT_TRUE(output.Allocate(kColumns, 1, GL_RGBA32F));
        initialised = effect.InitGL(ViewportRecord()) == FF_SUCCESS;
        EXPECT_TRUE(initialised);
    }
    ~FacilityHost() {
        effect.DeInitGL();
        output.Release();
    }
    FacilityHost(const FacilityHost&) = delete;
    FacilityHost& operator=(const FacilityHost&) = delete;

    ffgl::Viewport ViewportRecord() const {
        return ffgl::Viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    }

    // One host frame at `time` whose 4 x 4 picture (inside a 16 x 16 texture padded with blue) has red
    // PictureValue(id) away from its corner. Returns the output columns.
    std::vector<Pixel> Frame(double time, int id) {
        std::vector<float> texels(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                float* t = &texels[static_cast<size_t>(y * 16 + x) * 4];
                const bool picture = x < 4 && y < 4;
                // The corner stands out so that a copy which loses maxUV (and samples only there) shows.
                t[0] = picture ? (x == 0 && y == 0 ? 1.0f : PictureValue(id)) : 0.0f;
                t[1] = 0.0f;
                t[2] = picture ? 0.0f : 1.0f;
                t[3] = 1.0f;
            }
        const GLuint inputHandle = MakeTextureRGBA32F(16, 16, texels);
        ffgl::Texture input{4, 4, 16, 16, inputHandle};
        ffgl::Texture* inputs[1] = {&input};
        const ffgl::ProcessOpenGL frame{1, inputs, output.GetFBOHandle()};

        glBindFramebuffer(GL_FRAMEBUFFER, output.GetFBOHandle());
        glViewport(0, 0, width, height);
        glClearColor(-1.f, -1.f, -1.f, -1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        effect.SetHostTime(time);
        EXPECT_EQ(effect.ProcessOpenGL(frame), FF_SUCCESS) << "t = " << time;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteTexture(inputHandle);
        EXPECT_EQ(TakeGLErrors(), "") << "t = " << time;

        const std::vector<float> read = ReadTarget(output);
        std::vector<Pixel> columns(kColumns);
        for (int c = 0; c < kColumns; ++c)
            for (int k = 0; k < 4; ++k)
                columns[c][k] = read[static_cast<size_t>(c) * 4 + static_cast<size_t>(k)];
        return columns;
    }

    FacilityEffect& effect;
    int width;
    int height;
    ffglex::Framebuffer output;
    bool initialised = false;
};

inline Pixel ReadTexel(const ffglex::Framebuffer& target, int x, int y) {
    Pixel texel{};
    ffglex::ScopedFBOBinding bind(target.GetFBOHandle());
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, texel.data());
    // The tests compare these to exact values: below FLT_MIN as llvmpipe's threads agree on it.
    for (float& v : texel)
        v = DrawnValue(v);
    return texel;
}

}  // namespace facilities_rig
