#include "sdk/shader_source.h"

#include <cstdio>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace ffglex {
namespace {

int CountBreaks(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drivers put a reference at the start of a line or after a blank or a parenthesis; anywhere else a "0:" or
// "0(" is part of something else ("10:5", "x0(", or the line number of "0:0(1)").
bool CanPrecedeReference(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '('; }

// Reads the decimal number at `at`; `end` is left after it. False when there is none (or it is absurdly long).
bool ReadNumber(const std::string& text, size_t at, int& value, size_t& end) {
    value = 0;
    end = at;
    while (end < text.size() && IsDigit(text[end]) && end - at < 9)
        value = value * 10 + (text[end++] - '0');
    return end > at && (end == text.size() || !IsDigit(text[end]));
}

int Digits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::string PadLeft(int value, int width) {
    std::string number = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(width - static_cast<int>(number.size()), 0)), ' ') + number;
}

}  // namespace

ShaderSource::ShaderSource(const GLSLFile& file) { Add(file); }

ShaderSource::ShaderSource(std::string piece, std::string name) { Add(std::move(piece), std::move(name)); }

ShaderSource& ShaderSource::Add(const GLSLFile& file) {
    return Add(file.text ? file.text : "", file.name ? file.name : kUnnamedPiece);
}

ShaderSource& ShaderSource::Add(std::string piece, std::string name) {
    if (piece.empty())
        return *this;
    const bool freshLine = text.empty() || text.back() == '\n';
    const int pieceBreaks = CountBreaks(piece);
    // A piece that starts inside a line leaves that line to the piece before it; its own second line is the
    // first one it owns, and a piece without a line break owns none.
    if (freshLine)
        PushSpan(Span{breaks + 1, 1, std::move(name)});
    else if (pieceBreaks > 0)
        PushSpan(Span{breaks + 2, 2, std::move(name)});
    text += piece;
    breaks += pieceBreaks;
    return *this;
}

void ShaderSource::PushSpan(Span span) {
    // A piece that starts inside a line and ends at its first line break owns no line of its own: the span made
    // for its second line holds no text yet, and the next piece takes it over.
    if (!spans.empty() && spans.back().firstLine == span.firstLine)
        spans.back() = std::move(span);
    else
        spans.push_back(std::move(span));
}

ShaderSource& ShaderSource::Append(const ShaderSource& other) {
    if (other.text.empty())
        return *this;
    const bool freshLine = text.empty() || text.back() == '\n';
    const int offset = breaks;   // other's line L is line L + offset here
    for (size_t i = 0; i < other.spans.size(); ++i) {
        Span span = other.spans[i];
        if (!freshLine && span.firstLine == 1) {
            // Its first line joins the line already open here; it keeps the rest, if it has more.
            const int nextFirst = i + 1 < other.spans.size() ? other.spans[i + 1].firstLine : other.breaks + 2;
            if (nextFirst <= 2)
                continue;
            span.firstLine = 2;
            span.pieceLine += 1;
        }
        span.firstLine += offset;
        PushSpan(std::move(span));
    }
    text += other.text;
    breaks += other.breaks;
    return *this;
}

ShaderSource& ShaderSource::ReplaceText(std::string rewritten) {
    const int rewrittenBreaks = CountBreaks(rewritten);
    if (rewrittenBreaks != breaks) {
        spans.clear();
        if (!rewritten.empty())
            spans.push_back(Span{1, 1, "<rewritten>"});
    }
    text = std::move(rewritten);
    breaks = rewrittenBreaks;
    return *this;
}

int ShaderSource::LineCount() const {
    if (text.empty())
        return 0;
    return text.back() == '\n' ? breaks : breaks + 1;
}

const ShaderSource::Span* ShaderSource::SpanOf(int line) const {
    if (line < 1 || line > LineCount())
        return nullptr;
    // The last span that starts at or before the line.
    auto after = std::upper_bound(spans.begin(), spans.end(), line,
                                  [](int wanted, const Span& span) { return wanted < span.firstLine; });
    return after == spans.begin() ? nullptr : &*(after - 1);
}

std::string ShaderSource::Where(int line) const {
    const Span* span = SpanOf(line);
    if (!span)
        return "line " + std::to_string(line);
    return span->name + ":" + std::to_string(line - span->firstLine + span->pieceLine);
}

std::string ShaderSource::Listing() const {
    const int lines = LineCount();
    const int width = Digits(std::max(lines, 1));
    std::string listing;
    listing.reserve(text.size() + static_cast<size_t>(lines) * static_cast<size_t>(2 * width + 4));
    const Span* current = nullptr;
    size_t start = 0;
    for (int line = 1; line <= lines; ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const Span* span = SpanOf(line);
        if (span != current && span) {
            listing += std::string(static_cast<size_t>(2 * width + 1), ' ') + " --- " + span->name + "\n";
            current = span;
        }
        const int pieceLine = span ? line - span->firstLine + span->pieceLine : line;
        listing += PadLeft(line, width) + " " + PadLeft(pieceLine, width) + " | ";
        listing.append(text, start, end - start);
        listing += '\n';
        start = end + 1;
    }
    return listing;
}

std::string MapLineReferences(const std::string& driverMessage, const ShaderSource& source) {
    const int lines = source.LineCount();
    std::string mapped;
    mapped.reserve(driverMessage.size() + 64);
    size_t at = 0;
    while (at < driverMessage.size()) {
        // A reference names source string 0, the only one passed.
        const bool candidate = driverMessage[at] == '0' && at + 1 < driverMessage.size() &&
                               (at == 0 || CanPrecedeReference(driverMessage[at - 1]));
        if (candidate) {
            const char separator = driverMessage[at + 1];
            int line = 0;
            size_t end = 0;
            // "0:LINE(COL)" and "0:LINE:" keep what follows the number; "0(LINE)" is replaced with its parenthesis.
            if (separator == ':' && ReadNumber(driverMessage, at + 2, line, end) && end < driverMessage.size() &&
                (driverMessage[end] == '(' || driverMessage[end] == ':') && line >= 1 && line <= lines) {
                mapped += source.Where(line);
                at = end;
                continue;
            }
            if (separator == '(' && ReadNumber(driverMessage, at + 2, line, end) && end < driverMessage.size() &&
                driverMessage[end] == ')' && line >= 1 && line <= lines) {
                mapped += source.Where(line);
                at = end + 1;
                continue;
            }
        }
        mapped += driverMessage[at++];
    }
    return mapped;
}

bool FixUniform(std::string& text, const char* type, const char* name, const std::string& value) {
    const std::string declaration = std::string("uniform ") + type + " " + name + ";";
    const size_t at = text.find(declaration);
    if (at == std::string::npos)
        return false;
    text.replace(at, declaration.size(), std::string("const ") + type + " " + name + " = " + value + ";");
    return true;
}

std::string FloatLiteral(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace ffglex
