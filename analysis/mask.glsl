// Keys the input and reduces it to one field texel from four taps a quarter field texel off the centre.
// r: subject coverage, a: luminance of the premultiplied picture; g and b are filled by the blur passes.
// With FX_MASK_WITH_MOTION (compiled after motion.glsl) the same taps also give the motion field, at location 1:
// the motion pass reads the picture at exactly these points.
in vec2 uv;
#ifdef FX_MASK_WITH_MOTION
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 motionColor;
#else
out vec4 fragColor;
#endif

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

void MaskTap(vec4 c, int mode, inout float m, inout float l)
{
    vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
    float y = dot(s, fxLumaWeights);
    float coverage;
    if (mode == 1) {
        // A transparent pixel is never subject, whatever colour the host left in it.
        coverage = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * step(1e-4, c.a);
    } else if (mode == 2) {
        coverage = 1.0;
    } else {
        coverage = c.a;
    }
    m += coverage;
    l += y * c.a;
}

vec4 Tap(vec2 p) { return texture(inputTexture, fxPictureUV(inputTexture, maxUV, p)); }

void main()
{
    vec2 o = fieldTexel * 0.25;
    // 0 (and anything unknown) keys on alpha, 1 on luma, 2 takes the whole frame.
    int mode = int(maskMode + 0.5);
#ifdef FX_MASK_WITH_MOTION
    // The taps one by one, as the motion pass takes them: read in the loop below, the same four colours gave
    // llvmpipe's motion luma a different last bit now and then, which a half-float store may carry into the field
    // (tests/gl/analysis_fused_fields_test.cpp compares both fields with the separate passes').
    vec4 c0 = Tap(uv + vec2(-o.x, -o.y));
    vec4 c1 = Tap(uv + vec2(o.x, -o.y));
    vec4 c2 = Tap(uv + vec2(-o.x, o.y));
    vec4 c3 = Tap(uv + vec2(o.x, o.y));
    float m = 0.0;
    float l = 0.0;
    MaskTap(c0, mode, m, l);
    MaskTap(c1, mode, m, l);
    MaskTap(c2, mode, m, l);
    MaskTap(c3, mode, m, l);
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
    // Summed in the motion pass's own order: another order changes the last bit.
    motionColor = fxMotionStep(0.25 * (fxMotionTapLuma(c0) + fxMotionTapLuma(c1) + fxMotionTapLuma(c2) +
                                       fxMotionTapLuma(c3)));
#else
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    float m = 0.0;
    float l = 0.0;
    for (int k = 0; k < 4; ++k)
        MaskTap(Tap(uv + taps[k]), mode, m, l);
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
#endif
}
