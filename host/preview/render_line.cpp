/*
 * Turns a RenderLine into shell text that can be pasted and run. RenderCommandLine appends an
 * option only when its value is set, passing free text through ShellWord and fractional numbers
 * through Number.
 */
#include "host/preview/render_line.h"

#include <cstdio>

namespace {

// Nine significant digits without trailing zeros: 120.0 becomes 120 and a third becomes
// 0.333333333.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

}  // namespace

std::string ShellWord(const std::string& word) {
    // An empty word starts as not plain, so it comes out as '' and not as a missing argument.
    bool plain = !word.empty();
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-' || c == '.' || c == '/' || c == '=' || c == ':' || c == ',' ||
                          c == '+' || c == '@';
        plain = plain && safe;
    }
    if (plain)
        return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes them, adds an escaped
    // quote and reopens them: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string RenderCommandLine(const RenderLine& line) {
    const RenderRequest& r = line.request;
    std::string text;
    std::string input = r.input;
    // The card's file replaces the request's input, and && runs the render only if writing the
    // card succeeded.
    if (line.testCard) {
        input = "testcard.png";
        text = ShellWord(line.tool) + " testcard " + input + " --size " + std::to_string(line.testCardWidth) + "x" +
               std::to_string(line.testCardHeight) + " && ";
    }
    text += ShellWord(line.tool) + " render " + ShellWord(r.modulePath) + " --input " + ShellWord(input) +
            " --output " + ShellWord(line.output);
    if (r.width > 0)
        text += " --size " + std::to_string(r.width) + "x" + std::to_string(r.height);
    if (r.start > 0.0)
        text += " --start " + Number(r.start);
    if (r.duration > 0.0)
        text += " --duration " + Number(r.duration);
    if (!r.fps.empty())
        text += " --fps " + ShellWord(r.fps);
    if (!r.retime.empty())
        text += " --retime " + ShellWord(r.retime);
    // Tested against zero, unlike start and duration, so a negative time is kept.
    if (r.time != 0.0)
        text += " --time " + Number(r.time);
    if (line.frames > 0)
        text += " --frames " + std::to_string(line.frames);
    if (line.beat)
        text += " --bpm " + Number(line.bpm) + " --phase " + Number(line.phase);
    if (r.pad)
        text += " --pad";
    // Each setting is quoted whole, so a name with a space stays one argument.
    for (const std::string& setting : line.settings)
        text += " --set " + ShellWord(setting);
    return text;
}
