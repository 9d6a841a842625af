// The debris frame's picture where no piece can show: the effect output alone, composited as the render
// composites a pixel whose tile lists no piece (nothing over it, nothing under it). Drawn over the whole viewport
// before the render, which then leaves those tiles as this pass wrote them.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;

void main()
{
    vec4 f = texture(fxTex, uv);
    float a = clamp(f.a, 0.0, 1.0);
    fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
