// fxhost: a headless FFGL host for the command line. It shows what a module declares, and runs it over stills,
// clips and image sequences the way a VJ host would, frame by frame with time, tempo and parameter values.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/fx_version.h"
#include "host/cli/device_option.h"
#include "host/cli/devices_command.h"
#include "host/cli/info_command.h"
#include "host/cli/render_commands.h"
#include "host/cli/testcard_command.h"
#include "host/cli/usage.h"
#include "host/plugin/name_match.h"
#include "host/render/exit_status.h"
#include "host/render/option_words.h"
#include "host/system/wide_text.h"
#if FX_HAVE_PREVIEW
#include "host/preview/preview_command.h"
#endif

namespace {

int RunPreview(int argc, char** argv) {
#if FX_HAVE_PREVIEW
    return RunPreviewCommand(argc, argv, 2, [] { Usage(stdout, kPreview); });
#else
    return Fail(kExitFailed, "preview is not available in this build (it needs GLFW and Dear ImGui, on Linux)");
#endif
}

// fxhost's commands, as its help lists them. Each is given the whole line; its own words start at argv[2].
struct Command {
    const char* name;
    Topic topic;
    int (*run)(int argc, char** argv);
};
const Command kCommands[] = {
    {"info", kInfo, RunInfoCommand},             // what a module declares: identity, parameters
    {"testcard", kTestCard, RunTestCardCommand}, // a generated test picture
    {"render", kRender, RunRenderCommand},       // a still, a clip or a sequence through the plugin
    {"sheet", kSheet, RunSheetCommand},          // a labelled grid: a sweep of one parameter, moments of a clip
    {"preview", kPreview, RunPreview},           // a live window with the plugin's controls
    {"devices", kDevices, RunDevicesCommand},    // where GL contexts can be made
};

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
            return Fail(kExitUsage, std::string("--version takes no arguments, got ") + argv[2]);
        std::printf("fxhost %s (Orvi Tintward %s)\n", FX_VERSION_TEXT, FX_VERSION_TEXT);
        return kExitOk;
    }
    if (argc < 2) {
        Usage(stderr, kAll);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (IsHelp(name)) {
        Usage(stdout, kAll);
        return kExitOk;
    }
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (name == c.name)
            command = &c;
    if (!command) {
        // One line: the whole usage would bury the answer to a typo.
        std::vector<std::string> names;
        for (const Command& c : kCommands)
            names.push_back(c.name);
        const std::string nearest = NearestName(name, names);
        return Fail(kExitUsage, "unknown command " + name +
                                    (nearest.empty() ? "" : ": did you mean " + nearest + "?") +
                                    " (fxhost --help lists the commands)");
    }
    if (HelpAsked(argc, argv, 2)) {
        Usage(stdout, command->topic);
        return kExitOk;
    }
    return command->run(argc, argv);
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
