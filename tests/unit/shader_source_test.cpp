// Program texts from named pieces: which file and line every line of the final text came from, and the
// driver's line references rewritten to those files and lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sdk/shader_source.h"
#include "shaders/composer.h"

namespace {

using ffglex::GLSLFile;
using ffglex::ShaderSource;

struct Piece {
    const char* name;
    const char* text;
};

// The where text is "name:line" for a line inside the source, and "line N" for a number outside
// it.
struct Expectation {
    int line;
    const char* where;
};

struct MappingCase {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<Expectation> expected;
};

// Built once on the first call and shared by the two tests that walk the table; the reference
// stays valid because the vector is static.
const std::vector<MappingCase>& MappingCases() {
    static const std::vector<MappingCase> cases = {
        {"pieces ending in line breaks",
         {{"a.glsl", "a1\na2\n"}, {"b.glsl", "b1\n"}, {"c.glsl", "c1\nc2\nc3\n"}},
         {{1, "a.glsl:1"}, {2, "a.glsl:2"}, {3, "b.glsl:1"}, {4, "c.glsl:1"}, {6, "c.glsl:3"}, {7, "line 7"}}},
        {"a last line without its break is shared with the next piece, which starts with a break",
         {{"a.glsl", "a1\na2"}, {"b.glsl", "\nb2\nb3\n"}},
         {{1, "a.glsl:1"}, {2, "a.glsl:2"}, {3, "b.glsl:2"}, {4, "b.glsl:3"}}},
        {"the next piece continues the open line with text",
         {{"a.glsl", "x = "}, {"b.glsl", "1;\ny;\n"}},
         {{1, "a.glsl:1"}, {2, "b.glsl:2"}}},
        {"a piece inside one line owns no line",
         {{"a.glsl", "f("}, {"b.glsl", "x"}, {"c.glsl", ");\nc2\n"}},
         {{1, "a.glsl:1"}, {2, "c.glsl:2"}}},
        {"a piece that ends at its first break hands the next line on",
         {{"a.glsl", "a"}, {"b.glsl", "b\n"}, {"c.glsl", "c1\nc2\n"}},
         {{1, "a.glsl:1"}, {2, "c.glsl:1"}, {3, "c.glsl:2"}}},
        {"empty pieces leave no trace",
         {{"a.glsl", "a1\n"}, {"e.glsl", ""}, {"b.glsl", "b1\nb2"}, {"f.glsl", ""}},
         {{1, "a.glsl:1"}, {2, "b.glsl:1"}, {3, "b.glsl:2"}, {0, "line 0"}, {4, "line 4"}}},
    };
    return cases;
}

// Takes the half-open range from..to, so equal bounds give a source with no pieces. Note that Add
// wants the text first, while Piece holds the name first.
ShaderSource Build(const std::vector<Piece>& pieces, size_t from, size_t to) {
    ShaderSource source;
    for (size_t i = from; i < to; ++i)
        source.Add(pieces[i].text, pieces[i].name);
    return source;
}

}  // namespace

TEST(ShaderSource, EveryLineNamesThePieceAndLineItCameFrom) {
    for (const MappingCase& c : MappingCases()) {
        SCOPED_TRACE(c.what);
        const ShaderSource source = Build(c.pieces, 0, c.pieces.size());
        std::string joined;
        for (const Piece& piece : c.pieces)
            joined += piece.text;
        // The text must be the plain concatenation: a separator slipped in between pieces would
        // shift every later line.
        EXPECT_EQ(source.Text(), joined);
        for (const Expectation& e : c.expected)
            EXPECT_EQ(source.Where(e.line), e.where) << "line " << e.line;
    }
}

TEST(ShaderSource, AppendingMapsAsAddingThePiecesOneByOne) {
    // Split every case at every point: the mid-line joins are where an append can go wrong.
    for (const MappingCase& c : MappingCases()) {
        const ShaderSource whole = Build(c.pieces, 0, c.pieces.size());
        for (size_t split = 0; split <= c.pieces.size(); ++split) {
            ShaderSource joined = Build(c.pieces, 0, split);
            joined.Append(Build(c.pieces, split, c.pieces.size()));
            ASSERT_EQ(joined.Text(), whole.Text());
            // Runs from 0 to one past the line count, so the answers for lines outside the text
            // must agree as well.
            for (int line = 0; line <= whole.LineCount() + 1; ++line)
                EXPECT_EQ(joined.Where(line), whole.Where(line)) << c.what << ", split " << split << ", line " << line;
        }
    }
}

