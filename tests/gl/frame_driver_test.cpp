// The frame driver on real GL: failure rules, field sizes, internal render scale, time and beat values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "framework/fx_base.h"
#include "support/gl_state.h"
#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

TEST(FrameDriver, AFrameWithoutInputFailsAndChangesNothing) {
    ProbeHost host(32, 18, 32, 18);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});   // a small field keeps the frames cheap
    ASSERT_EQ(host.Frame(0.0), FF_SUCCESS);
    ASSERT_EQ(host.Frame(0.5), FF_SUCCESS);
    const auto& p = host.plugin;
    const double lastTime = p.clock.LastHostTime();
    const int stabIndex = p.maskField.Stabilised().index, physIndex = p.physicsField.Physics().index, warm = p.maskField.Warm().counter;
    const float bars = p.clock.Bars(), dt = p.clock.Dt();

    const std::vector<float> before = host.Output();
    host.plugin.SetHostTime(9.0);
    ffgl::ProcessOpenGL empty{0, nullptr, host.output.GetFBOHandle()};
    ffgl::Texture* none[1] = {nullptr};
    ffgl::ProcessOpenGL nullEntry{1, none, host.output.GetFBOHandle()};
    for (const ffgl::ProcessOpenGL* frame : {&empty, &nullEntry}) {
        glBindFramebuffer(GL_FRAMEBUFFER, host.output.GetFBOHandle());
        EXPECT_EQ(host.plugin.ProcessOpenGL(*frame), FF_FAIL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    EXPECT_EQ(p.clock.LastHostTime(), lastTime);
    EXPECT_EQ(p.maskField.Stabilised().index, stabIndex);
    EXPECT_EQ(p.physicsField.Physics().index, physIndex);
    EXPECT_EQ(p.maskField.Warm().counter, warm);
    EXPECT_EQ(p.clock.Bars(), bars);
    EXPECT_EQ(p.clock.Dt(), dt);
    EXPECT_TRUE(SameBits(host.Output(), before));   // nothing drawn
}

TEST(FrameDriver, FieldSizeFollowsTheHostViewportRecordAndResetsTheFields) {
    ProbeHost host(32, 18, 32, 18);
    const struct {
        int width, height, fieldHeight;
    } sizes[] = {{1920, 1080, 270}, {1080, 1920, 853}, {3840, 2160, 270}, {1024, 768, 360}, {10000, 100, 16}};
    double t = 0.0;
    for (const auto& s : sizes) {
        // Only the record changes; the GL viewport stays small so the test stays fast.
        host.plugin.Resize(ffgl::Viewport{0, 0, static_cast<uint32_t>(s.width), static_cast<uint32_t>(s.height)});
        ASSERT_EQ(host.Frame(t += 1.0 / 60.0), FF_SUCCESS);
        EXPECT_EQ(host.plugin.maskField.Size().width, 480);
        EXPECT_EQ(host.plugin.maskField.Size().height, s.fieldHeight) << s.width << "x" << s.height;
        EXPECT_EQ(host.plugin.maskField.Stabilised().Newest().Height(), s.fieldHeight);
        // A new field restarts the warm-ups (counted down once by this frame) and the frame step.
        EXPECT_EQ(host.plugin.maskField.Warm().counter, 1);
        EXPECT_EQ(host.plugin.physicsField.Warm().counter, 1);
        // The motion field, which nothing reads at the defaults, runs only on the instance's first frame; made
        // anew, it waits at 2 for a frame that reads it.
        const bool motionRan = host.plugin.passRan[static_cast<int>(FramePass::Motion)];
        EXPECT_EQ(motionRan, &s == &sizes[0]);
        EXPECT_EQ(host.plugin.motionField.Warm().counter, motionRan ? 1 : 2);
        EXPECT_FLOAT_EQ(host.plugin.clock.Dt(), 1.0f / 60.0f);
    }
    // A change that keeps the field height recreates nothing.
    host.plugin.Resize(ffgl::Viewport{0, 0, 2000, 4000});
    ASSERT_EQ(host.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    const GLuint texture = host.plugin.maskField.Stabilised().target[0].GetTextureHandle();
    host.plugin.Resize(ffgl::Viewport{0, 0, 1000, 2000});
    ASSERT_EQ(host.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    EXPECT_EQ(host.plugin.maskField.Stabilised().target[0].GetTextureHandle(), texture);
    EXPECT_EQ(host.plugin.maskField.Warm().counter, 0);
}

// One host runs through all the steps, so each row depends on the time and phase left by the row
// before it; rows can't be reordered or removed on their own.
TEST(FrameDriver, TimeStepAndBeatClockAcrossFrames) {
    ProbeHost host(16, 16, 16, 16);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
    struct Step {
        double time;
        float phase;
        float dt;
        float bars;
    };
    // A step of zero or a negative one becomes 1/60, and the 1-second gap is cut to 1/15. A bar is
    // counted when the phase drops far, as in 0.90 to 0.05 or 0.95 to 0.01; the drop of 0.4 in the
    // fourth row is too small.
    const Step steps[] = {
        {10.0, 0.90f, 1.0f / 60.0f, 0.0f},       // first frame
        {10.0, 0.05f, 1.0f / 60.0f, 1.0f},       // time stands still; the bar wrapped
        {11.0, 0.60f, 1.0f / 15.0f, 1.0f},       // a 1-second gap
        {10.5, 0.20f, 1.0f / 60.0f, 1.0f},       // backwards; 0.6 -> 0.2 is no wrap
        {10.5 + 1.0 / 30.0, 0.95f, static_cast<float>(1.0 / 30.0), 1.0f},
        {10.5 + 2.0 / 30.0, 0.01f, static_cast<float>(1.0 / 30.0), 2.0f},
    };
    for (const Step& s : steps) {
        host.plugin.SetBeatInfo(120.0f, s.phase);
        ASSERT_EQ(host.Frame(s.time), FF_SUCCESS);
        EXPECT_NEAR(host.plugin.clock.Dt(), s.dt, 1e-6) << s.time;
        // Bars() holds whole bars without the phase, so the values are exact in a float and need
        // no tolerance.
        EXPECT_EQ(host.plugin.clock.Bars(), s.bars) << s.time;
    }
}

// An effect that shows the values the driver hands it: resolution and the beat clock.
class UniformProbe : public FXBase {
public:
    // The divisors keep the values within 0 to 1, so they also survive an 8-bit target: a width of
    // 64 is written as 0.064 and a beat clock of 0.25 as 0.025.
    UniformProbe() {
        SetupEffect("\nvoid main()\n{\n    fragColor = vec4(resolution / 1000.0, beatClock / 10.0, 1.0);\n}\n", false,
                    0, 2);
    }
    using FXBase::scaledOutput;
    using Plugin::GetParam;

protected:
    FFResult Render(const ffgl::ProcessOpenGL& frame) override { return FXBase::Render(frame); }
};

// The colour is the same over the whole picture, so upscaling can't alter it and the first pixel
// is enough to tell which resolution the shader was given.
TEST(FrameDriver, HalfRenderScaleDrawsIntoAScaledTargetAndUpscales) {
    TestGL();
    UniformProbe probe;
    ffglex::Framebuffer output;
    ASSERT_TRUE(output.Allocate(64, 36, GL_RGBA32F));
    ASSERT_EQ(probe.InitGL(ffgl::Viewport{0, 0, 64, 36}), FF_SUCCESS);
    GLuint inputTexture = MakeTextureRGBA32F(8, 8, std::vector<float>(8 * 8 * 4, 1.0f));
    ffgl::Texture input{8, 8, 8, 8, inputTexture};
    ffgl::Texture* list[1] = {&input};
    ffgl::ProcessOpenGL frame{1, list, output.GetFBOHandle()};

    // Binds the output and its viewport before each frame, as a host would. The phase is 0.25 in
    // both runs, so no bar wraps between them and the beat clock stays at 0.25.
    auto run = [&](float renderScale) {
        probe.GetParam("Render_Scale")->SetValue(renderScale);
        probe.SetBeatInfo(120.0f, 0.25f);
        glBindFramebuffer(GL_FRAMEBUFFER, output.GetFBOHandle());
        glViewport(0, 0, 64, 36);
        EXPECT_EQ(probe.ProcessOpenGL(frame), FF_SUCCESS);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ReadTarget(output);
    };
    std::vector<float> pixels = run(3.0f);   // "50%"
    EXPECT_EQ(probe.scaledOutput.Size().width, 32);
    EXPECT_EQ(probe.scaledOutput.Size().height, 18);
    // The scaled target is RGBA8, so values carry 1/255 steps.
    EXPECT_NEAR(pixels[0], 0.032f, 1.0f / 255.0f);
    EXPECT_NEAR(pixels[1], 0.018f, 1.0f / 255.0f);
    EXPECT_NEAR(pixels[2], 0.025f, 1.0f / 255.0f);

    pixels = run(1.0f);   // "Full": drawn directly with the host's resolution, in float
    // The tight tolerance also shows that the 8-bit target was bypassed: 0.064 stored in 8 bits
    // becomes 16/255 = 0.0627, which is off by more than 0.001.
    EXPECT_NEAR(pixels[0], 0.064f, 1e-6);
    EXPECT_NEAR(pixels[1], 0.036f, 1e-6);
    EXPECT_EQ(TakeGLErrors(), "");

    probe.DeInitGL();
    output.Release();
    DeleteTexture(inputTexture);
}

TEST(FrameDriver, PaddedInputIsSampledOnlyInsideThePicture) {
    // A 12x6 picture inside a 16x8 texture whose padding is loud: none of it may reach the output.
    ProbeHost host(24, 12, 12, 6, 16, 8);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
    std::vector<float> texels(16 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Rows are 16 texels long, padding included, with four floats per texel: x = 11, y =
            // 5, the last picture texel, starts at (5 * 16 + 11) * 4 = 364.
            float* t = &texels[(static_cast<size_t>(y) * 16 + x) * 4];
            const bool inside = x < 12 && y < 6;
            t[0] = inside ? 0.3f : 1.0f;
            t[1] = inside ? 0.3f : 0.0f;
            t[2] = inside ? 0.3f : 1.0f;
            t[3] = 1.0f;
        }
    // Overwrites the contents of the host's own texture, so the handle and sizes in its input
    // record stay valid.
    glBindTexture(GL_TEXTURE_2D, host.inputTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 8, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    host.plugin.Set("Studio_3D", 1.0f);
    host.plugin.Set("Scope", 1.0f);
    // The warm-up counters read 1 after the first frame and 0 after the second, so the third
    // frame, the one that is read back, starts with warmed-up fields.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(host.Frame(i / 60.0), FF_SUCCESS);
    const std::vector<float> out = host.Output();
    for (size_t i = 0; i < out.size(); i += 4) {
        // Grey in, grey out: magenta padding would show as a red-blue imbalance.
        EXPECT_NEAR(out[i], out[i + 2], 0.02f) << "texel " << i / 4;
        // Premultiplied colour can't exceed its alpha; the small slack is for float rounding.
        EXPECT_LE(out[i], out[i + 3] + 1e-6f);
    }
}

// A host that leaves state set: the frame sets its own and hands the host's back on every way out of it, a
// refusal and an exception included (the picture of a finished frame is the module tests' concern).
struct CarelessHost {
    // Creates the objects that Leave() binds later, and leaves none of the samplers or the buffer
    // bound itself.
    CarelessHost() {
        glGenSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glGenBuffers(1, &unpack);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
        // Must come before the texture is made: while an unpack buffer is bound, GL reads the
        // pixel pointer of an upload as an offset into that buffer.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        texture = MakeTextureRGBA8(1, 1, {1, 2, 3, 4});
    }
    ~CarelessHost() {
        glDeleteSamplers(1, &sampler);
        glDeleteBuffers(1, &unpack);
        DeleteTexture(texture);
    }
    // Each setting would spoil a frame that relied on defaults: the colour mask drops red and
    // blue, the discard stops all rasterising, and the clip control flips the picture vertically.
    void Leave() const {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glEnable(GL_SCISSOR_TEST);
        glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glEnable(GL_FRAMEBUFFER_SRGB);
        glEnable(GL_RASTERIZER_DISCARD);
        glBindSampler(0, sampler);
        glBindSampler(1, sampler);
        // Bound before the switch to unit 3, so the texture sits on the unit that was active on
        // entry, while code that binds without choosing a unit would hit unit 3.
        glBindTexture(GL_TEXTURE_2D, texture);
        glActiveTexture(GL_TEXTURE3);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }
    // Puts back GL's defaults, not values saved earlier. A setting added to Leave() needs its
    // counterpart here, or it leaks into the next round and later tests.
    void TidyUp() const {
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_RASTERIZER_DISCARD);
        glBindSampler(0, 0);
        glBindSampler(1, 0);
        // Unit 0 has to be active first; otherwise the unbind would act on unit 3 and leave the
        // texture bound on unit 0.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    GLuint sampler = 0, unpack = 0, texture = 0;
};

// An allocation hook that returns false refuses the target. It keeps no state, so it is installed
// with a null user pointer.
bool RefuseEveryTarget(int, int, GLenum, void*) { return false; }

TEST(FrameDriver, AFrameThatFailsOrThrowsHandsTheHostItsStateBack) {
    ProbeHost host(32, 18, 32, 18);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
    const CarelessHost careless;
    // Each arrange needs its undo, because the allocation hook is shared by all framebuffers, not
    // owned by this plugin. Between the two calls the loop uses only EXPECT: an ASSERT would
    // return early and leave the hook installed.
    const struct {
        const char* name;
        std::function<void()> arrange, undo;
    } ways[] = {
        {"field targets refused", [] { ffglex::Framebuffer::SetAllocationHook(&RefuseEveryTarget, nullptr); },
         [] { ffglex::Framebuffer::SetAllocationHook(nullptr, nullptr); }},
        {"a throw after the fields", [&] { host.plugin.fieldsReady = [] { throw std::runtime_error("refused"); }; },
         [&] { host.plugin.fieldsReady = nullptr; }},
    };
    double t = 0.0;
    for (const auto& way : ways) {
        // From the start: the refusal hits targets the frame makes for the first time.
        host.plugin.DeInitGL();
        ASSERT_EQ(host.plugin.InitGL(ffgl::Viewport{0, 0, 480, 16}), FF_SUCCESS);
        // Comes after InitGL so that initialisation succeeds and only the frame meets the failure.
        way.arrange();
        glBindFramebuffer(GL_FRAMEBUFFER, host.output.GetFBOHandle());
        glViewport(0, 0, host.width, host.height);
        careless.Leave();
        // Taken after the output, viewport and careless settings are in place, so the comparison
        // covers those as well.
        const GLStateSnapshot left = GLStateSnapshot::Capture();
        ffgl::Texture* list[1] = {&host.input};
        ffgl::ProcessOpenGL frame{1, list, host.output.GetFBOHandle()};
        host.plugin.SetHostTime(t += 0.1);
        bool threw = false;
        // Starts as success, so a frame that neither throws nor reports failure fails the check
        // below. After a throw it is never assigned, which is why `threw` is tracked separately.
        FFResult result = FF_SUCCESS;
        try {
            result = host.plugin.ProcessOpenGL(frame);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_TRUE(threw || result == FF_FAIL) << way.name;
        EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(left), "") << way.name;
        // Only after the comparison, since tidying changes the very state being compared.
        careless.TidyUp();
        way.undo();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(TakeGLErrors(), "") << way.name;
    }
}

}  // namespace
