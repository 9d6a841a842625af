#pragma once
// Program texts composed from named pieces, and the line bookkeeping that lets a compiler message about
// line N of the final text name the file and line a developer has to edit.
#include <string>
#include <vector>

namespace ffglex {

// A GLSL file embedded into the module at build time (cmake/EmbedGLSL.cmake); nothing is read at run time.
struct GLSLFile {
    const char* name;   // path relative to the repository root, e.g. "analysis/mask.glsl"
    const char* text;
};

// A program text made of pieces concatenated as given, remembering which piece, and which line of it, every
// line of the final text came from. A piece that does not end in a line break continues on the next piece's
// first line; such a shared line belongs to the piece it starts in.
class ShaderSource {
public:
    ShaderSource() = default;
    // One piece; implicit, so a file or a plain text can stand wherever a ShaderSource is expected.
    ShaderSource(const GLSLFile& file);                                    // NOLINT(google-explicit-constructor)
    ShaderSource(std::string piece, std::string name = kUnnamedPiece);     // NOLINT(google-explicit-constructor)

    ShaderSource& Add(const GLSLFile& file);
    // A generated piece ("<defines>") or a file's text after a rewrite that renames identifiers only.
    ShaderSource& Add(std::string text, std::string name);
    ShaderSource& Append(const ShaderSource& other);
    // Replaces the whole text with a rewrite of it that keeps every line break where it was (the safe-call
    // rewriter renames identifiers only), so every line keeps its origin. A rewrite that changes the number of
    // lines cannot keep the mapping: the text then counts as one piece named "<rewritten>".
    ShaderSource& ReplaceText(std::string rewritten);

    const std::string& Text() const { return text; }
    bool Empty() const { return text.empty(); }
    // Lines of the final text; an empty remainder after the last line break is not a line.
    int LineCount() const;
    // "analysis/mask.glsl:12" for a 1-based line of the final text; "line N" outside the text.
    std::string Where(int line) const;
    // The final text, every line numbered (final line, then the line in its piece), with a marker line
    // wherever the piece changes: what a compile error log shows.
    std::string Listing() const;

    static constexpr const char* kUnnamedPiece = "<source>";

private:
    // Lines firstLine, firstLine + 1, ... of the final text are lines pieceLine, pieceLine + 1, ... of `name`,
    // up to the next span.
    struct Span {
        int firstLine;
        int pieceLine;
        std::string name;
    };
    const Span* SpanOf(int line) const;
    void PushSpan(Span span);

    std::string text;
    std::vector<Span> spans;
    int breaks = 0;   // line breaks in text
};

// "uniform TYPE NAME;" becomes "const TYPE NAME = VALUE;" on the same line, so a build of the program with that
// value fixed lets the compiler drop what the value switches off, and errors keep their places. False when the
// text declares no such uniform.
bool FixUniform(std::string& text, const char* type, const char* name, const std::string& value);
// A GLSL float literal that reads back as exactly this float.
std::string FloatLiteral(float value);

// A driver's info log with every line reference into `source` rewritten to "file:line". Understands the forms
// "0:LINE(COL)" (Mesa), "ERROR: 0:LINE:" (AMD, Apple, glslang) and "0(LINE) :" (NVIDIA); anything else, and
// any line outside the source, stays as the driver wrote it.
std::string MapLineReferences(const std::string& driverMessage, const ShaderSource& source);

}  // namespace ffglex
