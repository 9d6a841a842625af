

// VUVU helpers: setup, input shortcuts, colour spaces, filters and the finish step every VUVU effect leaves by.
// GLSL 4.10 has no line continuation, so the setup macro stays on one line.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
float tick(float r) { return floor(time * r); }
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

// Branch-free; the 1e-10 terms keep black and grey finite (grey has saturation 0 and hue 0).
vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.xxx + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel magnitude of the luma with taps r pixels apart.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Ring blur of radius r pixels: centre weight 2, eight taps at r and eight at r / 2 (weight 1.5); 22 in all.
vec3 blurR(vec2 uv, float r)
{
    vec2 px = r / resolution;
    vec3 sum = S(uv) * 2.0;
    for (int i = 0; i < 8; ++i) {
        float an = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(an), sin(an)) * px;
        sum += S(uv + d) + S(uv + d * 0.5) * 1.5;
    }
    return sum / 22.0;
}

// Distances to the nearest and second-nearest Voronoi feature point.
vec2 vor(vec2 q)
{
    vec2 cell = floor(q);
    vec2 best = vec2(9.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 id = cell + vec2(float(x), float(y));
            float d = length(q - (id + hash22(id)));
            if (d < best.x) {
                best.y = best.x;
                best.x = d;
            } else if (d < best.y) {
                best.y = d;
            }
        }
    }
    return best;
}

// The VUVU exit: volume shading, the wet/dry mix against the input read at the same spot, and the output guard.
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    vec4 o = srcPM(uv);
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(c * aa, aa));
}
// end VUVU helpers

// Tintward: keep the colours near one hue, turn every other colour into its luma grey.
void main()
{
    SETUP
    vec3 hv = rgb2hsv(s);
    float dh = abs(fract(hv.x - Hue + 0.5) - 0.5);
    // Near-greys carry a noisy hue, so only clearly saturated colours may be kept.
    float keep = (1.0 - smoothstep(Range, Range + Softness, dh)) * smoothstep(0.15, 0.3, hv.y);
    vec3 kept = hsv2rgb(vec3(hv.x, min(hv.y * Sat_Boost, 1.0), hv.z));
    vec3 col = mix(vec3(L), kept, keep);
    fragColor = finish(col, a, uv);
}
