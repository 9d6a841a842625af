#include "host/plugin/json_preset.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "host/system/files.h"

namespace {

using Json = nlohmann::json;

// Hands the parser one character at a time and remembers how far it has read: the SAX events carry no
// positions, and a fault found in an event (a nested object, a boolean) is reported where its token starts.
class TrackedChar {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChar(const char* position, size_t* consumed) : at(position), read(consumed) {}
    reference operator*() const { return *at; }
    TrackedChar& operator++() {
        ++at;
        ++*read;
        return *this;
    }
    TrackedChar operator++(int) {
        TrackedChar before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedChar& other) const { return at == other.at; }
    bool operator!=(const TrackedChar& other) const { return at != other.at; }

private:
    const char* at;
    size_t* read;
};

// Where the token that ends just before end begins (end is the parser's count of characters read, an end of input
// counted as one more). Strings are found by their opening quote; numbers and literals by their run of characters.
size_t TokenStart(const std::string& text, size_t end) {
    if (end == 0)
        return 0;
    if (end > text.size())
        return text.size();
    size_t at = end - 1;
    const char last = text[at];
    if (last == '"') {
        while (at > 0) {
            --at;
            if (text[at] != '"')
                continue;
            size_t slashes = 0;
            while (slashes < at && text[at - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                return at;
        }
        return at;
    }
    const auto inRun = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("+-.", c); };
    if (!inRun(last))
        return at;
    while (at > 0 && inRun(text[at - 1]))
        --at;
    return at;
}

// The entries of the one object a preset is. The parser finds what is not JSON; this finds what is JSON but no
// preset, and puts both into words about presets rather than about the grammar.
class PresetReader : public nlohmann::json_sax<Json> {
public:
    PresetReader(const std::string& source, const std::string& sourceName, const size_t* consumed)
        : text(source), name(sourceName), read(consumed) {}

    std::vector<std::string> entries;
    std::string fault;

    bool null() override { return Refuse(4); }
    bool boolean(bool value) override { return Refuse(value ? 4 : 5); }
    bool number_integer(number_integer_t value) override { return Entry(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Entry(std::to_string(value)); }
    // Kept as written, so ParseSetting sees the same digits the user typed.
    bool number_float(number_float_t, const string_t& written) override { return Entry(written); }
    bool string(string_t& value) override { return Entry(value); }
    bool binary(binary_t&) override { return Refuse(1); }
    bool start_object(std::size_t) override {
        if (depth == 0 && !opened) {
            opened = true;
            depth = 1;
            return true;
        }
        return Refuse(1);
    }
    bool key(string_t& value) override {
        currentKey = value;
        return true;
    }
    bool end_object() override {
        depth = 0;
        return true;
    }
    bool start_array(std::size_t) override { return Refuse(1); }
    bool end_array() override { return true; }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        const std::string message = ex.what();
        const bool unexpectedToken = message.find("- unexpected ") != std::string::npos;
        // A token that is valid but out of place is shown where it starts; a broken one where reading stopped.
        const size_t at = unexpectedToken ? TokenStart(text, position) : (position > 0 ? position - 1 : 0);
        std::string what;
        if (opened && depth == 0)
            what = "unexpected text after the object";
        else if (!opened)
            what = "a preset is a JSON object { \"NAME\": value, ... }";
        else if (message.find("missing closing quote") != std::string::npos)
            what = "a string is not closed";
        else if (message.find("control character") != std::string::npos)
            what = "a control character inside a string";
        else if (message.find("while parsing object key") != std::string::npos)
            what = "expected a parameter name in quotes";
        else if (message.find("while parsing object separator") != std::string::npos)
            what = "expected ':' after \"" + currentKey + "\"";
        else if (message.find("while parsing object -") != std::string::npos)
            what = "expected ',' or '}'";
        else
            what = ValueFault();
        fault = Located(at, what);
        return false;
    }

private:
    std::string ValueFault() const { return "the value of \"" + currentKey + "\" must be a number or a string"; }

    // A value the grammar allows where a preset does not; the token of tokenLength characters was just read.
    bool Refuse(size_t tokenLength) {
        if (!opened) {
            const size_t first = text.find_first_not_of(" \t\r\n");
            fault = Located(first == std::string::npos ? 0 : first,
                            "a preset is a JSON object { \"NAME\": value, ... }");
        } else {
            fault = Located(*read >= tokenLength ? *read - tokenLength : 0, ValueFault());
        }
        return false;
    }

    bool Entry(const std::string& value) {
        if (depth != 1)
            return Refuse(0);
        entries.push_back(currentKey + "=" + value);
        return true;
    }

    std::string Located(size_t at, const std::string& what) const {
        int line = 1, column = 1;
        for (size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return "preset " + name + ", line " + std::to_string(line) + " column " + std::to_string(column) + ": " + what;
    }

    const std::string& text;
    const std::string& name;
    const size_t* read;
    std::string currentKey;
    int depth = 0;
    bool opened = false;
};

}  // namespace

bool ParsePreset(const std::string& text, const std::string& name, std::vector<std::string>* settings,
                 std::string* error) {
    size_t consumed = 0;
    PresetReader reader(text, name, &consumed);
    const TrackedChar begin(text.data(), &consumed);
    const TrackedChar end(text.data() + text.size(), &consumed);
    if (!Json::sax_parse(begin, end, &reader)) {
        *error = reader.fault.empty() ? "preset " + name + ", line 1 column 1: not a JSON object" : reader.fault;
        return false;
    }
    settings->insert(settings->end(), reader.entries.begin(), reader.entries.end());
    return true;
}

bool ReadPreset(const std::string& path, std::vector<std::string>* settings, std::string* error) {
    FILE* file = OpenFile(path, "rb");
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

std::string FormatPreset(const std::vector<std::string>& settings) {
    nlohmann::ordered_json preset = nlohmann::ordered_json::object();
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        const std::string key = setting.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : setting.substr(equals + 1);
        // A number only where it prints back as the very same text: a label such as "1.50" stays a string, and a
        // string reads back as the same NAME=VALUE text either way.
        nlohmann::ordered_json number = nlohmann::ordered_json::parse(value, nullptr, false);
        if (number.is_number() && number.dump() == value)
            preset[key] = number;
        else
            preset[key] = value;
    }
    return preset.dump(2) + "\n";
}

bool WritePreset(const std::string& path, const std::vector<std::string>& settings, std::string* error) {
    const std::string text = FormatPreset(settings);
    std::string temporary;
    if (!CreateTemporaryBeside(path, &temporary, error)) {
        *error = "cannot write preset " + error->substr(std::string("cannot write ").size());
        return false;
    }
    FILE* file = OpenFile(temporary, "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && std::fclose(file) != 0)
        written = false;
    if (!written) {
        *error = "cannot write preset " + path + ": " + LastSystemError();
        RemoveFile(temporary);
        return false;
    }
    if (!CommitOutput(temporary, path, true, error)) {
        *error = "cannot write preset " + error->substr(std::string("cannot write ").size());
        return false;
    }
    return true;
}
