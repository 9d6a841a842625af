// fxhost: a headless FFGL host for the command line. It shows what a module declares, and runs it over stills,
// clips and image sequences the way a VJ host would, frame by frame with time, tempo and parameter values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl/gl_context.h"
#include "host/media/frame_io.h"
#include "host/media/image.h"
#include "host/media/test_card.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/name_match.h"
#include "host/plugin/plugin_module.h"
#include "host/plugin/settings.h"
#include "host/render/render_command.h"
#include "host/system/wide_text.h"
#include "generated/fx_version.h"
#if FX_HAVE_PREVIEW
#include "host/preview/preview_command.h"
#include "host/preview/preview_request.h"
#endif

namespace {

int Fail(const std::string& message, int status = kExitFailed) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return status;
}

// A command's synopsis, in the order of Topic.
const char* const kSynopsis[] = {
    "  fxhost info MODULE [--json]\n",
    "  fxhost testcard OUT.png [--size WxH] [--phase T] [-y|-n]\n",
    "  fxhost render MODULE --input IN --output OUT [options]\n",
    "  fxhost sheet MODULE --input IN --output SHEET.png --sweep NAME=A..B:N|NAME=* [options]\n"
    "  fxhost sheet MODULE --input IN --output SHEET.png [--sweep ...] --times T1,T2,...|A..B:N [options]\n",
    "  fxhost preview MODULE [--input IN|testcard] [options] [--window WxH] [--zoom fit|1:1] [--split F]\n"
    "                 [--frames N --screenshot OUT.png --save-preset FILE | --list-controls]\n",
    "  fxhost devices\n",
};
enum Topic { kInfo, kTestCard, kRender, kSheet, kPreview, kDevices, kAll };

const char* const kFormats =
    "IN: a PNG still, or through ffmpeg any video, GIF or image sequence (frame_%04d.png).\n"
    "OUT: .mp4 (H.264), .mov (QuickTime RLE with alpha; --codec prores for ProRes 4444), .webm (VP9 with\n"
    "     alpha), frame_%04d.png (PNG sequence) or .png (the last frame).\n"
    "An output that exists is replaced only with -y; -n never replaces it. MODULE may come before or after the\n"
    "options; an option's value may follow it or an equals sign (--fps=30).\n";

// Every command that makes a GL context takes it; the process has one device for all of them.
const char* const kDeviceHelp =
    "--device N|software|surfaceless, anywhere on the line: where GL contexts are made (not the preview's window).\n"
    "  By default a hardware device, else Mesa's surfaceless platform, else the software device; N is a number\n"
    "  fxhost devices lists, software forces the CPU.\n";

const char* const kExitStatuses =
    "exit status: 0 done, 1 failed (input, output, ffmpeg, plugin), 2 invalid request, 130 interrupted (Ctrl-C),\n"
    "             143 terminated (SIGTERM)\n";

// The usage of one command, or of all; on standard output when asked for (--help), else on the error stream.
void Usage(FILE* out, Topic topic) {
    std::fprintf(out, "usage:\n");
    if (topic == kAll)
        std::fprintf(out, "  fxhost [--device N|software|surfaceless] COMMAND ...\n"
                          "  fxhost --version\n");
    for (int t = kInfo; t < kAll; ++t)
        if (topic == kAll || topic == t)
            std::fputs(kSynopsis[t], out);
    if (topic == kAll || topic == kRender || topic == kSheet || topic == kPreview)
        std::fprintf(out, "\n%s", kFormats);
    if (topic == kInfo)
        std::fprintf(out, "  --json                identity and parameters as one JSON object\n");
    if (topic == kTestCard)
        std::fprintf(out, "  --size WxH            the picture's size, each side 1 to %d (640x360)\n"
                          "  --phase T             where the keyed disc sits on its path, 0 to 1\n"
                          "  -y, --overwrite       replace OUT if it exists\n"
                          "  -n, --no-overwrite    never replace OUT\n", kMaxSide);
    if (topic == kRender)
        std::fprintf(out, "render options:\n%s", RenderOptionsHelp(OptionsOf::kRender).c_str());
    if (topic == kSheet)
        std::fprintf(out, "sheet options:\n%s", RenderOptionsHelp(OptionsOf::kSheet).c_str());
    if (topic == kAll)
        std::fprintf(out, "render and sheet options:\n%srender's own:\n%ssheet's own:\n%s",
                     RenderOptionsHelp(OptionsOf::kShared).c_str(), RenderOptionsHelp(OptionsOf::kRenderOnly).c_str(),
                     RenderOptionsHelp(OptionsOf::kSheetOnly).c_str());
#if FX_HAVE_PREVIEW
    if (topic == kAll || topic == kPreview) {
        std::fprintf(out,
                     "preview: a window that plays the input in a loop (the test card by default) with a panel of the\n"
                     "  plugin's controls; keys: space play/pause, right step, S screenshot, R reset, F fullscreen,\n"
                     "  Esc quit. render's input, clock and setting options work here too.\n"
                     "preview options:\n%s",
                     PreviewOptionsHelp().c_str());
    }
#endif
    if (topic == kAll || topic == kDevices)
        std::fprintf(out, "devices: every device EGL offers, with the renderer a context on it reports, then Mesa's\n"
                          "  surfaceless platform and the choice made without --device; on Windows, the renderer of\n"
                          "  the desktop's OpenGL (WGL), the only one there is.\n");
    if (topic != kTestCard)
        std::fputs(kDeviceHelp, out);
    if (topic == kAll)
        std::fprintf(out, "--version: fxhost's version, which is Orvi Tintward's.\n"
                          "fxhost COMMAND --help shows one command.\n");
    std::fputs(kExitStatuses, out);
}

