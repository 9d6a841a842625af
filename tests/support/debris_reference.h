/*
 * Advances one debris piece by one time step, repeating the simulation program's arithmetic so
 * that its output can be checked. Step takes a Piece by value with its settings and fields and
 * returns the new state. A living piece falls, drifts, collides and ages; a dead one may be
 * spawned at a random spot on the body's edge. The randomness comes from Hash of the index and the
 * seed, so equal inputs give equal results, and the seed must change between steps for new rolls.
 * Positions are in normalised picture coordinates, and the aspect ratio is applied wherever a
 * length or an angle matters.
 */
#pragma once
// CPU reference of one debris simulation step for one piece, in single precision and in the order the
// simulation program computes, with GL's linear filter and clamped edges for the field reads.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "debris/debris_material.h"

namespace debris_reference {

struct Vec2 {
    float x = 0.f, y = 0.f;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

inline float Fract(float x) { return x - std::floor(x); }
inline float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
// Written as two products, which can round differently in single precision from a + (b - a) * t.
inline float Mix(float a, float b, float t) { return a * (1.f - t) + b * t; }
inline float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

// The programs' hash h21 of (a, b).
inline float Hash(float a, float b) {
    float px = Fract(a * 123.34f);
    float py = Fract(b * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

// An RGBA float texture, row 0 at the bottom.
struct FieldImage {
    int width = 1;
    int height = 1;
    std::vector<float> texels = std::vector<float>(4, 0.f);

    // One texel is enough, since clamped edges make each sample return it wherever it is taken.
    static FieldImage Uniform(float r, float g, float b, float a) { return FieldImage{1, 1, {r, g, b, a}}; }

    std::array<float, 4> At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const float* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
        return {t[0], t[1], t[2], t[3]};
    }
    // GL_LINEAR at normalised coordinates with clamped edges.
    std::array<float, 4> Sample(Vec2 uv) const {
        const float fx = uv.x * width - 0.5f;
        const float fy = uv.y * height - 0.5f;
        const float x0 = std::floor(fx);
        const float y0 = std::floor(fy);
        const float ax = fx - x0;
        const float ay = fy - y0;
        const int ix = static_cast<int>(x0);
        const int iy = static_cast<int>(y0);
        const auto t00 = At(ix, iy), t10 = At(ix + 1, iy), t01 = At(ix, iy + 1), t11 = At(ix + 1, iy + 1);
        std::array<float, 4> r{};
        for (int c = 0; c < 4; ++c)
            r[c] = (t00[c] * (1 - ax) + t10[c] * ax) * (1 - ay) + (t01[c] * (1 - ax) + t11[c] * ax) * ay;
        return r;
    }
};

// One piece as the four stage texels hold it.
struct Piece {
    Vec2 pos, vel;
    float life = 0, grav = 0, ang = 0, spin = 0;
    float size = 0, sd = 0, spawned = 0, lifeS = 0;
    float z = 0, vz = 0, tilt = 0, tspd = 0;

    // The packing order must match FromStages, which reads the same sixteen values back.
    std::array<float, 4> Stage(int stage) const {
        switch (stage) {
            case 0: return {pos.x, pos.y, vel.x, vel.y};
            case 1: return {life, grav, ang, spin};
            case 2: return {size, sd, spawned, lifeS};
            default: return {z, vz, tilt, tspd};
        }
    }
    static Piece FromStages(const float* s0, const float* s1, const float* s2, const float* s3) {
        Piece p;
        p.pos = {s0[0], s0[1]};
        p.vel = {s0[2], s0[3]};
        p.life = s1[0], p.grav = s1[1], p.ang = s1[2], p.spin = s1[3];
        p.size = s2[0], p.sd = s2[1], p.spawned = s2[2], p.lifeS = s2[3];
        p.z = s3[0], p.vz = s3[1], p.tilt = s3[2], p.tspd = s3[3];
        return p;
    }
};

struct SimSettings {
    DebrisMaterial material;
    float collide = 1, ground = 1, amount = 1, inertia = 1;
    float dt = 1.f / 60.f, seed = 1.61803f, aspect = 16.f / 9.f;
    bool useMotion = false;
};

// With these defaults nothing collides, as red of field is 0, and nothing spawns either: the body
// is still and the field is flat, so a candidate is neither fast enough nor a drip.
struct SimFields {
    FieldImage fx = FieldImage::Uniform(0, 0, 0, 1);
    FieldImage phys = FieldImage::Uniform(0, 0, 0, 0);
    FieldImage field = FieldImage::Uniform(0, 0, 0.5f, 0);
    FieldImage motion = FieldImage::Uniform(1, 0, 0, 0);
};

// A plain difference over 0.008, not divided by that distance. It points towards rising blue, so
// Step negates it to get the outward direction.
inline Vec2 WideGradient(const FieldImage& field, Vec2 at) {
    return {field.Sample(at + Vec2{0.004f, 0.f})[2] - field.Sample(at - Vec2{0.004f, 0.f})[2],
            field.Sample(at + Vec2{0.f, 0.004f})[2] - field.Sample(at - Vec2{0.f, 0.004f})[2]};
}

// Piece `index` after one step.
inline Piece Step(int index, Piece p, const SimSettings& s, const SimFields& f) {
    const DebrisMaterial& m = s.material;
    const float collide = s.collide * m.collideScale;
    const float fi = static_cast<float>(index);
    const float aspect = s.aspect;
    const float dt = s.dt;
    // Set again only by a spawn further down, so it marks just the step in which the piece
    // appeared.
    p.spawned = 0.f;
    // Guards the division in the ageing step for pieces whose state is still all zero.
    p.lifeS = p.lifeS > 0.1f ? p.lifeS : 1.f;

    if (p.life > 0.f) {
        const float sizeMid = 0.5f * (m.mSizeMin + m.mSizeMax);
        // Bigger pieces take longer to reach their final speed: one twice the middle size gets 2 *
        // mTau. The limits keep extreme sizes usable.
        const float tau = m.mTau * Clamp(p.size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f);
        const float k = std::exp(-dt / tau);
        // The speed at which drag balances gravity. The velocity approaches it by the factor k,
        // which is the exact solution and so does not blow up with a large dt.
        const Vec2 gv{0.f, -p.grav * tau};
        const Vec2 v0 = p.vel;
        p.vel = gv + (v0 - gv) * k;
        // A random kick scaled by the square root of dt, so that the spread over a given time does
        // not depend on the frame rate.
        p.vel = p.vel + Vec2{Hash(fi, s.seed) - 0.5f, Hash(s.seed, fi + 5.f) - 0.5f} * m.mTurb *
                            Vec2{1.f / aspect, 1.f} * std::sqrt(dt) * 4.f;
        // The exact integral of the drag curve from the old velocity v0. The kick above therefore
        // moves the piece only from the next step on.
        p.pos = p.pos + gv * dt + (v0 - gv) * tau * (1.f - k);

        // life runs from 1 down to 0. With mLife = 2, a life of 0.95 gives an age of 0.1, just
        // past the 0.08 during which a new piece ignores the body it came from.
        const float age = (1.f - p.life) * m.mLife;
        if (collide > 0.f && age > 0.08f && std::fabs(p.z) < 0.28f) {
            const auto F = f.field.Sample(p.pos);
            if (F[0] > 0.5f) {
                const Vec2 gn = WideGradient(f.field, p.pos);
                // Divided by aspect where the velocity is multiplied by it, because a gradient
                // scales inversely to positions. Both are then in the same square units, and the
                // normal is truly perpendicular.
                const Vec2 gP{gn.x / aspect, gn.y};
                const float gl = Length(gP);
                if (gl > 1e-6f) {
                    const Vec2 n = gP * (-1.f / gl);
                    const Vec2 vP{p.vel.x * aspect, p.vel.y};
                    const auto body = f.phys.Sample(p.pos);
                    const Vec2 bP{body[0] * 1.6f * aspect, body[1] * 1.6f};
                    // The bounce is worked out relative to the moving body, whose velocity is
                    // added back afterwards, so a moving body pushes pieces along.
                    Vec2 vr = vP - bP;
                    const float vn = Dot(vr, n);
                    // Negative means the piece is heading into the surface. One already leaving is
                    // not reflected again, only pushed out below.
                    if (vn < 0.f) {
                        const Vec2 vt = vr - n * vn;
                        const float r = m.mRest * collide;
                        const float fr = m.mFric * collide;
                        vr = n * (-r * vn) + vt * (1.f - fr);
                        p.spin += (vt.x * n.y - vt.y * n.x) * 40.f * fr;
                        p.tspd += std::fabs(vn) * 6.f * fr;
                        p.vel = {(bP + vr).x / aspect, (bP + vr).y};
                    }
                    // Deeper pieces are pushed further: a green of 0.7 gives 0.006 + 0.004 = 0.01.
                    // The constant part moves even a piece right at the edge.
                    const float pen = std::max((F[1] - 0.5f) * 0.03f, 0.f) + 0.004f;
                    p.pos = p.pos + Vec2{n.x / aspect, n.y} * pen * collide;
                }
            }
        }

        // Pieces that hardly fall, or that rise, never settle on the ground.
        if (s.ground > 0.5f && collide > 0.f && p.grav > 0.05f) {
            const float fy = 0.03f + p.size * 0.5f;
            if (p.pos.y < fy) {
                p.pos.y = fy;
                if (p.vel.y < 0.f) {
                    p.vel.y = -p.vel.y * m.mRest;
                    // Stops endless tiny bounces: landing at 0.1 with mRest = 0.5 would rebound at
                    // 0.05, so the piece comes to rest instead.
                    if (p.vel.y < 0.06f)
                        p.vel.y = 0.f;
                    p.vel.x *= 1.f - m.mFric * 0.7f;
                    p.spin *= 0.4f;
                    p.tspd *= 0.3f;
                }
                p.vel.x *= std::exp(-dt * 6.f * m.mFric);
                // Turns the piece a quarter of the way to the nearest multiple of pi, so it comes
                // to lie flat. A tilt of 2.0 heads for 3.14159 and becomes about 2.285.
                p.tilt = Mix(p.tilt, std::floor(p.tilt / 3.14159f + 0.5f) * 3.14159f, 0.25f);
            }
        }

        if (collide > 0.f) {
            // The side walls act only on outward movement, so a piece already turned back is not
            // flipped again.
            if (p.pos.x < 0.f && p.vel.x < 0.f) {
                p.pos.x = 0.f;
                p.vel.x = -p.vel.x * m.mRest;
            }
            if (p.pos.x > 1.f && p.vel.x > 0.f) {
                p.pos.x = 1.f;
                p.vel.x = -p.vel.x * m.mRest;
            }
        }

        p.vz *= k;
        p.z = Clamp(p.z + p.vz * dt, -1.1f, 3.f);
        p.ang += p.spin * dt;
        p.spin *= std::exp(-dt / 1.5f);
        p.tilt += p.tspd * dt;
        p.tspd *= std::exp(-dt / 2.f);
        // A piece lives mLife * lifeS seconds; with 2 and 1 at 60 steps per second that is 120
        // steps.
        p.life -= dt / (m.mLife * p.lifeS);
        // Written as a negated test so that a NaN position also ends the piece.
        if (!(p.pos.x > -0.2f && p.pos.x < 1.2f && p.pos.y > -0.2f && p.pos.y < 1.35f))
            p.life = 0.f;
    } else if (Hash(fi, s.seed) < std::min(s.amount * 0.6f * m.mSpawn, 0.95f)) {
        // Tries up to 24 random places and takes the first that passes. If none does, the piece
        // stays dead and has to win the spawn roll again in a later step.
        for (int k = 0; k < 24; ++k) {
            const float fk = static_cast<float>(k);
            const Vec2 c{Hash(fi * 1.37f + fk, s.seed * 1.1f), Hash(fk * 2.11f + fi, s.seed * 1.7f + 3.f)};
            const auto body = f.phys.Sample(c);
            const Vec2 bv{body[0] * 1.6f, body[1] * 1.6f};
            const float spd = Length(bv * Vec2{aspect, 1.f});
            // 1 where blue is 0.5 and 0 where it is 0 or 1. The limit of 0.35 below accepts blue
            // from about 0.175 to 0.825.
            const float edge = 1.f - std::fabs(f.field.Sample(c)[2] - 0.5f) * 2.f;
            const float mot = s.useMotion ? f.motion.Sample(c)[0] : 1.f;
            if (edge < 0.35f || mot < 0.3f || f.fx.Sample(c)[3] < 0.6f)
                continue;
            const Vec2 gn = WideGradient(f.field, c);
            const float gnl = Length(gn);
            const Vec2 nout = gnl > 1e-5f ? gn * (-1.f / gnl) : Vec2{};
            // A drip needs an almost still body and an edge that faces down. Other pieces need a
            // body speed of at least 0.15.
            const bool drip = m.mDrip > 0.f && nout.y < -0.55f && spd < 0.15f;
            if (spd < 0.15f && !drip)
                continue;
            // The roll does not depend on k, so once it fails, no drip candidate can succeed in
            // this step. About a quarter of the rolls pass.
            if (drip && Hash(fi + 3.f, s.seed * 2.3f) > 0.25f)
                continue;

            // These four numbers are shared by the properties below, so drawing fresh ones for a
            // single property would no longer match the program.
            const float hh[4] = {Hash(fi, s.seed + 7.f), Hash(fi + 9.f, s.seed), Hash(s.seed, fi * 3.f),
                                 Hash(s.seed * 0.7f, fi + 11.f)};
            const float strong = Smoothstep(0.15f, 1.2f, spd);
            const Vec2 base = bv * m.mInherit * s.inertia;
            p.pos = c;
            p.z = 0.f;
            p.life = 1.f;
            p.ang = 0.f;
            p.tilt = 0.f;
            if (drip) {
                p.vel = {0.f, -0.05f};
                p.vz = 0.f;
            } else {
                p.vel = base + nout * m.mPop * (0.6f + 0.8f * hh[2]) * (0.5f + strong) * Vec2{1.f / aspect, 1.f} *
                                   s.inertia +
                        Vec2{hh[0] - 0.5f, hh[1] - 0.5f} * Vec2{0.14f / aspect, 0.14f} * (0.5f + strong);
                p.vz = (hh[3] - 0.5f) * 2.f * (m.mPop * 1.8f + 0.15f) * (0.4f + strong) * s.inertia;
            }
            // An mG from 0 up to 0.5 is replaced by a slow fall of 0.02 to 0.14. Other values,
            // negative ones included, vary by 20% either way.
            p.grav = (m.mG >= 0.f && m.mG < 0.5f) ? 0.02f + 0.12f * hh[0] : m.mG * (0.8f + 0.4f * hh[0]);
            p.spin = (hh[1] - 0.5f) * 2.f * m.mSpin * (0.5f + strong);
            p.tspd = (hh[2] - 0.5f) * 2.f * (m.mSpin * 1.2f + 0.4f) * (0.4f + strong);
            const float sMid = 0.5f * (m.mSizeMin + m.mSizeMax);
            // The sign of mSizeBy chooses whether fast movement sheds large or small pieces, and
            // its magnitude how strongly.
            const float target = m.mSizeBy >= 0.f ? m.mSizeMax : m.mSizeMin;
            p.size = Mix(sMid, target, strong * std::fabs(m.mSizeBy)) * (0.65f + 0.7f * hh[2]);
            // Widens the spread by a factor between about 0.39 and 2.59, which is why the size is
            // clamped afterwards.
            p.size *= std::exp((hh[3] - 0.5f) * 1.9f);
            p.size = Clamp(p.size, m.mSizeMin * 0.4f, m.mSizeMax * 2.f);
            const float massK = Clamp(p.size / std::max(sMid, 1e-4f), 0.4f, 2.5f);
            if (!drip)
                p.vel = (p.vel - base) / std::sqrt(massK) + base * (0.7f + 0.6f * Fract(hh[1] * 5.3f));
            // Between 0.6 and 1.4, so the fallback at the start of the next step leaves it alone.
            p.lifeS = 0.6f + 0.8f * Fract(hh[0] * 7.31f + hh[3]);
            p.sd = hh[0] * 97.f;
            p.spawned = 1.f;
            break;
        }
    }
    // Ageing can overshoot below zero. A piece that died in this step can respawn in the next one
    // at the earliest.
    p.life = std::max(p.life, 0.f);
    return p;
}

}  // namespace debris_reference