TEST(ShaderSource, ALinePreservingRewriteKeepsTheOrigins) {
    ShaderSource source(GLSLFile{"a.glsl", "float x = sqrt(y);\n"});
    source.Add("float z = pow(x,\n  2.0);\n", "b.glsl");
    source.ReplaceText(RewriteSafeCalls(source.Text()));
    EXPECT_EQ(source.Text(), "float x = fxSqrt(y);\nfloat z = fxPow(x,\n  2.0);\n");
    EXPECT_EQ(source.Where(1), "a.glsl:1");
    EXPECT_EQ(source.Where(3), "b.glsl:2");

    // A rewrite that moves lines cannot keep them: the whole text is one piece from then on.
    source.ReplaceText("one line\n");
    EXPECT_EQ(source.Where(1), "<rewritten>:1");
    EXPECT_EQ(source.Where(2), "line 2");
}

TEST(ShaderSource, ListingNumbersEveryLineAndMarksEachPiece) {
    ShaderSource source("#version 410 core\n", "<head>");
    source.Add(GLSLFile{"a.glsl", "void main()\n{\n}"});
    EXPECT_EQ(source.Listing(),
              "    --- <head>\n"
              "1 1 | #version 410 core\n"
              "    --- a.glsl\n"
              "2 1 | void main()\n"
              "3 2 | {\n"
              "4 3 | }\n");
}

TEST(ShaderSourceLog, DriverLineReferencesNameFileAndLine) {
    ShaderSource source(GLSLFile{"a.glsl", "a1\na2\na3\n"});
    source.Add(GLSLFile{"b.glsl", "b1\nb2\nb3\nb4\nb5\n"});
    struct Case {
        const char* form;
        const char* message;
        const char* mapped;
    };
    // Only the string number and line are replaced; a column such as (12) stays, while in the form
    // 0(7) the brackets hold the line and go with it. A reference must not follow a digit or
    // letter, which leaves 10:5(1) and v0:5(1) alone, and references outside the source stay as
    // the driver wrote them.
    const Case cases[] = {
        {"Mesa", "0:5(12): error: `x' undeclared\n", "b.glsl:2(12): error: `x' undeclared\n"},
        {"Mesa, several lines",
         "0:1(1): error: syntax error\n0:8(3): warning: `y' used uninitialized\n",
         "a.glsl:1(1): error: syntax error\nb.glsl:5(3): warning: `y' used uninitialized\n"},
        {"Mesa preprocessor", "0:4(1): preprocessor error: #endif without #if\n",
         "b.glsl:1(1): preprocessor error: #endif without #if\n"},
        {"a reference inside the text", "0:6(1): error: `f' redeclared (first at 0:2(6))\n",
         "b.glsl:3(1): error: `f' redeclared (first at a.glsl:2(6))\n"},
        {"AMD, Apple, glslang", "ERROR: 0:4: 'x' : undeclared identifier\nERROR: 1 compilation errors.\n",
         "ERROR: b.glsl:1: 'x' : undeclared identifier\nERROR: 1 compilation errors.\n"},
        {"NVIDIA", "0(7) : error C1008: undefined variable \"x\"\n", "b.glsl:4 : error C1008: undefined variable \"x\"\n"},
        {"line past the source", "0:9(1): error: x\n", "0:9(1): error: x\n"},
        {"line zero", "0:0(1): error: x\n", "0:0(1): error: x\n"},
        {"part of a longer number or word", "10:5(1): x v0:5(1) x0(5)\n", "10:5(1): x v0:5(1) x0(5)\n"},
        {"colon form without what follows a line", "0:5 is not a reference\n", "0:5 is not a reference\n"},
        {"no line at all", "error: linking failed\n", "error: linking failed\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ffglex::MapLineReferences(c.message, source), c.mapped) << c.form;
}
