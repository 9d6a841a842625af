/*
 * Moves pictures between PNG files, the straight-alpha top-down Image and the premultiplied
 * bottom-up bytes that GL takes, and resamples them. Reading and writing go through libpng's
 * simplified API with RGBA bytes at both ends, so the pixel functions can count on four bytes per
 * texel and no row padding. The two conversions undo each other except for rounding, which costs
 * more colour the lower the alpha is.
 */
#include "host/image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

bool ReadPng(const std::string& path, Image* image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        if (error)
            *error = "cannot read " + path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    // Decoded into a local picture, so the caller's image is untouched when decoding fails.
    Image result;
    result.width = static_cast<int>(png.width);
    result.height = static_cast<int>(png.height);
    result.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, result.rgba.data(), 0, nullptr)) {
        if (error)
            *error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    *image = std::move(result);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (image.Empty()) {
        if (error)
            *error = "nothing to write to " + path;
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Being in the same directory keeps the rename within one file system, where it needs no copy.
    const std::string temporary = path + ".part";
    if (!png_image_write_to_file(&png, temporary.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        if (error)
            *error = "cannot write " + path + ": " + png.message;
        std::remove(temporary.c_str());
        return false;
    }
#if defined(_WIN32)
    // Windows refuses to rename onto an existing file.
    std::remove(path.c_str());
#endif
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot write " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> ToPremultipliedBottomUp(const Image& image) {
    std::vector<uint8_t> out(image.rgba.size());
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.Pixel(0, image.height - 1 - y);
        uint8_t* dst = &out[static_cast<size_t>(y) * image.width * 4];
        for (int x = 0; x < image.width; ++x, src += 4, dst += 4) {
            const unsigned a = src[3];
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>((src[c] * a + 127) / 255);
            dst[3] = static_cast<uint8_t>(a);
        }
    }
    return out;
}

Image FromPremultipliedBottomUp(int width, int height, const std::vector<uint8_t>& premultiplied) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = &premultiplied[static_cast<size_t>(height - 1 - y) * width * 4];
        uint8_t* dst = image.Pixel(0, y);
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            const unsigned a = src[3];
            for (int c = 0; c < 3; ++c)
                dst[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (src[c] * 255u + a / 2) / a));
            dst[3] = static_cast<uint8_t>(a);
        }
    }
    return image;
}

Image Resize(const Image& image, int width, int height) {
    if (image.width == width && image.height == height)
        return image;
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Texel centres lie at half positions, hence the 0.5 added and taken off. Going from 4
        // rows to 2, row 0 samples at 0.5 * 4 / 2 - 0.5 = 0.5, halfway between rows 0 and 1. Going
        // from 2 to 4, row 0 would land at -0.25 and is held at 0.
        const double fy = std::max(0.0, (y + 0.5) * image.height / height - 0.5);
        const int y0 = std::min(static_cast<int>(fy), image.height - 1);
        // At the last row both neighbours are the same one, so their weights still add up to 1
        // without reading past the picture.
        const int y1 = std::min(y0 + 1, image.height - 1);
        const double ty = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = std::max(0.0, (x + 0.5) * image.width / width - 0.5);
            const int x0 = std::min(static_cast<int>(fx), image.width - 1);
            const int x1 = std::min(x0 + 1, image.width - 1);
            const double tx = fx - x0;
            // Interpolate premultiplied so transparent texels do not bleed their colour.
            double acc[4] = {0, 0, 0, 0};
            const int xs[2] = {x0, x1};
            const int ys[2] = {y0, y1};
            const double wx[2] = {1 - tx, tx};
            const double wy[2] = {1 - ty, ty};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const uint8_t* p = image.Pixel(xs[i], ys[j]);
                    const double w = wx[i] * wy[j];
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c)
                        acc[c] += w * p[c] / 255.0 * a;
                    acc[3] += w * a;
                }
            uint8_t* d = out.Pixel(x, y);
            // Dividing by the summed alpha returns to straight colour; a nearly transparent result
            // becomes black instead of dividing by almost nothing.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(
                    std::lround(acc[3] > 1e-6 ? std::min(1.0, acc[c] / acc[3]) * 255.0 : 0.0));
            d[3] = static_cast<uint8_t>(std::lround(acc[3] * 255.0));
        }
    }
    return out;
}
