
// OrvFX generated main

// 1 when the framework formed this frame's reach field into the b channel of "physDisp" (0 there: nothing
// within reach of the pixel is other than transparent), for an effect that draws transparent black over
// transparency.
uniform int fxReachSkip;

void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;

    // Where the reach field says nothing any read of this program can reach is other than transparent, the
    // program draws transparent black, as it would after every read. A group of pixels that all return here skips
    // the rest, which a software rasteriser otherwise runs on every side of every branch.
    if (fxReachSkip == 1) {
        ivec2 size = textureSize(physDisp, 0);
        if (texelFetch(physDisp, min(ivec2(uv0 * vec2(size)), size - 1), 0).b == 0.0) {
            fragColor = vec4(0.0);
            return;
        }
    }

#if FX_GENERIC_INERTIA
    {
        // Low-pass the displacement over a sunflower disc of 0.04 picture heights, round in pixels, so the
        // body moves as one piece.
        vec2 sum = vec2(0.0);
        float weights = 0.0;
        for (int k = 0; k < 9; ++k) {
            float an = 2.39996 * float(k);
            float rr = k == 0 ? 0.0 : fxInertiaDisc * sqrt(float(k) / 8.0);
            vec2 o = vec2(cos(an) * rr * resolution.y / max(resolution.x, 1.0), sin(an) * rr);
            float w = k == 0 ? 2.0 : 1.0;
            sum += w * inertiaD(uv0 + o);
            weights += w;
        }
        vec2 Dm = sum / weights;
        float dl = length(Dm);
        if (dl > fxInertiaLimit)
            Dm *= fxInertiaLimit / dl;
        // Dead zone: no micro-jitter at rest.
        Dm *= smoothstep(fxDeadZoneLow, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainOrv();

#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        vec4 fx = fragColor;
        // Outside the effect's coverage the edge tube is made of the effect's output a little way inwards: the
        // effect runs once more at that spot, with this pixel's displacement. At every pixel, without a test: a
        // software rasteriser runs a branch, and the first turn of a loop, for every group of pixels whatever
        // they need, and pays for the masking on top, so the plain second run costs it less.
        vec2 pixelUV = fxUV;
        vec2 pixelUV0 = fxUV0;
        vec2 shift = fxTubeInward(uv0) * maxUV;
        fxUV = pixelUV + shift;
        fxUV0 = pixelUV0 + shift;
        fxMainOrv();
        vec4 inner = fragColor;
        fxUV = pixelUV;
        fxUV0 = pixelUV0;
        // The relief's saturation push and the tube's highlight can lift colour above alpha: guarded like the
        // effect's own output.
        fragColor = safePM(make3DPM(fx, inner, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7));
    }
#endif

#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // The reveal field covers the whole input texture, so it is addressed with i_uv, not uv.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
}
