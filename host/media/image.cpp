/*
 * Moves pictures between PNG files and memory and changes their layout, depth and size. The 8-bit
 * path uses libpng's simplified API; the 16-bit path uses the classic one, whose errors leave by
 * longjmp. Pictures stay straight-alpha with the top row first, and premultiplied bottom-up
 * buffers appear just at the conversions. Writers that take replace fill a temporary file and
 * commit it once it has been closed without error. Readers decode into a local picture and hand it
 * over on success, so a failed read leaves the caller's picture as it was.
 */
#include "host/media/image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <type_traits>
#include <cmath>
#include <cstdio>

#include "host/system/files.h"

namespace {

// Writes a picture under a temporary name beside path, then gives it path (replace as CommitOutput takes it).
template <class Picture>
bool WriteBeside(const std::string& path, const Picture& image, std::string* error, bool replace,
                 bool (*writeInPlace)(const std::string&, const Picture&, std::string*)) {
    // Tested before a temporary is created, so an empty picture touches nothing on disk.
    if (image.Empty()) {
        if (error)
            *error = "nothing to write to " + path;
        return false;
    }
    std::string temporary, message;
    // The message comes from whichever of the two steps failed, and a non-empty temporary tells
    // that there is a file to remove. A writer's message names the temporary it was given, hence
    // ShownAs with the path the caller knows.
    if (!CreateTemporaryBeside(path, &temporary, &message) || !writeInPlace(temporary, image, &message)) {
        if (!temporary.empty())
            RemoveFile(temporary);
        if (error)
            *error = ShownAs(message, temporary, path);
        return false;
    }
    if (!CommitOutput(temporary, path, replace, &message)) {
        if (error)
            *error = message;
        return false;
    }
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, Image* image, std::string* error) {
    FILE* file = OpenFile(path, "rb");
    if (!file) {
        if (error)
            *error = "cannot read " + path + ": " + LastSystemError();
        return false;
    }
    // libpng wants the struct zeroed and its version set before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // A failed begin has already released libpng's own state, so closing the file is enough here.
    if (!png_image_begin_read_from_stdio(&png, file)) {
        if (error)
            *error = "cannot read " + path + ": " + png.message;
        std::fclose(file);
        return false;
    }
    // Must follow the begin call, which fills in the file's own format. It also has to come before
    // PNG_IMAGE_SIZE, which counts the bytes from the format: 4 per pixel here.
    png.format = PNG_FORMAT_RGBA;
    Image result;
    result.width = static_cast<int>(png.width);
    result.height = static_cast<int>(png.height);
    result.rgba.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means tightly packed rows, top row first, as Image holds them.
    const bool decoded = png_image_finish_read(&png, nullptr, result.rgba.data(), 0, nullptr) != 0;
    if (!decoded) {
        if (error)
            *error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
    }
    std::fclose(file);
    if (!decoded)
        return false;
    *image = std::move(result);
    return true;
}

bool WritePngInPlace(const std::string& path, const Image& image, std::string* error) {
    if (image.Empty()) {
        if (error)
            *error = "nothing to write to " + path;
        return false;
    }
    FILE* file = OpenFile(path, "wb");
    if (!file) {
        if (error)
            *error = "cannot write " + path + ": " + LastSystemError();
        return false;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    const bool encoded = png_image_write_to_stdio(&png, file, 0, image.rgba.data(), 0, nullptr) != 0;
    // Closing flushes what is still buffered, so a full disk may show up no earlier than here. The
    // file is closed even when encoding failed, and png.message is used just in that case.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        if (error)
            *error = "cannot write " + path + (encoded ? std::string() : std::string(": ") + png.message);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error, bool replace) {
    return WriteBeside(path, image, error, replace, WritePngInPlace);
}

// Row 0 of the result is the last row of the picture. Adding 127 before the division rounds to the
// nearest level: 200 at alpha 127 is 25400 / 255 = 99.6 and becomes 100.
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

// The buffer must hold width * height * 4 bytes; its size is not checked. Adding a / 2 rounds to
// nearest: 100 at alpha 127 gives (25500 + 63) / 127 = 201, where 200 may have been the level
// before premultiplying, so a round trip is not exact at partial alpha. Colour above its alpha is
// capped at 255, and alpha 0 gives black instead of a division by zero.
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

namespace {

// Bilinear, interpolated premultiplied so transparent texels do not bleed their colour; kMax is the channel's
// full level.
template <class Picture, unsigned kMax>
Picture ResizePicture(const Picture& image, int width, int height) {
    using Channel = typename std::remove_reference<decltype(image.rgba[0])>::type;
    // An unchanged size returns the samples exactly, without a pass through premultiplied values.
    if (image.width == width && image.height == height)
        return image;
    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    const double full = kMax;
    for (int y = 0; y < height; ++y) {
        // Maps pixel centres onto pixel centres. Going from 2 rows to 4, row 0 lands on -0.25 and
        // is held at 0, row 1 on 0.25 (a quarter of the way from row 0 to row 1), and row 3 on
        // 1.25, where y1 is held at 1 so that the edge row repeats. Shrinking still blends just
        // two rows: from 8 to 2, row 0 lands on 1.5 and reads rows 1 and 2. The source needs at
        // least one pixel, or the upper limits would be -1.
        const double fy = std::max(0.0, (y + 0.5) * image.height / height - 0.5);
        const int y0 = std::min(static_cast<int>(fy), image.height - 1);
        const int y1 = std::min(y0 + 1, image.height - 1);
        const double ty = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = std::max(0.0, (x + 0.5) * image.width / width - 0.5);
            const int x0 = std::min(static_cast<int>(fx), image.width - 1);
            const int x1 = std::min(x0 + 1, image.width - 1);
            const double tx = fx - x0;
            double acc[4] = {0, 0, 0, 0};
            const int xs[2] = {x0, x1};
            const int ys[2] = {y0, y1};
            const double wx[2] = {1 - tx, tx};
            const double wy[2] = {1 - ty, ty};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const Channel* p = image.Pixel(xs[i], ys[j]);
                    const double w = wx[i] * wy[j];
                    // The four weights sum to 1 and colour is weighted by alpha as well. Halfway
                    // between opaque red and a transparent texel, red and alpha both add up to
                    // 0.5; dividing them below gives full red at alpha 128, whatever colour the
                    // transparent texel stores.
                    const double a = p[3] / full;
                    for (int c = 0; c < 3; ++c)
                        acc[c] += w * p[c] / full * a;
                    acc[3] += w * a;
                }
            // Channel is deduced from a const picture and so is const itself; the output pointer
            // has to drop that.
            typename std::remove_const<Channel>::type* d = out.Pixel(x, y);
            // Alpha of practically nothing gives black rather than a division by almost zero, and
            // the cap at 1.0 absorbs floating-point excess.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<Channel>(
                    std::lround(acc[3] > 1e-6 ? std::min(1.0, acc[c] / acc[3]) * full : 0.0));
            d[3] = static_cast<Channel>(std::lround(acc[3] * full));
        }
    }
    return out;
}

}  // namespace

