// Temporal smoothing of all four field channels: each follows at least at rate amin, and at once where it
// changed by 0.35 or more, so keying flicker is calmed while cuts and fast moves are not smeared.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    vec4 c = fxTexelAt(curTex, ivec2(0));
    vec4 p = fxTexelAt(prevTex, ivec2(0));
    vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    // Until warm, the previous target holds nothing of this picture.
    fragColor = warm > 0.5 ? mix(p, c, a) : c;
}
