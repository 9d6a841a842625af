// fxhost: a headless FFGL host for the command line. It shows what a module declares, and runs it over stills,
// clips and image sequences the way a VJ host would, frame by frame with time, tempo and parameter values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/host_instance.h"
#include "host/image.h"
#include "host/plugin_module.h"
#include "host/render_command.h"
#include "host/settings.h"
#include "host/test_card.h"
#include "generated/fx_version.h"
#if FX_HAVE_PREVIEW
#include "host/preview/preview_command.h"
#endif

namespace {

// Returns the status it was given, so a caller can report and leave in one statement: return
// Fail(error). Without a status the result is kExitFailed; callers pass kExitUsage for a request
// that is wrong in itself.
int Fail(const std::string& message, int status = kExitFailed) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return status;
}

void Usage() {
    // The whole text is the format string, which is why the percent sign in frame_%%04d.png is
    // doubled; a single one would make fprintf read an argument that is not there.
    std::fprintf(stderr,
        "usage:\n"
        "  fxhost [--device N|software|surfaceless] COMMAND ...   (--device may stand anywhere)\n"
        "  fxhost devices                  the devices EGL offers, and the one chosen without --device\n"
        "  fxhost --version\n"
        "  fxhost info MODULE [--json]\n"
        "  fxhost testcard OUT.png [--size WxH] [--phase T]\n"
        "  fxhost render MODULE --input IN --output OUT [options]\n"
        "  fxhost sheet MODULE --input IN --output SHEET.png --sweep NAME=A..B:N|NAME=* [options]\n"
        "  fxhost sheet MODULE --input IN --output SHEET.png [--sweep ...] --times T1,T2,...|A..B:N [options]\n"
        "  fxhost preview MODULE [--input IN|testcard] [options] [--window WxH] [--zoom fit|1:1] [--split F]\n"
        "                 [--frames N --screenshot OUT.png --save-preset FILE | --list-controls]\n"
        "\n"
        "IN: a PNG still, or through ffmpeg any video, GIF or image sequence (frame_%%04d.png).\n"
        "OUT: .mp4 (H.264), .mov (QuickTime RLE with alpha; --codec prores for ProRes 4444), .webm (VP9 with\n"
        "     alpha), frame_%%04d.png (PNG sequence) or .png (the last frame).\n"
        "options:\n"
        "  --set NAME=VALUE     a parameter in its own units or an option label; NAME=A..B ramps over the clip\n"
        "  --preset FILE        a JSON object {\"NAME\": value or \"label\", ...}; --set overrides it\n"
        "  --size WxH           host viewport; the input is scaled to it\n"
        "  --start S            seconds into the input;  --duration D  seconds of it (of a still: its length)\n"
        "  --frames N           frames of a still, at most N of a clip; warm-up frames of a held sheet frame (5)\n"
        "  --fps F              frame rate (default: the input's; 60 for a still)\n"
        "  --time T             host time of the first frame; time runs at frame index / rate\n"
        "  --bpm B --phase P    tempo and the 4/4 bar phase at time 0, advancing with the clip\n"
        "  --pad                input texture at powers of two, as some hosts allocate it\n"
        "  --codec C            h264 | qtrle | prores | vp9 (by the output's extension)\n"
        "  --times T1,T2,...    sheet: play the clip from --start and show these moments (seconds after it), a\n"
        "                       row per sweep value; A..B:N for N moments from A to B\n"
        "  --columns C --cell-width W   sheet layout (4 columns or one per moment, 320 pixels)\n"
        "  --backdrop B         sheet: what shows through transparency, checker (default) or a colour RRGGBB\n"
        "  --quiet              no progress line\n"
        "preview: a window that plays the input in a loop (the test card by default) with a panel of the plugin's\n"
        "  controls; keys: space play/pause, right step, S screenshot, R reset, F fullscreen, Esc quit.\n"
        "  --frames N plays N frames, keeps the window (--screenshot) and the settings (--save-preset) and prints\n"
        "  the fxhost render command of what it showed; --list-controls prints the controls, one per line\n"
        "--device: where contexts are made (not preview's window): by default a hardware device, else Mesa's\n"
        "  surfaceless platform, else the software device; N is a number of fxhost devices, software forces the CPU\n"
        "exit status: 0 done, 1 failed (input, output, ffmpeg, plugin), 2 invalid request, 130 interrupted\n");
}

