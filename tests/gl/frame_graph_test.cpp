// The frame runs only the passes whose outputs something of the frame reads: the pictures stay those of the frame
// that runs every pass, and a pass that comes back after frames without it starts as a fresh instance's does.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/background_compile.h"
#include "support/tintward_probe.h"

namespace {

using Settings = std::vector<std::pair<const char*, float>>;

// A keyed disc that moves a little every frame, so that the motion, the physics and the debris have work.
std::vector<float> MovingDisc(int n) {
    const float colour[3] = {0.9f, 0.4f, 0.1f};
    return KeyedDisc(64, 36, 24.0 + 2.5 * n, 18.0, 11.0, 2.0, colour);
}

// The same bits, with the float values below FLT_MIN that llvmpipe's threads flush or keep tile by tile taken
// as 0.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b, std::string* where) {
    if (a.size() != b.size()) {
        *where = "sizes differ";
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const float x = std::fabs(a[i]) < FLT_MIN ? 0.0f : a[i];
        const float y = std::fabs(b[i]) < FLT_MIN ? 0.0f : b[i];
        if (std::memcmp(&x, &y, sizeof x) != 0) {
            *where = "texel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                     std::to_string(a[i]) + " against " + std::to_string(b[i]);
            return false;
        }
    }
    return true;
}

std::unique_ptr<ProbeHost> MakeHost(const Settings& settings, bool cull) {
    auto host = std::make_unique<ProbeHost>(64, 36, 64, 36);
    host->plugin.Resize(ffgl::Viewport{0, 0, 480, 16});   // a small field keeps the frames cheap
    host->plugin.cullPasses = cull;
    // A material's build of the render draws within 1e-4 of the full render, and the driver decides when it
    // is ready: to the bit, both instances keep to the full render.
    host->plugin.debris.KeepToTheFullRenderForTest();
    for (const auto& [name, value] : settings)
        host->plugin.Set(name, value);
    return host;
}

bool Ran(const ProbeHost& host, FramePass pass) { return host.plugin.passRan[static_cast<int>(pass)]; }

int PassesRun(const ProbeHost& host) {
    int n = 0;
    for (int i = 0; i < kFramePassCount; ++i)
        n += host.plugin.passRan[i] ? 1 : 0;
    return n;
}

struct SettingCase {
    const char* name;
    Settings settings;
    bool allRead = false;   // the debris reads every field
};

