// What the physics window measures, once per field texel: the tracked signal's gradient (signal per uv) and its
// change since the previous frame (per second). The window reads these filtered at its points 1.5 texels
// apart; since a linear filter commutes with differences of whole-texel shifts, that equals forming them from
// filtered signal reads at every point, up to float rounding, for a sixth of the reads.
//
// The target reaches `margin` texels beyond the field on every side, where the measurements are made from the
// field's edge-clamped reads exactly as the window makes them there; a clamped read of the measurements
// themselves would repeat the edge's gradient where the window sees none.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float margin;
uniform float dt;

// Soft mask plus a quarter of the luminance: the mask alone has no texture inside the body to track. Every read
// is at a field texel's centre, `offset` texels from the one under this texel of the wider target, clamped as the
// field's edge-clamped filter clamps.
float Signal(ivec2 offset)
{
    vec4 f = fxTexelAt(fieldTex, offset - ivec2(int(margin)));
    return 0.75 * f.g + 0.25 * f.a;
}

float PreviousSignal(ivec2 offset)
{
    vec4 v = fxTexelAt(physVTex, offset - ivec2(int(margin)));
    return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec2 g = vec2((Signal(ivec2(1, 0)) - Signal(ivec2(-1, 0))) / (2.0 * e.x),
                  (Signal(ivec2(0, 1)) - Signal(ivec2(0, -1))) / (2.0 * e.y));
    float t = (Signal(ivec2(0)) - PreviousSignal(ivec2(0))) / dt;
    fragColor = vec4(g, t, 0.0);
}
