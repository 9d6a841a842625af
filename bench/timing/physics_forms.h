#pragma once
// fxbench --physics-forms: the physics step's single pass against its two plain passes.
#include "bench/timing/bench_options.h"

// The physics step in its two forms at the 1920x1080 field size (480 x 270), alternated so that both see the
// same load: the straightforward two passes against the single pass with two attachments.
int ComparePhysicsForms(const Options& options);