const SettingCase kSettingCases[] = {
    {"defaults", {}},
    {"keep alone", {{"Inertia", 0.0f}}},
    {"person scope", {{"Scope", 1.0f}}},
    {"person scope without inertia", {{"Scope", 1.0f}, {"Inertia", 0.0f}}},
    {"motion mode", {{"Motion_Mode", 1.0f}, {"Inertia", 0.0f}}},
    {"studio and volume 3D", {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
    {"volume 3D without inertia", {{"Volume_3D", 1.0f}, {"Inertia", 0.0f}}},
    {"debris", {{"Material", 9.0f}, {"Debris", 1.0f}}, true},
    {"debris without inertia", {{"Material", 4.0f}, {"Debris", 1.0f}, {"Inertia", 0.0f}, {"Scope", 1.0f}}, true},
    {"render scale 50%", {{"Render_Scale", 3.0f}}},
    {"keyed, everything on", {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
};

// Every setting held from the first frame draws, frame by frame, what the frame that runs every pass draws: with
// the full program alone, and with the builds specialised to the settings, which the frame samples from once
// they are ready.
TEST(FrameGraph, CullingKeepsEveryPictureToTheBit) {
    struct Restore {
        ~Restore() { ffglex::HideBackgroundCompileForTest(false); }
    } restore;
    for (const bool builds : {false, true}) {
        ffglex::HideBackgroundCompileForTest(!builds);
        for (const SettingCase& c : kSettingCases) {
            SCOPED_TRACE(std::string(c.name) + (builds ? ", with builds" : ", full program"));
            auto culled = MakeHost(c.settings, true);
            auto every = MakeHost(c.settings, false);
            int fewer = 0;
            for (int n = 0; n < (builds ? 8 : 5); ++n) {
                culled->FillInput(MovingDisc(n));
                every->FillInput(MovingDisc(n));
                ASSERT_EQ(culled->Frame(n / 60.0), FF_SUCCESS);
                ASSERT_EQ(every->Frame(n / 60.0), FF_SUCCESS);
                std::string where;
                EXPECT_TRUE(SameBits(culled->Output(), every->Output(), &where)) << "frame " << n << ": " << where;
                fewer += PassesRun(*culled) < PassesRun(*every) ? 1 : 0;
            }
            // The positive control: some pass of each setting goes unread (the motion field, without debris).
            EXPECT_EQ(fewer > 0, !c.allRead);
        }
    }
}

// What a setting reads decides what runs: the motion field only for the debris (or an effect that samples it),
// the physics only while the inertia or a look reads it.
TEST(FrameGraph, TheFieldsRunWhileSomethingReadsThem) {
    struct Restore {
        ~Restore() { ffglex::HideBackgroundCompileForTest(false); }
    } restore;
    ffglex::HideBackgroundCompileForTest(true);   // the full program: what it samples does not change with time
    auto host = MakeHost({}, true);
    double t = 0.0;
    auto frame = [&] { ASSERT_EQ(host->Frame(t += 1.0 / 60), FF_SUCCESS); };
    frame();
    // The first frame runs every field, so that their programs' first draws come with the instance.
    EXPECT_TRUE(Ran(*host, FramePass::Motion) && Ran(*host, FramePass::Physics) && Ran(*host, FramePass::Mask));
    frame();
    EXPECT_FALSE(Ran(*host, FramePass::Motion));
    EXPECT_TRUE(Ran(*host, FramePass::Physics));
    host->plugin.Set("Inertia", 0.0f);
    frame();
    EXPECT_FALSE(Ran(*host, FramePass::Physics));
    EXPECT_TRUE(Ran(*host, FramePass::Mask));   // the full program samples the mask field for its looks
    host->plugin.Set("Material", 9.0f);
    host->plugin.Set("Debris", 1.0f);
    frame();
    EXPECT_TRUE(Ran(*host, FramePass::Motion) && Ran(*host, FramePass::Physics) && Ran(*host, FramePass::Debris));
    host->plugin.Set("Debris", 0.0f);
    host->plugin.Set("Volume_3D", 1.0f);   // the volume shading's look fields read the body velocity
    frame();
    EXPECT_FALSE(Ran(*host, FramePass::Motion));
    EXPECT_TRUE(Ran(*host, FramePass::Look) && Ran(*host, FramePass::Physics));
}

// The reach field runs only where it can spare the effect something: an input whose format has no alpha is
// opaque everywhere, so nothing in it is out of reach; with alpha it may be (here the full program draws, which
// reads the fields; a build that reads the picture alone goes without the field: see the test after this one).
TEST(FrameGraph, TheReachFieldRunsOnlyOverAPictureThatCanBeTransparent) {
    auto host = MakeHost({}, true);
    ASSERT_EQ(host->Frame(0.0), FF_SUCCESS);
    EXPECT_TRUE(Ran(*host, FramePass::Reach));
    std::vector<float> rgba = MovingDisc(0);
    std::vector<float> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    GLuint opaque = 0;
    glGenTextures(1, &opaque);
    glBindTexture(GL_TEXTURE_2D, opaque);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, 64, 36, 0, GL_RGB, GL_FLOAT, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLuint withAlpha = host->input.handle;
    host->input.handle = opaque;
    for (const float scope : {0.0f, 1.0f}) {
        host->plugin.Set("Scope", scope);
        ASSERT_EQ(host->Frame(scope + 1.0 / 60), FF_SUCCESS);
        EXPECT_FALSE(Ran(*host, FramePass::Reach)) << "scope " << scope;
    }
    // The same picture with a swizzle that reads its red as alpha can be transparent.
    glBindTexture(GL_TEXTURE_2D, opaque);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(host->Frame(3.0), FF_SUCCESS);
    EXPECT_TRUE(Ran(*host, FramePass::Reach));
    host->input.handle = withAlpha;
    glDeleteTextures(1, &opaque);
}

// A field that went unread for some frames and is read again starts as it does in a fresh instance: the instance
// switched to a setting draws, frame by frame, what an instance that had that setting from its first frame draws
// from the same pictures at the same times.
TEST(FrameGraph, AFieldReadAgainStartsAsAFreshInstancesDoes) {
    const Settings keep = {{"Inertia", 0.0f}};
    struct Case {
        const char* name;
        Settings after;
    };
    const Case cases[] = {
        {"inertia back", {{"Inertia", 1.0f}}},
        {"debris on", {{"Inertia", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}}},
        {"debris without inertia", {{"Material", 4.0f}, {"Debris", 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto switched = MakeHost(keep, true);
        // Until the build for "Inertia" 0 draws, the full program samples the mask field; then nothing does. The
        // driver builds it in its own threads, which a loaded machine may hold up for a while.
        int n = 0;
        for (; n < 1000 && (n < 2 || Ran(*switched, FramePass::Mask)); ++n) {
            switched->FillInput(MovingDisc(n));
            ASSERT_EQ(switched->Frame(n / 60.0), FF_SUCCESS);
            if (n >= 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(Ran(*switched, FramePass::Mask) || Ran(*switched, FramePass::Physics) ||
                     Ran(*switched, FramePass::Motion))
            << "no build without the mask field drew";
        // That build reads the picture alone, which the reach field's passes cost as much as they can spare it.
        EXPECT_FALSE(Ran(*switched, FramePass::Reach));
        for (int k = 0; k < 3; ++k, ++n) {   // a few frames more with the fields unread
            switched->FillInput(MovingDisc(n));
            ASSERT_EQ(switched->Frame(n / 60.0), FF_SUCCESS);
        }
        for (const auto& [name, value] : c.after)
            switched->plugin.Set(name, value);
        Settings fresh = keep;
        fresh.insert(fresh.end(), c.after.begin(), c.after.end());
        auto reference = MakeHost(fresh, true);
        for (int k = 0; k < 6; ++k, ++n) {
            switched->FillInput(MovingDisc(n));
            reference->FillInput(MovingDisc(n));
            ASSERT_EQ(switched->Frame(n / 60.0), FF_SUCCESS);
            ASSERT_EQ(reference->Frame(n / 60.0), FF_SUCCESS);
            EXPECT_TRUE(Ran(*switched, FramePass::Mask) && Ran(*switched, FramePass::Physics));
            std::string where;
            EXPECT_TRUE(SameBits(switched->Output(), reference->Output(), &where)) << "frame " << k << ": " << where;
        }
    }
}

}  // namespace
