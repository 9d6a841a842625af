#include "shaders/composer.h"

#include "shaders/common_library_glsl.h"
#include "shaders/generated_main_glsl.h"
#include "shaders/safe_math_glsl.h"

namespace {

// Rewriting rules. Every replacement has an upper-case letter after "fx", so no rule matches its own output
// or another rule's. The call test keeps the short names off longer identifiers: "log" is not followed by "("
// in "log2(", and "sqrt" inside "inversesqrt" fails the word-start test, so inversesqrt stays the built-in.
struct SafeCallRule {
    const char* name;
    const char* replacement;
};
const SafeCallRule kSafeCallRules[] = {
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
};

const char kEntryPoint[] = "void main()";

// ASCII only, on purpose: the locale must not decide what a GLSL identifier is.
bool ContinuesIdentifier(char c) {
    return c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void RenameFirstEntryPoint(std::string& text, const char* newSignature) {
    const size_t at = text.find(kEntryPoint);
    if (at != std::string::npos)
        text.replace(at, sizeof(kEntryPoint) - 1, newSignature);
}

std::string DefinesBlock(bool genericInertia, bool make3D, bool motionReveal) {
    std::string block;
    block += std::string("#define FX_GENERIC_INERTIA ") + (genericInertia ? "1" : "0") + "\n";
    block += std::string("#define FX_MAKE_3D ") + (make3D ? "1" : "0") + "\n";
    block += std::string("#define FX_MOTION_REVEAL ") + (motionReveal ? "1" : "0") + "\n";
    block += "vec2 fxUV;\n";
    block += "vec2 fxUV0;\n";
    block += "uniform sampler2D revealField;\n";
    return block;
}

// A variant runs the effect's own function of that name over the picture instead of its main; the switch
// macros of the main program stay undefined (0 in #if) and the generated main is left out.
std::string ComposeVariant(const std::string& source, const char* macro, const char* function, const char* low) {
    std::string effect = source;
    RenameFirstEntryPoint(effect, "void fxUnusedMainOrv()");
    const std::string variantMain = std::string("\nvoid main() { fragColor = clamp( ") + function +
                                    "( i_uv / maxUV ), " + low + ", vec4( 65000.0 ) ); }\n";
    std::string header = std::string("#define ") + macro + " 1\n";
    header += "vec2 fxUV;\n";
    header += "vec2 fxUV0;\n";
    header += "uniform sampler2D revealField;\n";
    return header + kSafeMathGLSL + RewriteSafeCalls(kCommonLibraryGLSL + effect + variantMain);
}

}  // namespace

void ReplaceCalls(std::string& text, const std::string& name, const std::string& replacement) {
    if (name.empty())
        return;
    size_t at = text.find(name);
    while (at != std::string::npos) {
        const size_t end = at + name.size();
        const bool wordStart = at == 0 || !ContinuesIdentifier(text[at - 1]);
        bool call = false;
        if (wordStart && end < text.size()) {
            // Blanks and tabs may stand before the parenthesis; a line break may not.
            size_t next = end;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                ++next;
            call = next < text.size() && text[next] == '(';
        }
        if (wordStart && call) {
            text.replace(at, name.size(), replacement);
            at = text.find(name, at + replacement.size());
        } else {
            at = text.find(name, at + 1);
        }
    }
}

std::string RewriteSafeCalls(const std::string& text) {
    std::string rewritten = text;
    for (const SafeCallRule& rule : kSafeCallRules)
        ReplaceCalls(rewritten, rule.name, rule.replacement);
    return rewritten;
}

ComposedEffectShader ComposeEffectShaderTexts(const char* source, const EffectShaderSwitches& switches) {
    const std::string original = source ? source : "";
    ComposedEffectShader composed;

    // An effect that reads body velocity or the spring displacement itself handles the physics itself; the
    // search runs over the untouched text, comments included.
    composed.genericInertia =
        original.find("bodyVel") == std::string::npos && original.find("inertia") == std::string::npos;

    std::string effect = original;
    RenameFirstEntryPoint(effect, "void fxMainOrv()");
    // Plain substring replacement, no word test: the effect must read the displaced coordinate everywhere.
    ReplaceAll(effect, "i_uv", "fxUV");

    // The safe-math block stays outside the rewrite, or its guards would call themselves.
    composed.effect = DefinesBlock(composed.genericInertia, switches.make3D, switches.motionReveal) +
                      kSafeMathGLSL + RewriteSafeCalls(kCommonLibraryGLSL + effect + kGeneratedMainGLSL);

    if (switches.pre)
        composed.pre = ComposeVariant(original, "FX_PRE", "fxPre", "vec4( -65000.0 )");
    if (switches.state)
        composed.state = ComposeVariant(original, "FX_STATE", "fxState", "vec4( 0.0 )");
    return composed;
}
