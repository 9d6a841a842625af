
// OrvFX look fields: the main of the program that forms, once per frame, what the 3D looks read of the fields
// around each pixel (common library: fxLookTerms), each on its own grid (common library: fxLookUV, fxTubeXUV,
// fxTubeYUV). Built in two forms by FX_LOOK: 1 the slopes and gM with the body velocity, two targets
// "lookMargin" texels larger than the field all round (volume shading and Studio 3D); 2 one of the tube's grids,
// chosen by lookPart: 0 on the field's texel corners along x, 1 along y (Studio 3D only).
uniform int lookPart;
layout(location = 1) out vec4 fxLookSecond;

void main()
{
    vec2 grid = gl_FragCoord.xy;
    vec4 slopes, edge, tubeX, tubeY;
#if FX_LOOK == 1
    fxLookTerms((grid - lookMargin) * fieldTexel, slopes, edge, tubeX, tubeY);
    fragColor = slopes;
    fxLookSecond = edge;
#else
    if (lookPart == 0) {
        fxLookTerms(vec2(grid.x - 0.5, grid.y) * fieldTexel, slopes, edge, tubeX, tubeY);
        fragColor = tubeX;
    } else {
        fxLookTerms(vec2(grid.x, grid.y - 0.5) * fieldTexel, slopes, edge, tubeX, tubeY);
        fragColor = tubeY;
    }
    fxLookSecond = vec4(0.0);
#endif
}