bool IsHelp(const char* word) { return std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0; }

bool HelpAsked(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i)
        if (IsHelp(argv[i]))
            return true;
    return false;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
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

int Info(const std::string& modulePath, bool json) {
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(false, &error))
        return Fail(error);
    ReportSkipped(gl);
    PluginModule module;
    if (!module.Load(modulePath, &error))
        return Fail(error);
    module.SetLogCallback(LogPluginToStderr);
    HostInstance instance(module);
    if (!instance.Create(640, 360, &error))
        return Fail(error);
    PluginDescription d;
    if (!module.Describe(&d, instance.Handle(), &error))
        return Fail(error);
    instance.Destroy();

    const char* type = d.type == ffgl::kTypeEffect ? "effect" : d.type == ffgl::kTypeSource ? "source" : "mixer";
    if (json) {
        std::string out = "{\"id\": " + JsonString(d.id) + ", \"name\": " + JsonString(d.name) + ", \"type\": \"" +
                          type + "\", \"api\": [" + std::to_string(d.apiMajor) + ", " + std::to_string(d.apiMinor) +
                          "], \"version\": [" + std::to_string(d.versionMajor) + ", " +
                          std::to_string(d.versionMinor) + "], \"inputs\": [" + std::to_string(d.minInputs) + ", " +
                          std::to_string(d.maxInputs) + "], \"parameters\": [";
        for (size_t i = 0; i < d.parameters.size(); ++i) {
            const ParameterDescription& p = d.parameters[i];
            out += i ? ", " : "";
            out += "{\"index\": " + std::to_string(p.index) + ", \"name\": " + JsonString(p.name) +
                   ", \"display_name\": " + JsonString(p.displayName) + ", \"type\": \"" +
                   ParameterTypeName(p.type) + "\", \"default\": " + ShortestFloat(p.defaultValue) +
                   ", \"min\": " + ShortestFloat(p.minValue) + ", \"max\": " + ShortestFloat(p.maxValue);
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
    // Both names, as either works in --set, a preset or a sweep: the one a host shows and the one it saves.
    int displayWidth = 12, savedWidth = 10;
    for (const ParameterDescription& p : d.parameters) {
        displayWidth = std::max(displayWidth, static_cast<int>(p.displayName.size()));
        savedWidth = std::max(savedWidth, static_cast<int>(p.name.size()));
    }
    std::printf("%u parameters:\n", static_cast<unsigned>(d.parameters.size()));
    std::printf("   #  %-*s %-*s %-8s range or labels (*default*)\n", displayWidth, "display name", savedWidth,
                "saved name", "type");
    for (const ParameterDescription& p : d.parameters) {
        std::printf("  %2u  %-*s %-*s %-8s", p.index, displayWidth, p.displayName.c_str(), savedWidth, p.name.c_str(),
                    ParameterTypeName(p.type));
        if (p.type == ffgl::kParamOption) {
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

// testcard OUT.png [--size WxH] [--phase T] [-y|-n], in any order.
int TestCard(int argc, char** argv) {
    std::string output;
    int width = 640, height = 360;
    double phase = 0.0;
    Overwrite overwrite = Overwrite::kRefuse;
    for (int i = 2; i < argc; ++i) {
        std::string name, value;
        const bool hasInline = SplitInlineValue(argv[i], &name, &value);
        if (name == "-y" || name == "--overwrite" || name == "-n" || name == "--no-overwrite") {
            const Overwrite asked = name == "-y" || name == "--overwrite" ? Overwrite::kYes : Overwrite::kNever;
            if (overwrite != Overwrite::kRefuse && overwrite != asked)
                return Fail("-y replaces an output that exists and -n never does: give one of them", kExitUsage);
            overwrite = asked;
            continue;
        }
        if (name[0] != '-') {
            if (!output.empty())
                return Fail("unexpected argument " + name + " (the output is " + output + ")", kExitUsage);
            output = name;
            continue;
        }
        if (name != "--size" && name != "--phase")
            return Fail(UnknownOptionText(name, {"--size", "--phase", "--overwrite", "--no-overwrite", "--help"},
                                          "fxhost testcard --help"),
                        kExitUsage);
        if (!hasInline && i + 1 >= argc)
            return Fail(name + " needs a value", kExitUsage);
        if (!hasInline)
            value = argv[++i];
        char tail = 0;
        if (name == "--size" && (std::sscanf(value.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 ||
                                 height <= 0))
            return Fail("--size wants WxH, got " + value, kExitUsage);
        if (name == "--size" && (width > kMaxSide || height > kMaxSide))
            return Fail("--size takes at most " + std::to_string(kMaxSide) + " pixels a side, got " + value,
                        kExitUsage);
        if (name == "--phase" && !ParseNumber(value.c_str(), &phase))
            return Fail("--phase wants a number, got " + value, kExitUsage);
    }
    if (output.empty())
        return Fail("testcard needs OUT.png, the file to write", kExitUsage);
    std::string error;
    int status = kExitOk;
    if (!CheckOutputPlace(output, &status, &error))
        return Fail(error, status);
    // The card is made here, not through ffmpeg: a PNG is what it can write, and another name would mislead.
    if (!IsPngStill(output))
        return Fail("testcard writes a PNG, and " + output + " is named for another format (use a .png name)",
                    kExitUsage);
    bool existed = false;
    if (!CheckOutputFree(output, 1, {}, overwrite, &existed, &status, &error))
        return Fail(error, status);
    if (!WritePng(output, MakeTestCard(width, height, phase), &error, overwrite == Overwrite::kYes))
        return Fail(error);
    const std::string phaseText = phase != 0.0 ? " at phase " + ShortestFloat(static_cast<float>(phase)) : "";
    std::fprintf(stderr, "fxhost: wrote %s: test card %dx%d%s%s\n", output.c_str(), width, height,
                 phaseText.c_str(), existed ? " (in place of the earlier file)" : "");
    return kExitOk;
}

// Every device EGL offers, with the renderer a context on it reports or why none could be made, then the
// surfaceless platform and the choice made without --device.
int Devices() {
    bool surfaceless = false;
    const std::vector<GLDeviceInfo> devices = EnumerateGLDevices(&surfaceless);
    auto show = [](const std::string& label, const GLDeviceRequest& request) {
        HeadlessGLContext gl;
        std::string error;
        if (gl.Create(request, false, &error))
            std::printf("%s\n      %s\n", label.c_str(), gl.Description().c_str());
        else
            std::printf("%s\n      no OpenGL 4.1 core context: %s\n", label.c_str(), error.c_str());
    };
#if defined(_WIN32)
    // WGL has no devices to list: the context is the desktop driver's, and its renderer is what a user knows.
    HeadlessGLContext wgl;
    std::string wglError;
    if (!wgl.Create(GLDeviceRequest(), false, &wglError))
        return Fail("Windows' OpenGL (WGL) gives no OpenGL 4.1 core context: " + wglError +
                    " (update the graphics driver; a remote desktop session may offer only OpenGL 1.1)");
    std::printf("Windows' OpenGL (WGL): the graphics driver of the desktop renders, there is no device to choose\n"
                "      %s\n",
                wgl.Description().c_str());
    return 0;
#else
    if (devices.empty())
        std::printf("EGL lists no devices\n");
#endif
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
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(GLDeviceRequest(), false, &error))
        return Fail(error);
    std::printf("without --device: %s\n", gl.Source().c_str());
    for (const std::string& line : gl.Skipped())
        std::printf("  skipped %s\n", line.c_str());
    return 0;
}

// --device VALUE (or --device=VALUE), wherever it stands, taken out of the arguments and made the process's
// default device. A device asked for by name is tried at once, so that a wrong one is an invalid request before
// any work starts.
bool TakeDeviceOption(std::vector<char*>* args, int* status) {
    for (size_t i = 1; i < args->size(); ++i) {
        std::string name, value;
        const bool hasInline = SplitInlineValue((*args)[i], &name, &value);
        if (name != "--device")
            continue;
        if (!hasInline && i + 1 >= args->size()) {
            *status = Fail("--device needs a value", kExitUsage);
            return false;
        }
        if (!hasInline)
            value = (*args)[i + 1];
        GLDeviceRequest request;
        std::string error;
        if (!ParseGLDeviceRequest(value, &request, &error)) {
            *status = Fail(error, kExitUsage);
            return false;
        }
        const auto at = args->begin() + static_cast<std::ptrdiff_t>(i);
        args->erase(at, at + (hasInline ? 1 : 2));
        HeadlessGLContext probe;
        if (!probe.Create(request, false, &error)) {
            *status = Fail(error, kExitUsage);
            return false;
        }
        SetDefaultGLDevice(request);
        --i;
    }
    return true;
}

int Run(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    int status = 0;
    if (!TakeDeviceOption(&args, &status))
        return status;
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        if (argc > 2)
            return Fail(std::string("--version takes no arguments, got ") + argv[2], kExitUsage);
        std::printf("fxhost %s (Orvi Tintward %s)\n", FX_VERSION_TEXT, FX_VERSION_TEXT);
        return kExitOk;
    }
    if (argc < 2) {
        Usage(stderr, kAll);
        return kExitUsage;
    }
    const std::string command = argv[1];
    if (IsHelp(argv[1])) {
        Usage(stdout, kAll);
        return kExitOk;
    }
    const struct {
        const char* name;
        Topic topic;
    } commands[] = {{"info", kInfo}, {"testcard", kTestCard}, {"render", kRender}, {"sheet", kSheet},
                    {"preview", kPreview}, {"devices", kDevices}};
    Topic topic = kAll;
    for (const auto& c : commands)
        if (command == c.name)
            topic = c.topic;
    if (topic == kAll) {
        // One line: the whole usage would bury the answer to a typo.
        std::vector<std::string> names;
        for (const auto& c : commands)
            names.push_back(c.name);
        const std::string nearest = NearestName(command, names);
        return Fail("unknown command " + command + (nearest.empty() ? "" : ": did you mean " + nearest + "?") +
                        " (fxhost --help lists the commands)",
                    kExitUsage);
    }
    if (HelpAsked(argc, argv, 2)) {
        Usage(stdout, topic);
        return kExitOk;
    }
    if (topic == kDevices) {
        if (argc > 2)
            return Fail(std::string("devices takes no arguments, got ") + argv[2], kExitUsage);
        return Devices();
    }
    if (topic == kTestCard)
        return TestCard(argc, argv);
    if (topic == kInfo) {
        bool json = false;
        std::string modulePath;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--json") == 0)
                json = true;
            else if (argv[i][0] == '-')
                return Fail(UnknownOptionText(argv[i], {"--json", "--help"}, "fxhost info --help"), kExitUsage);
            else if (!modulePath.empty())
                return Fail(std::string("unexpected argument ") + argv[i] + " (the module is " + modulePath + ")",
                            kExitUsage);
            else
                modulePath = argv[i];
        }
        if (modulePath.empty())
            return Fail("info needs a MODULE (the plugin's .so or .dll)", kExitUsage);
        return Info(modulePath, json);
    }
    if (topic == kPreview) {
#if FX_HAVE_PREVIEW
        return RunPreviewCommand(argc, argv, 2, [] { Usage(stdout, kPreview); });
#else
        return Fail("preview is not available in this build (it needs GLFW and Dear ImGui, on Linux)");
#endif
    }
    RenderRequest request;
    std::string error;
    const bool sheet = topic == kSheet;
    if (!ParseRenderRequest(argc, argv, 2, sheet, &request, &error))
        return Fail(error, kExitUsage);
    if (request.modulePath.empty())
        return Fail(command + " needs a MODULE (the plugin's .so or .dll)", kExitUsage);
    return sheet ? RunSheet(request) : RunRender(request);
}

}  // namespace

#if defined(_WIN32)
// Windows hands a narrow main its arguments in the ANSI code page, which cannot spell every file name (and
// spells some as other files'); the UTF-16 command line has them all, and our names are UTF-8 throughout.
extern "C" int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(Narrow(argv[i]));
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(&word[0]);
    pointers.push_back(nullptr);
    return Run(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
