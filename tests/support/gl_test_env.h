#pragma once
// One headless GL context for a whole test binary, and small helpers for uploading and reading back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/gl/gl_context.h"
#include "sdk/framebuffer.h"
#include "sdk/gl.h"

// Makes the context current before the first test (lazily, so test binaries without GL tests pay nothing).
HeadlessGLContext& TestGL();

// RGBA float texture from texels (width * height * 4 floats, row 0 at the bottom), linear, clamped.
GLuint MakeTextureRGBA32F(int width, int height, const std::vector<float>& texels);
GLuint MakeTextureRGBA8(int width, int height, const std::vector<uint8_t>& texels);
void DeleteTexture(GLuint texture);

// Reads a target's colour as floats (width * height * 4, row 0 at the bottom).
std::vector<float> ReadTarget(const ffglex::Framebuffer& target);
std::vector<float> ReadFramebuffer(GLuint fbo, int width, int height);

// The GL errors the debug callback reported since the last call (empty when none).
std::string TakeGLErrors();
