#include "host/render/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#define FX_ISATTY(fd) _isatty(fd)
#define FX_FILENO(file) _fileno(file)
#else
#include <unistd.h>
#define FX_ISATTY(fd) isatty(fd)
#define FX_FILENO(file) fileno(file)
#endif

namespace {
constexpr double kTerminalInterval = 0.25;
constexpr double kLogInterval = 5.0;
// Frames after the first that are timed before the time left is estimated.
constexpr int64_t kTimedFrames = 3;
}  // namespace

std::string ClockText(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string RateText(double fps) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", fps);
    return text;
}

ProgressLine::ProgressLine(int64_t frames, bool silent, std::string rendererName)
    : total(frames), quiet(silent), terminal(FX_ISATTY(FX_FILENO(stderr)) != 0), start(Clock::now()),
      lastShown(start), firstDone(start), renderer(std::move(rendererName)) {}

void ProgressLine::SayRendererOnce() {
    if (renderer.empty())
        return;
    std::fprintf(stderr, "fxhost: rendering on %s\n", renderer.c_str());
    renderer.clear();
}

double ProgressLine::Elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string ProgressLine::Text(int64_t done) const {
    // The first frames carry the start-up (program builds, the decoder's start): the rate and the time left are
    // measured from the end of the first frame, and the time left is shown once a few frames have been timed.
    const double elapsed = Elapsed();
    const double sinceFirst = std::chrono::duration<double>(Clock::now() - firstDone).count();
    const double fps = done > 1 && sinceFirst > 0.0 ? static_cast<double>(done - 1) / sinceFirst
                       : elapsed > 0.0              ? static_cast<double>(done) / elapsed
                                                    : 0.0;
    const bool estimate = done > kTimedFrames && fps > 0.0;
    char text[160];
    std::snprintf(text, sizeof(text), "fxhost: frame %lld/%lld  %.1f fps  %s left", static_cast<long long>(done),
                  static_cast<long long>(total), fps,
                  estimate ? ClockText(static_cast<double>(total - done) / fps).c_str() : "?");
    return text;
}

void ProgressLine::Update(int64_t done) {
    if (done == 1)
        firstDone = Clock::now();
    // A single frame needs no progress, only the closing summary.
    if (quiet || total <= 1)
        return;
    const Clock::time_point now = Clock::now();
    const double since = std::chrono::duration<double>(now - lastShown).count();
    // The first frame is always shown, so that a slow render shows it is running; then the first line with an
    // estimate, and the rest at the interval.
    if (done != 1 && done != kTimedFrames + 1 && since < (terminal ? kTerminalInterval : kLogInterval))
        return;
    lastShown = now;
    SayRendererOnce();
    const std::string text = Text(done);
    if (terminal) {
        // Spaces rub out the tail of a longer previous line; no terminal escape codes needed.
        const size_t pad = drawnLength > text.size() ? drawnLength - text.size() : 0;
        std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
        drawnLength = text.size();
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

void ProgressLine::Finish(const std::string& summary) {
    if (quiet)
        return;
    SayRendererOnce();
    if (terminal && drawnLength > 0) {
        const size_t pad = drawnLength > summary.size() ? drawnLength - summary.size() : 0;
        std::fprintf(stderr, "\r%s%*s\n", summary.c_str(), static_cast<int>(pad), "");
    } else {
        std::fprintf(stderr, "%s\n", summary.c_str());
    }
    drawnLength = 0;
    std::fflush(stderr);
}

void ProgressLine::Interrupt() {
    if (terminal && drawnLength > 0)
        std::fprintf(stderr, "\n");
    drawnLength = 0;
}