// Returns the text as a JSON string with its quotes, so callers add none of their own. Bytes from
// 0x80 up pass through unchanged, which keeps UTF-8 names intact.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // count as below 0x20 and be escaped. With it, only real control characters get here.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Notes the candidates passed over on the way to a context, so a slow render on the CPU is never a surprise.
void ReportSkipped(const HeadlessGLContext& gl) {
    for (const std::string& line : gl.Skipped())
        std::fprintf(stderr, "fxhost: skipped %s\n", line.c_str());
}

// Loads the module, makes one instance to query and prints its description as text or JSON. The
// context comes first and, being declared first, is destroyed last, after the instance and the
// module that may still need it.
int Info(const std::string& modulePath, bool json) {
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(false, &error))
        return Fail(error);
    // Goes to the error stream, so the JSON on standard output stays parseable.
    ReportSkipped(gl);
    PluginModule module;
    if (!module.Load(modulePath, &error))
        return Fail(error);
    module.SetLogCallback(LogPluginToStderr);
    HostInstance instance(module);
    // The size is only a viewport to create the instance with; nothing is rendered here.
    if (!instance.Create(640, 360, &error))
        return Fail(error);
    // The description is read through a live instance's handle, so this has to come between Create
    // and Destroy.
    PluginDescription d;
    if (!module.Describe(&d, instance.Handle(), &error))
        return Fail(error);
    // Everything printed from here on comes from d and gl, so the instance is no longer needed.
    instance.Destroy();

    // Any type that is neither effect nor source is reported as a mixer.
    const char* type = d.type == ffgl::kTypeEffect ? "effect" : d.type == ffgl::kTypeSource ? "source" : "mixer";
    if (json) {
        // The JSON is built by hand in one string. Text from the plugin goes through JsonString,
        // while numbers and the fixed type words are added as they are.
        std::string out = "{\"id\": " + JsonString(d.id) + ", \"name\": " + JsonString(d.name) + ", \"type\": \"" +
                          type + "\", \"api\": [" + std::to_string(d.apiMajor) + ", " + std::to_string(d.apiMinor) +
                          "], \"version\": [" + std::to_string(d.versionMajor) + ", " +
                          std::to_string(d.versionMinor) + "], \"inputs\": [" + std::to_string(d.minInputs) + ", " +
                          std::to_string(d.maxInputs) + "], \"parameters\": [";
        for (size_t i = 0; i < d.parameters.size(); ++i) {
            const ParameterDescription& p = d.parameters[i];
            // The separator goes before each entry but the first, so the array has no trailing
            // comma and an empty one stays [].
            out += i ? ", " : "";
            out += "{\"index\": " + std::to_string(p.index) + ", \"name\": " + JsonString(p.name) +
                   ", \"display_name\": " + JsonString(p.displayName) + ", \"type\": \"" +
                   ParameterTypeName(p.type) + "\", \"default\": " + ShortestFloat(p.defaultValue) +
                   ", \"min\": " + ShortestFloat(p.minValue) + ", \"max\": " + ShortestFloat(p.maxValue);
            // The options key appears for option parameters only; a reader of the JSON must not
            // expect it elsewhere.
            if (p.type == ffgl::kParamOption) {
                out += ", \"options\": [";
                for (size_t k = 0; k < p.options.size(); ++k)
                    out += (k ? ", " : "") + JsonString(p.options[k]);
                out += "]";
            }
            out += "}";
        }
        out += "]}";
        std::printf("%s\n", out.c_str());
        return 0;
    }
    std::printf("%s (%s), FFGL %u.%u %s, version %u.%u, inputs %u..%u\n", d.name.c_str(), d.id.c_str(), d.apiMajor,
                d.apiMinor, type, d.versionMajor, d.versionMinor, d.minInputs, d.maxInputs);
    std::printf("GL: %s\n", gl.Description().c_str());
    std::printf("%u parameters:\n", static_cast<unsigned>(d.parameters.size()));
    for (const ParameterDescription& p : d.parameters) {
        // The widths are minimums: a display name longer than 14 characters is printed whole and
        // pushes its row to the right.
        std::printf("  %2u  %-14s %-8s", p.index, p.displayName.c_str(), ParameterTypeName(p.type));
        if (p.type == ffgl::kParamOption) {
            // An option's default is a float that holds the index of its label, so it is rounded
            // before the comparison. A default of 1 with labels A, B, C prints [A | *B* | C]; a
            // value outside the list marks nothing.
            const size_t selected = static_cast<size_t>(std::lround(p.defaultValue));
            std::printf(" [");
            for (size_t k = 0; k < p.options.size(); ++k)
                std::printf("%s%s%s%s", k ? " | " : "", k == selected ? "*" : "", p.options[k].c_str(),
                            k == selected ? "*" : "");
            std::printf("]\n");
        } else {
            std::printf(" %s .. %s, default %s\n", ShortestFloat(p.minValue).c_str(),
                        ShortestFloat(p.maxValue).c_str(), ShortestFloat(p.defaultValue).c_str());
        }
    }
    return 0;
}

