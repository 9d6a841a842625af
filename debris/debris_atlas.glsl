// Carries every tile of the 12 x 8 atlas over and, for a piece born this frame, captures the square of the
// effect output it broke away from (half side = its size), so it keeps wearing that patch for its whole life.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    vec2 grid = uv * vec2(12.0, 8.0);
    ivec2 t = clamp(ivec2(floor(grid)), ivec2(0), ivec2(11, 7));
    int piece = t.y * 12 + t.x;
    vec4 s2 = texelFetch(s2Tex, ivec2(piece, 0), 0);
    if (s2.z < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(grid) * 2.0 - 1.0;
    vec2 c = texelFetch(s0Tex, ivec2(piece, 0), 0).xy;
    fragColor = texture(fxTex, c + loc * s2.x * vec2(1.0 / aspect, 1.0));
}
