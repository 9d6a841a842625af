/*
 * Reports how much a program switch or a new instance delays frames, then judges those delays
 * against show-safety limits. PrintSwitches lists the frames after each switch, and PrintShowSafe
 * uses it for the run with background compile hidden, adds the instance figures and ends with the
 * goal lines. WorstTransition reduces a run to its worst ratio and the switch behind it. All of it
 * only reads results measured beforehand.
 */
#include <algorithm>
#include <utility>

#include "bench/reports/report.h"

namespace {

// Returns the largest ratio of a switch's dearest frame to its own reference frame. When no record
// qualifies it returns 0 and leaves *at untouched, so the caller must set that to null first.
double WorstTransition(const SwitchResult& r, const SwitchRecord** at) {
    double worst = 0.0;
    for (const SwitchRecord& s : r.switches) {
        // Without frames there is no worst one, and a reference of zero cannot be divided by.
        if (s.frameMs.empty() || s.Reference() <= 0.0)
            continue;
        const double ratio = s.Worst() / s.Reference();
        if (ratio > worst) {
            worst = ratio;
            if (at)
                *at = &s;
        }
    }
    return worst;
}

void PrintInstances(std::FILE* out, const InstanceResult& r) {
    if (!r.measured)
        return;
    std::fprintf(out,
                 "\ninstances: \"default\" at %s on one context, through plugMain (the second made while the first "
                 "lives)\n  steady frame of the first: %.2f ms (median of %zu)\n",
                 SizeLabel(r.size).c_str(), r.steady, r.steadyMs.size());
    const std::pair<const char*, const InstanceFigures*> rows[] = {{"first", &r.first}, {"second", &r.second}};
    for (const auto& [name, f] : rows)
        std::fprintf(out,
                     "  %-6s instance: instantiate %8.1f ms, first frame %8.1f ms, together %6.2f steady frames\n",
                     name, f->instantiateMs, f->firstFrameMs, f->Total() / r.steady);
}

}  // namespace

// The program switches, frame by frame, in units of the instance's steady frame at the defaults, and each one's
// dearest frame over the dearer of the steady frames on its two sides.
void PrintSwitches(std::FILE* out, const SwitchResult& r) {
    if (!r.measured)
        return;
    // lo and hi are dereferenced below, so a measured result must hold at least one steady frame.
    const auto [lo, hi] = std::minmax_element(r.steadyMs.begin(), r.steadyMs.end());
    std::fprintf(out,
                 "\nprogram switches: \"default\" at %s, a fresh instance through plugMain; shader cache: %s; "
                 "background compile (GL_KHR or GL_ARB_parallel_shader_compile): %s\n",
                 SizeLabel(r.size).c_str(), r.cache.c_str(), r.parallelCompile ? "yes" : "no");
    std::fprintf(out, "  steady frame at the defaults: %.2f ms (median of %zu, %.1f..%.1f ms)\n", r.steady,
                 r.steadyMs.size(), *lo, *hi);
    // The frames column is sized from the first switch, seven characters a frame: six frames make
    // it 42 wide.
    std::fprintf(out, "  %-32s %-5s %-*s | %7s | %s\n", "switch", "build",
                 static_cast<int>(7 * (r.switches.empty() ? 1 : r.switches.front().frameMs.size())),
                 "frames 1, 2, ... after it", "settled", "worst / dearer of before and settled");
    for (const SwitchRecord& s : r.switches) {
        std::fprintf(out, "  %-32s %-5s", s.step->label, s.step->newBuild ? "new" : "made");
        for (double ms : s.frameMs)
            std::fprintf(out, " %6.2f", ms / r.steady);
        // Two scales share this row. With a steady frame of 40 ms at the defaults, a worst frame
        // of 100 ms and a reference of 80 ms, the worst frame shows as 2.50 among the frames but
        // as 1.25 in the last column.
        std::fprintf(out, " | %7.2f | %6.2f (%.0f / %.0f ms)\n", s.settledMs / r.steady,
                     s.Worst() / s.Reference(), s.Worst(), s.Reference());
    }
    std::fprintf(out,
                 "  frames and settled: x the steady frame at the defaults; settled: median of the frames after\n"
                 "  those shown, the new setting's steady frame. \"new\": a combination the instance has not had,\n"
                 "  whose build starts on frame 1 while a ready build fixing fewer of its parameters (else the\n"
                 "  full program) draws; where the driver compiles on the calling thread frame 1 pays the compile,\n"
                 "  frame 2 the link and frame 3 the build's first draw (llvmpipe generates its code then).\n"
                 "  \"made\": back to a build the instance has.\n");
}

void PrintShowSafe(std::FILE* out, const SwitchResult& switches, const ShowSafeResults& showSafe) {
    char line[512];
    const SwitchResult& hidden = showSafe.hiddenSwitches;
    // Only the hidden run's rows are printed here. The rows of the other run are left to the
    // caller, as WriteReport does, though both runs are judged below.
    PrintSwitches(out, hidden);
    PrintInstances(out, showSafe.instances);
    std::fprintf(out, "\ngoals: show safety\n");
    for (const SwitchResult* r : {&switches, &hidden}) {
        const SwitchRecord* at = nullptr;
        const double worst = WorstTransition(*r, &at);
        std::snprintf(line, sizeof(line),
                      "worst frame after a switch <= 1.5 x the dearer steady frame, %s: %.2f x (after \"%s\": "
                      "%.0f / %.0f ms)",
                      r == &switches ? (r->parallelCompile ? "with background compile" : "driver without it")
                                     : "background compile hidden",
                      worst, at ? at->step->label : "-", at ? at->Worst() : 0.0, at ? at->Reference() : 0.0);
        // A run with no usable switch has a worst ratio of 0, which would pass the limit; the null
        // check makes it "not measured" instead.
        Goal(out, r->measured && at != nullptr, worst <= 1.5, line);
    }
    const InstanceResult& i = showSafe.instances;
    // Both parts of the second instance's start count together: 50 ms in all over a steady frame
    // of 40 ms is 1.25, within the limit of 1.5. A steady time of zero gives 0 rather than a
    // division by zero.
    const double second = i.steady > 0.0 ? i.second.Total() / i.steady : 0.0;
    std::snprintf(line, sizeof(line),
                  "instantiate + first frame of a second instance <= 1.5 steady frames: %.2f (%.1f + %.1f ms over "
                  "%.1f ms); the first instance's: %.2f (%.1f + %.1f ms)",
                  second, i.second.instantiateMs, i.second.firstFrameMs, i.steady,
                  i.steady > 0.0 ? i.first.Total() / i.steady : 0.0, i.first.instantiateMs, i.first.firstFrameMs);
    Goal(out, i.measured, second <= 1.5, line);
}
