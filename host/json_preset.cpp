/*
 * Reads a flat JSON object and turns each member into a "NAME=value" setting, in the order
 * written. ReadPreset loads the file and passes its path on as the name for messages; ParsePreset
 * runs the parser over the text. The parser moves a single position forward and stops at the first
 * error, which Fail reports with the line and column of that position. The error pointer is
 * written without a test, so callers must pass a real one.
 */
#include "host/json_preset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

class PresetParser {
public:
    // Text and name are held by reference, so both must outlive the parser.
    PresetParser(const std::string& source, const std::string& sourceName) : text(source), name(sourceName) {}

    bool Parse(std::vector<std::string>* settings, std::string* error) {
        SkipSpace();
        if (!Expect('{', "a preset is a JSON object { \"NAME\": value, ... }", error))
            return false;
        SkipSpace();
        // The empty object is handled apart, because the loop below insists on a name at every
        // turn. For the same reason a comma right before the closing brace is refused.
        if (Peek() == '}') {
            ++at;
        } else {
            for (;;) {
                std::string key, value;
                SkipSpace();
                if (Peek() != '"')
                    return Fail("expected a parameter name in quotes", error);
                if (!String(&key, error))
                    return false;
                SkipSpace();
                if (!Expect(':', "expected ':' after \"" + key + "\"", error))
                    return false;
                SkipSpace();
                if (!Value(key, &value, error))
                    return false;
                // {"Gain": 0.5} gives "Gain=0.5". A string value loses its quotes, so "0.5" gives
                // the same setting, and a repeated name is kept as a second entry.
                settings->push_back(key + "=" + value);
                SkipSpace();
                if (Peek() == ',') {
                    ++at;
                    continue;
                }
                if (!Expect('}', "expected ',' or '}'", error))
                    return false;
                break;
            }
        }
        SkipSpace();
        if (at != text.size())
            return Fail("unexpected text after the object", error);
        return true;
    }

private:
    // The end of the text reads as NUL, which matches none of the characters the parser expects,
    // so a cut-off preset ends in an error.
    char Peek() const { return at < text.size() ? text[at] : '\0'; }

    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }

    bool Fail(const std::string& what, std::string* error) const {
        int line = 1, column = 1;
        for (size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        *error = "preset " + name + ", line " + std::to_string(line) + " column " + std::to_string(column) + ": " +
                 what;
        return false;
    }

    bool Expect(char c, const std::string& what, std::string* error) {
        if (Peek() != c)
            return Fail(what, error);
        ++at;
        return true;
    }

    // Names and labels are plain text; escapes beyond ASCII are refused rather than guessed at.
    bool String(std::string* out, std::string* error) {
        // Skips the opening quote unchecked; both callers have already peeked at it.
        ++at;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character inside a string", error);
            if (c == '\\') {
                const char e = Peek();
                ++at;
                switch (e) {
                case '"': case '\\': case '/': c = e; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (at + 4 > text.size() || std::sscanf(text.substr(at, 4).c_str(), "%4x", &code) != 1 ||
                        code > 0x7f)
                        return Fail("only ASCII \\u escapes are understood", error);
                    at += 4;
                    c = static_cast<char>(code);
                    break;
                }
                default:
                    return Fail("unknown escape in a string", error);
                }
            }
            *out += c;
        }
        return Expect('"', "a string is not closed", error);
    }

    bool Value(const std::string& key, std::string* out, std::string* error) {
        const char c = Peek();
        if (c == '"')
            return String(out, error);
        // A number must start with a digit or a minus sign; true, false, null, arrays and nested
        // objects fall through to the error.
        if (c == '-' || (c >= '0' && c <= '9')) {
            // Kept as written, so ParseSetting sees the same digits the user typed.
            const size_t begin = at;
            while (at < text.size() && std::strchr("+-.eE0123456789", text[at]))
                ++at;
            *out = text.substr(begin, at - begin);
            return true;
        }
        return Fail("the value of \"" + key + "\" must be a number or a string", error);
    }

    const std::string& text;
    const std::string& name;
    size_t at = 0;
};

}  // namespace

bool ParsePreset(const std::string& text, const std::string& name, std::vector<std::string>* settings,
                 std::string* error) {
    // Collected apart and appended only on success, so a broken preset adds none of its settings
    // to the caller's list.
    std::vector<std::string> parsed;
    PresetParser parser(text, name);
    if (!parser.Parse(&parsed, error))
        return false;
    settings->insert(settings->end(), parsed.begin(), parsed.end());
    return true;
}

bool ReadPreset(const std::string& path, std::vector<std::string>* settings, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read preset " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < (1u << 20))
        text.append(buffer, got);
    std::fclose(file);
    return ParsePreset(text, path, settings, error);
}
