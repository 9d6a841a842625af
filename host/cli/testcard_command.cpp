/*
 * Generates a test card and writes it as a PNG, from a size, a phase and one output name. All the
 * words are read first, then the output is checked for its place, its PNG name and an earlier
 * file, and only then is the picture made, so a refused request costs no drawing. The overwrite
 * choice starts at kRefuse, which also serves as the mark that neither -y nor -n has been given.
 */
#include "host/cli/testcard_command.h"

#include <cstdio>
#include <string>

#include "host/media/frame_io.h"
#include "host/media/image.h"
#include "host/media/test_card.h"
#include "host/plugin/settings.h"
#include "host/render/exit_status.h"
#include "host/render/option_words.h"
#include "host/render/output_guard.h"
#include "host/render/render_options.h"

int RunTestCardCommand(int argc, char** argv) {
    std::string output;
    int width = 640, height = 360;
    double phase = 0.0;
    Overwrite overwrite = Overwrite::kRefuse;
    for (int i = 2; i < argc; ++i) {
        std::string name, value;
        const bool hasInline = SplitInlineValue(argv[i], &name, &value);
        if (name == "-y" || name == "--overwrite" || name == "-n" || name == "--no-overwrite") {
            const Overwrite asked = name == "-y" || name == "--overwrite" ? Overwrite::kYes : Overwrite::kNever;
            // Repeating the same choice is accepted; only -y together with -n is refused.
            if (overwrite != Overwrite::kRefuse && overwrite != asked)
                return Fail(kExitUsage, "-y replaces an output that exists and -n never does: give one of them");
            overwrite = asked;
            continue;
        }
        // Options that carry a value consume it further down, so a word without a dash that
        // arrives here can only be the output.
        if (name[0] != '-') {
            if (!output.empty())
                return Fail(kExitUsage, "unexpected argument " + name + " (the output is " + output + ")");
            output = name;
            continue;
        }
        if (name != "--size" && name != "--phase")
            return Fail(kExitUsage, UnknownOptionText(name, {"--size", "--phase", "--overwrite", "--no-overwrite",
                                                             "--help"},
                                                      "fxhost testcard --help"));
        // Tested before ++i below, which would otherwise step past the last argument.
        if (!hasInline && i + 1 >= argc)
            return Fail(kExitUsage, name + " needs a value");
        if (!hasInline)
            value = argv[++i];
        char tail = 0;
        // The extra %c catches trailing text: "640x360" converts two fields, "640x360p" three and
        // "640" one, and only two is accepted.
        if (name == "--size" && (std::sscanf(value.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 ||
                                 height <= 0))
            return Fail(kExitUsage, "--size wants WxH, got " + value);
        // Reached only with both sides positive; a side of exactly kMaxSide still passes.
        if (name == "--size" && (width > kMaxSide || height > kMaxSide))
            return Fail(kExitUsage,
                        "--size takes at most " + std::to_string(kMaxSide) + " pixels a side, got " + value);
        if (name == "--phase" && !ParseNumber(value.c_str(), &phase))
            return Fail(kExitUsage, "--phase wants a number, got " + value);
    }
    if (output.empty())
        return Fail(kExitUsage, "testcard needs OUT.png, the file to write");
    std::string error;
    int status = kExitOk;
    if (!CheckOutputPlace(output, &status, &error))
        return Fail(status, error);
    // The card is made here, not through ffmpeg: a PNG is what it can write, and another name would mislead.
    if (!IsPngStill(output))
        return Fail(kExitUsage,
                    "testcard writes a PNG, and " + output + " is named for another format (use a .png name)");
    bool existed = false;
    // Reports through existed whether a file was there, which the closing message needs after that
    // file has been replaced.
    if (!CheckOutputFree(output, 1, {}, overwrite, &existed, &status, &error))
        return Fail(status, error);
    // Replacing is allowed under -y alone: the default and -n both pass false.
    if (!WritePng(output, MakeTestCard(width, height, phase), &error, overwrite == Overwrite::kYes))
        return Fail(kExitFailed, error);
    // A phase of zero, the default, is left out of the message.
    const std::string phaseText = phase != 0.0 ? " at phase " + ShortestFloat(static_cast<float>(phase)) : "";
    std::fprintf(stderr, "fxhost: wrote %s: test card %dx%d%s%s\n", output.c_str(), width, height,
                 phaseText.c_str(), existed ? " (in place of the earlier file)" : "");
    return kExitOk;
}
