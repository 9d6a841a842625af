
// OrvFX shared GLSL: what the effect's library and the framework's own passes both say, in one place.
const vec3 fxLumaWeights = vec3(0.299, 0.587, 0.114);

// How far the effect program reads away from its pixel wherever such a read can change a pixel over transparency.
// The reach field (analysis/reach_field.glsl) is formed from these very constants, so a read that moves farther
// moves the reach with it. The inertia displacement's length limit in uv, before "Inertia" scales it:
const float fxInertiaLimit = 0.02;
// The inertia's low-pass disc: its radius in picture heights, and the dead zone's lower edge, below which the
// low-passed displacement moves nothing.
const float fxInertiaDisc = 0.04;
const float fxDeadZoneLow = 0.0015;
// The Studio 3D drop shadow and contact shadow read the wide blur this far from the pixel (uv, the read is at the
// pixel minus the offset); neither darkens anything where its read stays at or below the drop shadow's lower edge.
const vec2 fxDropShadowOffset = vec2(0.02, -0.032);
const vec2 fxContactShadowOffset = vec2(0.004, -0.006);
const float fxDropShadowEdge = 0.05;

// Reads stay half a texel inside the picture: the host texture may hold padding beyond maxUV, and a linear read
// on the picture's border would return half of it. The texture is the host's allocation or the stabilised copy
// of it, which keeps the layout but not the size.
vec2 fxPictureUV(sampler2D picture, vec2 maxUV, vec2 p)
{
    vec2 h = 0.5 / vec2(textureSize(picture, 0));
    return clamp(clamp(p, 0.0, 1.0) * maxUV, h, maxUV - h);
}

// The texel `offset` whole texels from this fragment's own, clamped to the texture as its edge-clamped filter
// clamps: for a pass whose target has the texture's size, the same value a filtered read at that texel's centre
// gives, without the filtering, which a software rasteriser pays several times over.
vec4 fxTexelAt(sampler2D t, ivec2 offset)
{
    return texelFetch(t, clamp(ivec2(gl_FragCoord.xy) + offset, ivec2(0), textureSize(t, 0) - 1), 0);
}

// The value a store of x into a half-float target keeps on this driver: llvmpipe rounds such stores toward zero,
// to 10 bits of mantissa, and half subnormals to multiples of 2^-24. A pass that hands on in a float what a
// separate pass would read back from such a target rounds it with this to give that pass's results to the bit
// (tests/gl/analysis_fused_fields_test.cpp holds the rounding and the fused passes that rest on it). For values
// within the half range (the fields hold 0..1).
float fxHalfStored(float x)
{
    uint bits = floatBitsToUint(x);
    // A biased exponent of 113 is 2^-14, the smallest normal half.
    if (((bits >> 23) & 0xFFu) >= 113u)
        return uintBitsToFloat(bits & 0xFFFFE000u);
    return trunc(x * 16777216.0) / 16777216.0;
}
