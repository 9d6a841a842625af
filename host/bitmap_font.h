#pragma once
// A small bitmap font of printable ASCII, for labels drawn into pictures without a font library: each glyph is
// 5 x 8 pixels (capitals 7 high, descenders in the eighth row), drawn 6 pixels apart at a whole-number scale.
#include <cstdint>
#include <string>

#include "host/image.h"

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
constexpr int kGlyphAdvance = 6;

// Width in pixels of text drawn at scale (no trailing gap).
int TextWidth(const std::string& text, int scale);
// Draws text with its top-left corner at (x, y), clipped to the picture, in an opaque colour. Characters
// outside printable ASCII draw as '?'.
void DrawText(Image* image, int x, int y, const std::string& text, int scale, const uint8_t rgba[4]);
