// Picture-resolution motion for the "Motion" mode: r a soft fading reveal history, g this frame's raw motion.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform vec2 maxUV;
uniform float thr;
uniform float decay;
uniform float warm;

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            // Half a texel inside the picture, like every read of it.
            vec2 q = clamp(uv + vec2(float(i), float(j)) * texel, 0.5 * texel, maxUV - 0.5 * texel);
            vec4 c = texture(curTex, q);
            vec4 p = texture(prevTex, q);
            float d = max(abs(dot(c.rgb, fxLumaWeights) - dot(p.rgb, fxLumaWeights)), abs(c.a - p.a) * 0.8);
            n += step(thr, d);
        }
    }
    // Up to two changed texels is flicker; a patch of five or more is motion.
    float raw = smoothstep(2.5, 5.0, n) * warm;

    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r +
                        texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);
    float h = max(raw, hb * decay);

    fragColor = vec4(h, raw, 0.0, 1.0);
}
