// One axis of the separable soft (9 taps, sigma 2) and wide (15 taps 3 texels apart, sigma about 12) Gaussians.
// The horizontal pass blurs r into g and b; the vertical pass blurs those g and b along the other axis.
// r and a pass through untouched.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform float passIndex;

void main()
{
    vec4 c = fxTexelAt(src, ivec2(0));
    bool vertical = passIndex > 0.5;
    // Every tap is a whole number of texels along the axis: read at texel centres.
    ivec2 axis = vertical ? ivec2(0, 1) : ivec2(1, 0);

    float softSum = 0.0;
    float softWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 s = fxTexelAt(src, axis * i);
        softSum += w * (vertical ? s.g : s.r);
        softWeight += w;
    }

    // Spacing the taps 3 texels apart reaches +-21 texels for the cost of 15 reads.
    float wideSum = 0.0;
    float wideWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = fxTexelAt(src, axis * (i * 3));
        wideSum += w * (vertical ? s.b : s.r);
        wideWeight += w;
    }

    fragColor = vec4(c.r, softSum / softWeight, wideSum / wideWeight, c.a);
}
