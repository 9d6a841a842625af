#pragma once
#include "host/media/image.h"

// A generated picture with every hue, greys and a soft-edged keyed disc on a transparent corner, for demos
// and tests that need a picture without shipping one. With moving, the disc sits at phase t in 0..1 of its path.
Image MakeTestCard(int width, int height, double t = 0.0);
