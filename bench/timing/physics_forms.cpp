/*
 * Times both forms of the physics step on the same synthetic input and prints their medians. Three
 * textures are filled on the CPU and uploaded once, then each repetition runs the two-pass form
 * followed by the single pass, giving one ratio per pair. It returns 1 if a program, the quad or a
 * framebuffer cannot be made.
 */
#include "bench/timing/physics_forms.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/physics_field.h"
#include "bench/timing/frame_timing.h"
#include "host/gl/gl_texture.h"
#include "sdk/internal_program.h"

// The physics step in its two forms at the 1920x1080 field size (480 x 270), alternated so that both see the
// same load: the straightforward two passes against the single pass with two attachments.
int ComparePhysicsForms(const Options& options) {
    constexpr int w = 480, h = 270;
    ffglex::Shader gradientProgram, program;
    ffglex::ScreenQuad quad;
    ffglex::Framebuffer targets[4], gradient;
    if (!CompilePhysicsGradientProgram(gradientProgram) || !CompilePhysicsProgram(program) || !quad.Initialise() ||
        !gradient.Allocate(w + 2 * kGradientMargin, h + 2 * kGradientMargin, GL_RGBA32F))
        return 1;
    for (ffglex::Framebuffer& t : targets)
        if (!t.Allocate(w, h, GL_RGBA16F))
            return 1;
    const PhysicsStepPrograms programs{gradientProgram, program, gradient};
    std::vector<float> field(static_cast<size_t>(w) * h * 4), phys(field.size()), spring(field.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* f = &field[(static_cast<size_t>(y) * w + x) * 4];
            // A Gaussian bump centred on (200, 135). It exceeds 0.5 where the squared distance is
            // below 3000 ln 2, about 2079, so f[0] is a disc of roughly 45 texels radius.
            const float g = std::exp(-((x - 200.f) * (x - 200.f) + (y - 135.f) * (y - 135.f)) / 3000.f);
            f[0] = g > 0.5f ? 1.f : 0.f, f[1] = g, f[2] = g, f[3] = 0.3f + 0.2f * std::sin(0.1f * x);
            float* p = &phys[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 0.5f * std::sin(0.05f * x), p[1] = 0.2f, p[2] = 0.01f, p[3] = -0.01f;
            float* v = &spring[(static_cast<size_t>(y) * w + x) * 4];
            v[0] = 0.1f, v[1] = -0.1f, v[2] = g * 0.9f, v[3] = f[3];
        }
    auto upload = [&](const std::vector<float>& texels) {
        return CreateTexture2D(w, h, GL_RGBA16F, GL_FLOAT, texels.data());
    };
    const GLuint textures[3] = {upload(field), upload(phys), upload(spring)};
    const SavedViewport restore{0, 0, w, h};
    // Each run gets the same uploaded textures and the results are not fed back, so both forms do
    // their work on identical input. The first glFinish keeps earlier GPU work out of the measured
    // time.
    auto run = [&](PhysicsStepForm form) {
        glFinish();
        const Clock::time_point t0 = Clock::now();
        RunPhysicsPasses(targets[0], targets[1], programs, quad, textures[0], textures[1], textures[2], 1.f / w,
                         1.f / h, 1.f / 60, 1.f, 1.f, restore, form);
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    // One discarded run of each form keeps first-use costs out of the samples.
    run(PhysicsStepForm::TwoPasses);
    run(PhysicsStepForm::SinglePass);
    std::vector<double> two, single, ratios;
    const int reps = options.quick ? 4 : 12;
    for (int i = 0; i < reps; ++i) {
        two.push_back(run(PhysicsStepForm::TwoPasses));
        single.push_back(run(PhysicsStepForm::SinglePass));
        // Below 1 the single pass is faster: 1.5 ms against 2.0 ms gives 0.75.
        ratios.push_back(single.back() / two.back());
    }
    // The last figure is the median of the per-pair ratios, so it can differ from the quotient of
    // the two medians printed before it.
    std::printf("physics step at %dx%d: two passes %.2f ms, single pass %.2f ms (median of %d; single / two %.2f)\n",
                w, h, Median(two), Median(single), reps, Median(ratios));
    glDeleteTextures(3, textures);
    for (ffglex::Framebuffer& t : targets)
        t.Release();
    gradient.Release();
    gradientProgram.FreeGLResources();
    program.FreeGLResources();
    quad.Release();
    return 0;
}
