#pragma once
// A 2D texture as this host makes them, for the plugin's input and for its own output: level 0 only, linear
// filtering, clamped edges, left unbound.
#include "sdk/gl.h"

// texels: rows from the bottom, tightly packed; null leaves the contents undefined. type: GL_UNSIGNED_BYTE or
// GL_FLOAT, matching texels.
GLuint CreateTexture2D(int width, int height, GLenum internalFormat, GLenum type, const void* texels);