// Every device EGL offers, with the renderer a context on it reports or why none could be made, then the
// surfaceless platform and the choice made without --device.
int Devices() {
    bool surfaceless = false;
    const std::vector<GLDeviceInfo> devices = EnumerateGLDevices(&surfaceless);
    // The context lives only inside one call, so each is gone before the next device is tried. A
    // device that fails prints its reason and does not stop the listing or change the exit status.
    auto show = [](const std::string& label, const GLDeviceRequest& request) {
        HeadlessGLContext gl;
        std::string error;
        if (gl.Create(request, false, &error))
            std::printf("%s\n      %s\n", label.c_str(), gl.Description().c_str());
        else
            std::printf("%s\n      no OpenGL 4.1 core context: %s\n", label.c_str(), error.c_str());
    };
    if (devices.empty())
        std::printf("EGL lists no devices\n");
    // Each device is requested by its own index, the same number that --device takes, so the
    // listed numbers can be used as they stand.
    for (const GLDeviceInfo& device : devices) {
        GLDeviceRequest request;
        request.mode = GLDeviceRequest::Mode::kIndex;
        request.index = device.index;
        show("  " + std::to_string(device.index) + "  " +
                 (device.kind == GLDeviceKind::kHardware ? "hardware" : "software") + "  " +
                 (device.name.empty() ? std::string("(no name)") : device.name),
             request);
    }
    if (surfaceless) {
        GLDeviceRequest request;
        request.mode = GLDeviceRequest::Mode::kSurfaceless;
        show("  surfaceless  Mesa's surfaceless platform", request);
    }
    // The empty request is passed explicitly because the shorter Create would use the process
    // default, which --device may have changed. So fxhost --device software devices still reports
    // the choice made without the option.
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(GLDeviceRequest(), false, &error))
        return Fail(error);
    std::printf("without --device: %s\n", gl.Source().c_str());
    for (const std::string& line : gl.Skipped())
        std::printf("  skipped %s\n", line.c_str());
    return 0;
}

