// Field-resolution motion: r a fading, spreading trail, g this frame's raw motion, b the luminance the next
// frame compares against, a 1. Compiled after FX_MASK_WITH_MOTION, it gives the mask pass (mask.glsl) its
// step and tap luma only, and the mask pass writes the motion field beside the mask.
#ifndef FX_MASK_WITH_MOTION
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
#endif
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;

// Premultiplied on purpose: a subject fading in or out counts as motion too.
float fxMotionTapLuma(vec4 c) { return dot(c.rgb, fxLumaWeights); }

// The motion of this texel from lc, the mean luma of its four taps.
vec4 fxMotionStep(float lc)
{
    vec4 p = fxTexelAt(prevTex, ivec2(0));

    // Sensitivity 0 needs a luma change of 0.14 to register, sensitivity 1 only 0.012.
    float thr = mix(0.14, 0.012, sens);
    // Until warm, b of the previous field is not a real previous frame.
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;

    float nb = 0.25 * (fxTexelAt(prevTex, ivec2(1, 0)).r + fxTexelAt(prevTex, ivec2(-1, 0)).r +
                       fxTexelAt(prevTex, ivec2(0, 1)).r + fxTexelAt(prevTex, ivec2(0, -1)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    return vec4(hist, raw, lc, 1.0);
}

#ifndef FX_MASK_WITH_MOTION
float TapLuma(vec2 p)
{
    return fxMotionTapLuma(texture(inputTexture, fxPictureUV(inputTexture, maxUV, p)));
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    // This order of the sum is the mask pass's too, where it writes the motion field: another order would
    // change the last bit of lc.
    float lc = 0.25 * (TapLuma(uv + vec2(-o.x, -o.y)) + TapLuma(uv + vec2(o.x, -o.y)) +
                       TapLuma(uv + vec2(-o.x, o.y)) + TapLuma(uv + vec2(o.x, o.y)));
    fragColor = fxMotionStep(lc);
}
#endif
