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
    // once it is ready. A build is started when first wanted, if the frame's budget allows, and the full program
    // draws until it is ready, so a switch never waits for the compiler where the driver compiles in the
    // background.
    ffglex::Shader* Select(ffglex::BuildBudget& budget);
    void Release();
    // Off, Select always answers the full program: for comparing the two.
    void SetEnabled(bool on) { enabled = on; }

    // Which parameters are fixed at their switch-off value now: bit i for the i-th of the table.
    unsigned Key() const;
    ffglex::Shader::BuildState StateOf(unsigned key) const { return builds[key].State(); }
    static constexpr int kMaxPins = 4;

private:
    struct Pin {
        const char* name;
        float value;
        const ffglqs::Param* param;
    };
    bool enabled = true;
    Pin pins[kMaxPins] = {};
    int pinCount = 0;
    ffglex::ShaderSource vertexSource;
    ffglex::ShaderSource fragmentSource;
    ffglex::Shader builds[1 << kMaxPins];
};
