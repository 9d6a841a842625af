#pragma once
// The colour depth of the host: a host that composites in float hands over a float input texture or binds a
// float framebuffer, and every target that carries its picture then keeps that depth instead of banding it to
// 8 bits.
#include "sdk/gl.h"

enum class HostDepth { Bits8, Float };

// Asks GL about the host's input texture and the colour buffer the bound draw framebuffer writes. Either one
// with a float component type makes the host float; what the queries cannot describe (no texture of that name,
// no level 0, no colour buffer, a default framebuffer without a surface) counts as 8-bit. Raises no GL error on
// a 2D texture or a name that is no texture, and leaves every binding as it was.
HostDepth QueryHostDepth(GLuint inputTexture);

// Whether the texture's format has no alpha channel, so that every texel of it reads as opaque. False for a name
// that is no texture or a level 0 without storage; raises no GL error and leaves the binding as it was.
bool TextureIsOpaque(GLuint texture);

// The format of the picture-carrying targets for a host of this depth.
inline GLenum PictureFormat(HostDepth depth) { return depth == HostDepth::Float ? GL_RGBA16F : GL_RGBA8; }
