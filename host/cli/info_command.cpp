/*
 * Loads a plugin module, creates one instance of it in a headless GL context, copies its
 * declarations into a PluginDescription and prints that as a single line of JSON or as an aligned
 * table. The steps depend on each other: the context comes first, then the module, then the
 * instance whose handle Describe is given. Once the description is filled the instance is
 * destroyed, and both output forms work from the description alone, the table adding the GL line
 * from the context.
 */
#include "host/cli/info_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "generated/fx_version.h"
#include "host/gl/gl_context.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "host/plugin/settings.h"
#include "host/render/exit_status.h"
#include "host/render/option_words.h"
#include "host/render/plugin_session.h"

namespace {

// Quotes and escapes text for JSON. Bytes from 0x80 up pass through unchanged, so UTF-8 names stay
// as they are.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a
            // control character without the cast.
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

// FFGL carries a plugin's major and minor version only. fxhost ships with Orvi Tintward and is built from the same
// project() version, so for that module of the same major.minor it names the release the two came in (1.0.1).
std::string ReleaseOf(const PluginDescription& d) {
    return d.name == "Orvi Tintward" && d.versionMajor == FX_VERSION_MAJOR && d.versionMinor == FX_VERSION_MINOR
               ? FX_VERSION_TEXT
               : "";
}

int Info(const std::string& modulePath, bool json) {
    // Declared before the module and the instance, so it is destroyed after them, on the early
    // returns too.
    HeadlessGLContext gl;
    std::string error;
    if (!gl.Create(false, &error))
        return Fail(kExitFailed, error);
    SaySkipped(gl);
    PluginModule module;
    if (!module.Load(modulePath, &error))
        return Fail(kExitFailed, error);
    // Set before the instance exists, so that messages logged during its creation reach stderr as
    // well.
    module.SetLogCallback(LogPluginToStderr);
    HostInstance instance(module);
    // The size is only what Create asks for; no frame is drawn here.
    if (!instance.Create(640, 360, &error))
        return Fail(kExitFailed, error);
    PluginDescription d;
    if (!module.Describe(&d, instance.Handle(), &error))
        return Fail(kExitFailed, error);
    instance.Destroy();

    // Whatever is neither an effect nor a source is printed as a mixer.
    const char* type = d.type == ffgl::kTypeEffect ? "effect" : d.type == ffgl::kTypeSource ? "source" : "mixer";
    if (json) {
        std::string out = "{\"id\": " + JsonString(d.id) + ", \"name\": " + JsonString(d.name) + ", \"type\": \"" +
                          type + "\", \"api\": [" + std::to_string(d.apiMajor) + ", " + std::to_string(d.apiMinor) +
                          "], \"version\": [" + std::to_string(d.versionMajor) + ", " +
                          std::to_string(d.versionMinor) + "]" +
                          (ReleaseOf(d).empty() ? std::string() : ", \"release\": " + JsonString(ReleaseOf(d))) +
                          ", \"inputs\": [" + std::to_string(d.minInputs) + ", " +
                          std::to_string(d.maxInputs) + "], \"parameters\": [";
        for (size_t i = 0; i < d.parameters.size(); ++i) {
            const ParameterDescription& p = d.parameters[i];
            // The separator goes before each entry but the first, which leaves no trailing comma
            // and makes an empty list come out as [].
            out += i ? ", " : "";
            out += "{\"index\": " + std::to_string(p.index) + ", \"name\": " + JsonString(p.name) +
                   ", \"display_name\": " + JsonString(p.displayName) + ", \"type\": \"" +
                   ParameterTypeName(p.type) + "\", \"default\": " + ShortestFloat(p.defaultValue) +
                   ", \"min\": " + ShortestFloat(p.minValue) + ", \"max\": " + ShortestFloat(p.maxValue);
            // "options" appears for option parameters alone, and "colour" below only when it is
            // true, so a reader of the JSON must take a missing key as no.
            if (p.type == ffgl::kParamOption) {
                out += ", \"options\": [";
                for (size_t k = 0; k < p.options.size(); ++k)
                    out += (k ? ", " : "") + JsonString(p.options[k]);
                out += "]";
            }
            if (TakesColour(p))
                out += ", \"colour\": true";
            out += "}";
        }
        out += "]}";
        std::printf("%s\n", out.c_str());
        return 0;
    }
    const std::string release = ReleaseOf(d).empty() ? std::string() : " (release " + ReleaseOf(d) + ")";
    std::printf("%s (%s), FFGL %u.%u %s, version %u.%u%s, inputs %u..%u\n", d.name.c_str(), d.id.c_str(), d.apiMajor,
                d.apiMinor, type, d.versionMajor, d.versionMinor, release.c_str(), d.minInputs, d.maxInputs);
    std::printf("GL: %s\n", gl.Description().c_str());
    // Both names, as either works in --set, a preset or a sweep: the one a host shows and the one it saves.
    int displayWidth = 12, savedWidth = 10;
    // The columns start at the length of their headings, "display name" (12) and "saved name"
    // (10), and grow to the longest entry. Lengths are in bytes, as printf's padding counts them.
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
            // An option's default is read as an index into its labels, rounded to the nearest: 1.0
            // with labels a, b, c prints [a | *b* | c]. An index outside the list marks none.
            const size_t selected = static_cast<size_t>(std::lround(p.defaultValue));
            std::printf(" [");
            for (size_t k = 0; k < p.options.size(); ++k)
                std::printf("%s%s%s%s", k ? " | " : "", k == selected ? "*" : "", p.options[k].c_str(),
                            k == selected ? "*" : "");
            std::printf("]\n");
        } else {
            std::printf(" %s .. %s, default %s%s\n", ShortestFloat(p.minValue).c_str(),
                        ShortestFloat(p.maxValue).c_str(), ShortestFloat(p.defaultValue).c_str(),
                        TakesColour(p) ? ", or a colour to keep: a CSS name (orange) or #RRGGBB" : "");
        }
    }
    return 0;
}

}  // namespace

int RunInfoCommand(int argc, char** argv) {
    bool json = false;
    std::string modulePath;
    for (int i = 2; i < argc; ++i) {
        // --json is tested before the general dash test, which would otherwise refuse it as
        // unknown.
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (argv[i][0] == '-')
            return Fail(kExitUsage, UnknownOptionText(argv[i], {"--json", "--help"}, "fxhost info --help"));
        else if (!modulePath.empty())
            return Fail(kExitUsage,
                        std::string("unexpected argument ") + argv[i] + " (the module is " + modulePath + ")");
        else
            modulePath = argv[i];
    }
    if (modulePath.empty())
        return Fail(kExitUsage, "info needs a MODULE (the plugin's .so or .dll)");
    return Info(modulePath, json);
}
