// The effect's early return where nothing within reach of a pixel is other than transparent, the reach stencil
// that keeps the effect program off those pixels, and the still body's draw by a build without the inertia's
// low-pass: every frame of clips of real footage (scripts/fetch-footage), of a keyed subject made here that moves
// and then stands still and of the same made opaque, under the bench's profiles and each switch, drawn with the
// reach field (with and without the stencil) and with it forced off, must be the same to the bit (values below
// FLT_MIN taken as 0: support/same_bits.h). A reach one texel narrower than the program's reads must not be, nor a
// low-pass disc's reach far too narrow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/footage_clips.h"
#include "support/gl_state.h"
#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

constexpr int kW = 400, kH = 225;
constexpr int kFrames = 12;

// A keyed subject made here: an orange disc with a soft edge and a darker band, crossing a fifth of the frame
// fast enough for the inertia to reach its length limit, then standing still while the spring swings back.
std::vector<std::vector<float>> DashThenStand() {
    std::vector<std::vector<float>> clip;
    const float orange[3] = {1.0f, 0.45f, 0.1f};
    for (int f = 0; f < kFrames; ++f) {
        const double x = 90.0 + 26.0 * std::min(f, 5);
        std::vector<float> texels = KeyedDisc(kW, kH, x, 110.0, 46.0, 6.0, orange);
        for (int y = 100; y < 116; ++y)
            for (int px = 0; px < kW; ++px)
                for (int c = 0; c < 3; ++c)
                    texels[(static_cast<size_t>(y) * kW + px) * 4 + c] *= 0.5f;
        clip.push_back(std::move(texels));
    }
    return clip;
}

const FootageClip kMadeHere{"dash, then stand", nullptr, 0.0};
// The same made opaque: nothing is out of reach, and the body is still wherever the spring has not reached.
const FootageClip kOpaqueMadeHere{"opaque dash", nullptr, 0.0};

std::vector<std::vector<float>> Frames(const FootageClip& clip, bool* standIn) {
    std::vector<std::vector<float>> frames;
    if (clip.file)
        frames = FootageFrames(clip.file, clip.start, kFrames, kW, kH);
    *standIn = clip.file && frames.empty();
    if (!frames.empty())
        return frames;
    frames = DashThenStand();
    if (std::strcmp(clip.name, kOpaqueMadeHere.name) == 0)
        for (std::vector<float>& frame : frames)
            for (size_t i = 3; i < frame.size(); i += 4)
                frame[i] = 1.0f;
    return frames;
}

using Settings = std::vector<std::pair<const char*, float>>;

struct Named {
    const char* name;
    Settings settings;
};
const Named kSettings[] = {
    {"keyed", {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}}},
    {"debris",
     {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1},
      {"Material", 9}, {"Debris", 1}}},
    {"default", {}},
    {"Motion mode", {{"Scope", 1}, {"Motion_Mode", 1}}},
    {"Volume_3D 1", {{"Scope", 1}, {"Volume_3D", 1}}},
    {"Studio_3D 1", {{"Scope", 1}, {"Studio_3D", 1}}},
    {"Inertia 2", {{"Scope", 1}, {"Inertia", 2}, {"Studio_3D", 0.5f}}},
};

struct Comparison {
    int framesDiffering = 0;
    size_t channelsDiffering = 0;
    // Channels whose bits differ only where one side is below FLT_MIN, which the comparison takes as 0.
    size_t channelsBelowFltMin = 0;
    size_t channels = 0;
    // Field texels the reach left out on the last frame, and those within reach whose low-pass disc is still,
    // of all.
    size_t unreached = 0;
    size_t still = 0;
    size_t fieldTexels = 0;
    // Frames in which the build without the inertia's low-pass drew the still pixels.
    int stillDraws = 0;
};

// The share of the reach field's texels that say nothing is within reach (b of the texture "physDisp" binds).
void CountUnreached(TintwardProbe& plugin, Comparison& result) {
    std::vector<float> texels = ReadTarget(plugin.reach.Combined());
    result.fieldTexels = texels.size() / 4;
    result.unreached = 0;
    result.still = 0;
    for (size_t i = 2; i < texels.size(); i += 4) {
        result.unreached += DrawnValue(texels[i]) == 0.0f;
        result.still += texels[i] == 0.5f;
    }
}

