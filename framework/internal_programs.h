#pragma once
// The vertex stage every internal pass shares, and the two copy programs.

// Copies the quad's position to the clip position and its uv to "uv".
inline constexpr const char kInternalVertexShader[] = R"GLSL(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
)GLSL";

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
