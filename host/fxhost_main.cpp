// fxhost: a headless FFGL host for the command line.
//   fxhost info MODULE [--json]
//   fxhost render MODULE --input IN.png --output OUT.png [options]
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
#include "host/settings.h"
#include "host/test_card.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  fxhost info MODULE [--json]\n"
                 "  fxhost testcard OUT.png [--size WxH] [--phase T]\n"
                 "  fxhost render MODULE --input IN.png --output OUT.png [--size WxH] [--frames N] [--fps F]\n"
                 "                [--time T] [--bpm B] [--phase P] [--pad] [--set NAME=VALUE]...\n");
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

void LogToStderr(const char* message) { std::fprintf(stderr, "plugin: %s\n", message); }

int Info(const std::string& modulePath, bool json) {
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(false, &error))
        return Fail(error);
    PluginModule module;
    if (!module.Load(modulePath, &error))
        return Fail(error);
    module.SetLogCallback(LogToStderr);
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
    std::printf("%u parameters:\n", static_cast<unsigned>(d.parameters.size()));
    for (const ParameterDescription& p : d.parameters) {
        std::printf("  %2u  %-14s %-8s", p.index, p.displayName.c_str(), ParameterTypeName(p.type));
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

struct RenderOptions {
    std::string input;
    std::string output;
    int width = 0;
    int height = 0;
    int frames = 1;
    double fps = 60.0;
    double time = 0.0;
    double bpm = -1.0;
    double phase = 0.0;
    bool pad = false;
    std::vector<std::string> settings;
};

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value);
}

int Render(const std::string& modulePath, const RenderOptions& options) {
    if (options.input.empty() || options.output.empty())
        return Fail("render needs --input and --output");
    Image picture;
    std::string error;
    if (!ReadPng(options.input, &picture, &error))
        return Fail(error);
    const int width = options.width > 0 ? options.width : picture.width;
    const int height = options.height > 0 ? options.height : picture.height;

    HeadlessGLContext gl;
    if (!gl.Create(false, &error))
        return Fail(error);
    PluginModule module;
    if (!module.Load(modulePath, &error))
        return Fail(error);
    module.SetLogCallback(LogToStderr);
    PluginDescription d;
    if (!module.Describe(&d, nullptr, &error))
        return Fail(error);
    std::vector<ParameterSetting> settings;
    for (const std::string& text : options.settings) {
        ParameterSetting setting;
        if (!ParseSetting(d, text, &setting, &error))
            return Fail(error);
        settings.push_back(setting);
    }
    HostInstance instance(module);
    if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
        return Fail(error);
    for (const ParameterSetting& setting : settings)
        instance.SetParameter(setting.index, setting.from);

    HostCanvas canvas;
    if (!canvas.CreateOutput(width, height) || !canvas.UploadInput(picture, options.pad))
        return Fail("cannot create the host's textures");
    for (int i = 0; i < options.frames; ++i) {
        instance.SetTime(options.time + i / options.fps);
        if (options.bpm > 0)
            instance.SetBeatInfo(static_cast<float>(options.bpm), static_cast<float>(options.phase));
        if (canvas.Render(instance) != FF_SUCCESS)
            return Fail("the plugin failed to process frame " + std::to_string(i));
    }
    const Image result = canvas.ReadOutput();
    canvas.Release();
    instance.Destroy();
    if (!WritePng(options.output, result, &error))
        return Fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        Usage();
        return 2;
    }
    const std::string command = argv[1];
    const std::string modulePath = argv[2];
    if (command == "testcard") {
        int width = 640, height = 360;
        double phase = 0.0;
        for (int i = 3; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 &&
                width > 0 && height > 0 && width <= 16384 && height <= 16384)
                continue;
            if (std::strcmp(argv[i], "--phase") == 0 && ParseNumber(argv[i + 1], &phase))
                continue;
            return Fail(std::string("bad option ") + argv[i]);
        }
        std::string error;
        if (!WritePng(modulePath, MakeTestCard(width, height, phase), &error))
            return Fail(error);
        return 0;
    }
    if (command == "info") {
        bool json = false;
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--json") == 0)
                json = true;
            else
                return Fail(std::string("unknown option ") + argv[i]);
        }
        return Info(modulePath, json);
    }
    if (command == "render") {
        RenderOptions options;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            auto next = [&](const char* what) -> const char* {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "fxhost: %s needs a value\n", what);
                    std::exit(2);
                }
                return argv[++i];
            };
            double number = 0;
            if (arg == "--input") {
                options.input = next("--input");
            } else if (arg == "--output") {
                options.output = next("--output");
            } else if (arg == "--size") {
                const char* text = next("--size");
                if (std::sscanf(text, "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                    options.height <= 0 || options.width > 16384 || options.height > 16384)
                    return Fail(std::string("--size wants WxH, got ") + text);
            } else if (arg == "--frames") {
                if (!ParseNumber(next("--frames"), &number) || number < 1 || number > 100000)
                    return Fail("--frames wants a count of at least 1");
                options.frames = static_cast<int>(number);
            } else if (arg == "--fps") {
                if (!ParseNumber(next("--fps"), &number) || number <= 0)
                    return Fail("--fps wants a positive number");
                options.fps = number;
            } else if (arg == "--time") {
                if (!ParseNumber(next("--time"), &options.time))
                    return Fail("--time wants a number of seconds");
            } else if (arg == "--bpm") {
                if (!ParseNumber(next("--bpm"), &options.bpm) || options.bpm <= 0)
                    return Fail("--bpm wants a positive tempo");
            } else if (arg == "--phase") {
                if (!ParseNumber(next("--phase"), &options.phase))
                    return Fail("--phase wants a number");
            } else if (arg == "--pad") {
                options.pad = true;
            } else if (arg == "--set") {
                options.settings.push_back(next("--set"));
            } else {
                return Fail("unknown option " + arg);
            }
        }
        return Render(modulePath, options);
    }
    Usage();
    return 2;
}
