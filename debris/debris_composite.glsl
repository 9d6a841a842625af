// The debris frame's picture where no piece can show: the effect output alone, composited as the render
// composites a pixel whose tile lists no piece (nothing over it, nothing under it). Drawn after the render, over
// the pixels it left: those of the tiles that list no piece. Both find the tile alike, so each pixel is drawn by
// one of the two.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform usampler2D tileTex;
uniform vec2 tileCount;

void main()
{
    ivec2 tile = clamp(ivec2(uv * tileCount), ivec2(0), ivec2(tileCount) - 1);
    if (any(notEqual(texelFetch(tileTex, tile, 0).xyz, uvec3(0u))))
        discard;
    vec4 f = texture(fxTex, uv);
    float a = clamp(f.a, 0.0, 1.0);
    fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
