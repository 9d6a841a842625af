// Marks pixels of the effect pass's target in its stencil from the reach field's a channel: 0 where nothing
// within reach of any read of the effect program is other than transparent, 0.5 where also no displacement in
// the inertia's low-pass disc reaches the dead zone's lower edge, each widened by one texel more, so a pixel
// whose field texel, found here from the quad's uv, lies one away from the one the effect program finds for it is
// still covered. "still" 0: the pixels out of reach, which also get transparent black, what the effect program
// draws there; 1: the pixels whose low-pass ends at zero (and those out of reach).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D reachTex;
uniform int still;

void main()
{
    ivec2 size = textureSize(reachTex, 0);
    ivec2 t = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
    float a = texelFetch(reachTex, t, 0).a;
    if (still == 1 ? a > 0.5 : a != 0.0)
        discard;
    fragColor = vec4(0.0);
}
