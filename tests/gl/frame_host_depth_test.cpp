// Hosts that composite in float: the depth is read from the host's input texture and framebuffer, every path
// of the picture keeps it, and a host that changes its depth between frames gets targets of the new depth.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/host_depth.h"
#include "gl/facilities_rig.h"
#include "sdk/scoped.h"
#include "support/gl_state.h"
#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

// Two ramps a float host keeps smooth: grey in the lower half, the kept hue in the upper half, 1024 steps each.
constexpr int kW = 1024;
constexpr int kH = 16;
constexpr int kGreyRow = 2;
constexpr int kHueRow = 13;
constexpr float kKeptHue[3] = {1.0f, 0.9f, 0.0f};

std::vector<float> Ramps() {
    std::vector<float> texels(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float t = (static_cast<float>(x) + 0.5f) / kW;
            float* texel = &texels[(static_cast<size_t>(y) * kW + x) * 4];
            for (int c = 0; c < 3; ++c)
                texel[c] = y < kH / 2 ? t : t * kKeptHue[c];
            texel[3] = 1.0f;
        }
    return texels;
}

GLuint MakeTexture(GLenum format, int width, int height, const float* texels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ffglex::Scoped2DTextureBinding bind(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, GL_FLOAT, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

TEST(HostDepth, FloatWhenTheInputOrTheDrawnColourBufferIsFloat) {
    TestGL();
    const GLuint rgba8 = MakeTexture(GL_RGBA8, 4, 4, nullptr), half = MakeTexture(GL_RGBA16F, 4, 4, nullptr),
                 full = MakeTexture(GL_RGBA32F, 4, 4, nullptr), unorm16 = MakeTexture(GL_RGBA16, 4, 4, nullptr);
    GLuint bare = 0, never = 0;
    glGenTextures(1, &bare);   // bound once, without storage
    glBindTexture(GL_TEXTURE_2D, bare);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenTextures(1, &never);   // a name, never a texture
    ffglex::Framebuffer fb8, fb16;
    ASSERT_TRUE(fb8.Allocate(4, 4, GL_RGBA8));
    ASSERT_TRUE(fb16.Allocate(4, 4, GL_RGBA16F));
    GLuint noDrawBuffer = 0, noAttachment = 0;
    glGenFramebuffers(1, &noDrawBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, noDrawBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, half, 0);
    glDrawBuffer(GL_NONE);
    glGenFramebuffers(1, &noAttachment);
    glBindFramebuffer(GL_FRAMEBUFFER, noAttachment);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const struct {
        const char* name;
        GLuint input;
        GLuint framebuffer;
        HostDepth depth;
    } cases[] = {
        {"8-bit input and framebuffer", rgba8, fb8.GetFBOHandle(), HostDepth::Bits8},
        {"half-float input", half, fb8.GetFBOHandle(), HostDepth::Float},
        {"float input", full, fb8.GetFBOHandle(), HostDepth::Float},
        {"half-float framebuffer", rgba8, fb16.GetFBOHandle(), HostDepth::Float},
        {"16-bit normalised input: not float", unorm16, fb8.GetFBOHandle(), HostDepth::Bits8},
        {"input without storage", bare, fb8.GetFBOHandle(), HostDepth::Bits8},
        {"input name that is no texture", never, fb8.GetFBOHandle(), HostDepth::Bits8},
        {"no input", 0, fb8.GetFBOHandle(), HostDepth::Bits8},
        {"float attachment that is not drawn", rgba8, noDrawBuffer, HostDepth::Bits8},
        {"framebuffer without attachments", rgba8, noAttachment, HostDepth::Bits8},
        {"default framebuffer of a context without a surface", rgba8, 0, HostDepth::Bits8},
        {"default framebuffer, float input", half, 0, HostDepth::Float},
    };
    for (const auto& c : cases) {
        glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, rgba8);   // a binding of the host's, which the query must leave
        const GLStateSnapshot before = GLStateSnapshot::Capture();
        EXPECT_EQ(QueryHostDepth(c.input), c.depth) << c.name;
        EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(before), "") << c.name;
        EXPECT_EQ(TakeGLErrors(), "") << c.name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        EXPECT_FALSE(glIsTexture(never)) << c.name << ": the query made a texture of the name";
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &noDrawBuffer);
    glDeleteFramebuffers(1, &noAttachment);
    fb8.Release();
    fb16.Release();
    for (GLuint texture : {rgba8, half, full, unorm16, bare, never})
        DeleteTexture(texture);
}

