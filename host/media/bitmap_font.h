#pragma once
// A small bitmap font of printable ASCII, for labels drawn into pictures without a font library: each glyph is
// 5 x 8 pixels (capitals 7 high, descenders in the eighth row), drawn 6 pixels apart at a whole-number scale.
#include <cstdint>
#include <string>

#include "host/media/image.h"

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
constexpr int kGlyphAdvance = 6;

// UTF-8 text in the font's letters: accented Latin letters as their ASCII spelling ("Café" "Cafe", "ß" "ss"),
// typographic dashes and quotes as plain ones, and one '?' for each other character or stray byte.
std::string FontText(const std::string& utf8);
// Width in pixels of UTF-8 text drawn at scale (no trailing gap).
int TextWidth(const std::string& utf8, int scale);
// Draws UTF-8 text, as FontText spells it, with its top-left corner at (x, y), clipped to the picture, in an
// opaque colour.
void DrawText(Image* image, int x, int y, const std::string& utf8, int scale, const uint8_t rgba[4]);
