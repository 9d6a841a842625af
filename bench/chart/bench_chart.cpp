/*
 * Paints a line chart into an RGBA image on the CPU and hands it to the PNG writer. Grid, axes,
 * markers, legend and thick lines are all clipped rectangles from Fill; text comes from the bitmap
 * font. The axis range is settled first because the mapping from value to row depends on it, and
 * the series are painted last so that they lie over the grid and axes.
 */
#include "bench/chart/bench_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/media/bitmap_font.h"
#include "host/media/image.h"

namespace {

// x1 and y1 are exclusive. Clipping to the image lets callers pass rectangles that lie partly or
// wholly outside it; the colour replaces what was there, without blending.
void Fill(Image* image, int x0, int y0, int x1, int y1, const uint8_t rgba[4]) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image->width);
    y1 = std::min(y1, image->height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            std::copy(rgba, rgba + 4, image->Pixel(x, y));
}

// A line three pixels thick, stepped along its longer axis.
void Line(Image* image, double x0, double y0, double x1, double y1, const uint8_t rgba[4]) {
    // At least one step per pixel of the longer axis, so the stamped squares leave no gaps. The
    // added 1 also keeps a line of zero length from dividing by zero below.
    const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
        const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
        Fill(image, x - 1, y - 1, x + 2, y + 2, rgba);
    }
}

}  // namespace

bool WriteRatioChart(const std::string& path, const std::vector<std::string>& sizeLabels,
                     const std::vector<ChartSeries>& series, std::string* error) {
    Image image;
    image.width = 900;
    image.height = 560;
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 255);

    const uint8_t ink[4] = {30, 30, 30, 255};
    const uint8_t grid[4] = {225, 225, 225, 255};
    const uint8_t palette[][4] = {{31, 119, 180, 255}, {214, 39, 40, 255}, {44, 160, 44, 255}, {148, 103, 189, 255},
                                  {255, 127, 14, 255}, {23, 190, 207, 255}};
    const int left = 80, right = image.width - 190, top = 50, bottom = image.height - 70;

    // Starting at 1 keeps the logarithm below defined when nothing was measured, and the axis then
    // still reaches 1.
    double maxValue = 1.0;
    for (const ChartSeries& s : series)
        for (double v : s.values)
            maxValue = std::max(maxValue, v);
    // A round step of the axis: 1, 2 or 5 times a power of ten, about six lines.
    const double raw = maxValue / 6.0;
    // For a largest value of 14, raw is 2.33 and power 1, so the step becomes 5 and the axis ends
    // at 15, with lines at 0, 5, 10 and 15.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / power <= 1.0 ? power : raw / power <= 2.0 ? 2 * power : raw / power <= 5.0 ? 5 * power
                                                                                                          : 10 * power;
    const double axisMax = std::ceil(maxValue / step) * step;

    auto xAt = [&](size_t i) {
        // A single label sits in the middle, which also avoids dividing by zero. Otherwise the
        // labels run from 30 pixels inside the left edge to 30 inside the right: three of them
        // land at 110, 395 and 680.
        return sizeLabels.size() < 2 ? (left + right) / 2.0
                                     : left + 30 + (right - left - 60) * static_cast<double>(i) /
                                                       static_cast<double>(sizeLabels.size() - 1);
    };
    // Rows count downwards, hence the subtraction: on an axis to 15, 0 lies at row 490 and 15 at
    // row 50.
    auto yAt = [&](double v) { return bottom - (bottom - top) * v / axisMax; };

    // The half step of tolerance keeps rounding errors summed up in v from dropping the top line.
    for (double v = 0.0; v <= axisMax + step * 0.5; v += step) {
        const int y = static_cast<int>(std::lround(yAt(v)));
        Fill(&image, left, y, right, y + 1, grid);
        char label[32];
        std::snprintf(label, sizeof(label), "%g", v);
        DrawText(&image, left - 10 - TextWidth(label, 2), y - 7, label, 2, ink);
    }
    Fill(&image, left, top, left + 2, bottom, ink);
    Fill(&image, left, bottom, right, bottom + 2, ink);
    for (size_t i = 0; i < sizeLabels.size(); ++i) {
        const int x = static_cast<int>(std::lround(xAt(i)));
        Fill(&image, x, bottom, x + 2, bottom + 8, ink);
        DrawText(&image, x - TextWidth(sizeLabels[i], 2) / 2, bottom + 14, sizeLabels[i], 2, ink);
    }
    DrawText(&image, left, 16, "frame cost / fullscreen RGBA8 copy", 2, ink);
    DrawText(&image, (left + right) / 2 - TextWidth("output size", 2) / 2, bottom + 40, "output size", 2, ink);

    for (size_t k = 0; k < series.size(); ++k) {
        // Colours repeat from the seventh series on.
        const uint8_t* colour = palette[k % (sizeof(palette) / sizeof(palette[0]))];
        bool havePrevious = false;
        double px = 0.0, py = 0.0;
        for (size_t i = 0; i < series[k].values.size() && i < sizeLabels.size(); ++i) {
            const double v = series[k].values[i];
            // Negated so that NaN counts as not measured too. A missing value breaks the line: 4,
            // 0, 6 gives two markers with nothing joining them.
            if (!(v > 0.0)) {
                havePrevious = false;
                continue;
            }
            const double x = xAt(i), y = yAt(v);
            if (havePrevious)
                Line(&image, px, py, x, y, colour);
            Fill(&image, static_cast<int>(x) - 4, static_cast<int>(y) - 4, static_cast<int>(x) + 5,
                 static_cast<int>(y) + 5, colour);
            px = x;
            py = y;
            havePrevious = true;
        }
        const int ly = top + 10 + static_cast<int>(k) * 26;
        Fill(&image, right + 20, ly + 4, right + 44, ly + 10, colour);
        DrawText(&image, right + 52, ly, series[k].name, 2, ink);
    }
    return WritePng(path, image, error);
}
