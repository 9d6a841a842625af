#pragma once
// Where the picture goes in the window, and the size the plugin renders at. The work size follows the window: a
// picture shown smaller than its chosen size is rendered at the size it is shown, so a CPU rasteriser does no
// work that nobody sees; shown larger, it is rendered at the chosen size and scaled up.

// Window pixels, origin at the top left.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PreviewLayout {
    PixelRect area;        // the window left of the panel
    int workWidth = 1;     // the plugin's viewport
    int workHeight = 1;
    PixelRect shown;       // where the picture lands (in 1:1 it may reach past the area, which clips it)
    int dividerX = 0;      // first window column of the output; columns left of it show the input
    bool divider = false;  // the divider is inside the picture (not at either edge)
};

struct LayoutRequest {
    int windowWidth = 0;
    int windowHeight = 0;
    int panelWidth = 0;
    int chosenWidth = 1;   // --size, or the input's own
    int chosenHeight = 1;
    bool oneToOne = false;
    double split = 0.5;
    int panX = 0;          // 1:1 only: the picture moved by this many pixels from the centre
    int panY = 0;
};

PreviewLayout LayOut(const LayoutRequest& request);

// The picture's pixel (of a picture width x height, as handed to the plugin) under window point (x, y); false
// outside the picture as shown.
bool PixelUnder(const PreviewLayout& layout, int width, int height, double x, double y, int* px, int* py);

// The panel's width in a window of that width: its full width, or half a narrow window.
int PanelWidthFor(int windowWidth);
constexpr int kFullPanelWidth = 400;

// A window that shows the chosen size beside the panel when the screen has room, else as much as fits.
void InitialWindowSize(int chosenWidth, int chosenHeight, int panelWidth, int screenWidth, int screenHeight,
                       int* width, int* height);
