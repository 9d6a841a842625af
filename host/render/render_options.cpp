/*
 * Turns the arguments of the render and sheet commands into a RenderRequest, and builds their help
 * text, from one constant table of options. The parser looks each word up in the table, works out
 * its value and hands it to the entry's own function, which checks it and writes straight into the
 * request. Rules that involve several options run only after the last word is read, so the order
 * of options on the command line does not matter to them. Lookup, help and typo suggestions read
 * the same entries and filter them by command, so they agree on what each command takes.
 */
#include "host/render/render_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/plugin/settings.h"
#include "host/render/option_words.h"

namespace {

// The commands that take an option; kBoth passes the filter of either one.
enum class Scope { kBoth, kRender, kSheet };

// One option of render and sheet: its names, the word for its value in the help (null for a flag), which command
// takes it, its help line, and what it does to the request. Adding an option is adding an entry here.
struct RenderOption {
    // Compared with the typed word exactly, dashes included, and also the form shown in help and
    // suggestions.
    const char* name;
    // Null when there is no short form, so it has to be tested before it is compared or printed.
    const char* shortName;
    // Also decides the parsing: non-null means the option must get a value, null means a value is
    // refused.
    const char* valueName;
    Scope scope;
    const char* help;
    // Returns false to stop the parse, with the reason in error. The value is never null, and is
    // an empty string for a flag. It points into a string that lives for one turn of the parser's
    // loop, so the text has to be copied, not the pointer kept.
    bool (*apply)(const char* value, RenderRequest* request, std::string* error);
};

// Shared by both flags, so the message is the same whichever of the two came first.
constexpr const char* kYesAndNo = "-y replaces an output that exists and -n never does: give one of them";

// The order here is the order of the help. Entries that assign plain text let the last use win,
// while --set and --preset add to a list with each use. The lambdas capture nothing, which is what
// lets them convert to the plain function pointer in apply.
const RenderOption kOptions[] = {
    {"--input", nullptr, "IN", Scope::kBoth, "the picture, clip or sequence played into the plugin",
     [](const char* v, RenderRequest* r, std::string*) { r->input = v; return true; }},
    {"--output", nullptr, "OUT", Scope::kBoth, "the file (or %04d sequence) written",
     [](const char* v, RenderRequest* r, std::string*) { r->output = v; return true; }},
    {"--overwrite", "-y", nullptr, Scope::kBoth, "replace an output that exists (it is refused otherwise)",
     [](const char*, RenderRequest* r, std::string* e) {
         // Only the opposite flag conflicts: -y given twice passes, -n followed by -y does not.
         if (r->overwrite == Overwrite::kNever)
             return Refuse(e, kYesAndNo);
         r->overwrite = Overwrite::kYes;
         return true;
     }},
    {"--no-overwrite", "-n", nullptr, Scope::kBoth, "never replace an output that exists",
     [](const char*, RenderRequest* r, std::string* e) {
         // The mirror of the test in --overwrite; both are needed, as either flag may come second.
         if (r->overwrite == Overwrite::kYes)
             return Refuse(e, kYesAndNo);
         r->overwrite = Overwrite::kNever;
         return true;
     }},
    {"--set", nullptr, "NAME=VALUE", Scope::kBoth,
     "a parameter in its own units or an option label; NAME=A..B ramps over the clip; Hue also takes the colour "
     "to keep: a CSS name (Hue=orange) or #RRGGBB",
     [](const char* v, RenderRequest* r, std::string*) { r->settings.push_back(v); return true; }},
    {"--preset", nullptr, "FILE", Scope::kBoth, "a JSON object {\"NAME\": value or \"label\", ...}; --set overrides it",
     [](const char* v, RenderRequest* r, std::string*) { r->presets.push_back(v); return true; }},
    {"--size", nullptr, "WxH", Scope::kBoth, "host viewport, each side 1 to 16384; the input is scaled to it",
     [](const char* v, RenderRequest* r, std::string* e) {
         char tail = 0;
         // The trailing %c catches leftovers: 1920x1080 converts two items and passes, 1920x1080p
         // converts three and 1920 only one, so both are refused.
         if (std::sscanf(v, "%dx%d%c", &r->width, &r->height, &tail) != 2 || r->width <= 0 || r->height <= 0)
             return Refuse(e, std::string("--size wants WxH, got ") + v);
         // Tested apart from the format, so that a well-formed but too large size is told the
         // limit.
         if (r->width > kMaxSide || r->height > kMaxSide)
             return Refuse(e, std::string("--size takes at most ") + std::to_string(kMaxSide) + " pixels a side, got " +
                                  v);
         return true;
     }},
    {"--start", nullptr, "S", Scope::kBoth, "seconds into the input",
     [](const char* v, RenderRequest* r, std::string* e) {
         // Refuse is reached only if the parse or the range test fails. Zero is allowed, meaning
         // the beginning of the input.
         return (ParseNumber(v, &r->start) && r->start >= 0) ||
                Refuse(e, std::string("--start wants seconds from 0 on, got ") + v);
     }},
    {"--duration", nullptr, "D", Scope::kBoth, "seconds of the input (of a still: how long it is shown)",
     [](const char* v, RenderRequest* r, std::string* e) {
         // Unlike --start, zero is refused here.
         return (ParseNumber(v, &r->duration) && r->duration > 0) ||
                Refuse(e, std::string("--duration wants a positive number of seconds, got ") + v);
     }},
    {"--frames", nullptr, "N", Scope::kBoth,
     "frames of a still, at most N of a clip; warm-up frames of a held sheet frame (5)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         // Parsed as a double, but whole numbers up to 1e7 are exact in one, so the cast to
         // int64_t loses nothing.
         if (!WholeNumber(v, 1, 1e7, &n))
             return Refuse(e, std::string("--frames wants a whole count of at least 1, got ") + v);
         r->frames = static_cast<int64_t>(n);
         return true;
     }},
    {"--fps", nullptr, "F", Scope::kBoth,
     "frame rate: a clip converted to it, its length kept (frames repeated or dropped); a sequence or a still "
     "played at it (default: the input's; 60 for a still)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         // The number is parsed only to check its range; the request gets the text as typed. An
         // empty fps then means the option was not given, which the check against --retime relies
         // on.
         if (!ParseNumber(v, &n) || n <= 0 || n > 1000)
             return Refuse(e, std::string("--fps wants a rate above 0 and at most 1000, got ") + v);
         r->fps = v;
         return true;
     }},
    {"--retime", nullptr, "F", Scope::kBoth, "every frame of the input played at rate F: a clip runs faster or slower",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         // Same range and same handling as --fps: n is dropped and the text is kept.
         if (!ParseNumber(v, &n) || n <= 0 || n > 1000)
             return Refuse(e, std::string("--retime wants a rate above 0 and at most 1000, got ") + v);
         r->retime = v;
         return true;
     }},
    {"--time", nullptr, "T", Scope::kBoth, "host time of the first frame; time runs at frame index / rate",
     [](const char* v, RenderRequest* r, std::string* e) {
         return ParseNumber(v, &r->time) || Refuse(e, std::string("--time wants a number of seconds, got ") + v);
     }},
    {"--bpm", nullptr, "B", Scope::kBoth, "tempo in beats a minute, above 0 and at most 1000",
     [](const char* v, RenderRequest* r, std::string* e) {
         return (ParseNumber(v, &r->bpm) && r->bpm > 0 && r->bpm <= 1000) ||
                Refuse(e, std::string("--bpm wants a tempo above 0 and at most 1000 beats a minute, got ") + v);
     }},
    {"--phase", nullptr, "P", Scope::kBoth, "the 4/4 bar phase at time 0, advancing with the clip",
     [](const char* v, RenderRequest* r, std::string* e) {
         return ParseNumber(v, &r->phase) || Refuse(e, std::string("--phase wants a number, got ") + v);
     }},
    {"--depth", nullptr, "8|16", Scope::kBoth,
     "bits per channel: 16 decodes 16, runs a float host (RGBA16F) and writes 16 to PNG or ProRes 4444 "
#if defined(_WIN32)
     "(8-bit-only outputs are refused)",
#else
     "(8-bit-only outputs are refused); the preview keeps 8",
#endif
     [](const char* v, RenderRequest* r, std::string* e) {
         // Whole-string comparison, so 08 or 16bit is refused and atoi below can only yield 8 or
         // 16.
         if (std::strcmp(v, "8") != 0 && std::strcmp(v, "16") != 0)
             return Refuse(e, std::string("--depth wants 8 or 16 bits per channel, got ") + v);
         r->depth = std::atoi(v);
         return true;
     }},
    {"--pad", nullptr, nullptr, Scope::kBoth, "input texture at powers of two, as some hosts allocate it",
     [](const char*, RenderRequest* r, std::string*) { r->pad = true; return true; }},
    {"--quiet", nullptr, nullptr, Scope::kBoth, "no progress line, summary or notes; errors only",
     [](const char*, RenderRequest* r, std::string*) { r->quiet = true; return true; }},
    {"--no-audio", nullptr, nullptr, Scope::kRender, "leave the input's sound out (a video output carries it)",
     [](const char*, RenderRequest* r, std::string*) { r->noAudio = true; return true; }},
    {"--encoder", nullptr, "NAME", Scope::kRender,
     "any video encoder of the installed ffmpeg that fits the output (libx265, prores_ks, h264_nvenc, ...), "
     "and HAP's forms for .mov: hap, hap_alpha (keeps alpha), hap_q",
     [](const char* v, RenderRequest* r, std::string*) { r->encoder = v; return true; }},
    {"--codec", nullptr, "C", Scope::kRender, "h264 | qtrle | prores | vp9 (by the output's extension)",
     [](const char* v, RenderRequest* r, std::string*) { r->codec = v; return true; }},
    {"--sweep", nullptr, "NAME=A..B:N|NAME=*", Scope::kSheet, "the parameter stepped from cell to cell",
     [](const char* v, RenderRequest* r, std::string* e) {
         // A second sweep is refused instead of replacing the first, unlike the options where the
         // last use wins.
         if (!r->sweep.empty())
             return Refuse(e, "a sheet sweeps one parameter: give --sweep once");
         r->sweep = v;
         return true;
     }},
    {"--times", nullptr, "T1,T2,...|A..B:N", Scope::kSheet,
     "play the clip from --start and show these moments (seconds after it), a row per sweep value",
     [](const char* v, RenderRequest* r, std::string* e) { return ParseTimes(v, &r->times, e); }},
    {"--backdrop", nullptr, "B", Scope::kSheet,
     "what shows through transparency, checker (default) or a colour RRGGBB",
     [](const char* v, RenderRequest* r, std::string* e) {
         // The length test has to come first: it guarantees that v + 6 is the end of the string.
         // The cast is needed because isxdigit is undefined for negative char values.
         const bool hex = std::strlen(v) == 6 && std::all_of(v, v + 6, [](char c) {
             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
         // The checker is stored as -1, which no colour can equal, since six hex digits give 0 to
         // 0xFFFFFF. For example, FF8000 is stored as 16744448.
         if (std::strcmp(v, "checker") == 0)
             r->backdrop = -1;
         else if (hex)
             r->backdrop = std::strtol(v, nullptr, 16);
         else
             return Refuse(e, std::string("--backdrop wants checker or a colour RRGGBB in hex, got ") + v);
         return true;
     }},
    {"--columns", nullptr, "C", Scope::kSheet, "cells a row (4, or one per moment)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         // The upper bound also keeps the later cast to int in range.
         if (!WholeNumber(v, 1, 64, &n))
             return Refuse(e, std::string("--columns wants a whole number from 1 to 64, got ") + v);
         r->columns = static_cast<int>(n);
         return true;
     }},
    {"--cell-width", nullptr, "W", Scope::kSheet, "pixels a cell (320)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         if (!WholeNumber(v, 16, 4096, &n))
             return Refuse(e, std::string("--cell-width wants a whole number of pixels from 16 to 4096, got ") + v);
         r->cellWidth = static_cast<int>(n);
         return true;
     }},
};

