#include <algorithm>
#include <cmath>
#include <fstream>

#include "bench/reports/report.h"
#include "bench/timing/frame_timing.h"

void Goal(std::FILE* out, bool measured, bool met, const std::string& text) {
    std::fprintf(out, "  [%s] %s\n", !measured ? "not measured" : met ? "met" : "NOT met", text.c_str());
}

void PrintGoals(std::FILE* out, const std::vector<CellResult>& cells, const SwitchResult& switches,
                const std::string& outDir) {
    char line[768];
    std::fprintf(out, "\ngoals\n");
    struct CopyGoal {
        const char* profile;
        Size size;
        double limit;
    };
    const CopyGoal copyGoals[] = {{"default", {1920, 1080}, 6.0},
                                  {"default", {3840, 2160}, 4.0},
                                  {"keyed", {1920, 1080}, 12.0},
                                  {"keyed", {3840, 2160}, 8.0},
                                  {"subject", {1920, 1080}, 12.0},
                                  {"subject", {3840, 2160}, 10.0}};
    for (const CopyGoal& g : copyGoals) {
        const CellResult* c = Find(cells, g.profile, g.size.width);
        const double r = c ? c->ratio : 0.0;
        std::snprintf(line, sizeof(line), "\"%s\" at %s <= %.0f x copy: %.2f x (%.1f / %.2f ms)", g.profile,
                      SizeLabel(g.size).c_str(), g.limit, r, c ? Median(c->frameMs) : 0.0, c ? c->copyMs : 0.0);
        Goal(out, c != nullptr, r <= g.limit, line);
    }

    // The two cells are timed minutes apart on a shared machine, so their milliseconds do not compare. Each
    // cell's ratio holds its frames over a copy at the same size timed right after each one: a pass long enough
    // to time steadily and as heavy in memory traffic as the frame's size, so the load of the moment divides
    // out. The frames in 1280x720 copies (a short pass, more of it fixed cost) are printed beside, as a check.
    const Size debrisSizes[] = {{1920, 1080}, {3840, 2160}};
    for (const Size& size : debrisSizes) {
        const CellResult* d = Find(cells, "debris", size.width);
        const CellResult* k = Find(cells, "keyed", size.width);
        const bool both = d && k && k->ratio > 0.0 && k->frameUnits > 0.0;
        const double r = both ? d->ratio / k->ratio : 0.0;
        const double u = both ? d->frameUnits / k->frameUnits : 0.0;
        std::snprintf(line, sizeof(line),
                      "\"debris\" at %s <= 1.3 x the \"keyed\" frame: %.2f x (ratio of the cells' copy ratios, "
                      "%.1f / %.1f same-size copies; in 720p-copy units %.2f x; %.0f / %.0f ms)",
                      SizeLabel(size).c_str(), r, d ? d->ratio : 0.0, k ? k->ratio : 0.0, u,
                      d ? Median(d->frameMs) : 0.0, k ? Median(k->frameMs) : 0.0);
        Goal(out, both, r <= 1.3, line);
    }

    {
        // Both sides timed alike: the group by the plugin's GL_TIME_ELAPSED queries, the copy by one of the
        // bench's right after each measured frame.
        const CellResult* c = Find(cells, "default", 1920);
        const double r = c ? c->fieldsCopies : 0.0;
        std::snprintf(line, sizeof(line),
                      "fields group of \"default\" at 1920x1080 <= 3 copies: %.2f copies (%.1f ms GPU / %.2f ms "
                      "same-size copy, both GL_TIME_ELAPSED beside each frame; over the table's copy ms %.2f)",
                      r, c ? c->groupMs[kPassFields] : 0.0, c ? c->copyGpuMs : 0.0,
                      c && c->copyMs > 0.0 ? c->groupMs[kPassFields] / c->copyMs : 0.0);
        Goal(out, c != nullptr && c->copyGpuMs > 0.0, r <= 3.0, line);
    }

    {
        // Judged on the dearest frame of each transition, not only the first (where the driver compiles on the
        // calling thread the build's first draw comes a frame after the switch), over the steady frame the host
        // had on the dearer side of the switch: a setting that is dearer to draw is not a stall.
        double worst = 0.0, worstFirst = 0.0, worstStrict = 0.0;
        const SwitchRecord* at = nullptr;
        int worstIndex = 0;
        for (const SwitchRecord& s : switches.switches) {
            if (s.frameMs.empty() || s.Reference() <= 0.0)
                continue;
            const double r = s.Worst() / s.Reference();
            if (r > worst) {
                worst = r, at = &s;
                worstIndex = static_cast<int>(std::max_element(s.frameMs.begin(), s.frameMs.end()) -
                                              s.frameMs.begin()) + 1;
            }
            worstFirst = std::max(worstFirst, s.frameMs.front() / s.Reference());
            worstStrict = std::max(worstStrict, s.Worst() / switches.steady);
        }
        double strictFirst = 0.0;
        for (const SwitchRecord& s : switches.switches)
            if (!s.frameMs.empty())
                strictFirst = std::max(strictFirst, s.frameMs.front() / switches.steady);
        std::snprintf(line, sizeof(line),
                      "frames after a switch that changes the effect program <= 2 x a steady frame: %.2f x, the worst "
                      "transition frame over the dearer of the steady frames before and after its switch (frame %d "
                      "after \"%s\": %.0f / %.0f ms; first frames at most %.2f x on those terms); over the instance's steady "
                      "%.0f ms at the defaults: first frame after a switch at most %.2f x, worst %.2f x (%s, shader "
                      "cache cold)",
                      worst, worstIndex, at ? at->step->label : "-", at ? at->Worst() : 0.0,
                      at ? at->Reference() : 0.0, worstFirst, switches.steady, strictFirst, worstStrict,
                      SizeLabel(switches.size).c_str());
        Goal(out, switches.measured && at != nullptr, worst <= 2.0, line);
    }

    {
        const CellResult* small = Find(cells, "default", 1280);
        const CellResult* large = Find(cells, "default", 7680);
        double a = 0.0, b = 0.0, msA = 0.0, msB = 0.0;
        if (small && large) {
            a = small->analysisUnits;
            b = large->analysisUnits;
            msA = small->groupMs[kPassStab] + small->groupMs[kPassFields];
            msB = large->groupMs[kPassStab] + large->groupMs[kPassFields];
        }
        const double change = a > 0.0 ? b / a - 1.0 : 0.0;
        std::snprintf(line, sizeof(line),
                      "analysis (stab + fields) of \"default\" within +-15%% from 1280x720 to 7680x4320: %.2f -> "
                      "%.2f 720p copies (%+.0f%%; %.0f -> %.0f ms)",
                      a, b, change * 100.0, msA, msB);
        Goal(out, small && large, std::fabs(change) <= 0.15, line);
    }

    long allocations = 0, waits = 0;
    int frames = 0, allocatingFrames = 0;
    for (const CellResult& c : cells) {
        allocations += c.allocations;
        allocatingFrames += c.allocatingFrames;
        waits += c.waits.Total();
        frames += c.checkedFrames;
    }
    std::snprintf(line, sizeof(line), "zero heap allocations per steady-state frame: %ld in %d of %d frames",
                  allocations, allocatingFrames, frames);
    Goal(out, frames > 0, allocations == 0, line);
    if (allocations > 0)
        std::fprintf(out, "    (a frame that runs the performance log's 3-s switch check allocates its marker path;\n"
                          "     tests/gl/perf_frame_discipline_test.cpp shows the other frames allocate nothing)\n");
    std::snprintf(line, sizeof(line), "zero GPU waits per steady-state frame: %ld in %d frames", waits, frames);
    Goal(out, frames > 0, waits == 0, line);
    for (const CellResult& c : cells)
        for (int k = 0; k < framecheck::kWaitCallCount; ++k)
            if (c.waits.calls[k])
                std::fprintf(out, "    %s %s: %ld x %s\n", c.profile.c_str(), SizeLabel(c.size).c_str(),
                             c.waits.calls[k], framecheck::WaitCallName(k));

    // bench/callgrind.sh leaves its figure here.
    std::ifstream figure(outDir + "/callgrind.txt");
    std::string text;
    long instructions = -1;
    if (figure && std::getline(figure, text))
        instructions = std::strtol(text.c_str(), nullptr, 10);
    std::snprintf(line, sizeof(line), "module's own code < 100000 instructions per frame: %ld (bench/callgrind.sh)",
                  instructions);
    Goal(out, instructions >= 0, instructions >= 0 && instructions < 100000, line);
}
