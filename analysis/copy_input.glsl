#version 410 core
// Stretches the visible part of a (possibly padded) host texture over the whole target.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main()
{
    // Half a texel inside the picture: a linear read on its border would mix in the host's padding.
    vec2 h = 0.5 / vec2(textureSize(inputTexture, 0));
    fragColor = texture(inputTexture, clamp(uv * maxUV, h, maxUV - h));
}