// How the pixels out of reach are spared: the stencil that keeps the program from running there (with the
// program's own early return for the pixels it lets through), or the early return alone.
enum class Skip { Stencil, EarlyReturn };

// How an instance under test draws, beside the reference, which draws with the reach field forced off.
struct Form {
    Skip skip = Skip::Stencil;
    int narrower = 0;       // texels the reach falls short of the program's reads
    int discNarrower = 0;   // the same for the inertia low-pass disc's reach
    bool packedStencil = false;
};

// The clip drawn in each form and with the reach field forced off, frame by frame: one comparison a form, all
// against the one reference render.
std::vector<Comparison> Compare(const std::vector<std::vector<float>>& clip, const Settings& settings,
                                const std::vector<Form>& forms) {
    auto full = std::make_unique<ProbeHost>(kW, kH, kW, kH);
    full->plugin.reach.ForceOff(true);
    std::vector<std::unique_ptr<ProbeHost>> tried;
    for (const Form& form : forms) {
        tried.push_back(std::make_unique<ProbeHost>(kW, kH, kW, kH));
        TintwardProbe& plugin = tried.back()->plugin;
        plugin.reach.WidenForTest(-form.narrower);
        plugin.reach.WidenDiscForTest(-form.discNarrower);
        // The still body's draw, which pays from a larger size on, at this test's size as well.
        plugin.stillBodyPixels = 0.0;
        plugin.reachStencil.ForceOff(form.skip == Skip::EarlyReturn);
        if (form.packedStencil)
            plugin.reachStencil.UsePackedForTest();
    }
    std::vector<ProbeHost*> hosts{full.get()};
    for (const std::unique_ptr<ProbeHost>& host : tried)
        hosts.push_back(host.get());
    for (ProbeHost* host : hosts) {
        for (const auto& [name, value] : settings)
            host->plugin.Set(name, value);
        // Debris: the material's build is close to the full render, not the same to the bit, and when each
        // instance takes it up is the background compile's choice.
        host->plugin.debris.KeepToTheFullRenderForTest();
    }
    std::vector<Comparison> results(forms.size());
    double t = 0.0;
    for (const std::vector<float>& frame : clip) {
        t += 1.0 / 24.0;
        full->FillInput(frame);
        EXPECT_EQ(full->Frame(t), FF_SUCCESS);
        const std::vector<float> reference = full->Output();
        for (size_t f = 0; f < tried.size(); ++f) {
            ProbeHost& host = *tried[f];
            Comparison& result = results[f];
            host.FillInput(frame);
            EXPECT_EQ(host.Frame(t), FF_SUCCESS);
            const std::vector<float> drawn = host.Output();
            const size_t differing = ChannelsDiffering(drawn, reference);
            result.channelsDiffering += differing;
            result.channelsBelowFltMin += ChannelsDifferingOnlyBelowFltMin(drawn, reference);
            result.channels += drawn.size();
            result.framesDiffering += differing > 0;
            result.stillDraws += host.plugin.effectVariants.DrawnWithoutInertia() != 0;
        }
    }
    for (size_t f = 0; f < tried.size(); ++f)
        CountUnreached(tried[f]->plugin, results[f]);
    return results;
}

Comparison Compare(const std::vector<std::vector<float>>& clip, const Settings& settings, const Form& form = {}) {
    return Compare(clip, settings, std::vector<Form>{form}).front();
}

const FootageClip kClips[] = {kDancerClip, kWalkersClip, kLaunchClip, kMadeHere, kOpaqueMadeHere};

