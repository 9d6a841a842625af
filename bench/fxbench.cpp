// fxbench: what one frame of the module costs, as a ratio to one fullscreen RGBA8 copy at the same size,
// measured in the same run. llvmpipe's absolute times mean little and the machine is shared; ratios travel.
//
//   fxbench [--quick] [--module PATH] [--out DIR] [--sizes WxH,...] [--profiles NAME,...] [--no-switches]
//   fxbench --callgrind-frames N [--sizes WxH] [--profiles NAME]   (run under bench/callgrind.sh)
//   fxbench --physics-forms [--quick]   (the physics step's single pass against its two plain passes)
//   fxbench --memory [--quick] [--profiles NAME,...]   (only the GPU memory one instance holds)
//   fxbench --instructions [--module PATH] [--out DIR] [--sizes WxH] [--profiles NAME,...]
//           [--instruction-frames N1,N2] [--jobs J] [--timeout SECONDS]
//       (a frame's instructions under callgrind, the whole process counted, for each profile and the copy)
//
// Before the cells, a fresh instance at 1920x1080 times the frames after parameter switches that change which
// build of the effect program draws, with the driver's shader cache empty (--no-switches leaves it out), and
// again with the driver's background compile hidden from the module; before those, a first and a second
// instance on one context are timed from instantiate through their first frame.
//
// The rooms, each a folder whose arrows point one way (bench/CMakeLists.txt): profiles (what is measured and the
// host side of its frame), timing (the cells, the switches and instances, the memory, the physics forms, the
// frames for callgrind), instructions (the counted runs under callgrind and their arithmetic), reports (the
// table, the goals, the files written) and chart. This file holds the command line, the plan it makes, and the
// run of that plan.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/frame_discipline.h"
#include "bench/instructions/counted_frames.h"
#include "bench/instructions/instruction_count.h"
#include "bench/instructions/instructions.h"
#include "bench/profiles/scene.h"
#include "bench/reports/memory_table.h"
#include "bench/reports/report.h"
#include "bench/timing/bench_options.h"
#include "bench/timing/callgrind_frames.h"
#include "bench/timing/cells.h"
#include "bench/timing/cold_shader_cache.h"
#include "bench/timing/memory.h"
#include "bench/timing/physics_forms.h"
#include "bench/timing/switches.h"
#include "host/gl/gl_context.h"
#include "host/plugin/plugin_module.h"

namespace {

std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: fxbench [--quick] [--module PATH] [--out DIR] [--sizes WxH,...] "
                 "[--profiles default,keyed,subject,debris,half,keep] [--no-switches] [--callgrind-frames N] "
                 "[--physics-forms] [--memory] [--instructions [--instruction-frames N1,N2] [--jobs J] "
                 "[--timeout SECONDS]]\n");
}

// The command line: each word, whether a value follows it, and what it sets. False when a value is bad.
struct Word {
    const char* name;
    bool takesValue;
    std::function<bool(Options&, const char*)> apply;
};

const std::vector<Word>& Words() {
    static const std::vector<Word> words = {
        {"--quick", false, [](Options& o, const char*) { return o.quick = true; }},
        {"--module", true, [](Options& o, const char* v) { return o.module = v, true; }},
        {"--out", true, [](Options& o, const char* v) { return o.out = v, true; }},
        {"--sizes", true,
         [](Options& o, const char* v) {
             o.sizes.clear();
             o.sizesGiven = true;
             for (const std::string& s : SplitComma(v)) {
                 Size size{};
                 if (!ParseSize(s, &size)) {
                     std::fprintf(stderr, "fxbench: bad size %s\n", s.c_str());
                     return false;
                 }
                 o.sizes.push_back(size);
             }
             return true;
         }},
        {"--profiles", true, [](Options& o, const char* v) { return o.profiles = SplitComma(v), true; }},
        {"--no-switches", false, [](Options& o, const char*) { return o.switches = false, true; }},
        {"--physics-forms", false, [](Options& o, const char*) { return o.physicsForms = true; }},
        {"--memory", false, [](Options& o, const char*) { return o.memoryOnly = true; }},
        {"--callgrind-frames", true, [](Options& o, const char* v) { return o.callgrindFrames = std::atoi(v), true; }},
        {"--instructions", false, [](Options& o, const char*) { return o.instructions = true; }},
        {"--instruction-frames", true, [](Options& o, const char* v) { return o.instructionFrames = v, true; }},
        {"--jobs", true, [](Options& o, const char* v) { return o.jobs = std::atoi(v), true; }},
        {"--timeout", true, [](Options& o, const char* v) { return o.timeoutSeconds = std::atoi(v), true; }},
        // The run --instructions starts under valgrind: a fixed start, then N frames (see counted_frames.h).
        {"--count-frames", true, [](Options& o, const char* v) { return o.countFrames = std::atoi(v), true; }},
        {"--input-frames", true, [](Options& o, const char* v) { return o.inputFrames = std::atoi(v), true; }},
    };
    return words;
}

// 0 when the line made a plan, else the exit status.
int ParseCommandLine(int argc, char** argv, Options* options) {
    options->module = FX_MODULE_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Word* word = nullptr;
        for (const Word& w : Words())
            if (arg == w.name && (!w.takesValue || i + 1 < argc))
                word = &w;
        if (!word) {
            Usage();
            return 2;
        }
        if (!word->apply(*options, word->takesValue ? argv[++i] : nullptr))
            return 2;
    }
    if (options->quick) {
        options->minSeconds = 0.3;
        options->minFrames = 3;
        options->maxFrames = 8;
        options->warmUp = 3;
        options->switchSteadyFrames = 5;
        options->switchFrames = 4;
        options->switchSettledFrames = 3;
    }
    return 0;
}

