// Physics passes (body flow and inertia spring) on real GL against the CPU reference.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/physics_field.h"
#include "generated/embedded_glsl.h"
#include "support/analysis_reference.h"

namespace {

using namespace analysis_reference;

constexpr int kW = 64, kH = 32;

// Mask field of a soft round subject: hard coverage (r), soft blur (g), wide blur (b), a little luminance (a).
// The step reads g and a only.
Image BlobField(double cx, double cy) {
    return Generate(kW, kH, [&](int x, int y) {
        const double d2 = std::pow(x + 0.5 - cx, 2) + std::pow(y + 0.5 - cy, 2);
        const double g = std::exp(-d2 / (2 * 25.0));
        return Texel{g > 0.5 ? 1.0 : 0.0, g, std::exp(-d2 / (2 * 144.0)), 0.1 + 0.5 * g};
    });
}

// The spring state a previous step left: the given spring velocity and the signal of `seen`.
Image SpringState(const Image& seen, double svx, double svy) {
    return Generate(kW, kH, [&](int x, int y) {
        const Texel f = seen.At(x, y);
        return Texel{svx, svy, f[1], f[3]};
    });
}

struct PhysicsCase {
    const char* name;
    Image field, phys, physV;
    float dt, warm, inertia;
};

class AnalysisPhysicsPasses : public PassRig {
protected:
    // Runs both stages; returns V (stage 0) and P (stage 1).
    std::pair<Image, Image> Step(const PhysicsCase& c) {
        const PhysicsStepPrograms step = PhysicsPrograms(kW, kH);
        ffglex::Framebuffer& velocityTarget = Target(kW, kH);
        ffglex::Framebuffer& physicsTarget = Target(kW, kH);
        RunPhysicsPasses(velocityTarget, physicsTarget, step, quad, Upload(c.field), Upload(c.phys),
                         Upload(c.physV), 1.f / kW, 1.f / kH, c.dt, c.warm, c.inertia, restore);
        return {Read(velocityTarget), Read(physicsTarget)};
    }
    void ExpectMatchesReference(const PhysicsCase& c, const std::pair<Image, Image>& gpu) {
        const PhysicsStep ref = Physics(c.field, c.phys, c.physV, c.dt, c.warm, c.inertia);
        EXPECT_TRUE(ImagesNear(gpu.first, ref.velocity, 2e-3, 3e-3)) << c.name << ": V";
        EXPECT_TRUE(ImagesNear(gpu.second, ref.physics, 2e-3, 3e-3)) << c.name << ": P";
    }
};

TEST_F(AnalysisPhysicsPasses, StepMatchesReference) {
    const Image blob = BlobField(30, 16);
    const Image blobBefore = BlobField(29, 16.5);
    const Image rest(kW, kH, Texel{0, 0, 0, 0});
    // About 0.06 uv/s: inside the band where slow flow is faded out as noise.
    const Image blobCreeping = BlobField(30 - 0.064, 16);
    const Image moving = Generate(kW, kH, [](int x, int y) {
        return Texel{0.3 + 0.02 * x, -0.2 + 0.01 * y, 0.03, -0.05 + 0.001 * y};
    });
    const PhysicsCase cases[] = {
        {"subject starts moving", blob, rest, SpringState(blobBefore, 0, 0), 1.f / 60, 1.f, 1.f},
        {"subject creeps", blob, rest, SpringState(blobCreeping, 0, 0), 1.f / 60, 1.f, 1.f},
        {"spring already swinging", blob, moving, SpringState(blobBefore, 0.4, 0.1), 1.f / 30, 1.f, 1.5f},
        {"subject stops", blob, moving, SpringState(blob, -0.2, 0.3), 1.f / 60, 1.f, 1.f},
    };
    for (const PhysicsCase& c : cases)
        ExpectMatchesReference(c, Step(c));

    // The subject moved to +x (and a little down): the measured velocity on its flank says so.
    const Image P = Step(cases[0]).second;
    EXPECT_GT(P.At(36, 16)[0], 0.1);
    EXPECT_LT(P.At(36, 16)[1], 0.0);
}

TEST_F(AnalysisPhysicsPasses, FeaturelessFieldStaysAtRest) {
    // Flat grey, full frame: no gradient to track, even though the luminance just flashed.
    const Image flat(kW, kH, Texel{1, 1, 1, 0.5});
    const PhysicsCase c{"featureless", flat, Image(kW, kH), Generate(kW, kH, [](int, int) {
                            return Texel{0, 0, 1, 0.1};
                        }),
                        1.f / 60, 1.f, 1.f};
    const auto [V, P] = Step(c);
    ExpectMatchesReference(c, {V, P});
    EXPECT_TRUE(ImagesNear(P, Image(kW, kH), 0, 0));
    EXPECT_TRUE(ImagesNear(V, Image(kW, kH, Texel{0, 0, 1, 0.5}), 0, 0));
}

TEST_F(AnalysisPhysicsPasses, ColdStepWritesZeroMotionButCarriesTheSignal) {
    const Image blob = BlobField(30, 16);
    const PhysicsCase c{"cold", blob,
                        Generate(kW, kH, [](int, int) { return Texel{0.5, -0.3, 0.03, -0.02}; }),
                        SpringState(BlobField(28, 16), 0.2, 0.1), 1.f / 60, 0.f, 1.f};
    const auto [V, P] = Step(c);
    ExpectMatchesReference(c, {V, P});
    EXPECT_TRUE(ImagesNear(P, Image(kW, kH), 0, 0));
    // rg exactly 0; b and a the current soft mask and luminance, for the next step's time derivative.
    EXPECT_TRUE(ImagesNear(V, SpringState(blob, 0, 0), 1e-3, 2e-3));
    EXPECT_TRUE(ImagesNear(V, Image(kW, kH), 0, 0, {true, true, false, false}));
}

TEST_F(AnalysisPhysicsPasses, FlashIsClampedEverywhere) {
    // The subject appears out of nothing within 1/240 s, while the spring is already near its limit.
    const PhysicsCase c{"flash", BlobField(30, 16),
                        Generate(kW, kH, [](int, int) { return Texel{0, 0, 0.079, -0.079}; }),
                        Generate(kW, kH, [](int, int) { return Texel{5, -5, 0, 0}; }), 1.f / 240, 1.f, 2.f};
    const PhysicsStep ref = Physics(c.field, c.phys, c.physV, c.dt, c.warm, c.inertia);
    // The case does drive every clamp.
    ASSERT_GT(ref.maxRawFlow, 4.0);
    ASSERT_GT(ref.maxRawAcceleration, 6.0);
    ASSERT_GT(ref.maxRawDisplacement, 0.08);

    const auto [V, P] = Step(c);
    ExpectMatchesReference(c, {V, P});
    double maxVelocity = 0, maxDisplacement = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Texel p = P.At(x, y);
            maxVelocity = std::max({maxVelocity, std::fabs(p[0]), std::fabs(p[1])});
            maxDisplacement = std::max({maxDisplacement, std::fabs(p[2]), std::fabs(p[3])});
        }
    EXPECT_LE(maxVelocity, 4.0);
    EXPECT_NEAR(maxDisplacement, 0.08, 1e-4);
}

TEST_F(AnalysisPhysicsPasses, WithoutInertiaAnExistingDisplacementStillReturns) {
    const Image flat(kW, kH, Texel{1, 1, 1, 0.5});
    const PhysicsCase c{"inertia 0", flat, Image(kW, kH, Texel{0, 0, 0.05, -0.05}),
                        SpringState(flat, 0, 0), 1.f / 60, 1.f, 0.f};
    const auto [V, P] = Step(c);
    ExpectMatchesReference(c, {V, P});
    // One step of the spring alone: sv = -k D dt, D' = D + sv dt.
    const double sv = -101.0 * 0.05 / 60.0;
    EXPECT_NEAR(V.At(10, 10)[0], sv, 1e-3);
    EXPECT_NEAR(P.At(10, 10)[2], 0.05 + sv / 60.0, 1e-4);
    EXPECT_NEAR(P.At(10, 10)[3], -(0.05 + sv / 60.0), 1e-4);
}

}  // namespace
