// Smooths the host input's alpha over time so keyed edges stop flickering; colour stays the current frame's.
// Works over the host texture's whole allocated extent, so the output keeps its layout (and its maxUV). Reads of
// the input stay half a texel inside the picture, so the copy's padding repeats the picture's edge instead of the
// host's padding.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform float amin;
uniform float warm;

void main()
{
    vec2 h = 0.5 / vec2(textureSize(inputTexture, 0));
    vec4 c = texture(inputTexture, clamp(uv, h, maxUV - h));
    vec4 p = texture(prevTex, uv);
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
