// inertia_grid: how far the inertia displacement would stray if its nine-tap low-pass were evaluated on a grid
// and interpolated, instead of at every output pixel. Not a test: it measures, over real footage, what a cheaper
// form of the low-pass would cost in accuracy, against the quarter of an output pixel such a form may stray.
//
//   inertia_grid [--frames N] [--size WxH]      (defaults: 48 frames at 960x540)
//
// The effect's own program draws, with its main stopped right after the displacement: the low-pass runs at the
// pixel as always, and at the four corners around it of grids with steps of 1, 2 and 4 output pixels, whose
// values are interpolated bilinearly, as a filtered read of such a grid would give them, and finished (length
// limit, dead zone) as the pixel's own. The pixel writes the three distances from its own displacement and the
// length of that displacement, in output pixels. The largest errors are much the same at any output size: they
// come where the displacement turns within a field texel, and the grids scale with the output. The share of
// pixels near such turns falls as each field texel covers more output pixels, and the percentiles with it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/footage_clips.h"
#include "support/tintward_probe.h"

namespace {

constexpr int kSteps[] = {1, 2, 4};

// Mirrors the finish of the main's displacement: its length limit and its dead zone.
constexpr char kFinish[] = R"GLSL(
vec2 probeFinish(vec2 Dm)
{
    float dl = length(Dm);
    if (dl > 0.02)
        Dm *= 0.02 / dl;
    return Dm * smoothstep(0.0015, 0.005, dl);
}
// OrvFX generated main)GLSL";

constexpr char kCorners[] = R"GLSL(vec2 sum = vec2(0.0);
        vec2 probeUV[12], probeSum[12], probeFrac[3];
        for (int s = 0; s < 3; ++s) {
            float step = float(1 << s);
            vec2 g = uv0 * resolution / step;
            probeFrac[s] = fract(g);
            for (int c = 0; c < 4; ++c) {
                probeUV[s * 4 + c] = (floor(g) + vec2(c & 1, c >> 1)) * step / resolution;
                probeSum[s * 4 + c] = vec2(0.0);
            }
        })GLSL";

constexpr char kCornerTaps[] = R"GLSL(sum += w * inertiaD(uv0 + o);
            for (int c = 0; c < 12; ++c)
                probeSum[c] += w * inertiaD(probeUV[c] + o);)GLSL";

constexpr char kReport[] = R"GLSL(vec3 probeError;
        for (int s = 0; s < 3; ++s) {
            vec2 f = probeFrac[s];
            vec2 lin = mix(mix(probeSum[s * 4], probeSum[s * 4 + 1], f.x),
                           mix(probeSum[s * 4 + 2], probeSum[s * 4 + 3], f.x), f.y) / weights;
            probeError[s] = length((probeFinish(lin) - Dm) * Inertia * resolution);
        }
        fragColor = vec4(probeError, length(Dm * Inertia * resolution));
        return;)GLSL";

constexpr FootageClip kClips[] = {kDancerClip, kWalkersClip, kLaunchClip};

// Errors in output pixels, over every pixel of every frame; sorted once they are all in.
struct Errors {
    std::vector<float> values;
    float Percentile(double share) const {
        const size_t rank = static_cast<size_t>(share * static_cast<double>(values.size()));
        return values.empty() ? 0.0f : values[std::min(values.size() - 1, rank)];
    }
    double ShareOver(float limit) const {
        const auto over = values.end() - std::upper_bound(values.begin(), values.end(), limit);
        return values.empty() ? 0.0 : 100.0 * static_cast<double>(over) / static_cast<double>(values.size());
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 48, width = 960, height = 540;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                   std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
        } else {
            std::fprintf(stderr, "usage: inertia_grid [--frames N] [--size WxH]\n");
            return 2;
        }
    }
    TestGL();   // a headless 4.1 core context, current from here on (aborts with the reason when there is none)
    std::printf("inertia displacement: a grid of step s output pixels, interpolated, against the low-pass at every\n"
                "pixel; %d frames at %dx%d; errors in output pixels over every pixel (limit 0.25)\n",
                frames, width, height);
    std::printf("%-8s %-7s %5s %9s %9s %9s %9s %11s\n", "clip", "Inertia", "step", "p99", "p99.9", "max", "> 0.25",
                "moving px");
    int measured = 0;
    for (const FootageClip& clip : kClips) {
        const std::vector<std::vector<float>> texels = FootageFrames(clip.file, clip.start, frames, width, height);
        if (texels.empty()) {
            std::printf("%-8s (footage missing: run scripts/fetch-footage)\n", clip.name);
            continue;
        }
        for (float inertia : {1.0f, 2.0f}) {
            auto host = std::make_unique<ProbeHost>(width, height, width, height);
            if (!host->plugin.RecompileEffectWith({{"// OrvFX generated main", kFinish},
                                                   {"vec2 sum = vec2(0.0);", kCorners},
                                                   {"sum += w * inertiaD(uv0 + o);", kCornerTaps},
                                                   {"fxUV = i_uv - Dm * Inertia * maxUV;", kReport}})) {
                std::fprintf(stderr, "inertia_grid: the effect's main no longer has the low-pass this probe reads\n");
                return 1;
            }
            host->plugin.Set("Scope", 1);
            host->plugin.Set("Inertia", inertia);
            Errors errors[3];
            size_t moving = 0, total = 0;
            double t = 0.0;
            for (const std::vector<float>& frame : texels) {
                t += 1.0 / 24.0;
                host->FillInput(frame);
                if (host->Frame(t) != FF_SUCCESS) {
                    std::fprintf(stderr, "inertia_grid: a frame failed\n");
                    return 1;
                }
                const std::vector<float> out = host->Output();
                for (size_t i = 0; i + 3 < out.size(); i += 4) {
                    for (int s = 0; s < 3; ++s)
                        errors[s].values.push_back(out[i + static_cast<size_t>(s)]);
                    moving += out[i + 3] > 0.0f;
                    ++total;
                }
            }
            for (int s = 0; s < 3; ++s) {
                std::sort(errors[s].values.begin(), errors[s].values.end());
                std::printf("%-8s %-7.0f %5d %9.3f %9.3f %9.3f %8.2f%% %10.1f%%\n", clip.name, inertia, kSteps[s],
                            errors[s].Percentile(0.99), errors[s].Percentile(0.999), errors[s].Percentile(1.0),
                            errors[s].ShareOver(0.25),
                            100.0 * static_cast<double>(moving) / static_cast<double>(total));
            }
        }
        ++measured;
    }
    return measured > 0 ? 0 : 1;
}