// One clip a test (its index in kClips), so that a run spreads the clips over its cores: each draws every setting
// in both forms.
class EveryClip : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryClip, TheEarlyReturnDrawsWhatTheFullProgramDrawsToTheBit) {
    const FootageClip& clip = kClips[GetParam()];
    bool standIn = false;
    const std::vector<std::vector<float>> frames = Frames(clip, &standIn);
    const Skip skips[] = {Skip::Stencil, Skip::EarlyReturn};
    for (const Named& s : kSettings) {
        const std::vector<Comparison> both = Compare(frames, s.settings, {Form{skips[0]}, Form{skips[1]}});
        for (size_t k = 0; k < both.size(); ++k) {
            const Comparison& c = both[k];
            const char* form = skips[k] == Skip::Stencil ? "stencil" : "return";
            const double texels = static_cast<double>(std::max<size_t>(1, c.fieldTexels));
            std::printf("[ reach ] %-17s %-12s %-7s %2d of %d frames differ (%zu channels, %zu more only below "
                        "FLT_MIN); %5.1f%% of the field out of reach, %5.1f%% still (%d frames drew it without the "
                        "low-pass)%s\n",
                        clip.name, s.name, form, c.framesDiffering, kFrames, c.channelsDiffering,
                        c.channelsBelowFltMin, 100.0 * static_cast<double>(c.unreached) / texels,
                        100.0 * static_cast<double>(c.still) / texels, c.stillDraws,
                        standIn ? " (footage missing: the subject made here instead)" : "");
            EXPECT_EQ(c.framesDiffering, 0) << clip.name << ", " << s.name << ", " << form;
        }
    }
}

// The clip's name in letters and digits, words joined by '_'.
std::string ClipTestName(const ::testing::TestParamInfo<size_t>& clip) {
    std::string name;
    bool gap = false;
    for (const char* c = kClips[clip.param].name; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            gap = true;
            continue;
        }
        if (gap && !name.empty())
            name += '_';
        name += *c;
        gap = false;
    }
    return name;
}
INSTANTIATE_TEST_SUITE_P(ReachField, EveryClip, ::testing::Range<size_t>(0, std::size(kClips)), ClipTestName);

// The keyed clips leave most of the field out of reach, so the comparison above compares skipped pixels; the
// opaque ones none.
TEST(ReachField, KeyedSubjectsLeaveTheTransparentRestOutOfReach) {
    bool standIn = false;
    const Comparison keyed = Compare(Frames(kMadeHere, &standIn), kSettings[0].settings);
    EXPECT_GT(keyed.unreached, keyed.fieldTexels / 2);
    EXPECT_LT(keyed.unreached, keyed.fieldTexels);
    const Comparison opaque = Compare(Frames(kWalkersClip, &standIn), kSettings[2].settings);
    if (!standIn) {
        EXPECT_EQ(opaque.unreached, 0u);
    }
}

// A driver that takes no stencil without depth gets the packed format: the same picture, out of reach and still.
TEST(ReachField, TheStencilInThePackedFormatDrawsTheSame) {
    bool standIn = false;
    for (const FootageClip* clip : {&kMadeHere, &kOpaqueMadeHere}) {
        Form packed;
        packed.packedStencil = true;
        const Comparison c = Compare(Frames(*clip, &standIn), kSettings[0].settings, packed);
        EXPECT_EQ(c.framesDiffering, 0) << clip->name;
        EXPECT_GT(c.stillDraws, 0) << clip->name;
    }
}

