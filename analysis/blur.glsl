// One axis of the separable soft (9 taps, sigma 2) and wide (15 taps 3 texels apart, sigma about 12) Gaussians.
// The horizontal pass blurs r into g and b; the vertical pass blurs those g and b along the other axis.
// r and a pass through untouched. With FX_BLUR_THEN_STABILISE (compiled after field_stabiliser.glsl) it is the
// vertical pass alone, and it smooths its result against the previous field as the field stabiliser would after
// it, writing the stabilised field instead of the blurred one.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform float passIndex;

void main()
{
    vec4 c = fxTexelAt(src, ivec2(0));
#ifdef FX_BLUR_THEN_STABILISE
    const bool vertical = true;
#else
    bool vertical = passIndex > 0.5;
#endif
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

#ifdef FX_BLUR_THEN_STABILISE
    // The separate stabiliser reads the blurred field back from the half-float mask target: the smoothing starts
    // from the values that target would hold (fxHalfStored), so that it is that pass's to the bit. r and a come
    // from the scratch, half floats already.
    vec4 blurred = vec4(c.r, fxHalfStored(softSum / softWeight), fxHalfStored(wideSum / wideWeight), c.a);
    fragColor = fxStabilise(blurred, fxTexelAt(prevTex, ivec2(0)));
#else
    fragColor = vec4(c.r, softSum / softWeight, wideSum / wideWeight, c.a);
#endif
}
