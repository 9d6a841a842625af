#pragma once
// In-process access to a Tintward instance's framework state, for tests of the frame driver.
#include <functional>
#include <string>
#include <vector>

#include "plugin/tintward.h"
#include "support/gl_test_env.h"

class TintwardProbe : public VUVU_Tintward {
public:
    using FXBase::barCounter;
    using FXBase::debrisAtlas;
    using FXBase::debrisFrame;
    using FXBase::debrisIndex;
    using FXBase::debrisPicture;
    using FXBase::debrisSize;
    using FXBase::debrisState;
    using FXBase::debrisTime;
    using FXBase::fieldHeight;
    using FXBase::fieldWidth;
    using FXBase::frameDt;
    using FXBase::frameworkOwnsMotion;
    using FXBase::inputStabWasActive;
    using FXBase::lastHostTime;
    using FXBase::motionEnabled;
    using FXBase::motionWarm;
    using FXBase::passTimers;
    using FXBase::physics;
    using FXBase::physicsWarm;
    using FXBase::reveal;
    using FXBase::revealWarm;
    using FXBase::scaledSize;
    using FXBase::scaledTarget;
    using FXBase::stabField;
    using FXBase::stabFieldWarm;
    using FXBase::stabInput;
    using FXBase::stabInputSize;
    using FXBase::stabInputWarm;
    using Plugin::GetParam;

    int CompiledPrograms() const {
        const ffglex::Shader* programs[] = {&maskProgram,       &blurProgram,         &motionProgram,
                                            &stateProgram,      &preProgram,          &echoCopyProgram,
                                            &physicsProgram,    &debrisSimProgram,    &debrisRenderProgram,
                                            &debrisAtlasProgram, &inputStabProgram,   &fieldStabProgram,
                                            &revealProgram,     &blitProgram};
        int count = 0;
        for (const ffglex::Shader* program : programs)
            count += program->IsReady() ? 1 : 0;
        return count;
    }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }

    // Runs after the analysis fields of every frame, before the effect draws: lets a test write a field.
    std::function<void()> fieldsReady;
    void OnFieldsReady() override {
        if (fieldsReady)
            fieldsReady();
    }
    // Recompiles the effect program from its composed text with every `from` replaced by `to` (true when the
    // text held it and the program compiled), so a test can run a changed effect beside the real one.
    bool RecompileEffectWith(const std::string& from, const std::string& to);
};

// A host around one probe: an input texture and an output target of the viewport size.
struct ProbeHost {
    ProbeHost(int viewportWidth, int viewportHeight, int inputWidth, int inputHeight, int hardwareWidth = 0,
              int hardwareHeight = 0);
    ~ProbeHost();

    // Runs one frame at host time t into the output target (viewport = whole target); returns the result code.
    FFResult Frame(double t);
    std::vector<float> Output() const;
    void Resize(int viewportWidth, int viewportHeight);
    void FillInput(const std::vector<float>& rgbaStraightOrPremultiplied);   // premultiplied texels, bottom row first

    TintwardProbe plugin;
    ffgl::Texture input{};
    GLuint inputTexture = 0;
    ffglex::Framebuffer output;
    int width;
    int height;
};