// A host of either depth around one picture: an input texture and a framebuffer of the viewport size, RGBA16F
// for the float host, RGBA8 for the other, so a test can switch between them from frame to frame.
class TwoDepthHost {
public:
    explicit TwoDepthHost(const std::vector<float>& picture) {
        TestGL();
        for (HostDepth depth : {HostDepth::Bits8, HostDepth::Float}) {
            const GLenum format = depth == HostDepth::Float ? GL_RGBA16F : GL_RGBA8;
            input[Slot(depth)] = MakeTexture(format, kW, kH, picture.data());
            EXPECT_TRUE(output[Slot(depth)].Allocate(kW, kH, format));
        }
    }
    ~TwoDepthHost() {
        for (int i = 0; i < 2; ++i) {
            DeleteTexture(input[i]);
            output[i].Release();
        }
    }
    TwoDepthHost(const TwoDepthHost&) = delete;
    TwoDepthHost& operator=(const TwoDepthHost&) = delete;

    // One frame of `effect` at host time t; answers the framebuffer as floats, or nothing when the frame failed
    // or changed the host's GL state.
    std::vector<float> Frame(FXBase& effect, HostDepth depth, double t) {
        ffglex::Framebuffer& target = output[Slot(depth)];
        glBindFramebuffer(GL_FRAMEBUFFER, target.GetFBOHandle());
        glViewport(0, 0, kW, kH);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        ffgl::Texture record{kW, kH, kW, kH, input[Slot(depth)]};
        ffgl::Texture* list[1] = {&record};
        effect.SetHostTime(t);
        const GLStateSnapshot before = GLStateSnapshot::Capture();
        const FFResult result = effect.ProcessOpenGL(ffgl::ProcessOpenGL{1, list, target.GetFBOHandle()});
        const std::string changed = GLStateSnapshot::Capture().DiffFrom(before);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(result, FF_SUCCESS);
        EXPECT_EQ(changed, "");
        if (result != FF_SUCCESS || !changed.empty())
            return {};
        return ReadTarget(target);
    }

private:
    static int Slot(HostDepth depth) { return depth == HostDepth::Float ? 1 : 0; }
    GLuint input[2] = {0, 0};
    ffglex::Framebuffer output[2];
};

// A test effect that shows its newest echo, captured at the viewport's size: the history on the picture's way.
constexpr const char kShowEcho[] = R"GLSL(
void main() { fragColor = echoAt(0, gl_FragCoord.xy / resolution); }
)GLSL";

using Settings = std::vector<std::pair<const char*, float>>;
using MakeEffect = std::function<std::unique_ptr<FXBase>()>;

MakeEffect Tintward(Settings settings) {
    return [settings] {
        auto probe = std::make_unique<TintwardProbe>();
        for (const auto& [name, value] : settings)
            probe->Set(name, value);
        return std::unique_ptr<FXBase>(std::move(probe));
    };
}

MakeEffect EchoEffect() {
    return [] {
        facilities_rig::FacilityConfig config;
        config.historyCount = 1;
        config.historyScale = 1.0f;
        return std::unique_ptr<FXBase>(new facilities_rig::FacilityEffect(config, kShowEcho));
    };
}

std::unique_ptr<FXBase> Initialised(const MakeEffect& make) {
    std::unique_ptr<FXBase> effect = make();
    EXPECT_EQ(effect->InitGL(ffgl::Viewport{0, 0, kW, kH}), FF_SUCCESS);
    return effect;
}

int Levels(const std::vector<float>& pixels, int row, int channel) {
    std::set<float> levels;
    for (int x = 0; x < kW; ++x)
        levels.insert(pixels[(static_cast<size_t>(row) * kW + x) * 4 + static_cast<size_t>(channel)]);
    return static_cast<int>(levels.size());
}

// The largest difference over the rows of both ramps, leaving `margin` columns at each end, where a picture
// drawn at a smaller size and stretched back is clamped differently.
double LargestDifference(const std::vector<float>& a, const std::vector<float>& b, int margin) {
    double worst = 0.0;
    for (int row : {kGreyRow, kHueRow})
        for (int x = margin; x < kW - margin; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (static_cast<size_t>(row) * kW + x) * 4 + static_cast<size_t>(c);
                worst = std::max(worst, std::fabs(static_cast<double>(DrawnValue(a[i])) - DrawnValue(b[i])));
            }
    return worst;
}

