// The shader composer and its call rewriter on arbitrary texts: no crash, no endless loop, rewriting is
// complete (no guarded built-in is left called) and therefore idempotent, and the framework's own texts come
// out the same whatever effect text stands between them.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "generated/embedded_glsl.h"
#include "shaders/composer.h"

namespace {

const char* const kGuardedNames[] = {"smoothstep", "normalize", "sqrt", "pow", "atan", "log2", "log"};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckRewrite(const std::string& text) {
    const std::string once = RewriteSafeCalls(text);
    FuzzRequire(RewriteSafeCalls(once) == once, "rewriting twice differs from rewriting once");
    for (const char* name : kGuardedNames) {
        std::string probe = once;
        ReplaceCalls(probe, name, "#");
        FuzzRequire(probe == once, std::string("a call of ") + name + " survived the rewrite");
    }
}

void CheckComposition(const std::string& source, uint8_t switchBits) {
    EffectShaderSwitches switches;
    switches.make3D = (switchBits & 1) != 0;
    switches.motionReveal = (switchBits & 2) != 0;
    switches.pre = (switchBits & 4) != 0;
    switches.state = (switchBits & 8) != 0;
    const ComposedEffectShader composed = ComposeEffectShaderTexts(source.c_str(), switches);

    static const std::string library =
        std::string(kSafeMathGLSL.text) + kSharedGLSL.text + RewriteSafeCalls(kCommonLibraryGLSL.text);
    static const std::string main = RewriteSafeCalls(kGeneratedMainGLSL.text);
    FuzzRequire(composed.effect.find(library) != std::string::npos, "the library text depends on the effect text");
    FuzzRequire(EndsWith(composed.effect, main), "the generated main depends on the effect text");
    FuzzRequire(composed.pre.empty() != switches.pre, "the pre variant does not follow its switch");
    FuzzRequire(composed.state.empty() != switches.state, "the state variant does not follow its switch");
    if (switches.pre)
        FuzzRequire(composed.pre.find(library) != std::string::npos, "the pre variant lost the library");
    if (switches.state)
        FuzzRequire(composed.state.find(library) != std::string::npos, "the state variant lost the library");
}

// Any name and replacement: the loop ends, and renaming a name to itself changes nothing.
void CheckArbitraryRule(FuzzBytes& bytes, const std::string& text) {
    const std::string name = bytes.Text(12);
    const std::string replacement = bytes.Text(12);
    std::string renamed = text;
    ReplaceCalls(renamed, name, replacement);
    std::string same = text;
    ReplaceCalls(same, name, name);
    FuzzRequire(same == text, "renaming a call to its own name changed the text");
}

}  // namespace

// The first byte holds the composition switches and the rest is the effect text; the arbitrary rule reads its
// name and replacement from the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes(data, size);
    const uint8_t switchBits = bytes.U8();
    const size_t textStart = size > 1 ? 1 : size;
    const std::string text(reinterpret_cast<const char*>(data) + textStart, size - textStart);

    CheckRewrite(text);
    CheckComposition(text, switchBits);
    CheckArbitraryRule(bytes, text);
    return 0;
}
