// OrvFX reach field: where anything within reach of any read of the effect program is other than transparent,
// once per frame at field resolution. Three stages (FX_REACH_STAGE): 0 marks each field texel whose own part of
// the picture holds a texel that is not exactly transparent black, or whose wide blur is high enough for the
// Studio 3D tube or shadow to show, and (g) each whose inertia displacement may reach the dead zone's lower edge;
// 1 and 2 widen the marks by their reaches along x, then along y, and stage 2 writes them beside the inertia
// displacement (rg, copied unchanged), where the effect program reads both: b 0 where nothing is within reach,
// 0.5 where something is and the inertia's low-pass disc holds no displacement at or above the dead zone's lower
// edge, 1 elsewhere; a the same with both marks widened by one texel more (framework/reach_stencil.glsl reads it).
in vec2 uv;
out vec4 fragColor;

// |"Inertia"|, and 1 when the Studio 3D look draws.
uniform float inertia;
uniform float studio;
// The effect's resolution, height over width: the low-pass disc is round in pixels. disc: 1 when the still body
// is marked (b and a then say 0.5 where it is still), 0 when it is not (1 wherever something is within reach).
uniform float aspect;
uniform int disc;
// Texels added to the reach, and to the low-pass disc's: 0, except in the tests that show a narrower one changes
// the picture.
uniform int slack;
uniform int discSlack;

// How far, in field texels along an axis of n texels, a filtered read at `offset` uv from the pixel reaches from
// the pixel's own field texel to the texels it blends: the texel it falls in is floor(offset * n + 0.5) - 1 to
// floor(offset * n + 1.5) texels away, the filter blending it with the neighbour.
int FilteredReadReach(float offset, float n)
{
    float d = offset * n;
    return int(max(abs(floor(d + 0.5) - 1.0), abs(floor(d + 1.5))));
}

// The reach along one axis of n texels (0 x, 1 y). The picture's reads move with the inertia displacement, whose
// length is at most fxInertiaLimit times |Inertia| (the marks already cover what the filter blends around a
// read); the look's reads of the wide blur sit at the shadows' offsets and at the pixel itself (the tube).
int Reach(int axis, float n)
{
    int r = int(ceil(fxInertiaLimit * inertia * n + 1e-3));
    if (studio > 0.5) {
        r = max(r, FilteredReadReach(fxDropShadowOffset[axis], n));
        r = max(r, FilteredReadReach(fxContactShadowOffset[axis], n));
        r = max(r, FilteredReadReach(0.0, n));
    }
    return max(r + slack, 0);
}

// The low-pass disc's reach: its taps lie up to fxInertiaDisc picture heights from the pixel (along x, in uv,
// that times the aspect), each read blending the texel it falls in with a neighbour, from anywhere in the pixel's
// own texel; one texel more for the aspect of a scaled target, which rounds differently.
int DiscReach(int axis, float n)
{
    float d = fxInertiaDisc * n * (axis == 0 ? aspect : 1.0);
    return max(int(ceil(d + 1e-3)) + 3 + discSlack, 0);
}

#if FX_REACH_STAGE == 0
uniform sampler2D inputTexture;
uniform sampler2D maskField;
uniform sampler2D dispTex;
uniform vec2 maxUV;

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    vec2 n = vec2(textureSize(maskField, 0));
    // The picture's texels a filtered read anywhere in this field texel can blend (fxPictureUV keeps reads half a
    // texel inside the picture): from the one left of its left edge to the one right of its right edge, the
    // edges widened by a thousandth of a texel against rounding.
    vec2 size = vec2(textureSize(inputTexture, 0));
    vec2 picture = maxUV * size;
    vec2 lo = clamp(vec2(t) / n * picture, vec2(0.5), picture - 0.5) - 0.501;
    vec2 hi = clamp(vec2(t + 1) / n * picture, vec2(0.5), picture - 0.5) - 0.499;
    ivec2 first = max(ivec2(floor(lo)), ivec2(0));
    ivec2 last = min(ivec2(floor(hi)) + 1, ivec2(size) - 1);
    // A filtered read between texels at or below the shadow's lower edge stays below it (the half float
    // next below 0.05 is 0.0499878, and a blend of such texels rounds nowhere near 0.05), and the tube needs far
    // more (its centre level less its half width and the lumps).
    bool marked = studio > 0.5 && texelFetch(maskField, t, 0).b >= fxDropShadowEdge;
    for (int y = first.y; y <= last.y && !marked; ++y)
        for (int x = first.x; x <= last.x; ++x)
            marked = marked || texelFetch(inputTexture, ivec2(x, y), 0) != vec4(0.0);
    // A filtered blend of displacements, and their weighted mean, is no longer than the longest of them; the
    // margin covers the rounding of the mean's length. A displacement that is not a number counts as moving.
    bool moving = !(length(texelFetch(dispTex, t, 0).rg) < fxDeadZoneLow * 0.999);
    fragColor = vec4(marked ? 1.0 : 0.0, moving ? 1.0 : 0.0, 0.0, 0.0);
}
#else
uniform sampler2D marksTex;
uniform sampler2D dispTex;

void main()
{
    const int axis = FX_REACH_STAGE - 1;
    ivec2 t = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(marksTex, 0);
    int r = Reach(axis, float(size[axis]));
    int rd = disc == 1 ? DiscReach(axis, float(size[axis])) : -1;
    ivec2 step = axis == 0 ? ivec2(1, 0) : ivec2(0, 1);
    // Reads beyond the field land on its edge texels, which this range then holds. Each mark is also widened by
    // one texel more: what the stencil of the effect pass is marked from, whose pixels find their field texel to
    // within one of the effect program's own.
    // x: the reach, y: the reach and a texel; z: the displacement's marks over the disc, w: those and a texel.
    int reach = max(r, rd) + 1;
    int from = max(t[axis] - reach, 0);
    int to = min(t[axis] + reach, size[axis] - 1);
    vec4 m = vec4(0.0);
    for (int k = from; k <= to; ++k) {
        int away = abs(k - t[axis]);
        vec4 v = texelFetch(marksTex, t + step * (k - t[axis]), 0);
#if FX_REACH_STAGE == 1
        vec4 got = v.rrgg;
#else
        vec4 got = v;
#endif
        m = max(m, got * vec4(bvec4(away <= r, away <= r + 1, away <= rd, away <= rd + 1)));
    }
#if FX_REACH_STAGE == 1
    fragColor = m;
#else
    bool moving = disc == 0 || m.z > 0.0;
    bool movingNear = disc == 0 || m.w > 0.0;
    fragColor = vec4(texelFetch(dispTex, t, 0).rg, m.x > 0.0 ? (moving ? 1.0 : 0.5) : 0.0,
                     m.y > 0.0 ? (movingNear ? 1.0 : 0.5) : 0.0);
#endif
}
#endif
