/*
 * Recomputes image passes texel by texel on the CPU, so that a test can hold what the GPU drew
 * against them. Inputs and results are Image values; the passes read them through At for exact
 * texels or Sample for filtered ones, and build their output with Generate, except Physics, which
 * fills two images in its own loop. Passes with memory keep none here: the caller hands in the
 * previous frame's images and a warm factor. In a PassRig test, images are uploaded, a pass draws
 * into a Target, Read fetches it and ImagesNear compares. TearDown checks the context before
 * releasing the rig's GL objects.
 */
#pragma once
// CPU references of the analysis passes, in double precision with GL's linear filter and clamped edges, and a
// small rig for running one pass on real GL and comparing its target with a reference per texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/physics_field.h"
#include "sdk/fullscreen_pass.h"
#include "sdk/internal_program.h"
#include "generated/embedded_glsl.h"
#include "support/gl_test_env.h"
#include "support/same_bits.h"

namespace analysis_reference {

using Texel = std::array<double, 4>;

// RGBA texels, row 0 at the bottom, as GL stores them.
struct Image {
    int width = 0;
    int height = 0;
    // Four floats per texel, row after row: in an image 4 wide, texel (1, 2) starts at (2 * 4 + 1)
    // * 4 = 36.
    std::vector<float> texels;

