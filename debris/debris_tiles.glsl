// Which pieces a tile of the picture has to look at: bit i of the three words is set when piece i, alive, can
// reach a pixel of the tile, or can cast a floor shadow on it. A tile is a cell of a tileCount grid over uv;
// the render then walks only its tile's pieces, in index order, instead of all 96 at every pixel.
in vec2 uv;
out uvec4 pieces;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 tileCount;

// Past this the floor shadow's exponent has underflowed to exactly 0 in any float arithmetic.
const float kShadowGone = 110.0;
// Slack for the rounding of pixel positions at a tile's border: a tile rather takes a piece too many.
const float kSlack = 1e-4;

void main()
{
    vec2 C = vec2(aspect * 0.5, 0.5);
    vec2 tile = floor(uv * tileCount);
    vec2 lo = tile / tileCount;
    vec2 hi = (tile + 1.0) / tileCount;
    // The tile in P space, widened by the slack.
    vec2 P0 = vec2(lo.x * aspect, lo.y) - kSlack;
    vec2 P1 = vec2(hi.x * aspect, hi.y) + kSlack;
    bool nearFloor = lo.y < 0.08 + kSlack;

    uvec3 bits = uvec3(0u);
    for (int i = 0; i < 96; ++i) {
        ivec2 texel = ivec2(i, 0);
        vec4 s0 = texelFetch(s0Tex, texel, 0);
        float life = texelFetch(s1Tex, texel, 0).x;
        if (life <= 0.0)
            continue;
        float persp, spd, sz0, ext;
        vec2 cp, vP;
        place(s0, texelFetch(s2Tex, texel, 0), texelFetch(s3Tex, texel, 0), C, persp, cp, vP, spd, sz0, ext);
        // The nearest point of the tile to the piece's centre.
        vec2 d = cp - clamp(cp, P0, P1);
        bool reaches = dot(d, d) <= (ext + kSlack) * (ext + kSlack);
        bool shades = false;
        if (nearFloor && s0.y - 0.03 < 0.2 && life >= 0.001) {
            vec2 sp = vec2(d.x, (clamp(0.03, P0.y, min(P1.y, 0.08 + kSlack)) - 0.03) * 5.0);
            shades = dot(sp, sp) <= kShadowGone * max(sz0 * sz0 * 2.0, 1e-6) * (1.0 + kSlack);
        }
        if (reaches || shades)
            bits[i >> 5] |= 1u << uint(i & 31);
    }
    pieces = uvec4(bits, 0u);
}
