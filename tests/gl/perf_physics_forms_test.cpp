// The single-pass physics step writes exactly what the plain passes write.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/physics_field.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"
#include "support/analysis_reference.h"
#include "support/physics_direct_form.h"
#include "support/same_bits.h"

namespace {

using namespace analysis_reference;

constexpr int kW = 96, kH = 54;

// Fields with structure everywhere, so every branch of the step (flow measured or not, clamps hit or not)
// is taken somewhere.
Image Field(double shift) {
    return Generate(kW, kH, [&](int x, int y) {
        const double d2 = std::pow(x + 0.5 - 40 - shift, 2) + std::pow(y + 0.5 - 27, 2);
        const double g = std::exp(-d2 / 120.0);
        return Texel{g > 0.5 ? 1.0 : 0.0, g, std::exp(-d2 / 600.0), 0.2 + 0.3 * std::sin(0.4 * x) * std::cos(0.3 * y)};
    });
}
Image Physics() {
    return Generate(kW, kH, [](int x, int y) {
        return Texel{3.0 * std::sin(0.21 * x + 0.1 * y), -2.0 + 0.05 * y, 0.09 * std::sin(0.13 * x),
                     -0.01 + 0.002 * std::cos(0.5 * y)};
    });
}
Image Spring(const Image& seen) {
    return Generate(kW, kH, [&](int x, int y) {
        const Texel f = seen.At(x, y);
        return Texel{0.5 * std::cos(0.3 * x), -0.4 + 0.01 * x, f[1], f[3]};
    });
}

::testing::AssertionResult SameBits(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << a.width << " x " << a.height << " against " << b.width << " x "
                                             << b.height;
    return ::SameBits(a.texels, b.texels);
}

class PhysicsStepForms : public PassRig {};

TEST_F(PhysicsStepForms, SinglePassWritesTheSameBitsAsTwoPasses) {
    struct Case {
        const char* name;
        float dt, warm, inertia;
    };
    const Case cases[] = {
        {"warm, 60 Hz", 1.f / 60, 1.f, 1.f},
        {"warm, slow host, strong inertia", 1.f / 15, 1.f, 2.f},
        {"warm-up frame", 1.f / 60, 0.f, 1.f},
    };
    const Image field = Field(0.0);
    const Image phys = Physics();
    const Image spring = Spring(Field(1.3));
    const PhysicsStepPrograms step = PhysicsPrograms(kW, kH);
    const GLuint fieldTex = Upload(field), physTex = Upload(phys), physVTex = Upload(spring);
    for (const Case& c : cases) {
        ffglex::Framebuffer& v1 = Target(kW, kH);
        ffglex::Framebuffer& p1 = Target(kW, kH);
        ffglex::Framebuffer& v2 = Target(kW, kH);
        ffglex::Framebuffer& p2 = Target(kW, kH);
        ffglex::Framebuffer& d1 = Target(kW, kH, GL_RG16F);
        ffglex::Framebuffer& d2 = Target(kW, kH, GL_RG16F);
        RunPhysicsPasses(v1, p1, step, quad, fieldTex, physTex, physVTex, 1.f / kW, 1.f / kH, c.dt, c.warm,
                         c.inertia, restore, PhysicsStepForm::SinglePass, &d1);
        RunPhysicsPasses(v2, p2, step, quad, fieldTex, physTex, physVTex, 1.f / kW, 1.f / kH, c.dt, c.warm,
                         c.inertia, restore, PhysicsStepForm::TwoPasses, &d2);
        const Image single[2] = {Read(v1), Read(p1)};
        EXPECT_TRUE(SameBits(single[0], Read(v2))) << c.name << ": V";
        EXPECT_TRUE(SameBits(single[1], Read(p2))) << c.name << ": P";
        // The displacement target holds P's ba in its rg, to the bit, in both forms.
        const Image displacement = Read(d1);
        EXPECT_TRUE(SameBits(displacement, Read(d2))) << c.name << ": displacement";
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                for (int k = 0; k < 2; ++k)
                    EXPECT_TRUE(::SameBits(static_cast<float>(displacement.At(x, y)[k]),
                                           static_cast<float>(single[1].At(x, y)[k + 2])))
                        << c.name << " (" << x << ", " << y << ")." << "rg"[k];
            }
        // Not vacuous: the step kept the signal and, once warm, moved the spring.
        EXPECT_NE(single[0].At(40, 27)[2], 0.0) << c.name;
        if (c.warm > 0.f) {
            EXPECT_NE(single[1].At(40, 27)[2], 0.0) << c.name;
        }

        // The physics target's framebuffer is a one-target framebuffer again.
        glBindFramebuffer(GL_FRAMEBUFFER, p1.GetFBOHandle());
        GLint attached[2] = {-1, -1}, drawBuffers[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1 + static_cast<GLenum>(i),
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &attached[i]);
            glGetIntegerv(GL_DRAW_BUFFER1 + static_cast<GLenum>(i), &drawBuffers[i]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(attached[i], GL_NONE) << c.name << ", attachment " << i + 1;
            EXPECT_EQ(drawBuffers[i], GL_NONE) << c.name << ", draw buffer " << i + 1;
        }
    }
}

