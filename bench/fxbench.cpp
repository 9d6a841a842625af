// fxbench: what one frame of the module costs, as a ratio to one fullscreen RGBA8 copy at the same size,
// measured in the same run. llvmpipe's absolute times mean little and the machine is shared; ratios travel.
//
//   fxbench [--quick] [--module PATH] [--out DIR] [--sizes WxH,...] [--profiles NAME,...] [--no-switches]
//   fxbench --callgrind-frames N [--sizes WxH] [--profiles NAME]   (run under bench/callgrind.sh)
//   fxbench --physics-forms [--quick]   (the physics step's single pass against its two plain passes)
//   fxbench --memory [--quick] [--profiles NAME,...]   (only the GPU memory one instance holds)
//
// Before the cells, a fresh instance at 1920x1080 times the frames after parameter switches that change which
// build of the effect program draws, with the driver's shader cache empty (--no-switches leaves it out), and
// again with the driver's background compile hidden from the module; before those, a first and a second
// instance on one context are timed from instantiate through their first frame.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <ftw.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "analysis/physics_field.h"
#include "bench/bench_chart.h"
#include "sdk/internal_program.h"
#include "bench/frame_discipline.h"
#include "diagnostics/pass_timers.h"
#include "generated/embedded_glsl.h"
#include "host/gl/gl_context.h"
#include "host/gl/gl_texture.h"
#include "host/media/image.h"
#include "host/media/test_card.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "plugin/tintward.h"

namespace {

using Clock = std::chrono::steady_clock;
// The yardstick that makes cells of different sizes, timed minutes apart, comparable.
constexpr int kReferenceWidth = 1280, kReferenceHeight = 720;

struct Size {
    int width;
    int height;
};

// What a profile's input shows: the card opaque; the card with its transparent corner, almost all of it opaque
// (the keyed settings' worst case); or the card cut out by a soft-edged ellipse that covers about a quarter of
// the frame and moves with the card's disc, transparent elsewhere (a keyed subject, what the keyed settings are
// for).
enum class Input { Opaque, Corner, Subject };

struct Profile {
    const char* name;
    Input input;
    std::vector<std::pair<const char*, float>> params;   // option parameters by element index

    bool AlphaInput() const { return input != Input::Opaque; }
};

const std::vector<Profile>& Profiles() {
    static const std::vector<Profile> profiles = {
        {"default", Input::Opaque, {}},
        {"keyed",
         Input::Corner,
         {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}}},
        {"subject",
         Input::Subject,
         {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}}},
        {"debris",
         Input::Corner,
         {{"Scope", 1},
          {"Edge_Smooth", 0.8f},
          {"Motion_Mode", 1},
          {"Volume_3D", 1},
          {"Studio_3D", 1},
          {"Material", 9},
          {"Debris", 1}}},
        {"half", Input::Opaque, {{"Render_Scale", 3}}},
        // The colour keep alone: every facility off, the inertia too.
        {"keep", Input::Opaque, {{"Inertia", 0}}},
    };
    return profiles;
}

struct Options {
    bool quick = false;
    std::string gl;   // the context's vendor, renderer and version, heading the table
    std::string module = FX_MODULE_PATH;
    std::string out = "out/bench";
    std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}, {7680, 4320}};
    std::vector<std::string> profiles;
    int callgrindFrames = 0;
    bool physicsForms = false;
    bool memoryOnly = false;   // only the GPU memory table
    double minSeconds = 2.0;
    int minFrames = 3;
    int maxFrames = 40;
    // The specialised builds for a profile's parameters take a frame for each step (compile, link, first draw,
    // where llvmpipe generates their code and allocates on the heap): steady frames come after those.
    int warmUp = 3;
    // The in-process run for the pass groups: its own warm-up, at least these frames and then until the effect
    // build for the profile's parameters has drawn once (its first draw is where llvmpipe generates its code).
    int groupWarmUp = 3;   // the debris render's build, made beside the effect's, draws on its third frame
    int groupFrames = 2;
    // The program switch measurement: steady frames of the fresh instance, frames timed one by one after each
    // switch, and frames after those for the setting's own steady cost.
    bool switches = true;
    int switchSteadyFrames = 7;
    int switchFrames = 6;
    int switchSettledFrames = 5;
};

std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// ---------------------------------------------------------------------------------------------------------
// The host side: moving input frames and the output framebuffer.