// Null means that this command does not take the name, even if the other one does: --sweep is
// found for sheet but not for render. The pointer refers to the static table, so it stays valid
// and nobody frees it.
const RenderOption* FindOption(const std::string& name, bool sheet) {
    for (const RenderOption& option : kOptions) {
        // Comparing a std::string with a null pointer is undefined, hence the test of shortName
        // first.
        const bool named = name == option.name || (option.shortName && name == option.shortName);
        if (named && (option.scope == Scope::kBoth || option.scope == (sheet ? Scope::kSheet : Scope::kRender)))
            return &option;
    }
    return nullptr;
}

// "unknown option NAME", with the nearest option of the command where one is near enough to be a typo.
std::string UnknownOption(const std::string& name, const std::string& command, bool sheet) {
    // Added by hand because help is recognised by the parser itself and has no entry in the table.
    std::vector<std::string> names = {"--help"};
    // Offers long names only, and none that belong solely to the other command, since following
    // such a suggestion would fail again.
    for (const RenderOption& option : kOptions)
        if (option.scope == Scope::kBoth || option.scope == (sheet ? Scope::kSheet : Scope::kRender))
            names.push_back(option.name);
    return UnknownOptionText(name, names, "fxhost " + command + " --help");
}

}  // namespace

// The number of values the option takes: 1 for --size, 0 for -y, and -1 for a name the command
// does not know, such as --sweep with sheet false.
int RenderOptionArity(const std::string& name, bool sheet) {
    const RenderOption* option = FindOption(name, sheet);
    return option ? option->valueName != nullptr : -1;
}