// A host framebuffer with a stencil and depth buffer of its own, and stencil state of its own left set: the
// frame draws the same picture as with the reach field off, writes nothing into the host's stencil or depth, and
// leaves the host's stencil state as it found it.
TEST(ReachField, TheHostsStencilAndDepthAreLeftAlone) {
    bool standIn = false;
    const std::vector<std::vector<float>> frames = Frames(kMadeHere, &standIn);
    auto reach = std::make_unique<ProbeHost>(kW, kH, kW, kH);
    auto full = std::make_unique<ProbeHost>(kW, kH, kW, kH);
    full->plugin.reach.ForceOff(true);
    for (ProbeHost* host : {reach.get(), full.get()})
        for (const auto& [name, value] : kSettings[0].settings)
            host->plugin.Set(name, value);
    GLuint depthStencil = 0;
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, reach->output.GetFBOHandle());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearStencil(0x5A);
    glClearDepth(0.25);
    glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The host's stencil state, none of it a fresh context's.
    glStencilFuncSeparate(GL_FRONT, GL_GREATER, 3, 0x0F);
    glStencilFuncSeparate(GL_BACK, GL_LEQUAL, 7, 0xF0);
    glStencilOpSeparate(GL_FRONT, GL_INCR, GL_DECR, GL_INVERT);
    glStencilOpSeparate(GL_BACK, GL_ZERO, GL_INCR_WRAP, GL_DECR_WRAP);
    glStencilMaskSeparate(GL_FRONT, 0x33);
    glStencilMaskSeparate(GL_BACK, 0xCC);
    glClearStencil(0x11);
    glViewport(0, 0, kW, kH);   // as the host sets it for each frame
    const GLStateSnapshot before = GLStateSnapshot::Capture();
    double t = 0.0;
    for (const std::vector<float>& frame : frames) {
        t += 1.0 / 24.0;
        reach->FillInput(frame);
        full->FillInput(frame);
        ASSERT_EQ(reach->Frame(t), FF_SUCCESS);
        ASSERT_EQ(full->Frame(t), FF_SUCCESS);
        EXPECT_TRUE(SameBits(reach->Output(), full->Output()));
        EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(before), "");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, reach->output.GetFBOHandle());
    std::vector<GLuint> packed(static_cast<size_t>(kW) * kH);
    glReadPixels(0, 0, kW, kH, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    size_t touched = 0;
    const GLuint depthBits = static_cast<GLuint>(std::lround(0.25 * 16777215.0));
    for (GLuint v : packed)
        touched += (v & 0xFFu) != 0x5Au || (v >> 8) != depthBits;
    EXPECT_EQ(touched, 0u);
    glDeleteRenderbuffers(1, &depthStencil);
    // A fresh context's state again, for the tests after this one.
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0xFFFFFFFFu);
    glClearStencil(0);
    glClearDepth(1.0);
    EXPECT_EQ(TakeGLErrors(), "");
}

// Over an opaque picture whose body has come to rest in most places, the still pixels are drawn by the build
// without the low-pass once it is ready (the driver's background compile decides when), so the comparison above
// compares that draw too.
TEST(ReachField, AStillBodyIsDrawnWithoutTheLowPass) {
    bool standIn = false;
    const Comparison c = Compare(Frames(kOpaqueMadeHere, &standIn), kSettings[2].settings);
    EXPECT_EQ(c.framesDiffering, 0);
    EXPECT_EQ(c.unreached, 0u);
    EXPECT_GT(c.still, c.fieldTexels / 2);
    EXPECT_GT(c.stillDraws, 0);
}

// The positive control: a reach one texel narrower than the one derived from the program's offsets leaves out
// pixels that the program draws (the Studio 3D shadow reaches farthest there), and the comparison catches it.
TEST(ReachField, AReachOneTexelTooNarrowFailsTheComparison) {
    bool standIn = false;
    Form narrower;
    narrower.narrower = 1;
    const Comparison c = Compare(Frames(kMadeHere, &standIn), {{"Scope", 1}, {"Studio_3D", 1}}, narrower);
    std::printf("[ reach ] one texel narrower: %d of %d frames differ (%zu channels)\n", c.framesDiffering, kFrames,
                c.channelsDiffering);
    EXPECT_GT(c.framesDiffering, 0);
}

// The same for the still body. A tap at the rim of the disc weighs one eleventh of the low-pass, so displacement
// that only the outer taps reach rarely lifts it over the dead zone's lower edge, and a disc reach a few texels
// short still draws the same picture here; a reach of two texels (instead of fourteen) does not.
TEST(ReachField, ADiscReachFarTooNarrowFailsTheComparison) {
    bool standIn = false;
    Form discNarrower;
    discNarrower.discNarrower = 12;
    const Comparison c = Compare(Frames(kOpaqueMadeHere, &standIn), kSettings[2].settings, discNarrower);
    std::printf("[ reach ] disc reach 12 texels narrower: %d of %d frames differ (%zu channels)\n",
                c.framesDiffering, kFrames, c.channelsDiffering);
    EXPECT_GT(c.framesDiffering, 0);
}

}  // namespace
