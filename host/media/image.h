#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An RGBA8 picture with straight (not premultiplied) alpha, row 0 at the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool ReadPng(const std::string& path, Image* image, std::string* error);
// Writes to a temporary name of its own next to the file and renames it, so a failure never leaves a partial
// file. replace false: a file that is there by then is kept (see CommitOutput in files.h).
bool WritePng(const std::string& path, const Image& image, std::string* error, bool replace = true);
// Writes the file itself, no temporary: for a name that is ours already (a temporary of CreateTemporaryBeside).
bool WritePngInPlace(const std::string& path, const Image& image, std::string* error);

// Straight <-> premultiplied, bottom-up rows (GL's order) <-> top-down rows.
std::vector<uint8_t> ToPremultipliedBottomUp(const Image& image);
Image FromPremultipliedBottomUp(int width, int height, const std::vector<uint8_t>& premultiplied);
// Bilinear resample of a straight-alpha picture (used for --size and sheets).
Image Resize(const Image& image, int width, int height);

// The same picture at 16 bits per channel, for hosts that keep more than 8 (fxhost --depth 16).
struct Image16 {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> rgba;

    bool Empty() const { return width <= 0 || height <= 0; }
    uint16_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint16_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Any PNG, widened to 16-bit RGBA (an 8-bit file's levels spread over the 16-bit range); samples as stored,
// no gamma applied.
bool ReadPng16(const std::string& path, Image16* image, std::string* error);
// A 16-bit RGBA PNG, through a temporary name as WritePng.
bool WritePng16(const std::string& path, const Image16& image, std::string* error, bool replace = true);
bool WritePng16InPlace(const std::string& path, const Image16& image, std::string* error);
// Straight 16-bit <-> premultiplied floats in 0..1, bottom-up rows, as a float texture holds them.
std::vector<float> ToPremultipliedFloatBottomUp(const Image16& image);
Image16 FromPremultipliedFloatBottomUp(int width, int height, const std::vector<float>& premultiplied);
Image16 Resize(const Image16& image, int width, int height);
// The nearest 8-bit levels.
Image To8Bit(const Image16& image);
// The same levels at 16 bits (each times 257: 255 is 65535).
Image16 To16Bit(const Image& image);
