#include "host/preview/preview_request.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool ParseWholeNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && *value >= low && *value <= high && *value == std::floor(*value);
}

}  // namespace

bool ParsePreviewRequest(int argc, char** argv, int first, PreviewRequest* request, std::string* error) {
    // Render's parser reads everything but the preview's own options; it wants an output, which a preview has not.
    std::vector<char*> shared = {argv[0], argv[0]};
    std::string input = "--input", testCard = kTestCardInput, output = "--output", none = "(window)";
    bool inputGiven = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool flag = arg == "--list-controls" || arg == "--pad" || arg == "--quiet";
        if (!flag && arg.compare(0, 2, "--") == 0 && i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const char* value = flag ? nullptr : argv[i + 1];
        double number = 0.0;
        char tail = 0;
        if (arg == "--list-controls") {
            request->listControls = true;
            continue;
        }
        if (arg == "--window") {
            if (std::sscanf(value, "%dx%d%c", &request->windowWidth, &request->windowHeight, &tail) != 2 ||
                request->windowWidth < 320 || request->windowHeight < 240 || request->windowWidth > 16384 ||
                request->windowHeight > 16384) {
                *error = std::string("--window wants WxH of at least 320x240, got ") + value;
                return false;
            }
        } else if (arg == "--zoom") {
            const std::string zoom = value;
            if (zoom != "fit" && zoom != "1:1") {
                *error = "--zoom wants fit or 1:1, got " + zoom;
                return false;
            }
            request->oneToOne = zoom == "1:1";
        } else if (arg == "--split") {
            char* end = nullptr;
            request->split = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(request->split >= 0.0 && request->split <= 1.0)) {
                *error = std::string("--split wants a fraction from 0 to 1, got ") + value;
                return false;
            }
        } else if (arg == "--frames") {
            if (!ParseWholeNumber(value, 1, 1e7, &number)) {
                *error = std::string("--frames wants a whole count of at least 1, got ") + value;
                return false;
            }
            request->frames = static_cast<int64_t>(number);
        } else if (arg == "--screenshot") {
            request->screenshot = value;
        } else if (arg == "--save-preset") {
            request->savePreset = value;
        } else if (arg == "--output" || arg == "--codec") {
            *error = "unknown option " + arg + " (the preview writes no video; see fxhost render)";
            return false;
        } else {
            inputGiven = inputGiven || arg == "--input";
            shared.push_back(argv[i]);
            if (!flag && arg.compare(0, 2, "--") == 0)
                shared.push_back(argv[++i]);
            continue;
        }
        ++i;
    }
    if (!inputGiven) {
        shared.push_back(&input[0]);
        shared.push_back(&testCard[0]);
    }
    shared.push_back(&output[0]);
    shared.push_back(&none[0]);
    request->render.quiet = true;
    if (!ParseRenderRequest(static_cast<int>(shared.size()), shared.data(), 2, false, &request->render, error))
        return false;
    // A window shows 8 bits per channel; the deeper host is for what render and sheet write.
    if (request->render.depth != 8) {
        *error = "the preview keeps 8 bits per channel: --depth 16 is for render and sheet";
        return false;
    }
    return true;
}
