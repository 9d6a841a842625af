#pragma once
// Reading the shape of a printed line in the log tests, piece by piece. Not std::regex: its gcc implementation
// draws -Wmaybe-uninitialized warnings from inside the standard library in the sanitizer build.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

// Whether text begins with mask's shape: '9' stands for any digit, every other character for itself.
inline bool StartsWithMask(std::string_view text, std::string_view mask) {
    if (text.size() < mask.size())
        return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (mask[i] == '9' ? !digit : text[i] != mask[i])
            return false;
    }
    return true;
}

// Takes literal off the front of text.
inline bool TakeLiteral(std::string_view* text, std::string_view literal) {
    if (text->substr(0, literal.size()) != literal)
        return false;
    text->remove_prefix(literal.size());
    return true;
}

// Takes one or more spaces off the front of text.
inline bool TakeSpaces(std::string_view* text) {
    const size_t count = std::min(text->find_first_not_of(' '), text->size());
    text->remove_prefix(count);
    return count > 0;
}

// Takes a decimal with one or more whole digits and exactly `places` fraction digits ("12.50"; "-0.25" where a
// sign is allowed) off the front of text, and gives its value.
inline bool TakeDecimal(std::string_view* text, int places, bool signAllowed, double* value = nullptr) {
    std::string_view rest = *text;
    const bool negative = signAllowed && TakeLiteral(&rest, "-");
    auto digits = [&rest]() {
        size_t n = 0;
        while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n])))
            ++n;
        rest.remove_prefix(n);
        return n;
    };
    if (digits() == 0 || !TakeLiteral(&rest, ".") || digits() != static_cast<size_t>(places))
        return false;
    const std::string number(text->substr(negative ? 1 : 0, text->size() - rest.size() - (negative ? 1 : 0)));
    if (value)
        *value = (negative ? -1.0 : 1.0) * std::strtod(number.c_str(), nullptr);
    *text = rest;
    return true;
}