// --instructions: this program again under valgrind, in processes of their own; no context here.
int RunInstructions(const Options& options, const char* argv0) {
    InstructionPlan plan;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    plan.self = length > 0 ? std::string(self, static_cast<size_t>(length)) : argv0;
    plan.module = options.module;
    plan.out = options.out;
    // One size, the first of --sizes: a frame at 1920x1080 takes seconds under valgrind.
    if (options.sizesGiven && !options.sizes.empty())
        plan.size = options.sizes.front();
    plan.profiles = options.profiles;
    plan.warmUp = options.warmUp;
    plan.jobs = options.jobs;
    plan.timeoutSeconds = options.timeoutSeconds;
    if (!options.instructionFrames.empty() &&
        !ParseFramePair(options.instructionFrames, &plan.framesA, &plan.framesB)) {
        std::fprintf(stderr, "fxbench: --instruction-frames wants N1,N2 with 0 <= N1 < N2\n");
        return 2;
    }
    for (const std::string& name : plan.profiles)
        if (!FindProfile(name)) {
            std::fprintf(stderr, "fxbench: no profile \"%s\"\n", name.c_str());
            return 2;
        }
    return MeasureInstructions(plan);
}

// The table's cells, after the switches and instances when "default" is among the profiles, then the memory.
int RunCells(Options& options, const PluginModule& module, const PluginDescription& description,
             const std::optional<ColdShaderCache>& shaderCache) {
    CopyPass copy;
    if (!copy.Create()) {
        std::fprintf(stderr, "fxbench: the copy program does not link\n");
        return 1;
    }
    const std::vector<const Profile*> profiles = SelectProfiles(options.profiles);
    if (options.memoryOnly) {
        ReportMemory(options.out, profiles, memory::Measure(module, description, profiles));
        return 0;
    }
    mkdir("out", 0755);
    mkdir(options.out.c_str(), 0755);
    std::vector<CellResult> cells;
    // First, while no effect build has been compiled in this process.
    SwitchResult switches;
    ShowSafeResults showSafe;
    if (shaderCache) {
        // The instances first: their first one is the process's first, on an empty driver cache.
        std::fprintf(stderr, "fxbench: a first and a second instance at 1920x1080 default ...\n");
        showSafe.instances = MeasureInstances(options, module);
        std::fprintf(stderr, "fxbench: program switches at 1920x1080 default ...\n");
        switches = MeasureSwitches(options, module, description, shaderCache->note);
        std::fprintf(stderr, "fxbench: program switches at 1920x1080 default, background compile hidden ...\n");
        showSafe.hiddenSwitches =
            MeasureSwitchesWithoutBackgroundCompile(options, module, description, shaderCache->note);
        WriteReport(options, profiles, cells, switches, showSafe);
    }
    for (Size size : options.sizes) {
        for (const Profile* profile : profiles) {
            std::fprintf(stderr, "fxbench: %s %s ...\n", SizeLabel(size).c_str(), profile->name);
            cells.push_back(RunCell(options, module, description, *profile, size, copy));
            // Large cells take minutes on llvmpipe: what is measured is on disk as soon as it is.
            WriteReport(options, profiles, cells, switches, showSafe);
        }
    }
    PrintTable(stdout, options.gl, cells);
    PrintSwitches(stdout, switches);
    PrintGoals(stdout, cells, switches, options.out);
    PrintShowSafe(stdout, switches, showSafe);
    ReportMemory(options.out, profiles, memory::Measure(module, description, profiles));
    std::printf("\nwritten: %s/table.txt, %s/ratio.png, %s/memory.txt\n", options.out.c_str(), options.out.c_str(),
                options.out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseCommandLine(argc, argv, &options))
        return status;
    if (options.instructions)
        return RunInstructions(options, argv[0]);

    // Only the switch measurement needs it cold; the other modes keep the cache that spares their start-up.
    const bool measureSwitches =
        options.switches && options.callgrindFrames <= 0 && options.countFrames < 0 && !options.physicsForms &&
        (options.profiles.empty() ||
         std::find(options.profiles.begin(), options.profiles.end(), "default") != options.profiles.end());
    // Before the context, which it outlives: the directory goes once the driver is done with it.
    std::optional<ColdShaderCache> shaderCache;
    if (measureSwitches)
        shaderCache.emplace();
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(false, &error)) {
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return 1;
    }
    options.gl = gl.Description();
    for (const std::string& line : gl.Skipped())
        std::fprintf(stderr, "fxbench: skipped %s\n", line.c_str());
    std::fprintf(stderr, "fxbench: rendering on %s\n", options.gl.c_str());
    framecheck::InstallWaitRecorder();
    PluginModule module;
    PluginDescription description;
    if (!module.Load(options.module, &error) || !module.Describe(&description, nullptr, &error)) {
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return 1;
    }
    if (options.callgrindFrames > 0)
        return RunForCallgrind(options, module, description);
    if (options.countFrames >= 0) {
        CountedRun run;
        run.size = options.sizes.front();
        run.what = options.profiles.empty() ? "default" : options.profiles.front();
        run.frames = options.countFrames;
        run.inputFrames = options.inputFrames;
        run.warmUp = options.warmUp;
        return RunCountedFrames(run, &module, &description);
    }
    if (options.physicsForms)
        return ComparePhysicsForms(options);
    return RunCells(options, module, description, shaderCache);
}