// A few phases of the moving card at a small size, stretched on the GPU into the input texture before each
// frame, outside the timed region: generating an 8K card on the CPU would take seconds.
class FrameFeed {
public:
    bool Create(int width, int height, Input shown) {
        Release();
        w = width;
        h = height;
        for (int i = 0; i < kPhases; ++i) {
            const double t = static_cast<double>(i) / (kPhases - 1);
            Image card = MakeTestCard(kCardWidth, kCardHeight, t);
            if (shown == Input::Opaque)
                for (size_t p = 3; p < card.rgba.size(); p += 4)
                    card.rgba[p] = 255;
            if (shown == Input::Subject)
                CutOut(card, t);
            const std::vector<uint8_t> texels = ToPremultipliedBottomUp(card);
            phases[i] = MakeTexture(kCardWidth, kCardHeight, texels.data());
        }
        input = MakeTexture(w, h, nullptr);
        glGenFramebuffers(1, &readFbo);
        glGenFramebuffers(1, &drawFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        record = ffgl::Texture{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(w),
                               static_cast<uint32_t>(h), input};
        return true;
    }
    // The disc goes back and forth along its path.
    void Feed(int frame) {
        const int period = 2 * (kPhases - 1);
        int i = frame % period;
        if (i >= kPhases)
            i = period - i;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, phases[i], 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
        glBlitFramebuffer(0, 0, kCardWidth, kCardHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void Release() {
        for (GLuint& t : phases)
            if (t)
                glDeleteTextures(1, &t), t = 0;
        if (input)
            glDeleteTextures(1, &input), input = 0;
        if (readFbo)
            glDeleteFramebuffers(1, &readFbo), readFbo = 0;
        if (drawFbo)
            glDeleteFramebuffers(1, &drawFbo), drawFbo = 0;
    }
    ~FrameFeed() { Release(); }

    ffgl::Texture record{};
    GLuint input = 0;

    static GLuint MakeTexture(int width, int height, const void* texels) {
        return CreateTexture2D(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, texels);
    }

    // The ellipse around the card's disc (host/media/test_card.cpp: centre at 0.3 + 0.4 t of the width, 0.55 of the
    // height from the top), 0.3 of the width by 0.265 of the height in half axes: pi x 0.3 x 0.265 = 0.25 of the
    // frame. Its edge fades over the outer 6 % of the half axes.
    static void CutOut(Image& card, double t) {
        const double cx = card.width * (0.3 + 0.4 * t), cy = card.height * 0.55;
        const double ax = card.width * 0.3, ay = card.height * 0.265;
        for (int y = 0; y < card.height; ++y)
            for (int x = 0; x < card.width; ++x) {
                const double r = std::hypot((x + 0.5 - cx) / ax, (y + 0.5 - cy) / ay);
                const double coverage = std::clamp((1.0 - r) / 0.06, 0.0, 1.0);
                card.Pixel(x, y)[3] = static_cast<uint8_t>(std::lround(coverage * 255.0));
            }
    }

private:
    static constexpr int kPhases = 12;
    static constexpr int kCardWidth = 640;
    static constexpr int kCardHeight = 360;
    GLuint phases[kPhases] = {};
    GLuint readFbo = 0;
    GLuint drawFbo = 0;
    int w = 0;
    int h = 0;
};

struct Output {
    GLuint texture = 0;
    GLuint fbo = 0;
    bool Create(int width, int height) {
        texture = FrameFeed::MakeTexture(width, height, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }
    ~Output() {
        if (fbo)
            glDeleteFramebuffers(1, &fbo);
        if (texture)
            glDeleteTextures(1, &texture);
    }
};

// The floor: one fullscreen pass that copies an RGBA8 texture into an RGBA8 target of the same size.
class CopyPass {
public:
    bool Create() {
        const char* vs = "#version 410 core\nout vec2 uv;\nvoid main() {\n"
                         "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                         "  uv = p;\n  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
        const char* fs = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nuniform sampler2D src;\n"
                         "void main() { fragColor = texture(src, uv); }\n";
        program = glCreateProgram();
        for (int i = 0; i < 2; ++i) {
            GLuint s = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* text = i == 0 ? vs : fs;
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(program, s);
            glDeleteShader(s);
        }
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        glGenVertexArrays(1, &vao);
        return ok == GL_TRUE;
    }
    void Run(GLuint source, GLuint fbo, int width, int height) const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glUniform1i(glGetUniformLocation(program, "src"), 0);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~CopyPass() {
        if (program)
            glDeleteProgram(program);
        if (vao)
            glDeleteVertexArrays(1, &vao);
    }

private:
    GLuint program = 0;
    GLuint vao = 0;
};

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
    auto timed = [](auto&& work) {
        glFinish();
        const Clock::time_point t0 = Clock::now();
        work();
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    const Clock::time_point start = Clock::now();
    while (static_cast<int>(timings.frameMs.size()) < options.maxFrames) {
        prepare(n);
        const double f = timed([&] { frame(n); });
        const double r = timed([&] { reference(); });
        const double y = timed([&] { yardstick(); });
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

// ---------------------------------------------------------------------------------------------------------
// One cell: a profile at a size.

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

constexpr double kFrameSeconds = 1.0 / 60.0;

bool SetProfile(const HostInstance& instance, const PluginDescription& description, const Profile& profile) {
    for (const auto& [name, value] : profile.params) {
        const int index = description.Find(name);
        if (index < 0 || !instance.SetParameter(static_cast<uint32_t>(index), value)) {
            std::fprintf(stderr, "fxbench: cannot set \"%s\"\n", name);
            return false;
        }
    }
    return true;
}

// The frame through the ABI, as a host calls it: time, then process into the bound host framebuffer.
void HostFrame(const HostInstance& instance, FrameFeed& feed, const Output& output, Size size, int n) {
    instance.SetTime(n * kFrameSeconds);
    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
    glViewport(0, 0, size.width, size.height);
    ffgl::Texture* inputs[1] = {&feed.record};
    instance.Process(inputs, 1, output.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The plugin's objects, with their pass timers and effect builds in reach: the bench takes each frame's group
// times itself, and warms up until the build for the profile's parameters has drawn.
class TimedTintward : public VUVU_Tintward {
public:
    using FXBase::effectVariants;
    using FXBase::passTimers;
};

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

// GPU time per pass group, from the plugin's own pass timers in this process: the loaded module keeps its
// timers off (the switch is read when it loads), so the frame times above are not disturbed by them.
void MeasureGroups(const Options& options, const Profile& profile, Size size, FrameFeed& feed, const Output& output,
                   const CopyPass& copy, CellResult& result) {
    // The yardstick for comparing the analysis across sizes: the same small copy after every frame.
    Output reference;
    Output copyTarget;
    if (!reference.Create(kReferenceWidth, kReferenceHeight) || !copyTarget.Create(size.width, size.height))
        return;
    const GLuint referenceSource = FrameFeed::MakeTexture(kReferenceWidth, kReferenceHeight, nullptr);
    GLuint copyQuery = 0;
    glGenQueries(1, &copyQuery);
    // On before Init, which makes the instance's queries only when the switch is on.
    ResetPassTimersForTest(true);
    TimedTintward plugin;
    const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)};
    auto release = [&] {
        ResetPassTimersForTest(false);
        glDeleteQueries(1, &copyQuery);
        glDeleteTextures(1, &referenceSource);
    };
    if (plugin.InitGL(viewport) != FF_SUCCESS) {
        release();
        return;
    }
    for (const auto& [name, value] : profile.params)
        for (size_t i = 0; i < plugin.GetParamCount(); ++i)
            if (plugin.GetParamAt(i)->GetName() == name)
                plugin.GetParamAt(i)->SetValue(value);
    PassTimesWindow& window = ThePassTimesWindow();
    std::vector<double> perGroup[kPassSlotCount];
    std::vector<double> units;
    std::vector<double> copyGpuMs;
    std::vector<double> fieldsInCopies;
    // A build still compiling, or drawing for the first time, is a switch's cost, not a steady frame's.
    constexpr int kMaxWarmUp = 12;
    int measureFrom = -1;
    const int maxFrames = kMaxWarmUp + 4 * options.groupFrames;
    for (int n = 0; static_cast<int>(perGroup[0].size()) < options.groupFrames && n < maxFrames; ++n) {
        feed.Feed(n);
        plugin.SetHostTime(n * kFrameSeconds);
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        glViewport(0, 0, size.width, size.height);
        ffgl::Texture* inputs[1] = {&feed.record};
        const ffgl::ProcessOpenGL frame{1, inputs, output.fbo};
        plugin.ProcessOpenGL(frame);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The timers never wait for the GPU; the bench does, so that the sums hold this frame and no other
        // (every earlier frame was taken the same way), then starts them afresh.
        glFinish();
        plugin.passTimers.Collect();
        const bool timed = window.measuredFrames == 1;
        double ms[kPassSlotCount];
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            ms[slot] = window.sumMs[slot];
            window.sumMs[slot] = 0.0;
        }
        window.measuredFrames = 0;
        window.calls = 0;
        if (measureFrom < 0) {
            // The build for the profile's parameters (the full program for key 0) drew this frame.
            const bool drawn = plugin.effectVariants.Drawn() == plugin.effectVariants.Key();
            if ((n + 1 >= options.groupWarmUp && drawn) || n + 1 >= kMaxWarmUp)
                measureFrom = n + 1;
            continue;
        }
        if (!timed)
            continue;
        for (int slot = 0; slot < kPassSlotCount; ++slot)
            perGroup[slot].push_back(ms[slot]);
        glFinish();
        const Clock::time_point t0 = Clock::now();
        copy.Run(referenceSource, reference.fbo, kReferenceWidth, kReferenceHeight);
        glFinish();
        const double yardstickMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        units.push_back((ms[kPassStab] + ms[kPassFields]) / std::max(yardstickMs, 1e-6));
        // The same-size copy in the pass timers' own units, right after the frame it is compared with.
        const double c = GpuMs(copyQuery, [&] { copy.Run(feed.input, copyTarget.fbo, size.width, size.height); });
        copyGpuMs.push_back(c);
        fieldsInCopies.push_back(ms[kPassFields] / std::max(c, 1e-6));
    }
    for (int slot = 0; slot < kPassSlotCount; ++slot)
        result.groupMs[slot] = Median(perGroup[slot]);
    result.analysisUnits = Median(units);
    result.copyGpuMs = Median(copyGpuMs);
    result.fieldsCopies = Median(fieldsInCopies);
    plugin.DeInitGL();
    release();
}

CellResult RunCell(const Options& options, const PluginModule& module, const PluginDescription& description,
                   const Profile& profile, Size size, const CopyPass& copy) {
    CellResult result;
    result.profile = profile.name;
    result.size = size;
    FrameFeed feed;
    Output output;
    Output copyTarget;
    Output yardstick;
    if (!feed.Create(size.width, size.height, profile.input) || !output.Create(size.width, size.height) ||
        !copyTarget.Create(size.width, size.height) || !yardstick.Create(kReferenceWidth, kReferenceHeight))
        return result;
    const GLuint yardstickSource = FrameFeed::MakeTexture(kReferenceWidth, kReferenceHeight, nullptr);

    HostInstance instance(module);
    std::string error;
    if (!instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error) ||
        !SetProfile(instance, description, profile)) {
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return result;
    }

    // The timed frames are also the steady-state frames checked for heap allocations and GPU waits.
    const Timings timings = TimeFrames(
        options, [&](int n) { feed.Feed(n); },
        [&](int n) {
            const bool check = n >= options.warmUp;
            if (check) {
                framecheck::StartCountingAllocations();
                framecheck::StartRecordingWaits();
            }
            HostFrame(instance, feed, output, size, n);
            if (check) {
                const framecheck::WaitCounts waits = framecheck::StopRecordingWaits();
                const long allocations = framecheck::StopCountingAllocations();
                result.allocations += allocations;
                result.allocatingFrames += allocations > 0 ? 1 : 0;
                for (int c = 0; c < framecheck::kWaitCallCount; ++c)
                    result.waits.calls[c] += waits.calls[c];
                ++result.checkedFrames;
            }
        },
        [&] { copy.Run(feed.input, copyTarget.fbo, size.width, size.height); },
        [&] { copy.Run(yardstickSource, yardstick.fbo, kReferenceWidth, kReferenceHeight); });
    instance.Destroy();
    glDeleteTextures(1, &yardstickSource);
    result.frameUnits = Median(timings.fixedRatios);
    result.frameMs = timings.frameMs;
    result.copyMs = Median(timings.referenceMs);
    result.ratio = Median(timings.ratios);

    MeasureGroups(options, profile, size, feed, output, copy, result);
    result.ok = !result.frameMs.empty() && result.copyMs > 0.0;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// The frames after a parameter switch that changes the effect program.

struct SwitchStep {
    const char* label;
    std::vector<std::pair<const char*, float>> params;
    bool newBuild;   // a combination of switched-off parts the instance has not had before: a build starts
};

// From the defaults ("Studio_3D" 0, "Volume_3D" 0, "Motion_Mode" "No Motion", "Inertia" 1) each step changes
// which build draws; every other one wants a combination the instance has never had, the others go back to one
// it has. None reaches the full program alone: that needs all four parts on, "Motion_Mode" included, which
// also starts the motion analysis and would mix its first frames into the program's.
const std::vector<SwitchStep>& SwitchSteps() {
    static const std::vector<SwitchStep> steps = {
        {"Studio_3D 0 -> 0.5", {{"Studio_3D", 0.5f}}, true},
        {"Studio_3D 0.5 -> 0", {{"Studio_3D", 0.0f}}, false},
        {"Inertia 1 -> 0", {{"Inertia", 0.0f}}, true},
        {"Inertia 0 -> 1", {{"Inertia", 1.0f}}, false},
        {"Studio_3D + Volume_3D 0 -> 0.5", {{"Studio_3D", 0.5f}, {"Volume_3D", 0.5f}}, true},
        {"Studio_3D + Volume_3D 0.5 -> 0", {{"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}}, false},
    };
    return steps;
}

struct SwitchRecord {
    const SwitchStep* step = nullptr;
    std::vector<double> frameMs;   // frames 1, 2, ... after the switch, each timed alone
    double beforeMs = 0.0;         // the steady frame of the setting switched from
    double settledMs = 0.0;        // median of the frames after those: the new setting's steady frame
    // A transition frame is a stall when it is dear next to what the host had, before the switch or after it.
    double Reference() const { return std::max(beforeMs, settledMs); }
    double Worst() const { return frameMs.empty() ? 0.0 : *std::max_element(frameMs.begin(), frameMs.end()); }
};

struct SwitchResult {
    bool measured = false;
    Size size{1920, 1080};
    std::string cache;             // how the driver's shader cache was kept from answering for the compiler
    bool parallelCompile = false;
    std::vector<double> steadyMs;  // the instance's steady frames at the defaults, before any switch
    double steady = 0.0;
    std::vector<SwitchRecord> switches;
};

// A fresh instance of the loaded module at 1920x1080 with the "default" profile, driven through plugMain: its
// steady frames, then each switch and the frames after it, timed one by one with the GPU finished on both sides.
// It runs before any cell, so that no build it asks for has been compiled in this process (and the driver's
// cache directory is empty) and every new build pays its compile and its first draw here.
SwitchResult MeasureSwitches(const Options& options, const PluginModule& module, const PluginDescription& description,
                             const std::string& cacheNote) {
    SwitchResult result;
    result.cache = cacheNote;
    result.parallelCompile = GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
    const Size size = result.size;
    FrameFeed feed;
    Output output;
    if (!feed.Create(size.width, size.height, Input::Opaque) || !output.Create(size.width, size.height))
        return result;
    HostInstance instance(module);
    std::string error;
    if (!instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error)) {
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return result;
    }
    int n = 0;
    auto frame = [&] {
        feed.Feed(n);
        glFinish();
        const Clock::time_point t0 = Clock::now();
        HostFrame(instance, feed, output, size, n);
        glFinish();
        ++n;
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    // The first frame starts the build for the defaults, the next draws with it for the first time.
    for (int i = 0; i < options.warmUp + 1; ++i)
        frame();
    for (int i = 0; i < options.switchSteadyFrames; ++i)
        result.steadyMs.push_back(frame());
    result.steady = Median(result.steadyMs);
    double before = result.steady;
    for (const SwitchStep& step : SwitchSteps()) {
        SwitchRecord record;
        record.step = &step;
        record.beforeMs = before;
        for (const auto& [name, value] : step.params) {
            const int index = description.Find(name);
            if (index < 0 || !instance.SetParameter(static_cast<uint32_t>(index), value)) {
                std::fprintf(stderr, "fxbench: cannot set \"%s\"\n", name);
                return result;
            }
        }
        for (int i = 0; i < options.switchFrames; ++i)
            record.frameMs.push_back(frame());
        std::vector<double> settled;
        for (int i = 0; i < options.switchSettledFrames; ++i)
            settled.push_back(frame());
        record.settledMs = Median(settled);
        before = record.settledMs;
        result.switches.push_back(std::move(record));
    }
    instance.Destroy();
    result.measured = result.steady > 0.0;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Show safety: a switch with the driver's background compile hidden from the module, and what a second instance
// on the same context costs beside the first.

// The same switches with "FX_HIDE_PARALLEL_COMPILE" set while the instance is made (the module reads it then):
// the module behaves as on a driver without background compile, where no specialised build is ever made.
SwitchResult MeasureSwitchesWithoutBackgroundCompile(const Options& options, const PluginModule& module,
                                                     const PluginDescription& description, const std::string& cache) {
    setenv("FX_HIDE_PARALLEL_COMPILE", "1", 1);
    SwitchResult result = MeasureSwitches(options, module, description,
                                          cache + "; background compile hidden from the module "
                                                  "(FX_HIDE_PARALLEL_COMPILE)");
    unsetenv("FX_HIDE_PARALLEL_COMPILE");
    result.parallelCompile = false;
    return result;
}

struct InstanceFigures {
    double instantiateMs = 0.0;
    double firstFrameMs = 0.0;
    double Total() const { return instantiateMs + firstFrameMs; }
};

struct InstanceResult {
    bool measured = false;
    Size size{1920, 1080};
    InstanceFigures first, second;
    std::vector<double> steadyMs;   // the first instance's steady frames, alone
    double steady = 0.0;
};

// Two instances of the loaded module on one context, "default" at 1920x1080, through plugMain: the first made
// and run to its steady frame, then a second made while the first lives. Each call timed with the GPU finished
// on both sides. Run while nothing of the module has been compiled in this process and the driver's cache is
// empty, so the first instance pays what a host's first instance pays.
InstanceResult MeasureInstances(const Options& options, const PluginModule& module) {
    InstanceResult result;
    const Size size = result.size;
    FrameFeed feed;
    Output output;
    if (!feed.Create(size.width, size.height, Input::Opaque) || !output.Create(size.width, size.height))
        return result;
    HostInstance first(module), second(module);
    int n = 0;
    auto timed = [](auto&& work) {
        glFinish();
        const Clock::time_point t0 = Clock::now();
        work();
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    auto frame = [&](HostInstance& instance) {
        feed.Feed(n);
        return timed([&] { HostFrame(instance, feed, output, size, n++); });
    };
    auto create = [&](HostInstance& instance, InstanceFigures& figures) {
        std::string error;
        bool made = false;
        figures.instantiateMs = timed([&] {
            made = instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error);
        });
        if (!made)
            std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return made;
    };
    if (!create(first, result.first))
        return result;
    result.first.firstFrameMs = frame(first);
    // The builds of the defaults are made a step a frame (compile, link, first draw): past them, steady.
    for (int i = 0; i < options.warmUp + 4; ++i)
        frame(first);
    for (int i = 0; i < options.switchSteadyFrames; ++i)
        result.steadyMs.push_back(frame(first));
    result.steady = Median(result.steadyMs);
    if (!create(second, result.second))
        return result;
    result.second.firstFrameMs = frame(second);
    second.Destroy();
    first.Destroy();
    result.measured = result.steady > 0.0;
    return result;
}

struct ShowSafeResults {
    InstanceResult instances;
    SwitchResult hiddenSwitches;
};
ShowSafeResults g_showSafe;

double WorstTransition(const SwitchResult& r, const SwitchRecord** at) {
    double worst = 0.0;
    for (const SwitchRecord& s : r.switches) {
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

std::string SizeLabel(Size s);
void Goal(std::FILE* out, bool measured, bool met, const std::string& text);
void PrintSwitches(std::FILE* out, const SwitchResult& r);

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

void PrintShowSafe(std::FILE* out, const SwitchResult& switches) {
    char line[512];
    const SwitchResult& hidden = g_showSafe.hiddenSwitches;
    PrintSwitches(out, hidden);
    PrintInstances(out, g_showSafe.instances);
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
        Goal(out, r->measured && at != nullptr, worst <= 1.5, line);
    }
    const InstanceResult& i = g_showSafe.instances;
    const double second = i.steady > 0.0 ? i.second.Total() / i.steady : 0.0;
    std::snprintf(line, sizeof(line),
                  "instantiate + first frame of a second instance <= 1.5 steady frames: %.2f (%.1f + %.1f ms over "
                  "%.1f ms); the first instance's: %.2f (%.1f + %.1f ms)",
                  second, i.second.instantiateMs, i.second.firstFrameMs, i.steady,
                  i.steady > 0.0 ? i.first.Total() / i.steady : 0.0, i.first.instantiateMs, i.first.firstFrameMs);
    Goal(out, i.measured, second <= 1.5, line);
}

// Callgrind counts only between the toggles: the module's calls of a few steady-state frames.
int RunForCallgrind(const Options& options, const PluginModule& module, const PluginDescription& description) {
    const Size size = options.sizes.front();
    const Profile* profile = &Profiles().front();
    for (const Profile& p : Profiles())
        if (!options.profiles.empty() && options.profiles.front() == p.name)
            profile = &p;
    FrameFeed feed;
    Output output;
    if (!feed.Create(size.width, size.height, profile->input) || !output.Create(size.width, size.height))
        return 1;
    HostInstance instance(module);
    std::string error;
    if (!instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error) ||
        !SetProfile(instance, description, *profile))
        return 1;
    for (int n = 0; n < options.warmUp; ++n) {
        feed.Feed(n);
        HostFrame(instance, feed, output, size, n);
    }
    glFinish();
    for (int n = options.warmUp; n < options.warmUp + options.callgrindFrames; ++n) {
        feed.Feed(n);
        glFinish();
        CALLGRIND_TOGGLE_COLLECT;
        HostFrame(instance, feed, output, size, n);
        CALLGRIND_TOGGLE_COLLECT;
        glFinish();
    }
    std::printf("callgrind: %d frames of \"%s\" at %dx%d collected\n", options.callgrindFrames, profile->name,
                size.width, size.height);
    instance.Destroy();
    return 0;
}

// The physics step in its two forms at the 1920x1080 field size (480 x 270), alternated so that both see the
// same load: the straightforward two passes against the single pass with two attachments.
int ComparePhysicsForms(const Options& options) {
    constexpr int w = 480, h = 270;
    ffglex::Shader gradientProgram, program;
    ffglex::ScreenQuad quad;
    ffglex::Framebuffer targets[4], gradient;
    if (!CompilePhysicsGradientProgram(gradientProgram) || !CompilePhysicsProgram(program) || !quad.Initialise() ||
        !gradient.Allocate(w + 2 * kGradientMargin, h + 2 * kGradientMargin, GL_RGBA32F))
        return 1;
    for (ffglex::Framebuffer& t : targets)
        if (!t.Allocate(w, h, GL_RGBA16F))
            return 1;
    const PhysicsStepPrograms programs{gradientProgram, program, gradient};
    std::vector<float> field(static_cast<size_t>(w) * h * 4), phys(field.size()), spring(field.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* f = &field[(static_cast<size_t>(y) * w + x) * 4];
            const float g = std::exp(-((x - 200.f) * (x - 200.f) + (y - 135.f) * (y - 135.f)) / 3000.f);
            f[0] = g > 0.5f ? 1.f : 0.f, f[1] = g, f[2] = g, f[3] = 0.3f + 0.2f * std::sin(0.1f * x);
            float* p = &phys[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 0.5f * std::sin(0.05f * x), p[1] = 0.2f, p[2] = 0.01f, p[3] = -0.01f;
            float* v = &spring[(static_cast<size_t>(y) * w + x) * 4];
            v[0] = 0.1f, v[1] = -0.1f, v[2] = g * 0.9f, v[3] = f[3];
        }
    auto upload = [&](const std::vector<float>& texels) {
        return CreateTexture2D(w, h, GL_RGBA16F, GL_FLOAT, texels.data());
    };
    const GLuint textures[3] = {upload(field), upload(phys), upload(spring)};
    const SavedViewport restore{0, 0, w, h};
    auto run = [&](PhysicsStepForm form) {
        glFinish();
        const Clock::time_point t0 = Clock::now();
        RunPhysicsPasses(targets[0], targets[1], programs, quad, textures[0], textures[1], textures[2], 1.f / w,
                         1.f / h, 1.f / 60, 1.f, 1.f, restore, form);
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    run(PhysicsStepForm::TwoPasses);
    run(PhysicsStepForm::SinglePass);
    std::vector<double> two, single, ratios;
    const int reps = options.quick ? 4 : 12;
    for (int i = 0; i < reps; ++i) {
        two.push_back(run(PhysicsStepForm::TwoPasses));
        single.push_back(run(PhysicsStepForm::SinglePass));
        ratios.push_back(single.back() / two.back());
    }
    std::printf("physics step at %dx%d: two passes %.2f ms, single pass %.2f ms (median of %d; single / two %.2f)\n",
                w, h, Median(two), Median(single), reps, Median(ratios));
    glDeleteTextures(3, textures);
    for (ffglex::Framebuffer& t : targets)
        t.Release();
    gradient.Release();
    gradientProgram.FreeGLResources();
    program.FreeGLResources();
    quad.Release();
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// GPU memory one instance holds: the sum of the textures, renderbuffers and buffers it made, after frames that made
// every target its profile needs, for an 8-bit host and a float host (RGBA16F input and framebuffer). VJs run many
// instances; this decides how many fit.

namespace memory {

constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};
constexpr GLuint kNameLimit = 4096;   // names in this driver are small and reused

// Names of live textures, renderbuffers and buffers, for telling the instance's from the host's.
struct Names {
    std::vector<bool> texture, renderbuffer, buffer;
    static Names Take() {
        Names n{std::vector<bool>(kNameLimit + 1), std::vector<bool>(kNameLimit + 1),
                std::vector<bool>(kNameLimit + 1)};
        for (GLuint name = 1; name <= kNameLimit; ++name) {
            n.texture[name] = glIsTexture(name);
            n.renderbuffer[name] = glIsRenderbuffer(name);
            n.buffer[name] = glIsBuffer(name);
        }
        return n;
    }
};

// Every level of a texture, by the bits its format stores per texel.
double TextureBytes(GLuint texture) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    double bytes = 0.0;
    for (GLint level = 0; level < 16; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0)
            break;
        GLint bits = 0;
        for (GLenum size : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE,
                            GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE}) {
            GLint b = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, size, &b);
            bits += b;
        }
        bytes += static_cast<double>(w) * h * bits / 8.0;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return bytes;
}

// A renderbuffer (the effect's own stencil), by the bits its format stores per sample.
double RenderbufferBytes(GLuint renderbuffer) {
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint w = 0, h = 0, samples = 0, bits = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    for (GLenum size : {GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
                        GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE}) {
        GLint b = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, size, &b);
        bits += b;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    return static_cast<double>(w) * h * (samples > 0 ? samples : 1) * bits / 8.0;
}

double BufferBytes(GLuint buffer) {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint64 size = 0;
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    return static_cast<double>(size);
}

// Bytes of the textures, renderbuffers and buffers alive now that were not in `before`. The instance's textures
// are all 2D.
double BytesSince(const Names& before) {
    double bytes = 0.0;
    for (GLuint name = 1; name <= kNameLimit; ++name) {
        if (!before.texture[name] && glIsTexture(name))
            bytes += TextureBytes(name);
        if (!before.renderbuffer[name] && glIsRenderbuffer(name))
            bytes += RenderbufferBytes(name);
        if (!before.buffer[name] && glIsBuffer(name))
            bytes += BufferBytes(name);
    }
    return bytes;
}

// A host at one depth: a mid-grey picture with a transparent corner for the keyed profiles, and a framebuffer
// of the same format. -1 when a frame fails.
double InstanceBytes(const PluginModule& module, const PluginDescription& description, const Profile& profile,
                     Size size, bool floatHost, int frames) {
    const GLenum format = floatHost ? GL_RGBA16F : GL_RGBA8;
    const GLuint input = CreateTexture2D(size.width, size.height, format, GL_FLOAT, nullptr);
    const GLuint output = CreateTexture2D(size.width, size.height, format, GL_FLOAT, nullptr);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input, 0);
    glViewport(0, 0, size.width, size.height);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (profile.AlphaInput()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, size.width / 4, size.height / 4);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const Names before = Names::Take();
    double bytes = -1.0;
    {
        HostInstance instance(module);
        std::string error;
        if (instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error) &&
            SetProfile(instance, description, profile)) {
            ffgl::Texture record{static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                                 static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), input};
            bool ok = true;
            // What a target holds does not change its size: a scissor box of a few pixels, which the effect
            // leaves as the host set it, makes every target at its full size and draws next to nothing.
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 4, 4);
            for (int n = 0; n < frames && ok; ++n) {
                instance.SetTime(n * kFrameSeconds);
                glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                glViewport(0, 0, size.width, size.height);
                ffgl::Texture* inputs[1] = {&record};
                ok = instance.Process(inputs, 1, fbo) == FF_SUCCESS;
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
            glDisable(GL_SCISSOR_TEST);
            if (ok)
                bytes = BytesSince(before);
        } else {
            std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        }
    }
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
    return bytes;
}

void PrintTable(std::FILE* out, const std::vector<const Profile*>& profiles,
                const std::vector<std::vector<double>>& bytes) {
    std::fprintf(out, "\nGPU memory of one instance (textures, renderbuffers and buffers it made, MiB):\n");
    std::fprintf(out, "  %-8s", "profile");
    for (Size size : kSizes)
        for (const char* depth : {"8-bit", "float"})
            std::fprintf(out, " %5dx%-4d %-5s", size.width, size.height, depth);
    std::fprintf(out, "\n");
    for (size_t p = 0; p < profiles.size(); ++p) {
        std::fprintf(out, "  %-8s", profiles[p]->name);
        for (double b : bytes[p]) {
            if (b < 0.0)
                std::fprintf(out, " %17s", "failed");
            else
                std::fprintf(out, " %17.1f", b / 1048576.0);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "  float: the host's input texture and framebuffer are RGBA16F; bytes by the bits each texel's\n"
                      "  format stores, after the frames that made every target of the profile\n");
}

// Prints the table and writes it to <out>/memory.txt. The first frame makes every target of a profile (the
// stabilisers, reveal, scaled render and debris all allocate then); a second shows nothing more is made later.
void Measure(const Options& options, const PluginModule& module, const PluginDescription& description,
             const std::vector<const Profile*>& profiles) {
    const int frames = 2;
    std::vector<std::vector<double>> bytes;
    for (const Profile* profile : profiles) {
        std::fprintf(stderr, "fxbench: memory of %s ...\n", profile->name);
        std::vector<double> row;
        for (Size size : kSizes)
            for (bool floatHost : {false, true})
                row.push_back(InstanceBytes(module, description, *profile, size, floatHost, frames));
        bytes.push_back(row);
    }
    PrintTable(stdout, profiles, bytes);
    mkdir("out", 0755);
    mkdir(options.out.c_str(), 0755);
    if (std::FILE* file = std::fopen((options.out + "/memory.txt").c_str(), "w")) {
        PrintTable(file, profiles, bytes);
        std::fclose(file);
    }
}

}  // namespace memory

// ---------------------------------------------------------------------------------------------------------
// Report

std::string SizeLabel(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

const CellResult* Find(const std::vector<CellResult>& cells, const std::string& profile, int width) {
    for (const CellResult& c : cells)
        if (c.ok && c.profile == profile && c.size.width == width)
            return &c;
    return nullptr;
}

void Goal(std::FILE* out, bool measured, bool met, const std::string& text) {
    std::fprintf(out, "  [%s] %s\n", !measured ? "not measured" : met ? "met" : "NOT met", text.c_str());
}

// The program switches, frame by frame, in units of the instance's steady frame at the defaults, and each one's
// dearest frame over the dearer of the steady frames on its two sides.
void PrintSwitches(std::FILE* out, const SwitchResult& r) {
    if (!r.measured)
        return;
    const auto [lo, hi] = std::minmax_element(r.steadyMs.begin(), r.steadyMs.end());
    std::fprintf(out,
                 "\nprogram switches: \"default\" at %s, a fresh instance through plugMain; shader cache: %s; "
                 "background compile (GL_KHR or GL_ARB_parallel_shader_compile): %s\n",
                 SizeLabel(r.size).c_str(), r.cache.c_str(), r.parallelCompile ? "yes" : "no");
    std::fprintf(out, "  steady frame at the defaults: %.2f ms (median of %zu, %.1f..%.1f ms)\n", r.steady,
                 r.steadyMs.size(), *lo, *hi);
    std::fprintf(out, "  %-32s %-5s %-*s | %7s | %s\n", "switch", "build",
                 static_cast<int>(7 * (r.switches.empty() ? 1 : r.switches.front().frameMs.size())),
                 "frames 1, 2, ... after it", "settled", "worst / dearer of before and settled");
    for (const SwitchRecord& s : r.switches) {
        std::fprintf(out, "  %-32s %-5s", s.step->label, s.step->newBuild ? "new" : "made");
        for (double ms : s.frameMs)
            std::fprintf(out, " %6.2f", ms / r.steady);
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
        const auto [lo, hi] = std::minmax_element(c.frameMs.begin(), c.frameMs.end());
        char spread[64];
        std::snprintf(spread, sizeof(spread), "(%.1f..%.1f, %zu)", *lo, *hi, c.frameMs.size());
        std::fprintf(out, "%-10s %-8s %9.2f %21s %8.2f %7.2f |", SizeLabel(c.size).c_str(), c.profile.c_str(),
                     median, spread, c.copyMs, c.ratio);
        for (double g : c.groupMs)
            std::fprintf(out, " %8.2f", g);
        std::fprintf(out, " | %7.2f\n", c.analysisUnits);
    }
    std::fprintf(out,
                 "ratio: median of frame / copy timed back to back; pass groups: GPU ms per frame (pass timers,\n"
                 "median, in-process run); analysis: stab + fields in units of a 1280x720 copy timed beside them\n");
}

void WriteReport(const Options& options, const std::vector<const Profile*>& profiles,
                 const std::vector<CellResult>& cells, const SwitchResult& switches);

// A compile that the driver's disk cache answers costs next to nothing, and a warm cache from earlier runs would
// hide what a user's first switch to a new combination pays. The process gets an empty cache directory of its
// own, named before the GL context exists (the driver reads it then), and removed at the end.
class ColdShaderCache {
public:
    ColdShaderCache() {
        const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE");
        if (disabled && (!std::strcmp(disabled, "true") || !std::strcmp(disabled, "1") ||
                         !std::strcmp(disabled, "yes"))) {
            note = std::string("disabled (MESA_SHADER_CACHE_DISABLE=") + disabled + ")";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fxbench-shader-cache-XXXXXX";
        if (mkdtemp(pattern.data())) {
            dir = pattern;
            setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
            note = "empty directory of this run (MESA_SHADER_CACHE_DIR=" + dir + ")";
        } else {
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
            note = "disabled (MESA_SHADER_CACHE_DISABLE=true)";
        }
    }
    ~ColdShaderCache() {
        if (!dir.empty())
            nftw(
                dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
                16, FTW_DEPTH | FTW_PHYS);
    }
    ColdShaderCache(const ColdShaderCache&) = delete;
    ColdShaderCache& operator=(const ColdShaderCache&) = delete;

    std::string note;

private:
    std::string dir;
};

bool ParseSize(const std::string& text, Size* size) {
    return std::sscanf(text.c_str(), "%dx%d", &size->width, &size->height) == 2 && size->width > 0 &&
           size->height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--module" && hasValue) {
            options.module = argv[++i];
        } else if (arg == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (arg == "--sizes" && hasValue) {
            options.sizes.clear();
            for (const std::string& s : SplitComma(argv[++i])) {
                Size size{};
                if (!ParseSize(s, &size)) {
                    std::fprintf(stderr, "fxbench: bad size %s\n", s.c_str());
                    return 2;
                }
                options.sizes.push_back(size);
            }
        } else if (arg == "--profiles" && hasValue) {
            options.profiles = SplitComma(argv[++i]);
        } else if (arg == "--no-switches") {
            options.switches = false;
        } else if (arg == "--physics-forms") {
            options.physicsForms = true;
        } else if (arg == "--memory") {
            options.memoryOnly = true;
        } else if (arg == "--callgrind-frames" && hasValue) {
            options.callgrindFrames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: fxbench [--quick] [--module PATH] [--out DIR] [--sizes WxH,...] "
                         "[--profiles default,keyed,debris,half] [--no-switches] [--callgrind-frames N] "
                         "[--physics-forms] [--memory]\n");
            return 2;
        }
    }
    if (options.quick) {
        options.minSeconds = 0.3;
        options.minFrames = 3;
        options.maxFrames = 8;
        options.warmUp = 3;
        options.switchSteadyFrames = 5;
        options.switchFrames = 4;
        options.switchSettledFrames = 3;
    }

    // Only the switch measurement needs it cold; the other modes keep the cache that spares their start-up.
    const bool measureSwitches =
        options.switches && options.callgrindFrames <= 0 && !options.physicsForms &&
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
    if (options.physicsForms)
        return ComparePhysicsForms(options);

    CopyPass copy;
    if (!copy.Create()) {
        std::fprintf(stderr, "fxbench: the copy program does not link\n");
        return 1;
    }
    std::vector<const Profile*> profiles;
    for (const Profile& p : Profiles())
        if (options.profiles.empty() || std::find(options.profiles.begin(), options.profiles.end(), p.name) !=
                                            options.profiles.end())
            profiles.push_back(&p);

    if (options.memoryOnly) {
        memory::Measure(options, module, description, profiles);
        return 0;
    }
    mkdir("out", 0755);
    mkdir(options.out.c_str(), 0755);
    std::vector<CellResult> cells;
    // First, while no effect build has been compiled in this process.
    SwitchResult switches;
    if (measureSwitches) {
        // The instances first: their first one is the process's first, on an empty driver cache.
        std::fprintf(stderr, "fxbench: a first and a second instance at 1920x1080 default ...\n");
        g_showSafe.instances = MeasureInstances(options, module);
        std::fprintf(stderr, "fxbench: program switches at 1920x1080 default ...\n");
        switches = MeasureSwitches(options, module, description, shaderCache->note);
        std::fprintf(stderr, "fxbench: program switches at 1920x1080 default, background compile hidden ...\n");
        g_showSafe.hiddenSwitches =
            MeasureSwitchesWithoutBackgroundCompile(options, module, description, shaderCache->note);
        WriteReport(options, profiles, cells, switches);
    }
    for (Size size : options.sizes) {
        for (const Profile* profile : profiles) {
            std::fprintf(stderr, "fxbench: %s %s ...\n", SizeLabel(size).c_str(), profile->name);
            cells.push_back(RunCell(options, module, description, *profile, size, copy));
            // Large cells take minutes on llvmpipe: what is measured is on disk as soon as it is.
            WriteReport(options, profiles, cells, switches);
        }
    }
    PrintTable(stdout, options.gl, cells);
    PrintSwitches(stdout, switches);
    PrintGoals(stdout, cells, switches, options.out);
    PrintShowSafe(stdout, switches);
    memory::Measure(options, module, description, profiles);
    std::printf("\nwritten: %s/table.txt, %s/ratio.png, %s/memory.txt\n", options.out.c_str(), options.out.c_str(),
                options.out.c_str());
    return 0;
}

namespace {

void WriteReport(const Options& options, const std::vector<const Profile*>& profiles,
                 const std::vector<CellResult>& cells, const SwitchResult& switches) {
    std::string error;
    if (std::FILE* table = std::fopen((options.out + "/table.txt").c_str(), "w")) {
        PrintTable(table, options.gl, cells);
        PrintSwitches(table, switches);
        PrintGoals(table, cells, switches, options.out);
        PrintShowSafe(table, switches);
        std::fclose(table);
    }
    std::vector<std::string> labels;
    for (Size s : options.sizes)
        labels.push_back(SizeLabel(s));
    std::vector<ChartSeries> series;
    for (const Profile* p : profiles) {
        ChartSeries s{p->name, {}};
        for (Size size : options.sizes) {
            const CellResult* c = Find(cells, p->name, size.width);
            s.values.push_back(c ? c->ratio : 0.0);
        }
        series.push_back(s);
    }
    if (!WriteRatioChart(options.out + "/ratio.png", labels, series, &error))
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
}

}  // namespace
