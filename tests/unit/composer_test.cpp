/*
 * Checks how GLSL effect text is rewritten and assembled into complete programs, by comparing
 * strings; no test makes a GL context or compiles a shader. The first tests pin the call rewriting
 * on small inputs, and the later ones then use RewriteSafeCalls to build the text they expect from
 * the composer, so a fault in the rewriting itself shows up in the early tests. Expected programs
 * are built by joining the header, the embedded library blocks and the effect in order. The last
 * test goes the other way: it starts from composed lines and traces them back to their files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generated/embedded_glsl.h"
#include "plugin/tintward.h"
#include "shaders/composer.h"

namespace {

// One row of a rewriting table; what labels the row in a failure message, so a broken rule can be
// told apart from its neighbours.
struct RewriteCase {
    const char* what;
    const char* input;
    const char* expected;
};

// The search resumes one character after each match, not after its end, so overlapping matches
// count too: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A final newline ends the last line and does not open an empty one: "a\nb\n" gives two lines,
// "\n" gives one empty line and "" gives none. The origin test relies on this when it compares the
// size with LineCount().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Plain substring replacement that ignores identifier boundaries. The search resumes behind the
// inserted text, so a replacement containing from is not replaced again. from must not be empty:
// an empty string matches at each position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The header expected at the start of a composed effect. Switches that are off are still written,
// with the value 0, so Defines(1, 0, 0) holds three #define lines. The declarations after them
// come before the library blocks, which puts fxUV in scope for the effect code that is redirected
// to it.
std::string Defines(int genericInertia, int make3D, int motionReveal) {
    return "#define FX_GENERIC_INERTIA " + std::to_string(genericInertia) + "\n#define FX_MAKE_3D " +
           std::to_string(make3D) + "\n#define FX_MOTION_REVEAL " + std::to_string(motionReveal) +
           "\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
}

}  // namespace

// A name counts as a call when no identifier character or dot stands before it and an opening
// parenthesis follows, with only blanks or tabs between. A line break in between stops the match.
// In "sqrt sqrt(x)" the first name is followed by a blank and then an s, so it stays and the scan
// goes on to the second.
TEST(ComposerReplaceCalls, OneRuleOverTheWholeText) {
    const RewriteCase cases[] = {
        {"at text start", "sqrt(x)", "fxSqrt(x)"},
        {"after an operator", "a=sqrt(x)*sqrt(y)", "a=fxSqrt(x)*fxSqrt(y)"},
        {"nested", "sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
        {"blanks and tabs before the parenthesis stay", "y = sqrt \t (x);", "y = fxSqrt \t (x);"},
        {"line break before the parenthesis", "y = sqrt\n(x);", "y = sqrt\n(x);"},
        {"blank then line break", "y = sqrt \n(x);", "y = sqrt \n(x);"},
        {"name ends the text", "y = sqrt", "y = sqrt"},
        {"blanks up to the end", "y = sqrt  \t", "y = sqrt  \t"},
        {"longer identifier after", "sqrtf(x) + sqrt_2(x)", "sqrtf(x) + sqrt_2(x)"},
        {"inversesqrt", "inversesqrt(x)", "inversesqrt(x)"},
        {"identifier ending in the name", "mysqrt(x) + _sqrt(x) + v2sqrt(x)", "mysqrt(x) + _sqrt(x) + v2sqrt(x)"},
        {"after a dot", "v.sqrt(x)", "v.sqrt(x)"},
        {"first fails, second passes", "sqrt sqrt(x)", "sqrt fxSqrt(x)"},
        {"comments are not special", "// sqrt(x)\n", "// fxSqrt(x)\n"},
        {"no occurrence", "float x = 1.0;", "float x = 1.0;"},
        {"empty text", "", ""},
    };
    for (const RewriteCase& c : cases) {
        std::string text = c.input;
        ReplaceCalls(text, "sqrt", "fxSqrt");
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(ComposerReplaceCalls, ResumesAfterTheReplacement) {
    // A replacement that contains its own name must not be matched again, or the rule would never finish.
    std::string text = "f(1) + f(2)";
    // After the first replacement the text reads "f f(1) + f(2)", where the inserted second f
    // again stands before a parenthesis. Only a scan that continues behind the inserted text gets
    // on to f(2).
    ReplaceCalls(text, "f", "f f");
    EXPECT_EQ(text, "f f(1) + f f(2)");
}

// The replacement names are left alone for two reasons: the match is case-sensitive, so "Sqrt" is
// not "sqrt", and the fx prefix is made of identifier characters. log and log2 stay apart because
// the character after log in "log2(" is a 2, not a parenthesis.
TEST(ComposerRewriteSafeCalls, SevenRulesInOrder) {
    const RewriteCase cases[] = {
        {"smoothstep", "smoothstep(a, b, x)", "fxSmoothstep(a, b, x)"},
        {"normalize", "normalize(v)", "fxNormalize(v)"},
        {"pow", "pow(a, b)", "fxPow(a, b)"},
        {"atan", "atan(y, x) + atan(t)", "fxAtan(y, x) + fxAtan(t)"},
        {"log2 is its own rule, log never touches it", "log2(x)", "fxLog2(x)"},
        {"log next to log2", "log(x)+log2(y)+log (z)", "fxLog(x)+fxLog2(y)+fxLog (z)"},
        {"inversesqrt stays", "inversesqrt(x)", "inversesqrt(x)"},
        {"prefixed identifiers stay", "_pow(a, b) + mysqrt(x) + power(x)", "_pow(a, b) + mysqrt(x) + power(x)"},
        {"member-like use stays", "s.log(x)", "s.log(x)"},
        {"other built-ins stay", "exp(x) + length(v) + exp2(x)", "exp(x) + length(v) + exp2(x)"},
        {"output is left alone", "fxSqrt(fxPow(a, b)) + fxLog2(fxLog(x))", "fxSqrt(fxPow(a, b)) + fxLog2(fxLog(x))"},
        {"nested mixed", "sqrt(pow(normalize(v).x, 2.0))", "fxSqrt(fxPow(fxNormalize(v).x, 2.0))"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(RewriteSafeCalls(c.input), c.expected) << c.what;
}

TEST(ComposerRewriteSafeCalls, RewritingTwiceEqualsOnce) {
    const std::string once = RewriteSafeCalls(kCommonLibraryGLSL.text);
    // Makes sure the library holds at least one call to rewrite; without that the equality below
    // would hold even if the function did nothing.
    EXPECT_NE(once, std::string(kCommonLibraryGLSL.text));
    EXPECT_EQ(RewriteSafeCalls(once), once);
    const std::string tintward = RewriteSafeCalls(kVuvuTintwardGLSL.text);
    EXPECT_EQ(RewriteSafeCalls(tintward), tintward);
}

// The composer joins blocks end to end, so a leading newline keeps a block's first line from
// running on from the last line of the block before, where it could end up inside a // comment or
// a directive.
TEST(ComposerTexts, EachBlockStartsOnAFreshLine) {
    for (const char* text :
         {kSafeMathGLSL.text, kSharedGLSL.text, kCommonLibraryGLSL.text, kGeneratedMainGLSL.text,
          kVuvuTintwardGLSL.text})
        ASSERT_EQ(text[0], '\n');
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // tests below use the same form.
    EXPECT_EQ(std::string(kVuvuTintwardGLSL.text).rfind("\n\n//", 0), 0u);
    EXPECT_NE(std::string(kVuvuTintwardGLSL.text).find("// end VUVU helpers"), std::string::npos);
    // The composer renames only the first "void main()" it finds, so a second one in the effect
    // would clash with the generated main.
    EXPECT_EQ(CountOf(kVuvuTintwardGLSL.text, "void main()"), 1u);
}

TEST(ComposerCompose, BlocksInOrderWithOnlyTheEffectRedirected) {
    // multi_uv contains i_uv, and the expected text has multfxUV: the redirection is a substring
    // replacement without identifier boundaries. An effect identifier that ends in i_uv is
    // therefore renamed too, though consistently wherever it appears in the effect.
    const char* source = "\nvec2 multi_uv;\nvoid main() { fragColor = vec4(sqrt(i_uv.x)); }\n";
    const std::string effect = "\nvec2 multfxUV;\nvoid fxMainOrv() { fragColor = vec4(fxSqrt(fxUV.x)); }\n";
    EffectShaderSwitches switches;
    switches.make3D = true;
    const ComposedEffectShader composed = ComposeEffectShaderTexts(source, switches);

    // The library and the generated main keep their own i_uv; the safe-math block is never rewritten.
    const std::string expected = Defines(1, 1, 0) + kSafeMathGLSL.text + kSharedGLSL.text + RewriteSafeCalls(kCommonLibraryGLSL.text) +
                                 effect + RewriteSafeCalls(kGeneratedMainGLSL.text);
    EXPECT_EQ(composed.effect, expected);
    EXPECT_NE(composed.effect.find("return sqrt(max(x, 0.0));"), std::string::npos);
    // The pre and state programs are composed only when their switches ask for them; otherwise
    // their texts stay empty.
    EXPECT_TRUE(composed.pre.empty());
    EXPECT_TRUE(composed.state.empty());
}

TEST(ComposerCompose, TintwardDefinesAndRepeatability) {
    EffectShaderSwitches switches;
    switches.make3D = true;
    switches.motionReveal = true;
    const ComposedEffectShader first = ComposeEffectShaderTexts(kVuvuTintwardGLSL.text, switches);
    const ComposedEffectShader second = ComposeEffectShaderTexts(kVuvuTintwardGLSL.text, switches);

    EXPECT_TRUE(first.genericInertia);
    EXPECT_EQ(first.effect.rfind(Defines(1, 1, 1) + kSafeMathGLSL.text, 0), 0u);
    EXPECT_EQ(first.effect, second.effect);
    // Counting with "void" in front finds the definition alone, not the call that the generated
    // main makes.
    EXPECT_EQ(CountOf(first.effect, "void fxMainOrv()"), 1u);
    EXPECT_EQ(CountOf(first.effect, "void main()"), 1u);  // the generated one
    EXPECT_TRUE(first.pre.empty());
    EXPECT_TRUE(first.state.empty());
}

TEST(ComposerCompose, SwitchesReachTheDefines) {
    EffectShaderSwitches switches;
    EXPECT_EQ(ComposeEffectShaderTexts("void main() {}", switches).effect.rfind(Defines(1, 0, 0), 0), 0u);
    switches.motionReveal = true;
    EXPECT_EQ(ComposeEffectShaderTexts("void main() {}", switches).effect.rfind(Defines(1, 0, 1), 0), 0u);
}

// The results fit a case-sensitive substring search for "inertia" and "bodyVel" in the effect
// source: bodyVelP and inertiaD switch the generic inertia off, and so does a mere mention in a
// comment, while Inertia, INERTIA and bodyvel do not. Rewording a comment in an effect can thus
// change FX_GENERIC_INERTIA.
TEST(ComposerCompose, GenericInertiaFollowsTheUntouchedSource) {
    struct Case {
        const char* source;
        bool genericInertia;
    };
    const Case cases[] = {
        {"void main() {}", true},
        {"// follows the body with inertia\nvoid main() {}", false},
        {"void main() { float k = Inertia; }", true},
        {"void main() { vec2 v = bodyVel(uv); }", false},
        {"void main() { vec2 v = bodyVelP(uv); }", false},
        {"void main() { vec2 v = inertiaD(uv); }", false},
        {"void main() { float bodyvel = 0.0; }", true},
        {"#define INERTIA 1\nvoid main() {}", true},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeEffectShaderTexts(c.source, EffectShaderSwitches{}).genericInertia, c.genericInertia)
            << c.source;
}

// The entry point must be spelt exactly "void main()". Another spacing or a void parameter list
// leaves the text as it was, without an error from the composer, and a second main keeps its name.
TEST(ComposerCompose, OnlyTheFirstExactEntryPointIsRenamed) {
    struct Case {
        const char* source;
        const char* effect;
    };
    const Case cases[] = {
        {"void main() {}\nvoid main() {}\n", "void fxMainOrv() {}\nvoid main() {}\n"},
        {"void main( ) {}\n", "void main( ) {}\n"},
        {"void  main() {}\n", "void  main() {}\n"},
        {"void main(void) {}\n", "void main(void) {}\n"},
        {"void effect() {}\n", "void effect() {}\n"},
    };
    for (const Case& c : cases) {
        const ComposedEffectShader composed = ComposeEffectShaderTexts(c.source, EffectShaderSwitches{});
        const std::string expected = Defines(1, 0, 0) + kSafeMathGLSL.text + kSharedGLSL.text +
                                     RewriteSafeCalls(kCommonLibraryGLSL.text) + c.effect +
                                     RewriteSafeCalls(kGeneratedMainGLSL.text);
        EXPECT_EQ(composed.effect, expected) << c.source;
    }
}

TEST(ComposerCompose, NullSourceComposesLikeAnEmptyOne) {
    const ComposedEffectShader fromNull = ComposeEffectShaderTexts(nullptr, EffectShaderSwitches{});
    const ComposedEffectShader fromEmpty = ComposeEffectShaderTexts("", EffectShaderSwitches{});
    EXPECT_EQ(fromNull.effect, fromEmpty.effect);
    EXPECT_TRUE(fromNull.genericInertia);
    // The generated main's calls only: nothing to rename.
    EXPECT_EQ(CountOf(fromNull.effect, "fxMainOrv"), CountOf(kGeneratedMainGLSL.text, "fxMainOrv"));
}

// A variant has a main of its own, so the effect's main becomes fxUnusedMainOrv and the generated
// main is left out. i_uv is not redirected to fxUV here, and the three switch defines give way to
// a single FX_PRE or FX_STATE. The clamps differ: a component of -3 passes through pre but becomes
// 0 in state, and 70000 becomes 65000 in both.
TEST(ComposerCompose, VariantsRunTheEffectFunctionOverThePicture) {
    const char* source =
        "\nvec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.0)); }\n"
        "vec4 fxState(vec2 uv) { return vec4(i_uv, 0.0, 1.0); }\n"
        "void main() { fragColor = fxPre(i_uv); }\n";
    // Rewriting the joined text equals rewriting it block by block, because a match cannot span
    // the newline at the start of a block.
    const std::string effect =
        RewriteSafeCalls(std::string(kCommonLibraryGLSL.text) +
                         "\nvec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.0)); }\n"
                         "vec4 fxState(vec2 uv) { return vec4(i_uv, 0.0, 1.0); }\n"
                         "void fxUnusedMainOrv() { fragColor = fxPre(i_uv); }\n");
    const std::string header = "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";

    EffectShaderSwitches switches;
    switches.make3D = true;
    switches.motionReveal = true;
    switches.pre = true;
    const ComposedEffectShader preOnly = ComposeEffectShaderTexts(source, switches);
    EXPECT_EQ(preOnly.pre, "#define FX_PRE 1\n" + header + kSafeMathGLSL.text + kSharedGLSL.text + effect +
                               "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), "
                               "vec4( 65000.0 ) ); }\n");
    EXPECT_TRUE(preOnly.state.empty());

    switches.pre = false;
    switches.state = true;
    const ComposedEffectShader stateOnly = ComposeEffectShaderTexts(source, switches);
    EXPECT_TRUE(stateOnly.pre.empty());
    EXPECT_EQ(stateOnly.state, "#define FX_STATE 1\n" + header + kSafeMathGLSL.text + kSharedGLSL.text + effect +
                                   "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), "
                                   "vec4( 65000.0 ) ); }\n");
    // The main program is unaffected by the variants.
    EXPECT_EQ(stateOnly.effect, preOnly.effect);
}

TEST(ComposerCompose, EveryLineNamesTheFileAndLineItCameFrom) {
    // Each line of a composed text, looked up in the file its origin names, must be that file's line as the
    // composer writes it (rewritten calls; in the effect, the redirected coordinate and the renamed main).
    const ffglex::GLSLFile effectFile{"tests/effect.glsl",
                                      "\nvec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.0)); }\n"
                                      "vec4 fxState(vec2 uv) { return vec4(sqrt(uv.y)); }\n"
                                      "void main()\n{\n    fragColor = vec4(i_uv, 0.0, 1.0);\n}\n"};
    EffectShaderSwitches switches;
    switches.make3D = true;
    switches.pre = true;
    switches.state = true;
    const ComposedEffectShader composed = ComposeEffectShaderTexts(effectFile, switches);
    VUVU_Tintward plugin;
    // The effect source as the plugin extends it, with the SDK header, inputs and parameters among
    // its pieces. Its origins must still be right after that text has shifted the effect's lines
    // down.
    const ffglex::ShaderSource asCompiled = plugin.BuildFragmentSource(composed.effectSource);

    auto fileText = [&](const std::string& name) -> const char* {
        if (name == effectFile.name)
            return effectFile.text;
        for (size_t i = 0; i < kEmbeddedGLSLFileCount; ++i)
            if (name == kEmbeddedGLSLFiles[i]->name)
                return kEmbeddedGLSLFiles[i]->text;
        return nullptr;
    };
    // Pieces written by code rather than read from an embedded file. They have no file line to
    // compare with, so the loop below skips them after noting their names.
    const std::vector<std::string> generated = {"<sdk header>", "<inputs>", "<parameters>", "<defines>",
                                                "<variant main>"};
    for (const ffglex::ShaderSource* source :
         {&composed.effectSource, &composed.preSource, &composed.stateSource, &asCompiled}) {
        const std::vector<std::string> lines = Lines(source->Text());
        ASSERT_EQ(static_cast<int>(lines.size()), source->LineCount());
        std::vector<std::string> namesSeen;
        for (int line = 1; line <= source->LineCount(); ++line) {
            const std::string where = source->Where(line);
            // The line number follows the last colon, so a colon within the name does no harm.
            // Numbers count from 1, hence the pieceLine - 1 below.
            const size_t colon = where.rfind(':');
            ASSERT_NE(colon, std::string::npos) << where;
            const std::string name = where.substr(0, colon);
            const int pieceLine = std::stoi(where.substr(colon + 1));
            // Noted before the generated pieces are skipped, since the check after the loop also
            // looks for "<defines>".
            if (std::find(namesSeen.begin(), namesSeen.end(), name) == namesSeen.end())
                namesSeen.push_back(name);
            if (std::find(generated.begin(), generated.end(), name) != generated.end())
                continue;
            const char* text = fileText(name);
            ASSERT_NE(text, nullptr) << where;
            const std::vector<std::string> fileLines = Lines(text);
            ASSERT_LE(pieceLine, static_cast<int>(fileLines.size())) << where;
            std::string expected = fileLines[static_cast<size_t>(pieceLine - 1)];
            if (name == effectFile.name) {
                expected = Replaced(expected, "void main()", source == &composed.effectSource || source == &asCompiled
                                                                 ? "void fxMainOrv()"
                                                                 : "void fxUnusedMainOrv()");
                if (source == &composed.effectSource || source == &asCompiled)
                    expected = Replaced(expected, "i_uv", "fxUV");
            }
            // The shared block passes through the rewriting here, while the tests above expect it
            // unchanged. Both hold only as long as its text contains no call that the rules would
            // alter.
            if (name != kSafeMathGLSL.name)
                expected = RewriteSafeCalls(expected);
            EXPECT_EQ(lines[static_cast<size_t>(line - 1)], expected) << "line " << line << " from " << where;
        }
        // Guards the loop above against passing emptily: if origins named only generated pieces,
        // no line would have been compared at all.
        for (const char* name :
             {"<defines>", kSafeMathGLSL.name, kSharedGLSL.name, kCommonLibraryGLSL.name, effectFile.name})
            EXPECT_NE(std::find(namesSeen.begin(), namesSeen.end(), name), namesSeen.end()) << name;
    }
    EXPECT_EQ(asCompiled.Where(1), "<sdk header>:1");
    // Shows that the compared effect lines really had calls rewritten, as the file itself says
    // pow(uv.x, 2.0).
    EXPECT_NE(composed.effectSource.Text().find("fxPow(uv.x, 2.0)"), std::string::npos);
}
