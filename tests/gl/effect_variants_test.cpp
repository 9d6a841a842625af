// Builds of the effect program specialised to the parameters: the same picture as the full program for every
// combination of switched-off parts, drawn by their own build or by one fixing fewer of them, and a switch that
// never makes a frame wait for more than one build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/background_compile.h"
#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

constexpr int kW = 48;
constexpr int kH = 27;

// A keyed disc in a saturated kept hue moving across a transparent ground, so every part has work to do.
std::vector<float> MovingDisc(int frame) {
    return KeyedDisc(kW, kH, 14.0 + 3.0 * frame, kH * 0.5, 10.0, 3.0, {1.0f, 0.75f, 0.1f});
}

TEST(EffectVariants, EveryBuildDrawsWhatTheFullProgramDrawsWhereverTheParametersItFixesAreOff) {
    ProbeHost specialised(kW, kH, kW, kH);
    ProbeHost full(kW, kH, kW, kH);
    full.plugin.effectVariants.Limit(0);
    for (ProbeHost* host : {&specialised, &full}) {
        // A build that samples fewer fields lets the frame skip them, and a field read again starts over; the
        // builds are held to the full program here with the same fields formed on both sides
        // (tests/gl/frame_graph_test.cpp holds the skipping to the frame that runs every pass).
        host->plugin.cullPasses = false;
        host->plugin.Set("Scope", 1.0f);
        host->plugin.Set("Sat_Boost", 1.6f);
    }
    // Bit i of the case switches part i off: "Studio_3D", "Volume_3D", "Motion_Mode", "Inertia".
    const char* const names[4] = {"Studio_3D", "Volume_3D", "Motion_Mode", "Inertia"};
    const float on[4] = {1.0f, 0.8f, 1.0f, 2.0f};
    auto& variants = specialised.plugin.effectVariants;
    int frame = 0;
    for (unsigned off = 0; off < 16; ++off) {
        for (ProbeHost* host : {&specialised, &full})
            for (int i = 0; i < 4; ++i)
                host->plugin.Set(names[i], (off >> i) & 1u ? 0.0f : on[i]);
        ASSERT_EQ(variants.Key(), off);
        // The build for exactly these parts, and every build fixing fewer of them, which is what draws while
        // the exact one is not ready yet.
        for (unsigned fixed = off;; fixed = (fixed - 1) & off) {
            variants.Limit(fixed);
            // The first frame may start the build while an earlier one draws; the next ones draw the build.
            for (int k = 0; k < 3; ++k, ++frame) {
                specialised.FillInput(MovingDisc(frame % 8));
                full.FillInput(MovingDisc(frame % 8));
                ASSERT_EQ(specialised.Frame(frame / 60.0), FF_SUCCESS);
                ASSERT_EQ(full.Frame(frame / 60.0), FF_SUCCESS);
                EXPECT_TRUE(SameBits(specialised.Output(), full.Output()))
                    << "parts off " << off << ", build fixing " << fixed << " (drawn " << variants.Drawn()
                    << "), frame " << k;
            }
            EXPECT_EQ(variants.Drawn(), fixed) << "parts off " << off;
            if (fixed == 0)
                break;
        }
    }
}

TEST(EffectVariants, ASwitchStartsOneBuildAndAReadyBuildItAgreesWithDrawsUntilItIsReady) {
    ProbeHost host(kW, kH, kW, kH);
    auto& variants = host.plugin.effectVariants;
    // Without the stencil no build is readied for the still body's draw (the defaults' with "Inertia" fixed at
    // 0), which would otherwise be ready before the switch to it below.
    host.plugin.reachStencil.ForceOff(true);
    // Defaults: no 3D, no volume, no motion reveal; inertia on.
    const unsigned defaults = variants.Key();
    ASSERT_NE(defaults, 0u);
    EXPECT_EQ(variants.StateOf(defaults), ffglex::Shader::BuildState::kNone);
    ASSERT_EQ(host.Frame(0.0), FF_SUCCESS);
    EXPECT_NE(variants.StateOf(defaults), ffglex::Shader::BuildState::kNone);
    double t = 0.0;
    for (int k = 0; k < 3 && variants.Drawn() != defaults; ++k)
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    ASSERT_EQ(variants.Drawn(), defaults);

    // Switching one more part off: the defaults' build draws until the new one is ready, not the full program.
    host.plugin.Set("Inertia", 0.0f);
    const unsigned fewer = variants.Key();
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_NE(variants.StateOf(fewer), ffglex::Shader::BuildState::kNone);
    EXPECT_EQ(variants.Drawn(), defaults);
    host.plugin.Set("Inertia", 1.0f);

    // Two parameters switched in one go still cost one build, of the combination they make.
    host.plugin.Set("Studio_3D", 0.7f);
    host.plugin.Set("Inertia", 0.0f);
    const unsigned switched = variants.Key();
    int started = 0;
    for (unsigned key = 1; key < 16; ++key)
        started += variants.StateOf(key) != ffglex::Shader::BuildState::kNone;
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    // No ready build leaves "Studio_3D" a uniform but the full program.
    EXPECT_EQ(variants.Drawn(), 0u);
    int startedAfter = 0;
    for (unsigned key = 1; key < 16; ++key)
        startedAfter += variants.StateOf(key) != ffglex::Shader::BuildState::kNone;
    EXPECT_EQ(startedAfter, started + 1);
    EXPECT_NE(variants.StateOf(switched), ffglex::Shader::BuildState::kNone);

    // Back to a combination already built: nothing new is started.
    host.plugin.Set("Studio_3D", 0.0f);
    host.plugin.Set("Inertia", 1.0f);
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_EQ(variants.Drawn(), defaults);
    int startedLast = 0;
    for (unsigned key = 1; key < 16; ++key)
        startedLast += variants.StateOf(key) != ffglex::Shader::BuildState::kNone;
    EXPECT_EQ(startedLast, startedAfter);
    EXPECT_EQ(TakeGLErrors(), "");
}

