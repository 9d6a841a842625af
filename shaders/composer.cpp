#include "shaders/composer.h"

#include <string>
#include <utility>

#include "generated/embedded_glsl.h"

// The three framework texts every effect program is built from:
//
// shaders/safe_math.glsl: guarded versions of the GLSL built-ins whose results are undefined or infinite at
// their edges. The composer rewrites every call of those built-ins in the library, the effect and the generated
// main into these, so this block itself must never pass through the rewriter: its bodies call the real
// built-ins. Only the overloads it defines exist on purpose: a rewritten call with other argument types fails to
// compile instead of silently picking a guard that does not fit. Each float version stands before the overloads
// that call it.
//
// shaders/common_library.glsl: the OrvFX common library, the vocabulary every effect program shares. It stands
// after the safe-math block and before the effect source, and passes through the safe-call rewriter with them,
// so its smoothstep, normalize, sqrt and pow calls reach the guarded versions. GLSL wants every function before
// its callers, which fixes its order; the 3D look and the physics helpers at its end build on everything above
// them. Besides its own uniforms it reads the SDK's "resolution", "time" and "inputTexture" and the framework's
// parameter uniforms "Scope", "Mask_Source", "Luma_Key" and "Inertia", all declared before it.
//
// shaders/generated_main.glsl: the real entry point of every effect program, placed after the effect source so
// that the effect's main, renamed "fxMainOrv", is declared before it. The three optional steps are compiled in or
// out by the switch macros of the defines block; their parameters only decide at run time whether a compiled
// step acts. "i_uv" there is the vertex output itself: the composer redirects it to fxUV only inside the effect
// source.
//
// Each text starts with a line break, so it starts on a fresh line whatever stands before it.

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

// The safe-math block and what the library shares with the framework's own passes, then the rewritten pieces.
// The rewrite runs over the pieces joined, exactly as over one text, and keeps every line where it was, so each
// line still knows its piece.
ffglex::ShaderSource Assemble(std::string header, ffglex::ShaderSource rewrittenPart) {
    rewrittenPart.ReplaceText(RewriteSafeCalls(rewrittenPart.Text()));
    ffglex::ShaderSource program;
    program.Add(std::move(header), "<defines>").Add(kSafeMathGLSL).Add(kSharedGLSL).Append(rewrittenPart);
    return program;
}

// A variant runs the effect's own function of that name over the picture instead of its main; the switch
// macros of the main program stay undefined (0 in #if) and the generated main is left out.
ffglex::ShaderSource ComposeVariant(const std::string& source, const std::string& sourceName, const char* macro,
                                    const char* function, const char* low) {
    std::string effect = source;
    RenameFirstEntryPoint(effect, "void fxUnusedMainOrv()");
    const std::string variantMain = std::string("\nvoid main() { fragColor = clamp( ") + function +
                                    "( i_uv / maxUV ), " + low + ", vec4( 65000.0 ) ); }\n";
    std::string header = std::string("#define ") + macro + " 1\n";
    header += "vec2 fxUV;\n";
    header += "vec2 fxUV0;\n";
    header += "uniform sampler2D revealField;\n";
    ffglex::ShaderSource part(kCommonLibraryGLSL);
    part.Add(std::move(effect), sourceName).Add(variantMain, "<variant main>");
    return Assemble(std::move(header), std::move(part));
}

// A look-field program: the library and the look main (analysis/look_fields.glsl) in the form `form` (FX_LOOK);
// neither the effect nor the generated main.
ffglex::ShaderSource ComposeLook(int form) {
    std::string header = "#define FX_LOOK " + std::to_string(form) + "\n";
    header += "vec2 fxUV;\n";
    header += "vec2 fxUV0;\n";
    header += "uniform sampler2D revealField;\n";
    ffglex::ShaderSource part(kCommonLibraryGLSL);
    part.Add(kLookFieldsGLSL);
    return Assemble(std::move(header), std::move(part));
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
    return ComposeEffectShaderTexts(ffglex::GLSLFile{"<effect>", source}, switches);
}

ComposedEffectShader ComposeEffectShaderTexts(const ffglex::GLSLFile& source, const EffectShaderSwitches& switches) {
    const std::string original = source.text ? source.text : "";
    const std::string sourceName = source.name ? source.name : "<effect>";
    ComposedEffectShader composed;

    // An effect that reads body velocity or the spring displacement itself handles the physics itself; the
    // search runs over the untouched text, comments included.
    composed.genericInertia =
        original.find("bodyVel") == std::string::npos && original.find("inertia") == std::string::npos;

    composed.volumeLook = original.find("vol3D") != std::string::npos;
    composed.studioLook =
        original.find("make3DPM") != std::string::npos || original.find("rimTube3") != std::string::npos;
    for (int form = 0; form < 2; ++form)
        composed.lookSources[form] = ComposeLook(form + 1);

    std::string effect = original;
    RenameFirstEntryPoint(effect, "void fxMainOrv()");
    // Plain substring replacement, no word test: the effect must read the displaced coordinate everywhere.
    ReplaceAll(effect, "i_uv", "fxUV");

    // The safe-math block stays outside the rewrite, or its guards would call themselves.
    ffglex::ShaderSource part(kCommonLibraryGLSL);
    part.Add(std::move(effect), sourceName).Add(kGeneratedMainGLSL);
    composed.effectSource =
        Assemble(DefinesBlock(composed.genericInertia, switches.make3D, switches.motionReveal), std::move(part));
    composed.effect = composed.effectSource.Text();

    if (switches.pre) {
        composed.preSource = ComposeVariant(original, sourceName, "FX_PRE", "fxPre", "vec4( -65000.0 )");
        composed.pre = composed.preSource.Text();
    }
    if (switches.state) {
        composed.stateSource = ComposeVariant(original, sourceName, "FX_STATE", "fxState", "vec4( 0.0 )");
        composed.state = composed.stateSource.Text();
    }
    return composed;
}