// Targets that cannot share a framebuffer take the two passes, with the same result.
TEST_F(PhysicsStepForms, MismatchedTargetsFallBackToTwoPasses) {
    const PhysicsStepPrograms step = PhysicsPrograms(kW, kH);
    const GLuint fieldTex = Upload(Field(0.0)), physTex = Upload(Physics()), physVTex = Upload(Spring(Field(1.0)));
    ffglex::Framebuffer& v1 = Target(kW, kH, GL_RGBA32F);
    ffglex::Framebuffer& p1 = Target(kW, kH);
    ffglex::Framebuffer& v2 = Target(kW, kH);
    ffglex::Framebuffer& p2 = Target(kW, kH);
    RunPhysicsPasses(v1, p1, step, quad, fieldTex, physTex, physVTex, 1.f / kW, 1.f / kH, 1.f / 60, 1.f, 1.f,
                     restore, PhysicsStepForm::SinglePass);
    RunPhysicsPasses(v2, p2, step, quad, fieldTex, physTex, physVTex, 1.f / kW, 1.f / kH, 1.f / 60, 1.f, 1.f,
                     restore, PhysicsStepForm::TwoPasses);
    EXPECT_TRUE(SameBits(Read(p1), Read(p2)));
    // The 32-bit V holds the same values as the 16-bit one, to half precision.
    EXPECT_TRUE(ImagesNear(Read(v1), Read(v2), 1e-3, 1e-3));
}

}  // namespace

namespace {

// The step with its window measured once per field texel against the direct form, on the same inputs. The
// filtered measurements equal the measurements of filtered reads up to float rounding, which the solve of a
// nearly flat window can magnify: hence a tolerance relative to each value's size.
TEST_F(PhysicsStepForms, MeasuredWindowMatchesTheDirectForm) {
    ffglex::Shader direct;
    ASSERT_TRUE(direct.Compile(std::string(ffglex::kInternalVertexShader.text), std::string(kPhysicsDirectForm)));
    const PhysicsStepPrograms step = PhysicsPrograms(kW, kH);
    const struct {
        const char* name;
        double shift;
        float dt, warm, inertia;
    } cases[] = {{"60 Hz", 1.3, 1.f / 60, 1.f, 1.f}, {"slow frame", 2.5, 1.f / 15, 1.f, 2.f},
                 {"fast frame", 0.4, 1.f / 240, 1.f, 0.5f}, {"warm-up frame", 1.0, 1.f / 60, 0.f, 1.f}};
    for (const auto& c : cases) {
        const GLuint fieldTex = Upload(Field(0.0)), physTex = Upload(Physics()), physVTex = Upload(Spring(Field(c.shift)));
        ffglex::Framebuffer& v1 = Target(kW, kH);
        ffglex::Framebuffer& p1 = Target(kW, kH);
        RunPhysicsPasses(v1, p1, step, quad, fieldTex, physTex, physVTex, 1.f / kW, 1.f / kH, c.dt, c.warm, c.inertia,
                         restore);
        ffglex::Framebuffer* reference[2] = {&Target(kW, kH), &Target(kW, kH)};
        for (int stage = 0; stage < 2; ++stage)
            RunFullscreenPass(
                *reference[stage], direct, quad,
                {{0, "fieldTex", fieldTex}, {1, "physTex", physTex}, {2, "physVTex", physVTex}},
                [&](ffglex::Shader& p) {
                    p.Set("fieldTexel", 1.f / kW, 1.f / kH);
                    p.Set("dt", c.dt);
                    p.Set("warm", c.warm);
                    p.Set("inertia", c.inertia);
                    p.Set("stage", static_cast<float>(stage));
                },
                restore);
        const Image measured[2] = {Read(v1), Read(p1)};
        const Image want[2] = {Read(*reference[0]), Read(*reference[1])};
        for (int k = 0; k < 2; ++k) {
            double worst = 0;
            for (size_t i = 0; i < want[k].texels.size(); ++i) {
                const double scale = std::max(1.0, std::fabs(static_cast<double>(want[k].texels[i])));
                worst = std::max(worst, std::fabs(static_cast<double>(measured[k].texels[i]) - want[k].texels[i]) / scale);
            }
            // Half-float targets: their own rounding is 1/2048 of a value.
            EXPECT_LE(worst, 2e-3) << c.name << (k == 0 ? ": V" : ": P");
        }
    }
    direct.FreeGLResources();
}

}  // namespace
