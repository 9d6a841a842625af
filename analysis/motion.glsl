// Field-resolution motion: r a fading, spreading trail, g this frame's raw motion, b the luminance the next
// frame compares against, a 1.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

float TapLuma(vec2 p)
{
    // Premultiplied on purpose: a subject fading in or out counts as motion too.
    return dot(texture(inputTexture, fxPictureUV(inputTexture, maxUV, p)).rgb, fxLumaWeights);
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float lc = 0.25 * (TapLuma(uv + vec2(-o.x, -o.y)) + TapLuma(uv + vec2(o.x, -o.y)) +
                       TapLuma(uv + vec2(-o.x, o.y)) + TapLuma(uv + vec2(o.x, o.y)));
    vec4 p = fxTexelAt(prevTex, ivec2(0));

    // Sensitivity 0 needs a luma change of 0.14 to register, sensitivity 1 only 0.012.
    float thr = mix(0.14, 0.012, sens);
    // Until warm, b of the previous field is not a real previous frame.
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;

    float nb = 0.25 * (fxTexelAt(prevTex, ivec2(1, 0)).r + fxTexelAt(prevTex, ivec2(-1, 0)).r +
                       fxTexelAt(prevTex, ivec2(0, 1)).r + fxTexelAt(prevTex, ivec2(0, -1)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);

    fragColor = vec4(hist, raw, lc, 1.0);
}
