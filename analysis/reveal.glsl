// Picture-resolution motion for the "Motion" mode: r a soft fading reveal history, g this frame's raw motion.
//
// Built twice, like the input stabiliser: with FX_AT_TEXELS 1 where the stabilised copy has the host texture's
// size, so the picture ends on a texel boundary and every read is a texel's own value.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform vec2 maxUV;
// The picture's size in texels of the copy (FX_AT_TEXELS only).
uniform ivec2 pictureTexels;
uniform float thr;
uniform float decay;
uniform float warm;

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            // Half a texel inside the picture, like every read of it.
#if FX_AT_TEXELS
            ivec2 q = clamp(ivec2(gl_FragCoord.xy) + ivec2(i, j), ivec2(0), pictureTexels - 1);
            vec4 c = texelFetch(curTex, q, 0);
            vec4 p = texelFetch(prevTex, q, 0);
#else
            vec2 q = clamp(uv + vec2(float(i), float(j)) * texel, 0.5 * texel, maxUV - 0.5 * texel);
            vec4 c = texture(curTex, q);
            vec4 p = texture(prevTex, q);
#endif
            float d = max(abs(dot(c.rgb, fxLumaWeights) - dot(p.rgb, fxLumaWeights)), abs(c.a - p.a) * 0.8);
            n += step(thr, d);
        }
    }
    // Up to two changed texels is flicker; a patch of five or more is motion.
    float raw = smoothstep(2.5, 5.0, n) * warm;

    // The history has the target's size: its reads are whole texels away.
    float hb = 0.5 * fxTexelAt(histTex, ivec2(0)).r +
               0.125 * (fxTexelAt(histTex, ivec2(2, 0)).r + fxTexelAt(histTex, ivec2(-2, 0)).r +
                        fxTexelAt(histTex, ivec2(0, 2)).r + fxTexelAt(histTex, ivec2(0, -2)).r);
    float h = max(raw, hb * decay);

    fragColor = vec4(h, raw, 0.0, 1.0);
}