TEST(FloatHost, EveryPathKeepsHundredsOfLevelsOfBothRamps) {
    // What a path must show: the plain frame's picture, the input itself (the "Motion" mode shows the input
    // where nothing moves, the echo effect shows a copy of it), or only smooth ramps (a smaller render
    // stretched back).
    enum class Same { Plain, Input, Nothing };
    const struct Case {
        const char* name;
        MakeEffect make;
        Same same;
    } cases[] = {
        {"Person scope: the input stabiliser", Tintward({{"Scope", 1.0f}}), Same::Plain},
        {"Motion mode: stabiliser and reveal", Tintward({{"Motion_Mode", 1.0f}}), Same::Input},
        {"Render_Scale Full", Tintward({{"Render_Scale", 1.0f}}), Same::Plain},
        {"Render_Scale 75%", Tintward({{"Render_Scale", 2.0f}}), Same::Nothing},
        {"Render_Scale 50%", Tintward({{"Render_Scale", 3.0f}}), Same::Nothing},
        {"debris with a material, no piece on the ramps", Tintward({{"Material", 9.0f}, {"Debris", 1.0f}}),
         Same::Plain},
        {"debris below full render scale", Tintward({{"Material", 3.0f}, {"Debris", 1.0f}, {"Render_Scale", 3.0f}}),
         Same::Nothing},
        {"echo history of a test effect", EchoEffect(), Same::Input},
    };
    const std::vector<float> picture = Ramps();
    TwoDepthHost host(picture);
    constexpr int kFrames = 4;
    std::vector<float> plain;
    {
        std::unique_ptr<FXBase> effect = Initialised(Tintward({{"Scope", 0.0f}}));
        for (int frame = 0; frame < kFrames; ++frame)
            plain = host.Frame(*effect, HostDepth::Float, frame / 60.0);
        effect->DeInitGL();
    }
    ASSERT_FALSE(plain.empty());
    // The reference itself: the plain frame draws straight into the host's framebuffer.
    EXPECT_GT(Levels(plain, kGreyRow, 0), 600);
    EXPECT_GT(Levels(plain, kHueRow, 0), 600);
    for (const Case& c : cases) {
        std::unique_ptr<FXBase> effect = Initialised(c.make);
        std::vector<float> out;
        for (int frame = 0; frame < kFrames; ++frame)
            out = host.Frame(*effect, HostDepth::Float, frame / 60.0);
        effect->DeInitGL();
        ASSERT_FALSE(out.empty()) << c.name;
        // 8 bits anywhere on the way would leave at most 256.
        EXPECT_GT(Levels(out, kGreyRow, 0), 400) << c.name << ": grey ramp";
        EXPECT_GT(Levels(out, kHueRow, 0), 400) << c.name << ": red of the kept-hue ramp";
        EXPECT_GT(Levels(out, kHueRow, 1), 400) << c.name << ": green of the kept-hue ramp";
        if (c.same == Same::Plain) {
            EXPECT_LE(LargestDifference(out, plain, 0), 1e-3) << c.name;
        } else if (c.same == Same::Input) {
            EXPECT_LE(LargestDifference(out, picture, 0), 1e-3) << c.name;
        }
        EXPECT_EQ(TakeGLErrors(), "") << c.name;
    }
}

TEST(FloatHost, SwitchingDepthBetweenFramesMakesTheTargetsAnew) {
    const struct {
        const char* name;
        MakeEffect make;
    } cases[] = {
        {"stabiliser, reveal and a scaled render",
         Tintward({{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}})},
        {"debris", Tintward({{"Scope", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}})},
        {"echo history of a test effect", EchoEffect()},
    };
    // Long enough for the stabilisers to warm up again after each switch.
    constexpr int kFramesPerDepth = 4, kSettled = 2;
    const HostDepth depths[] = {HostDepth::Bits8, HostDepth::Float, HostDepth::Bits8, HostDepth::Float};
    TwoDepthHost host(Ramps());
    for (const auto& c : cases) {
        const GLObjectCensus census = GLObjectCensus::Take();
        std::unique_ptr<FXBase> switching = Initialised(c.make);
        std::vector<GLObjectCensus> held;
        double t = 0.0;
        for (HostDepth depth : depths) {
            // A fresh instance at this depth, from the switch on, shows what the switched one must show.
            std::unique_ptr<FXBase> fresh = Initialised(c.make);
            for (int frame = 0; frame < kFramesPerDepth; ++frame, t += 1.0 / 60.0) {
                const std::vector<float> out = host.Frame(*switching, depth, t);
                const std::vector<float> expected = host.Frame(*fresh, depth, t);
                ASSERT_FALSE(out.empty() || expected.empty()) << c.name;
                if (frame < kSettled)
                    continue;
                const char* at = depth == HostDepth::Float ? "float" : "8 bits";
                EXPECT_EQ(LargestDifference(out, expected, 0), 0.0) << c.name << ", frame " << frame << " at " << at;
                // Targets of the depth before would band the float host's ramps.
                EXPECT_EQ(Levels(out, kGreyRow, 0) > 256, depth == HostDepth::Float)
                    << c.name << ", frame " << frame << " at " << at;
            }
            fresh->DeInitGL();
            EXPECT_EQ(TakeGLErrors(), "") << c.name;
            held.push_back(GLObjectCensus::Take());
        }
        // The targets of one depth were replaced by those of the other, not added to them.
        EXPECT_EQ(held[2].ToString(), held[0].ToString()) << c.name;
        EXPECT_EQ(held[3].ToString(), held[1].ToString()) << c.name;
        switching->DeInitGL();
        EXPECT_EQ(GLObjectCensus::Take().ToString(), census.ToString()) << c.name;
    }
}

}  // namespace
