#pragma once
// One cell of the table: a profile at a size, its frames timed against a same-size copy through the loaded
// module, its pass groups timed in process, and its steady frames checked for heap allocations and GPU waits.
#include <string>
#include <vector>

#include "bench/frame_discipline.h"
#include "bench/timing/bench_options.h"
#include "diagnostics/pass_timers.h"

class CopyPass;
class PluginModule;
struct PluginDescription;

struct CellResult {
    std::string profile;
    Size size{};
    std::vector<double> frameMs;
    double copyMs = 0.0;
    double ratio = 0.0;                     // median of frame / copy over neighbouring pairs
    double groupMs[kPassSlotCount] = {};
    double analysisUnits = 0.0;             // stab + fields in units of a 1280x720 copy timed beside them
    double frameUnits = 0.0;                // the frame in units of a 1280x720 copy timed beside it
    double copyGpuMs = 0.0;                 // a same-size copy timed like the pass groups, beside each frame
    double fieldsCopies = 0.0;              // the fields group in those copies, median over the frames
    long allocations = 0;
    int allocatingFrames = 0;
    framecheck::WaitCounts waits;
    int checkedFrames = 0;
    bool ok = false;
};

CellResult RunCell(const Options& options, const PluginModule& module, const PluginDescription& description,
                   const Profile& profile, Size size, const CopyPass& copy);

// The measured cell of that profile and width, or null.
const CellResult* Find(const std::vector<CellResult>& cells, const std::string& profile, int width);
