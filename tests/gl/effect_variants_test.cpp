// Builds of the effect program specialised to the parameters: the same picture as the full program for every
// combination of switched-off parts, drawn by their own build or by one fixing fewer of them, and a switch that
// never makes a frame wait for more than one build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
                EXPECT_EQ(specialised.Output(), full.Output())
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

}  // namespace
