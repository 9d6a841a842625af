#pragma once
// The small numeric rules of the frame driver: render scale, work size, frame step and bar counting.

// "Render_Scale" rounded: 1 full, 2 three quarters, 3 half; anything else is "Auto", which keeps full size up to
// about 9.8 million pixels and scales larger outputs down to the pixel count of 3840 x 2160.
float RenderScaleFor(long option, int viewportWidth, int viewportHeight);

// One side of the work size: the viewport side times the scale (single precision), rounded, at least 16.
int WorkSide(int viewportSide, float renderScale);
int WorkSideUnclamped(int viewportSide, float renderScale);

// Seconds between host frames, 1/240..1/15; 1/60 on the first frame and when time stands still or runs back.
float NextFrameDt(double lastHostTime, double now);

// The bar counter after a frame with the given bar phase: a phase that falls by more than half a bar wrapped.
float AdvanceBarCounter(float barCounter, float lastBarPhase, float phase);