// Sets the four switchable parts: bit i of `off` switches part i off ("Studio_3D", "Volume_3D", "Motion_Mode",
// "Inertia").
void SetParts(TintwardProbe& plugin, unsigned off) {
    const char* const names[4] = {"Studio_3D", "Volume_3D", "Motion_Mode", "Inertia"};
    const float on[4] = {1.0f, 0.8f, 1.0f, 2.0f};
    for (int i = 0; i < 4; ++i)
        plugin.Set(names[i], (off >> i) & 1u ? 0.0f : on[i]);
}

TEST(EffectVariants, ABuildStartedForOtherParametersIsPolledAndStandsInOnceReady) {
    ProbeHost host(kW, kH, kW, kH);
    auto& variants = host.plugin.effectVariants;
    ASSERT_TRUE(variants.Specialises());
    // A budget no step exhausts, so that which steps run does not hang on the machine's speed.
    const double kAnyTime = 1e9;
    // "Studio_3D" and "Volume_3D" off: its build is started and linked, then the parameters change before
    // anyone asks whether it is ready.
    SetParts(host.plugin, 0x3);
    {
        ffglex::BuildBudget budget(kAnyTime);
        variants.Select(budget);
    }
    ASSERT_EQ(variants.StateOf(0x3), ffglex::Shader::BuildState::kPending);
    // "Motion_Mode" off too: the new build is started and linked this frame, not asked about; the earlier one,
    // polled although nobody wants it any more, is ready and fixes a part of these parameters, so it draws.
    SetParts(host.plugin, 0x7);
    ffglex::BuildBudget budget(kAnyTime);
    ffglex::Shader* drawing = variants.Select(budget);
    EXPECT_EQ(variants.StateOf(0x3), ffglex::Shader::BuildState::kReady);
    EXPECT_EQ(variants.StateOf(0x7), ffglex::Shader::BuildState::kPending);
    EXPECT_EQ(variants.Drawn(), 0x3u);
    EXPECT_NE(drawing, nullptr);
    // Its first draw took what was left of the frame's budget.
    EXPECT_FALSE(budget.Available());

    // A frame whose budget another stage spent: a build that has drawn may still draw, a new one may not.
    ffglex::BuildBudget spent;
    spent.Take();
    variants.Select(spent);
    EXPECT_EQ(variants.StateOf(0x7), ffglex::Shader::BuildState::kReady);
    EXPECT_EQ(variants.Drawn(), 0x3u);
    ffglex::BuildBudget next(kAnyTime);
    variants.Select(next);
    EXPECT_EQ(variants.Drawn(), 0x7u);
    EXPECT_EQ(TakeGLErrors(), "");
}

// Without background compiling, a build would run its compile and link to their end inside the host's frame:
// none is ever made, for the effect or the debris render, and the full program draws whatever the parameters.
TEST(EffectVariants, WithoutBackgroundCompileNoBuildIsMadeAndTheFullProgramDraws) {
    struct Case {
        bool hidden;
        bool buildsExpected;
    };
    // Whatever way the case ends, later tests see the driver as it is and no observer.
    struct Restore {
        ~Restore() {
            ffglex::HideBackgroundCompileForTest(false);
            ffglex::Shader::SetCompileObserver(nullptr, nullptr);
        }
    } restore;
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        ffglex::HideBackgroundCompileForTest(c.hidden);
        int compiled = 0;
        {
            ProbeHost host(kW, kH, kW, kH);
            auto& variants = host.plugin.effectVariants;
            EXPECT_EQ(variants.Specialises(), !c.hidden);
            host.plugin.Set("Debris", 1.0f);
            host.plugin.Set("Material", 9.0f);
            ffglex::Shader::SetCompileObserver(
                [](const ffglex::ShaderSource&, const ffglex::ShaderSource&, void* count) {
                    ++*static_cast<int*>(count);
                },
                &compiled);
            double t = 0.0;
            for (unsigned off : {0x7u, 0xFu, 0x6u, 0x0u, 0x7u})
                for (int k = 0; k < 4; ++k) {
                    SetParts(host.plugin, off);
                    host.FillInput(MovingDisc(k));
                    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
                    if (c.hidden) {
                        EXPECT_EQ(variants.Drawn(), 0u);
                    }
                }
            ffglex::Shader::SetCompileObserver(nullptr, nullptr);
            for (unsigned key = 1; key < 16 && c.hidden; ++key) {
                EXPECT_EQ(variants.StateOf(key), ffglex::Shader::BuildState::kNone) << key;
            }
        }
        ffglex::HideBackgroundCompileForTest(false);
        // The positive control: with the extension the same frames make the effect's and the debris builds.
        EXPECT_EQ(compiled > 0, c.buildsExpected) << (c.hidden ? "hidden" : "shown") << ": " << compiled;
    }
    EXPECT_EQ(TakeGLErrors(), "");
}

}  // namespace
