#pragma once
// In-process access to a Tintward instance's framework state, for tests of the frame driver.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plugin/tintward.h"
#include "support/gl_test_env.h"

class TintwardProbe : public VUVU_Tintward {
public:
    using FXBase::clock;
    using FXBase::cullPasses;
    using FXBase::passRan;
    using FXBase::debris;
    using FXBase::effectVariants;
    using FXBase::frameworkOwnsMotion;
    using FXBase::inputStage;
    using FXBase::lookFields;
    using FXBase::maskField;
    using FXBase::motionEnabled;
    using FXBase::motionField;
    using FXBase::passTimers;
    using FXBase::perf;
    using FXBase::physicsField;
    using FXBase::reach;
    using FXBase::reachStencil;
    using FXBase::stillBodyPixels;
    using FXBase::scaledOutput;
    using Plugin::GetParam;
    using Plugin::shader;

    int CompiledPrograms() const {
        return maskField.ReadyPrograms() + motionField.ReadyPrograms() + physicsField.ReadyPrograms() +
               inputStage.ReadyPrograms() + debris.ReadyPrograms() + scaledOutput.ReadyPrograms() +
               history.ReadyPrograms() + prePass.ReadyPrograms() + stateMemory.ReadyPrograms();
    }
    // A value set as a host sets it, between frames, and taken as the next frame takes it, for the tests that
    // ask a frame's parts (the effect's builds) outside a frame.
    void Set(const char* name, float value) {
        ffglqs::Param* param = GetParam(name);
        param->SetValue(value);
        param->TakeFrameValue();
    }

    // Runs after the analysis fields of every frame, before the effect draws: lets a test write a field.
    std::function<void()> fieldsReady;
    void OnFieldsReady() override {
        if (fieldsReady)
            fieldsReady();
    }
    // Recompiles the effect program from its composed text with every `from` replaced by `to` (true when the
    // text held it and the program compiled), and its specialised builds from the same text, so a test can run
    // a changed effect beside the real one.
    bool RecompileEffectWith(const std::string& from, const std::string& to);
    // The same for several replacements, each made over the text the ones before it left; false when one finds
    // nothing.
    bool RecompileEffectWith(const std::vector<std::pair<std::string, std::string>>& replacements);
};

// A premultiplied disc of colour rgb on a transparent ground, rows from the bottom: opaque up to `soft` pixels
// inside radius `edge` around (cx, cy), nothing beyond it.
std::vector<float> KeyedDisc(int width, int height, double cx, double cy, double edge, double soft,
                             const float (&rgb)[3]);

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
