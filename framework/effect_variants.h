#pragma once
// Builds of the effect program specialised to the parameters as they stand. Where a parameter sits at the value
// that switches a part of the effect off ("Studio_3D" 0, "Volume_3D" 0, "Motion_Mode" "No Motion", "Inertia" 0),
// a build that declares it a constant of that value instead of a uniform lets the compiler drop the part. A
// CPU rasteriser runs every side of every branch, even one on a uniform, so there only code that is not compiled
// in is free; on a GPU such builds need fewer registers. Each build draws exactly what the full program draws
// for those values.
#include "sdk/plugin.h"
#include "sdk/shader.h"
#include "sdk/shader_source.h"

class EffectVariants {
public:
    EffectVariants() = default;
    EffectVariants(const EffectVariants&) = delete;
    EffectVariants& operator=(const EffectVariants&) = delete;

    // Finds the parameters a build may fix, among those the effect has, and keeps the full program's texts.
    void Prepare(const ffglqs::Plugin& effect, const ffglex::ShaderSource& vertex,
                 const ffglex::ShaderSource& fragment);
    // The build to draw with this frame, or null for the full program: the one for the parameters as they are,
    // once it is ready. A build is started when first wanted, if the frame's budget allows. Until it is ready
    // the ready build that fixes the most of the same parameters draws (one that fixes only parameters that are
    // at their switch-off value draws the same picture), else the full program, so a switch never waits for the
    // compiler where the driver compiles in the background, and switching a part off costs no more than before.
    ffglex::Shader* Select(ffglex::BuildBudget& budget);
    void Release();
    // Select considers only builds that fix parameters among `allowed` (bits as in Key): 0 keeps to the full
    // program. For comparing the builds with each other.
    void Limit(unsigned allowed) { limit = allowed; }

    // Which parameters are fixed at their switch-off value now: bit i for the i-th of the table.
    unsigned Key() const;
    ffglex::Shader::BuildState StateOf(unsigned key) const { return builds[key].State(); }
    // The key of the build the last Select answered, 0 for the full program.
    unsigned Drawn() const { return drawn; }
    static constexpr int kMaxPins = 4;

private:
    struct Pin {
        const char* name;
        float value;
        const ffglqs::Param* param;
    };
    unsigned limit = ~0u;
    unsigned drawn = 0;
    Pin pins[kMaxPins] = {};
    int pinCount = 0;
    ffglex::ShaderSource vertexSource;
    ffglex::ShaderSource fragmentSource;
    ffglex::Shader builds[1 << kMaxPins];
};
