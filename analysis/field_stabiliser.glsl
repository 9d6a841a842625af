// Temporal smoothing of all four field channels: each follows at least at rate amin, and at once where it
// changed by 0.35 or more, so keying flicker is calmed while cuts and fast moves are not smeared. Compiled after
// FX_BLUR_THEN_STABILISE it gives the vertical blur (blur.glsl) its smoothing only, and that pass writes the
// stabilised field itself.
#ifndef FX_BLUR_THEN_STABILISE
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
#endif
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

vec4 fxStabilise(vec4 c, vec4 p)
{
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    // Until warm, the previous target holds nothing of this picture.
    return warm > 0.5 ? mix(p, c, a) : c;
}

#ifndef FX_BLUR_THEN_STABILISE
void main()
{
    fragColor = fxStabilise(fxTexelAt(curTex, ivec2(0)), fxTexelAt(prevTex, ivec2(0)));
}
#endif
