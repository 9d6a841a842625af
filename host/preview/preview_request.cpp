/*
 * Splits the preview's command line between two readers. Options in kPreviewOptions are applied
 * here to the PreviewRequest; the rest are collected into a second argument list and handed to
 * render's parser in one call at the end, so both tools read shared options alike. The module path
 * is picked out on the way, and an input and an output are filled in for render's parser. The
 * first refusal ends the parse with its reason in error.
 */
#include "host/preview/preview_request.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/plugin/settings.h"
#include "host/render/option_words.h"

namespace {

// The preview's own options; everything else is render's, read by its parser. An entry here is a whole option.
struct PreviewOption {
    const char* name;
    const char* valueName;   // null for a flag
    const char* help;
    bool (*apply)(const char* value, PreviewRequest* request, std::string* error);
};

// Both the parser and the help text walk this table, so a new option needs just an entry here. An
// apply function gets an empty string for a flag and returns false with error set to refuse a
// value.
const PreviewOption kPreviewOptions[] = {
    {"--window", "WxH", "window size, at least 320x240 (default: the picture's, on the screen)",
     [](const char* v, PreviewRequest* r, std::string* e) {
         // The extra %c catches trailing text: "640x480" converts 2 items and passes, "640x480p"
         // converts 3 and is refused.
         char tail = 0;
         return (std::sscanf(v, "%dx%d%c", &r->windowWidth, &r->windowHeight, &tail) == 2 && r->windowWidth >= 320 &&
                 r->windowHeight >= 240 && r->windowWidth <= kMaxSide && r->windowHeight <= kMaxSide) ||
                Refuse(e, std::string("--window wants WxH of at least 320x240, got ") + v);
     }},
    {"--zoom", "fit|1:1", "the picture scaled to the window, or output pixels as they are",
     [](const char* v, PreviewRequest* r, std::string* e) {
         const std::string zoom = v;
         if (zoom != "fit" && zoom != "1:1")
             return Refuse(e, "--zoom wants fit or 1:1, got " + zoom);
         r->oneToOne = zoom == "1:1";
         return true;
     }},
    {"--split", "F", "where the before/after divider sits across the picture, 0 to 1",
     [](const char* v, PreviewRequest* r, std::string* e) {
         return (ParseNumber(v, &r->split) && r->split >= 0.0 && r->split <= 1.0) ||
                Refuse(e, std::string("--split wants a fraction from 0 to 1, got ") + v);
     }},
    {"--frames", "N", "play N frames, keep what --screenshot and --save-preset ask for, print the render command",
     [](const char* v, PreviewRequest* r, std::string* e) {
         // Read as a double and limited to 1 through 10,000,000, so the cast to an integer below
         // is exact.
         double number = 0.0;
         if (!WholeNumber(v, 1, 1e7, &number))
             return Refuse(e, std::string("--frames wants a whole count of at least 1, got ") + v);
         r->frames = static_cast<int64_t>(number);
         return true;
     }},
    {"--screenshot", "OUT.png", "the whole window as a PNG, when the preview ends",
     [](const char* v, PreviewRequest* r, std::string*) { r->screenshot = v; return true; }},
    {"--save-preset", "FILE", "the settings as a preset, when the preview ends",
     [](const char* v, PreviewRequest* r, std::string*) { r->savePreset = v; return true; }},
    {"--list-controls", nullptr, "print the controls, one per line, and end (no display needed)",
     [](const char*, PreviewRequest* r, std::string*) { r->listControls = true; return true; }},
};

}  // namespace

std::string PreviewOptionsHelp() {
    std::string text;
    for (const PreviewOption& option : kPreviewOptions)
        text += OptionHelp(std::string(option.name) + (option.valueName ? std::string(" ") + option.valueName : ""),
                           option.help);
    return text;
}

bool ParsePreviewRequest(int argc, char** argv, int first, PreviewRequest* request, std::string* error) {
    // Render's parser reads everything but the preview's own options; it wants an output, which a preview has not.
    std::vector<char*> shared = {argv[0], argv[0]};
    // Named strings and not literals, because the argument list wants writable char pointers. They
    // must live until ParseRenderRequest returns, as shared points into them.
    std::string input = "--input", testCard = kTestCardInput, output = "--output", none = "(window)";
    bool inputGiven = false;
    if (HelpAsked(argc, argv, first)) {
        request->render.help = true;
        return true;
    }
    for (int i = first; i < argc; ++i) {
        // A lone "-" counts as a module path, not as an option. A second path is refused, naming
        // the first.
        if (argv[i][0] != '-' || argv[i][1] == '\0') {
            if (!request->render.modulePath.empty())
                return Refuse(error, std::string("unexpected argument ") + argv[i] + " (the module is " +
                                         request->render.modulePath + ")");
            request->render.modulePath = argv[i];
            continue;
        }
        std::string name, value;
        const bool hasInline = SplitInlineValue(argv[i], &name, &value);
        // Refused before the lookup, since this function adds an --output of its own further down.
        if (name == "--output" || name == "--codec")
            return Refuse(error, "unknown option " + name + " (the preview writes no video; see fxhost render)");
        const PreviewOption* own = nullptr;
        for (const PreviewOption& option : kPreviewOptions)
            if (name == option.name)
                own = &option;
        if (!own) {
            // Render's word, with its value when it takes one; render's parser says what is wrong with either.
            inputGiven = inputGiven || name == "--input";
            shared.push_back(argv[i]);
            // The value has to travel with its option, or the next turn of the loop would take it
            // for the module: in "--input clip.mp4" the file name is skipped here. A value missing
            // at the end of the line is left for render's parser to report.
            if (!hasInline && RenderOptionArity(name, false) == 1 && i + 1 < argc)
                shared.push_back(argv[++i]);
            continue;
        }
        if (own->valueName && !hasInline) {
            if (i + 1 >= argc)
                return Refuse(error, name + " needs a value: " + name + " " + own->valueName);
            // The next argument is taken even if it starts with a dash, so "--split -1" is refused
            // for its range and not as a missing value.
            value = argv[++i];
        } else if (!own->valueName && hasInline) {
            return Refuse(error, name + " takes no value, got " + argv[i]);
        }
        if (!own->apply(value.c_str(), request, error))
            return false;
    }
    if (request->render.modulePath.empty())
        return Refuse(error, "preview needs a MODULE (the plugin's .so)");
    if (!inputGiven) {
        // With no --input on the line the preview plays the generated test card.
        shared.push_back(&input[0]);
        shared.push_back(&testCard[0]);
    }
    shared.push_back(&output[0]);
    shared.push_back(&none[0]);
    request->render.quiet = true;
    // Parsing starts at index 2, past the two copies of argv[0] that fill the places before the
    // options. The depth can be checked only after this call, which reads it.
    if (!ParseRenderRequest(static_cast<int>(shared.size()), shared.data(), 2, false, &request->render, error))
        return false;
    // A window shows 8 bits per channel; the deeper host is for what render and sheet write.
    if (request->render.depth != 8) {
        *error = "the preview keeps 8 bits per channel: --depth 16 is for render and sheet";
        return false;
    }
    return true;
}
