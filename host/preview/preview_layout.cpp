/*
 * Places the picture beside the panel, picks the size the plugin renders at, and finds the picture
 * pixel under a window point. LayOut fills the record that PixelUnder later maps points through,
 * so a point must be tested against the layout it was shown with. Nothing is kept between calls;
 * the chosen sides are divisors and have to be positive.
 */
#include "host/preview/preview_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Never 0, so a thin picture keeps a line: 3 at scale 0.1 rounds to 0 and becomes 1.
int Scaled(int side, double scale) { return std::max(1, static_cast<int>(std::lround(side * scale))); }

}  // namespace

PreviewLayout LayOut(const LayoutRequest& r) {
    PreviewLayout layout;
    layout.area = {0, 0, std::max(1, r.windowWidth - r.panelWidth), std::max(1, r.windowHeight)};
    // A 1000x600 window with a 400 panel leaves 600x600; a 1200x600 picture gets fit 0.5, is
    // rendered and shown at 600x300, and lands at y 150.
    const double fit = std::min(static_cast<double>(layout.area.width) / r.chosenWidth,
                                static_cast<double>(layout.area.height) / r.chosenHeight);
    int shownWidth = r.chosenWidth;
    int shownHeight = r.chosenHeight;
    if (r.oneToOne) {
        layout.workWidth = r.chosenWidth;
        layout.workHeight = r.chosenHeight;
    } else if (fit < 1.0) {
        layout.workWidth = Scaled(r.chosenWidth, fit);
        layout.workHeight = Scaled(r.chosenHeight, fit);
        shownWidth = layout.workWidth;
        shownHeight = layout.workHeight;
    } else {
        layout.workWidth = r.chosenWidth;
        layout.workHeight = r.chosenHeight;
        shownWidth = Scaled(r.chosenWidth, fit);
        shownHeight = Scaled(r.chosenHeight, fit);
    }
    const int panX = r.oneToOne ? r.panX : 0;
    const int panY = r.oneToOne ? r.panY : 0;
    layout.shown = {layout.area.x + (layout.area.width - shownWidth) / 2 + panX,
                    layout.area.y + (layout.area.height - shownHeight) / 2 + panY, shownWidth, shownHeight};
    // Split 0 makes the whole picture output, split 1 puts dividerX just past its last column;
    // neither counts as a divider inside it.
    const int column = static_cast<int>(std::lround(r.split * shownWidth));
    layout.dividerX = layout.shown.x + column;
    layout.divider = column > 0 && column < shownWidth;
    return layout;
}

int PanelWidthFor(int windowWidth) { return std::min(kFullPanelWidth, windowWidth / 2); }

void InitialWindowSize(int chosenWidth, int chosenHeight, int panelWidth, int screenWidth, int screenHeight,
                       int* width, int* height) {
    // The panel wants about this much height for a plugin's worth of controls; it scrolls below that.
    const int panelHeight = 900;
    const int roomWidth = std::max(160, screenWidth - panelWidth);
    const int roomHeight = std::max(120, screenHeight);
    // 1920x1080 on a screen of that size with a 400 panel: scale 0.79, window 1920x900.
    const double scale = std::min({1.0, static_cast<double>(roomWidth) / chosenWidth,
                                   static_cast<double>(roomHeight) / chosenHeight});
    // Never so narrow that the panel loses width (PanelWidthFor); a small picture is then scaled up to fit.
    *width = std::max(Scaled(chosenWidth, scale) + panelWidth, 2 * panelWidth);
    *height = std::min(roomHeight, std::max(Scaled(chosenHeight, scale), panelHeight));
}

bool PixelUnder(const PreviewLayout& layout, int width, int height, double x, double y, int* px, int* py) {
    if (layout.shown.width <= 0 || layout.shown.height <= 0 || width <= 0 || height <= 0)
        return false;
    const double u = (x - layout.shown.x) / layout.shown.width;
    const double v = (y - layout.shown.y) / layout.shown.height;
    // Negated so that a NaN is refused too; px and py then stay untouched.
    if (!(u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0))
        return false;
    *px = std::min(width - 1, static_cast<int>(u * width));
    *py = std::min(height - 1, static_cast<int>(v * height));
    return true;
}
