#include "framework/effect_variants.h"

#include <bitset>
#include <string>

#include "sdk/background_compile.h"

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
    inertiaPin = -1;
    for (const Switch& s : kSwitches)
        for (size_t p = 0; p < effect.GetParamCount(); ++p)
            if (effect.GetParamAt(p)->GetName() == s.name) {
                if (std::string(s.name) == "Inertia")
                    inertiaPin = pinCount;
                pins[pinCount++] = Pin{s.name, s.off, effect.GetParamAt(p)};
            }
    vertexSource = vertex;
    fragmentSource = fragment;
    specialise = ffglex::DriverCompilesInBackground();
}

unsigned EffectVariants::Key() const {
    unsigned key = 0;
    for (int i = 0; i < pinCount; ++i)
        if (pins[i].param->FrameValue() == pins[i].value)
            key |= 1u << i;
    return key;
}

ffglex::ShaderSource EffectVariants::FixedSource(unsigned key) const {
    std::string text = fragmentSource.Text();
    for (int i = 0; i < pinCount; ++i)
        if (key & (1u << i))
            ffglex::FixUniform(text, "float", pins[i].name, ffglex::FloatLiteral(pins[i].value));
    ffglex::ShaderSource fixed = fragmentSource;
    fixed.ReplaceText(std::move(text));
    return fixed;
}

ffglex::Shader* EffectVariants::Select(ffglex::BuildBudget& budget) {
    drawn = 0;
    if (!specialise)
        return nullptr;
    // A build started for other parameters may finish now and stand in for these. Polled before this frame's
    // steps: a link is asked about on a later frame, never right after it was issued.
    for (unsigned key = 1; key < (1u << pinCount); ++key)
        builds[key].FinishBuild(false);
    const unsigned key = Key() & limit;
    return Choose(key, 0, budget, drawn);
}

ffglex::Shader* EffectVariants::SelectWithoutInertia(ffglex::BuildBudget& budget) {
    drawnWithoutInertia = 0;
    if (!specialise || inertiaPin < 0)
        return nullptr;
    const unsigned bit = 1u << inertiaPin;
    const unsigned key = Key();
    if ((key & bit) || !((key | bit) & limit & bit))
        return nullptr;
    return Choose((key | bit) & limit, bit, budget, drawnWithoutInertia);
}

ffglex::Shader* EffectVariants::Choose(unsigned key, unsigned required, ffglex::BuildBudget& budget,
                                       unsigned& chosen) {
    if (key != 0) {
        ffglex::Shader& wanted = builds[key];
        if (wanted.State() == ffglex::Shader::BuildState::kNone)
            budget.Spend([&] { wanted.StartBuild(vertexSource, FixedSource(key)); });
        if (wanted.NeedsStep())
            budget.Spend([&] { wanted.AdvanceBuild(); });
    }
    // Then one started for other parameters and left before its link, so that it does not sit half made.
    for (unsigned other = 1; other < (1u << pinCount) && budget.Available(); ++other)
        if (builds[other].NeedsStep())
            budget.Spend([&] { builds[other].AdvanceBuild(); });
    if (key == 0)
        return nullptr;

    // The ready build fixing the most of these parameters, and only these: the more it fixes, the less it runs.
    // One that has not drawn yet draws only when the frame can pay for its first draw.
    ffglex::Shader* best = nullptr;
    int bestFixed = 0;
    for (unsigned other = key;; other = (other - 1) & key) {
        if (other == 0)
            break;
        ffglex::Shader& build = builds[other];
        const int fixed = static_cast<int>(std::bitset<kMaxPins>(other).count());
        if ((other & required) == required && build.State() == ffglex::Shader::BuildState::kReady &&
            fixed > bestFixed && (build.Drawn() || budget.Available())) {
            best = &build;
            bestFixed = fixed;
            chosen = other;
        }
    }
    if (best && !best->Drawn()) {
        budget.Take();
        best->MarkDrawn();
    }
    return best;
}

void EffectVariants::Release() {
    for (ffglex::Shader& build : builds)
        build.FreeGLResources();
}