Image Resize(const Image& image, int width, int height) { return ResizePicture<Image, 255>(image, width, height); }

Image16 Resize(const Image16& image, int width, int height) {
    return ResizePicture<Image16, 65535>(image, width, height);
}

namespace {

// The C interface of libpng leaves by longjmp on an error: nothing in these frames owns a C++ object.
struct PngReadState {
    // Both handles start null, so the same destroy call also fits when the info struct could not
    // be created.
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// The vectors and the message belong to the caller, so a longjmp back into this frame skips no
// destructor. On failure they may be partly filled and must be discarded.
bool DecodePng16(FILE* file, std::vector<uint16_t>* pixels, std::vector<png_bytep>* rows, int* width, int* height,
                 char (&message)[200]) {
    PngReadState state;
    // libpng does not expect its error handler to return: this one copies the text, cut to the 200
    // bytes of message, and jumps to the setjmp below.
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, [](png_structp png, png_const_charp text) {
        std::snprintf(*static_cast<char(*)[200]>(png_get_error_ptr(png)), 200, "%s", text);
        png_longjmp(png, 1);
    }, nullptr);
    if (!state.png)
        return false;
    state.info = png_create_info_struct(state.png);
    // setjmp returns 0 when first reached and 1 when a later libpng call fails, so those failures
    // share this cleanup with a missing info struct.
    if (!state.info || setjmp(png_jmpbuf(state.png))) {
        png_destroy_read_struct(&state.png, &state.info, nullptr);
        return false;
    }
    png_init_io(state.png, file);
    png_read_info(state.png, state.info);
    // The transformations have to be set between png_read_info and png_read_update_info. Together
    // they turn palette, grey and low-depth files into 16-bit RGBA: an 8-bit 128 becomes 32896,
    // and a file without transparency gets alpha 65535. The swap turns PNG's big-endian samples
    // into the order of a little-endian host.
    png_set_expand(state.png);
    png_set_expand_16(state.png);
    png_set_gray_to_rgb(state.png);
    png_set_add_alpha(state.png, 0xffff, PNG_FILLER_AFTER);
    png_set_swap(state.png);
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    *width = static_cast<int>(png_get_image_width(state.png, state.info));
    *height = static_cast<int>(png_get_image_height(state.png, state.info));
    // Four channels of two bytes make 8 bytes per pixel. The buffer below is sized on that, so
    // another row size would make libpng write past a row or leave gaps. No longjmp happens here,
    // so the message and the cleanup are done by hand.
    if (png_get_rowbytes(state.png, state.info) != static_cast<size_t>(*width) * 8) {
        std::snprintf(message, sizeof(message), "unexpected row layout");
        png_destroy_read_struct(&state.png, &state.info, nullptr);
        return false;
    }
    // pixels must have its final size before the row pointers are taken, since a later resize
    // could move the buffer under them.
    pixels->resize(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
    rows->resize(static_cast<size_t>(*height));
    for (int y = 0; y < *height; ++y)
        (*rows)[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(&(*pixels)[static_cast<size_t>(y) * *width * 4]);
    png_read_image(state.png, rows->data());
    // Reads the chunks after the pixels too, so an error there also fails the read.
    png_read_end(state.png, nullptr);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    return true;
}

bool EncodePng16(FILE* file, const Image16& image, char (&message)[200]) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message,
                                              [](png_structp p, png_const_charp text) {
        std::snprintf(*static_cast<char(*)[200]>(png_get_error_ptr(p)), 200, "%s", text);
        png_longjmp(p, 1);
    }, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // png and info are not changed after this point, so their values still hold when an error
    // jumps back here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 16,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Applies to the rows written from here on: samples in host order go out big-endian, as PNG
    // stores them.
    png_set_swap(png);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(image.Pixel(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool ReadPng16(const std::string& path, Image16* image, std::string* error) {
    FILE* file = OpenFile(path, "rb");
    if (!file) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    Image16 result;
    std::vector<png_bytep> rows;
    // Stands as the reason when decoding fails before libpng has reported a text of its own.
    char message[200] = "not a PNG";
    const bool ok = DecodePng16(file, &result.rgba, &rows, &result.width, &result.height, message);
    std::fclose(file);
    if (!ok) {
        if (error)
            *error = "cannot decode " + path + ": " + message;
        return false;
    }
    *image = std::move(result);
    return true;
}

bool WritePng16InPlace(const std::string& path, const Image16& image, std::string* error) {
    if (image.Empty()) {
        if (error)
            *error = "nothing to write to " + path;
        return false;
    }
    FILE* file = OpenFile(path, "wb");
    char message[200] = "";
    // A file that did not open skips the encoder. The message then stays empty, as it does when
    // just closing fails, and the error names the path alone.
    bool ok = file != nullptr && EncodePng16(file, image, message);
    if (file && std::fclose(file) != 0)
        ok = false;
    if (!ok && error)
        *error = "cannot write " + path + (message[0] ? std::string(": ") + message : std::string());
    return ok;
}

bool WritePng16(const std::string& path, const Image16& image, std::string* error, bool replace) {
    return WriteBeside(path, image, error, replace, WritePng16InPlace);
}

// Flips the rows as the 8-bit version does, but keeps the products as floats, so low alpha does
// not round colour to whole levels.
std::vector<float> ToPremultipliedFloatBottomUp(const Image16& image) {
    std::vector<float> out(image.rgba.size());
    for (int y = 0; y < image.height; ++y) {
        const uint16_t* src = image.Pixel(0, image.height - 1 - y);
        float* dst = &out[static_cast<size_t>(y) * image.width * 4];
        for (int x = 0; x < image.width; ++x, src += 4, dst += 4) {
            const float a = src[3] / 65535.0f;
            for (int c = 0; c < 3; ++c)
                dst[c] = src[c] / 65535.0f * a;
            dst[3] = a;
        }
    }
    return out;
}

// Alpha is limited to 0..1 before the division and the quotient again inside level, so values out
// of range end at 0 or 65535. Colour 0.25 at alpha 0.5 divides to 0.5 and is stored as 32768.
// Alpha of 0 or less gives black.
Image16 FromPremultipliedFloatBottomUp(int width, int height, const std::vector<float>& premultiplied) {
    Image16 image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    auto level = [](double v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); };
    for (int y = 0; y < height; ++y) {
        const float* src = &premultiplied[static_cast<size_t>(height - 1 - y) * width * 4];
        uint16_t* dst = image.Pixel(0, y);
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            const double a = std::clamp(static_cast<double>(src[3]), 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                dst[c] = a <= 0.0 ? 0 : level(src[c] / a);
            dst[3] = level(a);
        }
    }
    return image;
}

// Adding half the divisor rounds to nearest: 32768 is 127.502 in 8-bit terms and becomes 128. The
// largest product, 65535 * 255, fits in 32 bits.
Image To8Bit(const Image16& image) {
    Image out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(image.rgba.size());
    for (size_t i = 0; i < image.rgba.size(); ++i)
        out.rgba[i] = static_cast<uint8_t>((image.rgba[i] * 255u + 32767u) / 65535u);
    return out;
}

// 257 is 65535 / 255, so To8Bit gives back the exact level: 200 becomes 51400 and then 200 again.
Image16 To16Bit(const Image& image) {
    Image16 out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(image.rgba.size());
    for (size_t i = 0; i < image.rgba.size(); ++i)
        out.rgba[i] = static_cast<uint16_t>(image.rgba[i] * 257u);
    return out;
}
