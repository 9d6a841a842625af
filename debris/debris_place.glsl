// Where a piece shows in perspective, shared by the render and the tiles that tell it which pieces to look at,
// so both reckon with the same reach.
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float DCAM = 2.0;

// Nearer is bigger: screen centre cp, screen velocity vP and its speed, radius sz0, and ext, the farthest any
// part of the piece can reach from cp. C is the screen centre; everything in P space (one height high).
void place(vec4 s0, vec4 s2, vec4 s3, vec2 C, out float persp, out vec2 cp, out vec2 vP, out float spd,
           out float sz0, out float ext)
{
    persp = DCAM / max(DCAM + s3.x, 0.35);
    cp = C + (vec2(s0.x * aspect, s0.y) - C) * persp;
    vP = vec2(s0.z * aspect, s0.w) * persp;
    spd = length(vP);
    sz0 = s2.x * persp;
    ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
}

// The floor shadow a piece casts at P, when it flies low over the floor at the bottom of the picture: the part
// of the render that reaches beyond the piece itself.
float floorShadowAt(vec2 P, float y, vec4 s0, vec2 cp, float sz0, float life)
{
    float hgt = s0.y - 0.03;
    if (hgt >= 0.2 || y >= 0.08)
        return 0.0;
    vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
    return exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 1e-6)) * exp(-max(hgt, 0.0) * 12.0) * step(0.001, life) * 0.5;
}
