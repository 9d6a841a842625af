// Brings an internal render (the scaled target) into the host framebuffer; the linear filter upscales.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
    fragColor = texture(src, uv);
}
