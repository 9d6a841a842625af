#pragma once
// The progress line of a long render on standard error: frames done / total, frames per second, time left.
// On a terminal it is redrawn in place a few times a second; into a file or a pipe a line is printed every few
// seconds instead, so logs stay readable.
#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
public:
    // renderer (the GL_RENDERER of the context) is said once, on a line of its own before the first progress.
    ProgressLine(int64_t total, bool quiet, std::string renderer = std::string());
    // After each finished frame; done counts from 1.
    void Update(int64_t done);
    // Replaces the line by a closing summary (nothing when quiet).
    void Finish(const std::string& summary);
    // Ends a drawn line so that an error message starts on a line of its own.
    void Interrupt();

    double Elapsed() const;

private:
    std::string Text(int64_t done) const;
    void SayRendererOnce();

    using Clock = std::chrono::steady_clock;
    int64_t total;
    bool quiet;
    bool terminal;
    Clock::time_point start;
    Clock::time_point lastShown;
    Clock::time_point firstDone;   // when the first frame was done: the rate is measured from there
    size_t drawnLength = 0;
    std::string renderer;
};

// "1:05", "12:03:09".
std::string ClockText(double seconds);
// A rate or a moment in six digits at most, without trailing zeros: "30", "29.97", "59.9401", "6.5".
std::string RateText(double fps);
