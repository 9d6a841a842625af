/*
 * Helpers for reading command-line words and wording the replies. Words are split at an inline
 * value, matched against the help words or checked as whole numbers. A refusal fills the caller's
 * error and returns false, so a parser can return it directly.
 */
#include "host/render/option_words.h"

#include <cmath>

#include "host/plugin/name_match.h"
#include "host/plugin/settings.h"

// Only the first = splits, so --set=Hue=0.5 gives --set and Hue=0.5. On false the whole word is
// the name and value stays untouched.
bool SplitInlineValue(const std::string& word, std::string* name, std::string* value) {
    const size_t equals = word.find('=');
    if (word.compare(0, 2, "--") != 0 || equals == std::string::npos) {
        *name = word;
        return false;
    }
    *name = word.substr(0, equals);
    *value = word.substr(equals + 1);
    return true;
}

bool IsHelp(const std::string& word) { return word == "-h" || word == "--help"; }

bool HelpAsked(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i)
        if (IsHelp(argv[i]))
            return true;
    return false;
}

std::string UnknownOptionText(const std::string& name, const std::vector<std::string>& options,
                              const std::string& help) {
    const std::string nearest = NearestName(name, options);
    return "unknown option " + name + (nearest.empty() ? " (" : ": did you mean " + nearest + "? (") + help +
           " lists them)";
}

// A number refused for its range or fraction is still left in *number.
bool WholeNumber(const char* text, double low, double high, double* number) {
    return ParseNumber(text, number) && *number >= low && *number <= high && *number == std::floor(*number);
}

bool Refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

std::string OptionHelp(const std::string& names, const std::string& help) {
    constexpr size_t kColumn = 24;
    constexpr size_t kWidth = 116;
    std::string text = "  " + names;
    // Names of up to 21 characters keep the help beside them; at 22 the indented text fills the
    // column and the help starts below.
    text += text.size() < kColumn ? std::string(kColumn - text.size(), ' ') : "\n" + std::string(kColumn, ' ');
    // Words wrapped at the width, each further line under the first.
    size_t lineStart = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    size_t begin = 0;
    while (begin < help.size()) {
        size_t end = help.find(' ', begin);
        end = end == std::string::npos ? help.size() : end;
        const std::string word = help.substr(begin, end - begin);
        // A line's first word never wraps, so an overlong one overruns the width.
        if (text.size() - lineStart > kColumn && text.size() - lineStart + 1 + word.size() > kWidth) {
            text += "\n" + std::string(kColumn, ' ');
            lineStart = text.size() - kColumn;
        } else if (text.size() - lineStart > kColumn) {
            text += ' ';
        }
        text += word;
        begin = end + 1;
    }
    return text + "\n";
}
