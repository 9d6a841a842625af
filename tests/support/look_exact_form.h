#pragma once
// The effect's volume shading and Studio 3D look in the form they had before the look fields held the field
// quantities they read around each pixel: every read of the mask and physics fields made at the pixel itself.
// Kept as the reference the look fields are held to (tests/gl/look_fields_test.cpp): each entry replaces the
// signature of a library function in the composed effect text with the exact function, and renames the one that
// followed out of the way. Nothing of the module uses it.
#include <string>
#include <utility>
#include <vector>

#include "shaders/composer.h"

inline constexpr const char kExactVol3D[] = R"GLSL(vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001)
        return col;
    vec4 F;
    vec2 gB, gL, gM;
    fxFieldSlope(uv, F, gB, gL, gM);

    vec3 N = normalize(vec3(-(gB * 7.0 + gM * 1.2 + gL * 1.8), 1.0));
    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + F.g * 0.5));
}
vec3 fxLookVol3D(vec3 col, vec2 uv, float amt))GLSL";

inline constexpr const char kExactRimTube3[] = R"GLSL(vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001)
        return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + inset * 0.2;
    vec2 pp = uv * vec2(ASPECT(), 1.0);
    float nz = (fbm2(pp * 7.0 + vec2(0.0, time * 0.1)) - 0.5) * lumpy * 1.2;
    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0)
        return vec4(0.0);

    vec2 e = fieldTexel * 1.5;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(nz) * 0.6, 1.0));

    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);
    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}
vec4 fxLookRimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy))GLSL";

inline constexpr const char kExactTubeInward[] = R"GLSL(vec2 fxTubeInward(vec2 uv)
{
    vec2 g = fieldGrad(uv, 2);
    return length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
}
vec2 fxLookTubeInward(vec2 uv))GLSL";

inline constexpr const char kExactMake3DPM[] = R"GLSL(vec4 make3DPM(vec4 fx, vec4 inner, vec2 uv, float relief, float edge, float shadow)
{
    vec4 F;
    vec2 gB, gL, gM;
    fxFieldSlope(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(gB * 7.5 + gL * 2.2) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light swings against the body's motion, so reflections slide as on a turning object.
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 Lk = normalize(vec3(-0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + vec3(0.0, 0.0, 1.0));
    float coat = pow(max(dot(N, Hk), 0.0), 110.0);
    float broad = pow(max(dot(N, Hk), 0.0), 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (coat * 0.95 + broad * 0.18) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-lit * 1.7);
    lit = mix(vec3(luma(lit)), lit, 1.18);
    vec4 r = vec4(mix(c, lit, clamp(relief * 1.1, 0.0, 1.0)) * fx.a, fx.a);

    // The tube is made of the effect's colour: its own where it covers the pixel, else its colour inwards.
    vec3 tint = fx.a > 0.25 ? c : (inner.a > 1e-3 ? inner.rgb / inner.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    float sh = smoothstep(0.05, 0.55, field(uv - vec2(0.02, -0.032)).b) * 0.55 +
               smoothstep(0.3, 0.6, field(uv - vec2(0.004, -0.006)).b) * 0.35;
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}
vec4 fxLookMake3DPM(vec4 fx, vec4 inner, vec2 uv, float relief, float edge, float shadow))GLSL";

// The replacements that turn the composed effect text into the exact form; the safe-call rewriting runs over the
// exact texts as the composer runs it over the library.
inline std::vector<std::pair<std::string, std::string>> LookExactForm() {
    return {
        {"vec3 vol3D(vec3 col, vec2 uv, float amt)", RewriteSafeCalls(kExactVol3D)},
        {"vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)",
         RewriteSafeCalls(kExactRimTube3)},
        {"vec2 fxTubeInward(vec2 uv)", RewriteSafeCalls(kExactTubeInward)},
        {"vec4 make3DPM(vec4 fx, vec4 inner, vec2 uv, float relief, float edge, float shadow)",
         RewriteSafeCalls(kExactMake3DPM)},
    };
}
