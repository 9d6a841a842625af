#pragma once
// The two copy programs: the blit of the scaled output and the capture of the echo history.

// Brings an internal render (the scaled target) into the host framebuffer; the linear filter upscales.
inline constexpr const char kBlitFragment[] = R"GLSL(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
    fragColor = texture(src, uv);
}
)GLSL";

// Stretches the visible part of a (possibly padded) host texture over the whole target.
inline constexpr const char kCopyInputFragment[] = R"GLSL(#version 410 core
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
)GLSL";
