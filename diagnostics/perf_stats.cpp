#include "diagnostics/perf_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "diagnostics/perf_folders.h"
#include "diagnostics/platform.h"
#include "sdk/plugin.h"
#include "sdk/shared_programs.h"

namespace {

constexpr double kCheckSeconds = 3.0;
constexpr double kLogSeconds = 5.0;
constexpr int kRingSlots = 4;

}  // namespace

void PerfStats::FrameBegin() {
    const double now = DiagNow();
    if (now >= nextCheck) {
        nextCheck = now + kCheckSeconds;
        if (!CheckSwitch(now))
            return;
    } else if (!on) {
        return;
    }
    frameStart = now;
    if (!queriesMade) {
        glGenQueries(2 * kRingSlots, ids);
        queriesMade = true;
        std::fill(std::begin(pending), std::end(pending), false);
        ring = 0;
    }
    CollectGpuTimes();
    // A slot still waiting for its previous pair is skipped for both stamps, so at most four frames are in flight.
    if (!pending[ring])
        glQueryCounter(ids[2 * ring], GL_TIMESTAMP);
}

void PerfStats::FrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    if (!on)
        return;
    const double now = DiagNow();
    if (queriesMade && !pending[ring]) {
        glQueryCounter(ids[2 * ring + 1], GL_TIMESTAMP);
        pending[ring] = true;
        ring = (ring + 1) % kRingSlots;
    }
    const double cpuMs = (now - frameStart) * 1000.0;
    cpuFrames += 1;
    cpuSumMs += cpuMs;
    cpuMaxMs = std::max(cpuMaxMs, cpuMs);
    if (now >= nextLog) {
        // A line that cannot be written is lost; the window restarts all the same so the next one is 5 s away.
        WriteLine(now, viewportWidth, viewportHeight, renderScale);
        StartWindow(now);
    }
}

void PerfStats::Release() {
    // Query names mean nothing outside the context that made them: in another one they are forgotten.
    if (queriesMade && !ffglex::ForgettingGLObjects())
        glDeleteQueries(2 * kRingSlots, ids);
    std::fill(std::begin(ids), std::end(ids), 0u);
    std::fill(std::begin(pending), std::end(pending), false);
    queriesMade = false;
}

bool PerfStats::CheckSwitch(double now) {
    const bool variable = DiagGetenv("FX_PERF") != nullptr;
    const std::vector<std::string>& candidates = PerfFolderCandidates();
    logFolder.clear();
    bool marker = false;
    for (const std::string& folder : candidates) {
        markerPath.assign(folder).append("perf_on");
        if (DiagPathExists(markerPath)) {
            logFolder = folder;
            marker = true;
            break;
        }
    }
    if (!marker && !variable) {
        on = false;
        return false;
    }
    if (!marker && !candidates.empty())
        logFolder = candidates.front();
    if (!on)
        StartWindow(now);
    on = true;
    return true;
}

void PerfStats::StartWindow(double now) {
    cpuFrames = 0;
    gpuSamples = 0;
    cpuSumMs = cpuMaxMs = gpuSumMs = gpuMaxMs = 0.0;
    windowStart = now;
    nextLog = now + kLogSeconds;
}

void PerfStats::CollectGpuTimes() {
    for (int slot = 0; slot < kRingSlots; ++slot) {
        if (!pending[slot])
            continue;
        // Never GL_QUERY_RESULT on an unfinished query: that would wait for the GPU inside the host's frame.
        GLint available = 0;
        glGetQueryObjectiv(ids[2 * slot + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            continue;
        GLuint64 start = 0;
        GLuint64 end = 0;
        glGetQueryObjectui64v(ids[2 * slot], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(ids[2 * slot + 1], GL_QUERY_RESULT, &end);
        pending[slot] = false;
        if (start < end) {
            const double gpuMs = static_cast<double>(end - start) / 1e6;
            gpuSamples += 1;
            gpuSumMs += gpuMs;
            gpuMaxMs = std::max(gpuMaxMs, gpuMs);
        }
    }
}

void PerfStats::WriteLine(double now, int viewportWidth, int viewportHeight, float renderScale) const {
    // The info record's name field is not terminated when all 16 characters are used.
    char name[32] = {};
    if (const ffgl::PluginInfo* info = ffglqs::GetPluginInfo())
        std::memcpy(name, info->name, sizeof(info->name));
    char stamp[32] = {};
    // std::localtime hands out one buffer for the process; instances on other threads write their lines too.
    const std::time_t wall = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &wall) == 0;
#else
    const bool known = localtime_r(&wall, &local) != nullptr;
#endif
    if (known)
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);

    std::FILE* file = DiagOpenForAppend(logFolder + "perf.log");
    if (!file)
        return;
    const float scalePercent = renderScale * 100.0f;
    const double fps = cpuFrames / std::max(now - windowStart, 0.001);
    const double gpuAverageMs = gpuSamples > 0 ? gpuSumMs / gpuSamples : -1.0;
    const double cpuAverageMs = cpuSumMs / std::max(cpuFrames, 1);
    std::fprintf(file,
                 "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
                 stamp, name, viewportWidth, viewportHeight, static_cast<double>(scalePercent), fps, gpuAverageMs,
                 gpuMaxMs, cpuAverageMs, cpuMaxMs);
    std::fclose(file);
}