    Image() = default;
    Image(int w, int h, Texel fill = {0, 0, 0, 0}) : width(w), height(h), texels(size_t(w) * size_t(h) * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    // The data is taken as it is: it must hold width * height * 4 floats, because nothing here
    // checks its length.
    Image(int w, int h, std::vector<float> data) : width(w), height(h), texels(std::move(data)) {}

    // Clamped to the edge, like GL_CLAMP_TO_EDGE.
    Texel At(int x, int y) const {
        // Needs a width and height of at least 1; for an empty image the upper bound would lie
        // below the lower one, which std::clamp does not allow.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const float* t = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {t[0], t[1], t[2], t[3]};
    }
    // Unlike At this does not clamp, so the coordinates must lie inside the image. Values are
    // narrowed to float, the precision every reference is stored in.
    void Set(int x, int y, const Texel& value) {
        float* t = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        for (int c = 0; c < 4; ++c)
            t[c] = static_cast<float>(value[c]);
    }
    // GL_LINEAR at normalised coordinates.
    Texel Sample(double u, double v) const {
        // Texel centres lie at half-integers, hence the shift. With width 4, u = 0.375 gives fx =
        // 1, texel 1 alone; u = 0.5 gives 1.5, an even blend of texels 1 and 2.
        const double fx = u * width - 0.5;
        const double fy = v * height - 0.5;
        // floor, not a cast: at u = 0, fx is -0.5 and must give texel -1 with weight 0.5, which At
        // clamps to texel 0. Truncation would give a weight of -0.5 and extrapolate.
        const double x0 = std::floor(fx);
        const double y0 = std::floor(fy);
        const double ax = fx - x0;
        const double ay = fy - y0;
        const int ix = static_cast<int>(x0);
        const int iy = static_cast<int>(y0);
        const Texel t00 = At(ix, iy), t10 = At(ix + 1, iy), t01 = At(ix, iy + 1), t11 = At(ix + 1, iy + 1);
        Texel r{};
        for (int c = 0; c < 4; ++c)
            r[c] = (t00[c] * (1 - ax) + t10[c] * ax) * (1 - ay) + (t01[c] * (1 - ax) + t11[c] * ax) * ay;
        return r;
    }
    // Normalised coordinate of texel (x, y)'s centre: where a fullscreen quad's fragment of that texel samples.
    double U(int x) const { return (x + 0.5) / width; }
    double V(int y) const { return (y + 0.5) / height; }
};

inline double Clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
// The edges must differ, as their distance is the divisor. Halfway between them the result is 0.5.
inline double Smoothstep(double e0, double e1, double x) {
    const double t = Clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
inline double Luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }
inline double Luma(const Texel& t) { return Luma(t[0], t[1], t[2]); }

// Nearest half float (round to nearest even), for values a half-float target stores between two passes.
inline double ToHalf(double x) {
    // Zero and non-finite values have no useful exponent and pass through unchanged.
    if (x == 0.0 || !std::isfinite(x))
        return x;
    int exponent = 0;
    std::frexp(x, &exponent);
    // frexp puts the mantissa in [0.5, 1), so 11 significant bits make the step 2^(exponent - 11);
    // -24 is the fixed step of subnormal halves. For 0.1 the exponent is -3 and the step 2^-14:
    // 1638.4 steps round to 1638, giving 0.09997559. Magnitudes beyond the half range are not
    // turned into infinity.
    const double ulp = std::ldexp(1.0, std::max(exponent - 11, -24));
    return std::nearbyint(x / ulp) * ulp;
}

template <class PerTexel>
Image Generate(int width, int height, PerTexel&& perTexel) {
    // Writing into a fresh image lets the callback read neighbours in its source images without
    // meeting texels already updated.
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.Set(x, y, perTexel(x, y));
    return out;
}

// A host texture of hardware size whose lower-left picture x picture part is the picture; the padding is opaque
// magenta, so a pass that ignores maxUV reads it.
template <class Picture>
Image HostTexture(int pictureW, int pictureH, int hardwareW, int hardwareH, Picture&& picture) {
    // A 6 x 4 picture in 8 x 8 hardware is addressed with maxU 0.75 and maxV 0.5. A linear tap
    // closer than half a texel to the picture's right or top edge already blends in some padding.
    return Generate(hardwareW, hardwareH, [&](int x, int y) {
        return x < pictureW && y < pictureH ? picture(x, y) : Texel{1, 0, 1, 1};
    });
}

inline Texel Premultiplied(double r, double g, double b, double a) { return {r * a, g * a, b * a, a}; }

// Mask pass: coverage and luminance of four taps a quarter field texel around the centre.
inline Image Mask(const Image& input, double maxU, double maxV, int width, int height, double maskMode,
                  double lumaKey) {
    const double ox = 0.25 / width, oy = 0.25 / height;
    // The mode arrives as a number and is rounded: 1 keys on luminance, 2 covers everything, and
    // other values take the input's alpha.
    const int mode = static_cast<int>(maskMode + 0.5);
    return Generate(width, height, [&](int x, int y) {
        const double u = (x + 0.5) / width, v = (y + 0.5) / height;
        double m = 0, l = 0;
        for (const auto& o : {std::array<double, 2>{-ox, -oy}, {ox, -oy}, {-ox, oy}, {ox, oy}}) {
            const Texel c = input.Sample(Clamp(u + o[0], 0, 1) * maxU, Clamp(v + o[1], 0, 1) * maxV);
            // Colours are premultiplied, so luminance is taken after dividing by alpha; nearly
            // transparent taps count as black instead of dividing by almost zero.
            const double y0 = c[3] > 1e-4 ? Luma(c[0] / c[3], c[1] / c[3], c[2] / c[3]) : 0.0;
            double coverage = c[3];
            // With lumaKey 0.5, luminance 0.46 gives 0, 0.5 gives 0.5 and 0.54 gives 1. Alpha only
            // switches the tap on or off here and does not scale it.
            if (mode == 1)
                coverage = Smoothstep(lumaKey - 0.04, lumaKey + 0.04, y0) * (c[3] >= 1e-4 ? 1.0 : 0.0);
            else if (mode == 2)
                coverage = 1.0;
            m += coverage;
            l += y0 * c[3];
        }
        // Coverage goes to red and alpha-weighted luminance to alpha; green and blue stay empty
        // for the two blur widths that Blur writes.
        return Texel{m * 0.25, 0, 0, l * 0.25};
    });
}

// Both blur passes; the scratch between them is half float, as in production.
inline Image Blur(const Image& mask) {
    // The first run reads red for both widths; the vertical run must continue each width from its
    // own channel, green or blue. Red and alpha are carried along unblurred.
    auto axis = [](const Image& src, int dx, int dy, bool vertical) {
        return Generate(src.width, src.height, [&](int x, int y) {
            const Texel c = src.At(x, y);
            double soft = 0, softW = 0, wide = 0, wideW = 0;
            for (int i = -4; i <= 4; ++i) {
                // A Gaussian with a sigma of 2 texels, cut off at 4 texels, where the weight is
                // still 0.135; dividing by the weight sum keeps flat areas at their value.
                const double w = std::exp(-double(i * i) / 8.0);
                const Texel s = src.At(x + dx * i, y + dy * i);
                soft += w * (vertical ? s[1] : s[0]);
                softW += w;
            }
            // Taps lie 3 texels apart, so 7 steps reach 21 texels and the sigma of 4 steps is 12
            // texels.
            for (int i = -7; i <= 7; ++i) {
                const double w = std::exp(-double(i * i) / 32.0);
                const Texel s = src.At(x + dx * i * 3, y + dy * i * 3);
                wide += w * (vertical ? s[2] : s[0]);
                wideW += w;
            }
            return Texel{c[0], soft / softW, wide / wideW, c[3]};
        });
    };
    Image scratch = axis(mask, 1, 0, false);
    for (float& t : scratch.texels)
        t = static_cast<float>(ToHalf(t));
    return axis(scratch, 0, 1, true);
}

inline Image FieldStabiliser(const Image& cur, const Image& prev, double amin, double warm) {
    return Generate(cur.width, cur.height, [&](int x, int y) {
        const Texel c = cur.At(x, y), p = prev.At(x, y);
        Texel out{};
        for (int k = 0; k < 4; ++k) {
            // amin is the share of the new value that small changes get. With amin 0.2, a change
            // up to 0.06 moves 20% of the way, 0.205 moves 70%, and 0.35 or more is taken over at
            // once.
            const double a = Clamp(amin + Smoothstep(0.06, 0.35, std::fabs(c[k] - p[k])), 0, 1);
            // Without a warm history the previous image has no influence on the result.
            out[k] = warm > 0.5 ? Mix(p[k], c[k], a) : c[k];
        }
        return out;
    });
}

inline Image Motion(const Image& input, const Image& prev, double maxU, double maxV, double sens, double decay,
                    double warm) {
    const int width = prev.width, height = prev.height;
    const double ex = 1.0 / width, ey = 1.0 / height, ox = 0.25 * ex, oy = 0.25 * ey;
    return Generate(width, height, [&](int x, int y) {
        const double u = prev.U(x), v = prev.V(y);
        // Unlike in Mask, luminance is not divided by alpha, so a change of a premultiplied
        // input's alpha alone can count as motion.
        double lc = 0;
        for (const auto& o : {std::array<double, 2>{-ox, -oy}, {ox, -oy}, {-ox, oy}, {ox, oy}})
            lc += 0.25 * Luma(input.Sample(Clamp(u + o[0], 0, 1) * maxU, Clamp(v + o[1], 0, 1) * maxV));
        const Texel p = prev.Sample(u, v);
        // Higher sensitivity lowers both edges: the ramp runs from 0.14 to 0.37 at sens 0 and from
        // 0.012 to 0.05 at sens 1.
        const double thr = Mix(0.14, 0.012, sens);
        const double raw = Smoothstep(thr, thr * 2.5 + 0.02, std::fabs(lc - p[2])) * warm;
        const double nb = 0.25 * (prev.Sample(u + ex, v)[0] + prev.Sample(u - ex, v)[0] +
                                  prev.Sample(u, v + ey)[0] + prev.Sample(u, v - ey)[0]);
        // The trail spreads by a texel per frame while it decays: own 0.8, neighbours 0.4 and
        // decay 0.9 give 0.6 * 0.9 = 0.54, unless fresh motion is stronger. Blue keeps the
        // luminance for the next frame's difference, even when warm is 0.
        return Texel{std::max(raw, Mix(p[0], nb, 0.5) * decay), raw, lc, 1};
    });
}

inline Image Reveal(const Image& cur, const Image& prev, const Image& hist, double thr, double decay, double warm) {
    const int width = cur.width, height = cur.height;
    return Generate(width, height, [&](int x, int y) {
        int n = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const Texel c = cur.At(x + i, y + j), q = prev.At(x + i, y + j);
                // Alpha counts at 0.8 of its change: with thr 0.2 it must move by 0.25 to mark a
                // texel.
                const double d = std::max(std::fabs(Luma(c) - Luma(q)), std::fabs(c[3] - q[3]) * 0.8);
                n += d >= thr ? 1 : 0;
            }
        // Single changed texels are taken as noise: up to 2 of the 9 give 0, 3 give 0.104, 4 give
        // 0.648, and 5 or more give 1.
        const double raw = Smoothstep(2.5, 5.0, n) * warm;
        // The weights add up to 1, so an even history fades by decay alone, while edges soften
        // through taps two texels away.
        const double hb = 0.5 * hist.At(x, y)[0] + 0.125 * (hist.At(x + 2, y)[0] + hist.At(x - 2, y)[0] +
                                                            hist.At(x, y + 2)[0] + hist.At(x, y - 2)[0]);
        return Texel{std::max(raw, hb * decay), raw, 0, 1};
    });
}

// One physics step. Besides both outputs it reports the largest unclamped flow, acceleration and
// displacement, so that a test can show it really drove a clamp.
struct PhysicsStep {
    Image velocity;  // V: rg spring velocity, b/a the signal of this frame
    Image physics;   // P: rg body velocity, ba displacement
    double maxRawFlow = 0;
    double maxRawAcceleration = 0;
    double maxRawDisplacement = 0;
};

// dt must be above zero because differences are divided by it. phys and physV are the two outputs
// of the previous step.
inline PhysicsStep Physics(const Image& field, const Image& phys, const Image& physV, double dt, double warm,
                           double inertia) {
    const int width = field.width, height = field.height;
    const double ex = 1.0 / width, ey = 1.0 / height;
    auto sig = [&](double u, double v) {
        const Texel f = field.Sample(u, v);
        return 0.75 * f[1] + 0.25 * f[3];
    };
    // Must mix the same quantities as sig: velocityOut stores the field's green and alpha in blue
    // and alpha, hence the other channel numbers.
    auto prevSig = [&](double u, double v) {
        const Texel p = physV.Sample(u, v);
        return 0.75 * p[2] + 0.25 * p[3];
    };
    PhysicsStep step{Image(width, height), Image(width, height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = field.U(x), v = field.V(y);
            const Texel F = field.Sample(u, v), Pp = phys.Sample(u, v), Vp = physV.Sample(u, v);
            // Sums of the Lucas-Kanade least-squares problem: one flow vector that best explains
            // the change over time in a 5 x 5 window.
            double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
            for (int j = -2; j <= 2; ++j) {
                for (int i = -2; i <= 2; ++i) {
                    const double qu = u + i * ex * 1.5, qv = v + j * ey * 1.5;
                    // Dividing by distance in normalised coordinates makes the flow come out in
                    // picture widths and heights per unit of dt.
                    const double gx = (sig(qu + ex, qv) - sig(qu - ex, qv)) / (2 * ex);
                    const double gy = (sig(qu, qv + ey) - sig(qu, qv - ey)) / (2 * ey);
                    const double t = (sig(qu, qv) - prevSig(qu, qv)) / dt;
                    const double w = std::exp(-(i * i + j * j) * 0.25);
                    sxx += gx * gx * w;
                    sxy += gx * gy * w;
                    syy += gy * gy * w;
                    sxt += gx * t * w;
                    syt += gy * t * w;
                }
            }
            const double tr = sxx + syy;
            // Damping keeps the system solvable where the image has no gradient or only one
            // direction; on a flat area the determinant is then 0.001 squared and the flow 0.
            const double lambda = 0.02 * tr + 0.001;
            const double det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
            // Cramer's rule, negated because a rising slope moving towards +x darkens the texel.
            // With sxx 100, sxt -50 and the other sums 0, lambda is 2.001 and the flow 50 /
            // 102.001 = 0.49, slightly under the undamped 0.5.
            double vn[2] = {-((syy + lambda) * sxt - sxy * syt) / std::max(det, 1e-6),
                            -((sxx + lambda) * syt - sxy * sxt) / std::max(det, 1e-6)};
            step.maxRawFlow = std::max({step.maxRawFlow, std::fabs(vn[0]), std::fabs(vn[1])});
            vn[0] = Clamp(vn[0], -4, 4);
            vn[1] = Clamp(vn[1], -4, 4);
            // Flow slower than 0.03 is dropped as jitter and from 0.09 on it is kept whole.
            const double gate = Smoothstep(0.03, 0.09, std::hypot(vn[0], vn[1]));
            vn[0] *= gate;
            vn[1] *= gate;
            const double confidence = Smoothstep(20, 200, tr) * warm;

            double nbr[2] = {0, 0}, nbrW = 0;
            for (int k = 0; k < 8; ++k) {
                const double angle = 6.283185307179586 * k / 8.0;
                const double qu = u + std::cos(angle) * ex * 2.5, qv = v + std::sin(angle) * ey * 2.5;
                // The 0.3 keeps the weight sum above zero where the mask is empty, while covered
                // neighbours still count more.
                const double wm = 0.3 + field.Sample(qu, qv)[1];
                const Texel p = phys.Sample(qu, qv);
                nbr[0] += p[0] * wm;
                nbr[1] += p[1] * wm;
                nbrW += wm;
            }
            const double inside = Smoothstep(0.3, 0.7, F[1]);
            // An exponential in dt decays equally over one long step or two half ones. At dt 1/60
            // the body velocity keeps 97.5% inside the mask and 93.6% outside.
            const double keep = std::exp(-dt * Mix(4.0, 1.5, inside));
            // A damping ratio of 0.35 is below critical, so the displacement overshoots and swings
            // back before it rests.
            const double stiffness = 101.0, damping = 2.0 * 0.35 * std::sqrt(stiffness);
            // The signal is stored without the warm factor, so a cold step still gives the next
            // one something to difference against.
            Texel velocityOut{0, 0, F[1], F[3]}, physicsOut{};
            for (int c = 0; c < 2; ++c) {
                // 65% of the neighbours' velocity and 35% of the texel's own, after decay, are
                // pulled towards the measured flow by at most 0.6, and only where confidence
                // allows.
                const double vel = Mix(Mix(nbr[c] / nbrW, Pp[c], 0.35) * keep, vn[c], 0.6 * confidence) * warm;
                const double rawAcc = (vel - Pp[c]) / dt;
                const double acc = Clamp(rawAcc, -6, 6);
                const double sv = Vp[c] + (-stiffness * Pp[2 + c] - damping * Vp[c] - 3.0 * inertia * acc) * dt;
                // Uses the spring velocity just computed, not the old one; this semi-implicit
                // order holds a spring far steadier than plain Euler.
                const double rawD = Pp[2 + c] + sv * dt;
                step.maxRawAcceleration = std::max(step.maxRawAcceleration, std::fabs(rawAcc));
                step.maxRawDisplacement = std::max(step.maxRawDisplacement, std::fabs(rawD));
                velocityOut[c] = sv * warm;
                physicsOut[c] = vel;
                physicsOut[2 + c] = Clamp(rawD, -0.08, 0.08) * warm;
            }
            step.velocity.Set(x, y, velocityOut);
            step.physics.Set(x, y, physicsOut);
        }
    }
    return step;
}

inline Image InputStabiliser(const Image& input, const Image& prev, double amin, double warm) {
    return Generate(prev.width, prev.height, [&](int x, int y) {
        const Texel c = input.Sample(prev.U(x), prev.V(y)), p = prev.At(x, y);
        // Alpha alone decides how fast a texel follows: a change up to 0.1 gets amin, 0.45 or more
        // is adopted at once.
        const double k = Clamp(amin + Smoothstep(0.1, 0.45, std::fabs(c[3] - p[3])), 0, 1);
        const double alpha = warm > 0.5 ? Mix(p[3], c[3], k) : c[3];
        Texel out{0, 0, 0, alpha};
        for (int i = 0; i < 3; ++i) {
            // Colour is not blended over time: it comes from the current frame, from history where
            // that frame is almost transparent, and is black if both are.
            const double straight = c[3] > 0.02 ? c[i] / c[3] : (p[3] > 1e-3 ? p[i] / p[3] : 0.0);
            out[i] = straight * alpha;
        }
        return out;
    });
}

// Per texel |actual - expected| <= absTol + relTol * |expected| on the chosen channels, values below FLT_MIN
// taken as 0 (support/same_bits.h); names the first misses.
inline ::testing::AssertionResult ImagesNear(const Image& actual, const Image& expected, double absTol,
                                             double relTol, std::array<bool, 4> channels = {true, true, true, true}) {
    // Checked first, because At clamps and would otherwise compare edge texels of the smaller
    // image without complaint.
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " vs "
                                             << expected.width << "x" << expected.height;
    int misses = 0;
    std::string report;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            for (int c = 0; c < 4; ++c) {
                if (!channels[size_t(c)])
                    continue;
                const double a = DrawnValue(static_cast<float>(actual.At(x, y)[size_t(c)]));
                const double e = DrawnValue(static_cast<float>(expected.At(x, y)[size_t(c)]));
                // Skipping what is within tolerance, rather than testing for what is outside,
                // makes a NaN difference count as a miss.
                if (std::fabs(a - e) <= absTol + relTol * std::fabs(e))
                    continue;
                // Counting goes on past the six misses that are printed, so the total stays true.
                if (++misses <= 6) {
                    char line[128];
                    std::snprintf(line, sizeof line, "\n  (%d,%d).%c: got %.6f, want %.6f", x, y, "rgba"[c], a, e);
                    report += line;
                }
            }
    if (misses == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << misses << " texel channels off" << report;
}

// Owns what one analysis test makes on GL and checks that no GL error was reported.
class PassRig : public ::testing::Test {
protected:
    void SetUp() override {
        TestGL();
        // Drops errors left from before, so that the check in TearDown speaks for this test alone.
        TakeGLErrors();
        // Differs from restore, so TearDown passes only if the test ran something that set the
        // viewport to restore.
        glViewport(0, 0, 1, 1);
        ASSERT_TRUE(quad.Initialise());
    }
    void TearDown() override {
        // Every pass hands the context back as it found it, with the frame's viewport.
        GLint viewport[4], drawFbo = -1, readFbo = -1, boundProgram = -1, unit = -1;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        glGetIntegerv(GL_CURRENT_PROGRAM, &boundProgram);
        // Has to be read before the loop below, which switches the active unit itself.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        EXPECT_EQ(viewport[0], restore.x);
        EXPECT_EQ(viewport[1], restore.y);
        EXPECT_EQ(viewport[2], restore.width);
        EXPECT_EQ(viewport[3], restore.height);
        EXPECT_EQ(drawFbo, 0);
        EXPECT_EQ(readFbo, 0);
        EXPECT_EQ(boundProgram, 0);
        EXPECT_EQ(unit, GL_TEXTURE0);
        for (GLenum u = 0; u < 3; ++u) {
            GLint bound = -1;
            glActiveTexture(GL_TEXTURE0 + u);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(bound, 0) << "unit " << u;
        }
        glActiveTexture(GL_TEXTURE0);
        for (auto& target : targets)
            target->Release();
        for (auto& program : programs)
            program->FreeGLResources();
        for (GLuint texture : textures)
            DeleteTexture(texture);
        quad.Release();
        // Comes last so that errors raised by the releases are caught too.
        EXPECT_EQ(TakeGLErrors(), "");
    }

    // A pass's program, made by the compile function its stage uses.
    template <class Compile>
    ffglex::Shader& Program(Compile&& compile) {
        // Held by pointer so that references returned earlier stay valid when the vector grows;
        // the same goes for Target.
        programs.push_back(std::make_unique<ffglex::Shader>());
        EXPECT_TRUE(compile(*programs.back()));
        return *programs.back();
    }
    // The physics step's programs and its measurement target, for fields of width x height.
    PhysicsStepPrograms PhysicsPrograms(int width, int height) {
        return PhysicsStepPrograms{Program(CompilePhysicsGradientProgram), Program(CompilePhysicsProgram),
                                   Target(GradientTargetSize(TargetSize{width, height}).width,
                                          GradientTargetSize(TargetSize{width, height}).height, GL_RGBA32F)};
    }
    ffglex::Framebuffer& Target(int width, int height, GLenum format = GL_RGBA16F) {
        targets.push_back(std::make_unique<ffglex::Framebuffer>());
        EXPECT_TRUE(targets.back()->Allocate(width, height, format));
        return *targets.back();
    }
    GLuint Upload(const Image& image) {
        textures.push_back(MakeTextureRGBA32F(image.width, image.height, image.texels));
        return textures.back();
    }
    // 8-bit texture of the image (values rounded to the nearest 1/255); the image is updated to what GL holds.
    GLuint Upload8(Image& image) {
        std::vector<uint8_t> bytes(image.texels.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            // 0.5 becomes 127.5, is rounded to 128 and is written back as 0.50196. Without that,
            // the reference would start from values up to 1/510 away from the texture's.
            bytes[i] = static_cast<uint8_t>(std::lround(Clamp(image.texels[i], 0, 1) * 255.0));
            image.texels[i] = static_cast<float>(bytes[i] / 255.0);
        }
        textures.push_back(MakeTextureRGBA8(image.width, image.height, bytes));
        return textures.back();
    }
    // Puts the image into a float target, as if an earlier pass had drawn it.
    static void Fill(ffglex::Framebuffer& target, const Image& image) {
        // The image is written from the lower-left corner and should have the target's size: a
        // larger one is a GL error, a smaller one leaves the rest as it was.
        ffglex::Scoped2DTextureBinding bind(target.GetTextureHandle());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.texels.data());
    }
    static Image Read(const ffglex::Framebuffer& target) {
        return Image(target.Width(), target.Height(), ReadTarget(target));
    }

    ffglex::ScreenQuad quad;
    // Deliberately unlike any target, so a pass that forgot to restore it is seen.
    const SavedViewport restore{3, 2, 7, 5};

private:
    std::vector<std::unique_ptr<ffglex::Shader>> programs;
    std::vector<std::unique_ptr<ffglex::Framebuffer>> targets;
    std::vector<GLuint> textures;
};

}  // namespace analysis_reference