std::string RenderOptionsHelp(OptionsOf which) {
    std::string text;
    for (const RenderOption& option : kOptions) {
        // Both flags are true for a kBoth option, and exactly one of them for the others.
        const bool render = option.scope != Scope::kSheet;
        const bool sheet = option.scope != Scope::kRender;
        // The last branch takes the remaining choice, the options of sheet alone. So --sweep is
        // listed there and under kSheet, while --size is listed under kRender, kSheet and kShared.
        const bool listed = which == OptionsOf::kRender       ? render
                            : which == OptionsOf::kSheet      ? sheet
                            : which == OptionsOf::kShared     ? render && sheet
                            : which == OptionsOf::kRenderOnly ? !sheet
                                                              : !render;
        if (!listed)
            continue;
        // Builds the left column, for example "-y, --overwrite" or "--size WxH".
        std::string names = option.shortName ? std::string(option.shortName) + ", " : std::string();
        names += option.name;
        if (option.valueName)
            names += std::string(" ") + option.valueName;
        text += OptionHelp(names, option.help);
    }
    return text;
}

// Reads argv from index first on. True with request->help set means that nothing else was parsed
// or checked, so callers must look at help before using the rest. After false the request may be
// partly filled, because options write to it as they are read. True does not promise a module
// path: modulePath stays empty if none was given.
bool ParseRenderRequest(int argc, char** argv, int first, bool sheet, RenderRequest* request, std::string* error) {
    const std::string command = sheet ? "sheet" : "render";
    // A separate pass ahead of the parse, so a request for help wins even when an earlier word is
    // wrong or a required option is absent.
    for (int i = first; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            request->help = true;
            return true;
        }
    }
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        // Anything without a leading dash is the module path. A lone "-" is too short to be an
        // option and counts as a path too.
        if (word.size() < 2 || word[0] != '-') {
            if (!request->modulePath.empty())
                return Refuse(error, "unexpected argument " + word + " (the module is " + request->modulePath + ")");
            request->modulePath = word;
            continue;
        }
        std::string name, inlineValue;
        const bool hasInline = SplitInlineValue(word, &name, &inlineValue);
        const RenderOption* option = FindOption(name, sheet);
        if (!option)
            return Refuse(error, UnknownOption(name, command, sheet));
        std::string value;
        // The next word is taken as the value even if it starts with a dash, so "--start -1" is
        // refused by the range test of --start and not as an unknown option -1. Advancing i keeps
        // the loop from reading that word again.
        if (option->valueName) {
            if (hasInline)
                value = inlineValue;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return Refuse(error, name + " needs a value: " + name + " " + option->valueName);
        } else if (hasInline) {
            // Refused rather than ignored, so that a flag written with "=" and a value cannot
            // switch on something the user meant to turn off.
            return Refuse(error, name + " takes no value, got " + word);
        }
        if (!option->apply(value.c_str(), request, error))
            return false;
    }
    // Can only trigger for render, as both options have that scope and sheet rejects them in the
    // lookup.
    if (!request->encoder.empty() && !request->codec.empty())
        return Refuse(error, "--codec picks one of the output format's own encoders, --encoder any of ffmpeg's: give "
                             "one of them");
    if (!request->fps.empty() && !request->retime.empty())
        return Refuse(error, "--fps converts the rate keeping the length, --retime plays the frames at another rate: "
                             "give one of them");
    if (request->input.empty() || request->output.empty())
        return Refuse(error, command + " needs --input and --output");
    // One of the two is enough, and both together are accepted: that gives a row of moments per
    // sweep value.
    if (sheet && request->sweep.empty() && request->times.empty())
        return Refuse(error, "sheet needs --sweep NAME=A..B:N or --sweep NAME=*, or --times for moments of one setting");
    // --frames never stores less than 1, so a positive count here shows that it was given.
    if (sheet && !request->times.empty() && request->frames > 0)
        return Refuse(error, "--frames warms up a held frame; with --times the clip plays up to the last moment");
    return true;
}
