#pragma once
// Timing frames against a reference pass timed beside them, the GPU finished on both sides.
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/timing/bench_options.h"
#include "sdk/gl.h"

using Clock = std::chrono::steady_clock;
// The yardstick that makes cells of different sizes, timed minutes apart, comparable.
constexpr int kReferenceWidth = 1280, kReferenceHeight = 720;

double Median(std::vector<double> values);

// Milliseconds of work with the GPU finished before and after it.
template <class Work>
double TimedMs(Work&& work) {
    glFinish();
    const Clock::time_point t0 = Clock::now();
    work();
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Times a frame function with the GPU finished on both sides: warm-up, then at least minFrames and
// minSeconds of frames (capped at maxFrames). After each timed frame the reference runs and is timed too:
// the machine's load changes by the second, and a ratio of neighbours survives that better than a ratio
// of two separate runs.
struct Timings {
    std::vector<double> frameMs;
    std::vector<double> referenceMs;
    std::vector<double> ratios;        // frame / reference
    std::vector<double> fixedRatios;   // frame / yardstick, comparable between sizes
};

template <class Prepare, class Frame, class Reference, class Yardstick>
Timings TimeFrames(const Options& options, Prepare&& prepare, Frame&& frame, Reference&& reference,
                   Yardstick&& yardstick) {
    Timings timings;
    int n = 0;
    for (; n < options.warmUp; ++n) {
        prepare(n);
        frame(n);
        reference();
    }
    glFinish();
    const Clock::time_point start = Clock::now();
    while (static_cast<int>(timings.frameMs.size()) < options.maxFrames) {
        prepare(n);
        const double f = TimedMs([&] { frame(n); });
        const double r = TimedMs([&] { reference(); });
        const double y = TimedMs([&] { yardstick(); });
        timings.frameMs.push_back(f);
        timings.referenceMs.push_back(r);
        timings.ratios.push_back(f / std::max(r, 1e-6));
        timings.fixedRatios.push_back(f / std::max(y, 1e-6));
        ++n;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (static_cast<int>(timings.frameMs.size()) >= options.minFrames && elapsed >= options.minSeconds)
            break;
    }
    return timings;
}

// A pass timed as the pass timers time theirs, with a GL_TIME_ELAPSED query, read once the GPU is done.
template <class Work>
double GpuMs(GLuint query, Work&& work) {
    glBeginQuery(GL_TIME_ELAPSED, query);
    work();
    glEndQuery(GL_TIME_ELAPSED);
    glFinish();
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
    return static_cast<double>(nanoseconds) / 1e6;
}
