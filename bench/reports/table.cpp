/*
 * Prints the main results table, one row per measured cell in the order given, under a line naming
 * the GL device. A failed cell keeps its row but shows no figures.
 */
#include <algorithm>

#include "bench/reports/report.h"
#include "bench/timing/frame_timing.h"

void PrintTable(std::FILE* out, const std::string& gl, const std::vector<CellResult>& cells) {
    // A figure means little without the device that made it: llvmpipe and a GPU differ by two orders.
    std::fprintf(out, "GL: %s\n", gl.c_str());
    std::fprintf(out, "%-10s %-8s %9s %21s %8s %7s | %8s %8s %8s %8s %8s %8s %8s %8s | %7s\n", "size", "profile",
                 "frame ms", "(min..max, n)", "copy ms", "ratio", "stab", "fields", "hist", "pre", "state", "main",
                 "blit", "debris", "analysis");
    for (const CellResult& c : cells) {
        if (!c.ok) {
            std::fprintf(out, "%-10s %-8s failed\n", SizeLabel(c.size).c_str(), c.profile.c_str());
            continue;
        }
        const double median = Median(c.frameMs);
        // A cell marked ok must have at least one frame time, since both iterators are
        // dereferenced.
        const auto [lo, hi] = std::minmax_element(c.frameMs.begin(), c.frameMs.end());
        char spread[64];
        // Built as one string first so that the whole range can be padded to a single column.
        std::snprintf(spread, sizeof(spread), "(%.1f..%.1f, %zu)", *lo, *hi, c.frameMs.size());
        std::fprintf(out, "%-10s %-8s %9.2f %21s %8.2f %7.2f |", SizeLabel(c.size).c_str(), c.profile.c_str(),
                     median, spread, c.copyMs, c.ratio);
        // The groups print in array order under headings typed by hand above, so a change to the
        // groups needs the same change there.
        for (double g : c.groupMs)
            std::fprintf(out, " %8.2f", g);
        std::fprintf(out, " | %7.2f\n", c.analysisUnits);
    }
    std::fprintf(out,
                 "ratio: median of frame / copy timed back to back; pass groups: GPU ms per frame (pass timers,\n"
                 "median, in-process run); analysis: stab + fields in units of a 1280x720 copy timed beside them\n");
}
