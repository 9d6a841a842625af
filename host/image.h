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
// Writes to a temporary name next to the file and renames it, so a failure never leaves a partial file.
bool WritePng(const std::string& path, const Image& image, std::string* error);

// Straight <-> premultiplied, bottom-up rows (GL's order) <-> top-down rows.
std::vector<uint8_t> ToPremultipliedBottomUp(const Image& image);
Image FromPremultipliedBottomUp(int width, int height, const std::vector<uint8_t>& premultiplied);
// Bilinear resample of a straight-alpha picture (used for --size and sheets).
Image Resize(const Image& image, int width, int height);
