#include "framework/effect_variants.h"

#include <bitset>
#include <string>

namespace {

struct Switch {
    const char* name;
    float off;
};
// Parameters that switch a part of the effect off at one value, and that value: the 3D look, the volume
// shading, the motion reveal and the generic inertia.
const Switch kSwitches[EffectVariants::kMaxPins] = {
    {"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}, {"Motion_Mode", 0.0f}, {"Inertia", 0.0f}};

}  // namespace

void EffectVariants::Prepare(const ffglqs::Plugin& effect, const ffglex::ShaderSource& vertex,
                             const ffglex::ShaderSource& fragment) {
    pinCount = 0;
    for (const Switch& s : kSwitches)
        for (size_t p = 0; p < effect.GetParamCount(); ++p)
            if (effect.GetParamAt(p)->GetName() == s.name)
                pins[pinCount++] = Pin{s.name, s.off, effect.GetParamAt(p)};
    vertexSource = vertex;
    fragmentSource = fragment;
}

unsigned EffectVariants::Key() const {
    unsigned key = 0;
    for (int i = 0; i < pinCount; ++i)
        if (pins[i].param->GetValue() == pins[i].value)
            key |= 1u << i;
    return key;
}

ffglex::Shader* EffectVariants::Select(ffglex::BuildBudget& budget) {
    const unsigned key = Key() & limit;
    drawn = 0;
    if (key == 0)
        return nullptr;
    ffglex::Shader& build = builds[key];
    switch (build.FinishBuild(false)) {
    case ffglex::Shader::BuildState::kReady:
        drawn = key;
        return &build;
    case ffglex::Shader::BuildState::kNone:
        if (budget.Take()) {
            std::string text = fragmentSource.Text();
            for (int i = 0; i < pinCount; ++i)
                if (key & (1u << i))
                    ffglex::FixUniform(text, "float", pins[i].name, ffglex::FloatLiteral(pins[i].value));
            ffglex::ShaderSource fixed = fragmentSource;
            fixed.ReplaceText(std::move(text));
            // A driver without background compiling pays the compile now and the first draw of the build
            // (where a software rasteriser generates its code) on a later frame, not both in one.
            build.StartBuild(vertexSource, fixed);
        }
        break;
    default:
        break;
    }
    // Meanwhile the ready build fixing the most of these parameters, and only these: the more it fixes, the
    // less it runs.
    ffglex::Shader* best = nullptr;
    int bestFixed = 0;
    for (unsigned other = 1; other < (1u << pinCount); ++other) {
        if ((other & ~key) != 0 || other == key || builds[other].State() != ffglex::Shader::BuildState::kReady)
            continue;
        const int fixed = static_cast<int>(std::bitset<kMaxPins>(other).count());
        if (fixed > bestFixed) {
            best = &builds[other];
            bestFixed = fixed;
            drawn = other;
        }
    }
    return best;
}

void EffectVariants::Release() {
    for (ffglex::Shader& build : builds)
        build.FreeGLResources();
}
