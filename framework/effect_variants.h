#pragma once
// Builds of the effect program specialised to the parameters as they stand. Where a parameter sits at the value
// that switches a part of the effect off ("Studio_3D" 0, "Volume_3D" 0, "Motion_Mode" "No Motion", "Inertia" 0),
// a build that declares it a constant of that value instead of a uniform lets the compiler drop the part. A
// CPU rasteriser runs every side of every branch, even one on a uniform, so there only code that is not compiled
// in is free; on a GPU such builds need fewer registers. Each build draws exactly what the full program draws
// for those values.
//
// Builds are made only where the driver compiles in the background: elsewhere a compile and link run to their
// end inside the host's frame, so the full program, always ready, draws. Where they are made, a build's steps
// (compile, link, first draw) each take a frame's build budget, so no frame pays more than one of them.
#include "sdk/plugin.h"
#include "sdk/shader.h"
#include "sdk/shader_source.h"

class EffectVariants {
public:
    EffectVariants() = default;
    EffectVariants(const EffectVariants&) = delete;
    EffectVariants& operator=(const EffectVariants&) = delete;

    // Finds the parameters a build may fix, among those the effect has, and keeps the full program's texts.
    // Asks the driver of the current context whether it compiles in the background: without that no build is
    // ever made.
    void Prepare(const ffglqs::Plugin& effect, const ffglex::ShaderSource& vertex,
                 const ffglex::ShaderSource& fragment);
    // The build to draw with this frame, or null for the full program. Every build under way is polled, also
    // one started for other parameters, without waiting; the build for the parameters as they are is started
    // or taken a step further when the budget allows. The ready build that fixes the most of the parameters
    // now at their switch-off value (and no other) draws: the exact one once ready, else one fixing fewer
    // (it draws the same picture), else the full program, so a switch never waits for the compiler and
    // switching a part off costs no more than before. A build's first draw, where the driver may generate its
    // code, takes the frame's budget; without it a build that has drawn stands in.
    ffglex::Shader* Select(ffglex::BuildBudget& budget);
    // After Select: the build for the parameters as they stand with "Inertia" fixed at 0 as well, where it is not
    // 0 already, readied like the one Select answers and chosen as it chooses (among the builds fixing "Inertia"),
    // or null. For an effect whose program reads "Inertia" only in the generated low-pass, it draws what the
    // build Select answered draws wherever that low-pass ends at zero.
    ffglex::Shader* SelectWithoutInertia(ffglex::BuildBudget& budget);
    void Release();
    // Select considers only builds that fix parameters among `allowed` (bits as in Key): 0 keeps to the full
    // program. For comparing the builds with each other.
    void Limit(unsigned allowed) { limit = allowed; }

    // Which parameters are fixed at their switch-off value in the running frame (Param::FrameValue, the value the
    // frame's uniforms carry too): bit i for the i-th of the table.
    unsigned Key() const;
    ffglex::Shader::BuildState StateOf(unsigned key) const { return builds[key].State(); }
    // The key of the build the last Select answered, 0 for the full program; of the one the last
    // SelectWithoutInertia answered, 0 for none.
    unsigned Drawn() const { return drawn; }
    unsigned DrawnWithoutInertia() const { return drawnWithoutInertia; }
    // Whether builds are made at all (the driver compiles in the background).
    bool Specialises() const { return specialise; }
    static constexpr int kMaxPins = 4;

private:
    ffglex::ShaderSource FixedSource(unsigned key) const;
    // Readies the build for `key` by a step when the budget allows, and answers the ready build fixing the most
    // of `key` and all of `required`, marking its first draw; `chosen` gets its key.
    ffglex::Shader* Choose(unsigned key, unsigned required, ffglex::BuildBudget& budget, unsigned& chosen);

    struct Pin {
        const char* name;
        float value;
        const ffglqs::Param* param;
    };
    bool specialise = false;
    unsigned limit = ~0u;
    unsigned drawn = 0;
    unsigned drawnWithoutInertia = 0;
    int inertiaPin = -1;
    Pin pins[kMaxPins] = {};
    int pinCount = 0;
    ffglex::ShaderSource vertexSource;
    ffglex::ShaderSource fragmentSource;
    ffglex::Shader builds[1 << kMaxPins];
};
