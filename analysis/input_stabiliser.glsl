// Smooths the host input's alpha over time so keyed edges stop flickering; colour stays the current frame's.
// Works over the host texture's whole allocated extent, so the output keeps its layout (and its maxUV). Reads of
// the input stay half a texel inside the picture, so the copy's padding repeats the picture's edge instead of the
// host's padding.
//
// Built twice: with FX_AT_TEXELS 1 for a copy of the host texture's own size, whose texels coincide with the
// input's, so every read is at a texel centre and needs no filtering; and with 0 for a smaller copy.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
// The picture's size in texels of the input (FX_AT_TEXELS only).
uniform ivec2 pictureTexels;
uniform float amin;
uniform float warm;

void main()
{
#if FX_AT_TEXELS
    vec4 c = texelFetch(inputTexture, min(ivec2(gl_FragCoord.xy), pictureTexels - 1), 0);
#else
    vec2 h = 0.5 / vec2(textureSize(inputTexture, 0));
    vec4 c = texture(inputTexture, clamp(uv, h, maxUV - h));
#endif
    vec4 p = fxTexelAt(prevTex, ivec2(0));
    // Alpha follows at least at rate amin, and at once where it jumped by 0.45 or more.
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float smoothedAlpha = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
    // A nearly transparent pixel keeps the colour it had, so fading edges do not turn black.
    vec3 colour = vec3(0.0);
    if (c.a > 0.02) {
        colour = c.rgb / c.a;
    } else if (p.a > 1e-3) {
        colour = p.rgb / p.a;
    }
    fragColor = vec4(colour * smoothedAlpha, smoothedAlpha);
}
