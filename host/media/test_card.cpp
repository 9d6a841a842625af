/*
 * Paints a repeatable picture pixel by pixel: a grey ramp at the bottom, a field of hues above it
 * and a ringed disc over that. The disc is placed once per picture from the size and phase, and
 * each pixel's distance then decides whether it is covered. The disc comes last because it
 * replaces the colour already chosen.
 */
#include "host/media/test_card.h"

#include <algorithm>
#include <cmath>

namespace {
void HueToRgb(double h, double s, double v, double rgb[3]) {
    for (int c = 0; c < 3; ++c) {
        // Hue 0 gives k = 5, 3 and 1, so red keeps v and the others drop to v - v * s. The offsets
        // keep k positive for the disc's hues, which go down to -0.08.
        const double k = std::fmod(h * 6.0 + (c == 0 ? 5.0 : c == 1 ? 3.0 : 1.0), 6.0);
        rgb[c] = v - v * s * std::max(0.0, std::min({k, 4.0 - k, 1.0}));
    }
}
}  // namespace

TestCardDisc TestCardDiscAt(int width, int height, double t) {
    return {width * (0.3 + 0.4 * t), height * 0.55, std::min(width, height) * 0.28};
}

double TestCardDisc::DistanceTo(int x, int y) const { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); }

double TestCardDisc::Opacity(double distance) const { return std::clamp((radius - distance) / 3.0, 0.0, 1.0); }

Image MakeTestCard(int width, int height, double t) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    const TestCardDisc disc = TestCardDiscAt(width, height, t);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = 1.0 - (y + 0.5) / height;
            double rgb[3];
            if (v < 0.15) {
                rgb[0] = rgb[1] = rgb[2] = u;   // grey ramp along the bottom
            } else {
                // Saturation climbs from 0 at v = 0.15 to 1 at 0.65; above that, brightness falls
                // towards 0.7 at the top.
                HueToRgb(u, std::min(1.0, (v - 0.15) / 0.5), 1.0 - 0.3 * std::max(0.0, v - 0.65) / 0.35, rgb);
            }
            double alpha = 1.0;
            const double d = disc.DistanceTo(x, y);
            // The top right corner is transparent except for the disc, so keyed modes have a subject.
            if (u > 0.75 && v > 0.75)
                alpha = 0.0;
            if (d < disc.radius) {
                HueToRgb(std::fmod(0.02 + 0.1 * std::sin(d * 0.05), 1.0), 0.85, 0.95, rgb);
                alpha = std::max(alpha, disc.Opacity(d));
            }
            uint8_t* p = image.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, rgb[c])) * 255.0));
            p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0));
        }
    }
    return image;
}