// --device VALUE, wherever it stands, taken out of the arguments and made the process's default device. A device
// asked for by name is tried at once, so that a wrong one is an invalid request before any work starts.
bool TakeDeviceOption(std::vector<char*>* args, int* status) {
    // Starts past the program name and reads the size again on each round, as the vector shrinks
    // when an option is removed. On false, *status holds the exit status; on true it is left
    // alone.
    for (size_t i = 1; i < args->size(); ++i) {
        if (std::strcmp((*args)[i], "--device") != 0)
            continue;
        if (i + 1 >= args->size()) {
            *status = Fail("--device needs a value", kExitUsage);
            return false;
        }
        GLDeviceRequest request;
        std::string error;
        if (!ParseGLDeviceRequest((*args)[i + 1], &request, &error)) {
            *status = Fail(error, kExitUsage);
            return false;
        }
        const auto at = args->begin() + static_cast<std::ptrdiff_t>(i);
        // Removes the option and its value together, so the commands' own parsers do not meet
        // either.
        args->erase(at, at + 2);
        // Lives for this round only, so the trial context is destroyed before the command makes
        // its own.
        HeadlessGLContext probe;
        if (!probe.Create(request, false, &error)) {
            *status = Fail(error, kExitUsage);
            return false;
        }
        // Set only after the trial succeeded. If the option is given twice, both devices are tried
        // and the last one stays.
        SetDefaultGLDevice(request);
        // The next argument has moved into slot i, and the loop's ++i would skip it. With fxhost
        // --device 0 devices, i is 1, drops to 0 and returns to 1, where devices now stands. As i
        // is at least 1, this cannot wrap.
        --i;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A copy of the pointers, so that --device can be cut out before any command looks at its
    // position.
    std::vector<char*> args(argv, argv + argc);
    int status = 0;
    if (!TakeDeviceOption(&args, &status))
        return status;
    // Counted before the null is added, so argc does not include it.
    argc = static_cast<int>(args.size());
    // Restores the rule that argv[argc] is null, which code handed these arguments may rely on.
    args.push_back(nullptr);
    // Taken after the last push_back, which can move the storage; args must not change size from
    // here on.
    argv = args.data();
    // This and devices take no argument, so they are matched before the test for at least three.
    // Both still work with --device on the line, since it has been removed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("fxhost %s (Orvi Tintward %s)\n", FX_VERSION_TEXT, FX_VERSION_TEXT);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "devices") == 0)
        return Devices();
    if (argc < 3) {
        Usage();
        return 2;
    }
    const std::string command = argv[1];
    // For testcard this third argument is the output picture and not a module.
    const std::string modulePath = argv[2];
    if (command == "testcard") {
        int width = 640, height = 360;
        double phase = 0.0;
        // Options come in pairs, the name at i and its value at i + 1, hence the step of two.
        for (int i = 3; i + 1 < argc; i += 2) {
            // Both numbers must be read and lie in 1 to 16384. 1280x720 is accepted, while 640x0
            // falls through to the error below, as an unknown option does.
            if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 &&
                width > 0 && height > 0 && width <= 16384 && height <= 16384)
                continue;
            if (std::strcmp(argv[i], "--phase") == 0 && ParseNumber(argv[i + 1], &phase))
                continue;
            return Fail(std::string("bad option ") + argv[i], kExitUsage);
        }
        std::string error;
        if (!WritePng(modulePath, MakeTestCard(width, height, phase), &error))
            return Fail(error);
        return 0;
    }
    if (command == "info") {
        bool json = false;
        // Any argument other than --json is refused before a context is made or the module loaded.
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--json") == 0)
                json = true;
            else
                return Fail(std::string("unknown option ") + argv[i], kExitUsage);
        }
        return Info(modulePath, json);
    }
    if (command == "preview") {
#if FX_HAVE_PREVIEW
        // 3 is the index of the first argument after the module path, where option parsing starts.
        return RunPreviewCommand(argc, argv, 3, modulePath.c_str());
#else
        // Reported as a failure (the default status) and not as an invalid request, because the
        // command itself is a known one.
        return Fail("preview is not available in this build (it needs GLFW and Dear ImGui, on Linux)");
#endif
    }
    if (command == "render" || command == "sheet") {
        RenderRequest request;
        request.modulePath = modulePath;
        std::string error;
        // One parser serves both commands; the flag tells it which of the two is being asked for.
        const bool sheet = command == "sheet";
        if (!ParseRenderRequest(argc, argv, 3, sheet, &request, &error))
            return Fail(error, kExitUsage);
        // The command's result becomes the exit status of the process.
        return sheet ? RunSheet(request) : RunRender(request);
    }
    // Reached only by a command name that matched none of the above.
    Usage();
    return 2;
}
