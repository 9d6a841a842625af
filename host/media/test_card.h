#pragma once
#include "host/media/image.h"

// A generated picture with every hue, greys and a soft-edged keyed disc on a transparent corner, for demos
// and tests that need a picture without shipping one. With moving, the disc sits at phase t in 0..1 of its path.
Image MakeTestCard(int width, int height, double t = 0.0);

// The card's disc at phase t: where it sits, and how opaque it is at a distance from its centre (fully within,
// fading over its last 3 pixels), for a test that keys it out of the card.
struct TestCardDisc {
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;

    // From the centre of pixel (x, y), row 0 at the top.
    double DistanceTo(int x, int y) const;
    // 1 inside, 0 from the rim on.
    double Opacity(double distance) const;
};
TestCardDisc TestCardDiscAt(int width, int height, double t);
