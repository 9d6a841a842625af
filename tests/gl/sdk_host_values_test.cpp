// A host's audio or UI thread sends time, beat info and parameter values while its GL thread renders. A frame
// takes them once, as it begins: what arrives during a frame is for the next one, never for the passes of this
// one that come after it, while the host's own get-parameter and display-text calls answer what it set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sdk/plugin.h"
#include "sdk/scoped.h"
#include "support/gl_test_env.h"

namespace {

constexpr int kSize = 16;

// Draws what it was given: "Gain" / 2, the bar phase, the tempo / 240 and "Mode" / 2. In the middle of its
// frame it runs `duringFrame` (a setter on another thread, at its most unlucky) and loads its program again, as
// every further pass of a frame loads its own.
class MidFrameSetter : public ffglqs::Effect {
public:
    MidFrameSetter() {
        AddParam(ffglqs::ParamRange::Create("Gain", {0.0f, 2.0f}, 0.5f));
        AddParam(ffglqs::ParamOption::Create("Mode", {"A", "B", "C"}, 0));
        fragmentShaderCode = ffglex::ShaderSource(
            "void main() { fragColor = vec4(Gain * 0.5, phase, bpm / 240.0, Mode * 0.5); }\n");
    }
    ffglqs::Param* Gain() const { return GetParam("Gain"); }
    ffglqs::Param* Mode() const { return GetParam("Mode"); }

    struct Seen {
        double time;
        float bpm, phase, gain, mode;
        bool operator==(const Seen& o) const {
            return time == o.time && bpm == o.bpm && phase == o.phase && gain == o.gain && mode == o.mode;
        }
    };
    std::function<void()> duringFrame;
    std::vector<Seen> seen;   // the frame's values before and after duringFrame

protected:
    FFResult Render(const ffgl::ProcessOpenGL&) override {
        Record();
        if (duringFrame)
            duringFrame();
        SendEffectUniforms(shader);
        Record();
        quad.Draw();
        return FF_SUCCESS;
    }

private:
    void Record() { seen.push_back({hostTime, bpm, barPhase, Gain()->FrameValue(), Mode()->FrameValue()}); }
};

std::ostream& operator<<(std::ostream& out, const MidFrameSetter::Seen& s) {
    return out << "time " << s.time << ", bpm " << s.bpm << ", phase " << s.phase << ", Gain " << s.gain
               << ", Mode " << s.mode;
}

TEST(HostValues, WhatArrivesDuringAFrameIsForTheNextFrameAndTheHostReadsItBackAtOnce) {
    TestGL();
    ffglex::Framebuffer target;
    // Released on every way out, as the framebuffer asserts when it goes with its GL objects still made.
    struct ReleaseOnExit {
        ffglex::Framebuffer& framebuffer;
        ~ReleaseOnExit() { framebuffer.Release(); }
    } releaseTarget{target};
    ASSERT_TRUE(target.Allocate(kSize, kSize, GL_RGBA32F));
    MidFrameSetter plugin;
    ASSERT_EQ(plugin.InitGL(ffgl::Viewport{0, 0, kSize, kSize}), FF_SUCCESS);

    ASSERT_TRUE(plugin.SetHostTime(1.0));
    ASSERT_TRUE(plugin.SetBeatInfo(96.0f, 0.25f));
    ASSERT_TRUE(plugin.Gain()->SetValue(1.0f));
    ASSERT_TRUE(plugin.Mode()->SetValue(1.0f));
    plugin.duringFrame = [&] {
        EXPECT_TRUE(plugin.SetHostTime(2.0));
        EXPECT_TRUE(plugin.SetBeatInfo(180.0f, 0.75f));
        EXPECT_TRUE(plugin.Gain()->SetValue(2.0f));
        EXPECT_TRUE(plugin.Mode()->SetValue(2.0f));
        // What the host asks back at once (get parameter, display text) is what it just set.
        EXPECT_EQ(plugin.Gain()->GetValue(), 2.0f);
        EXPECT_EQ(std::string(plugin.Gain()->GetDisplayText()), "2.000");
        EXPECT_EQ(std::string(plugin.Mode()->GetDisplayText()), "C");
    };

    struct Frame {
        MidFrameSetter::Seen values;
        float rgba[4];   // what the frame drew: Gain / 2, phase, bpm / 240, Mode / 2
    };
    const Frame frames[] = {
        {{1.0, 96.0f, 0.25f, 1.0f, 1.0f}, {0.5f, 0.25f, 0.4f, 0.5f}},
        // The values sent during the frame before, nothing more arriving during this one.
        {{2.0, 180.0f, 0.75f, 2.0f, 2.0f}, {1.0f, 0.75f, 0.75f, 1.0f}},
    };
    for (const Frame& frame : frames) {
        plugin.seen.clear();
        {
            ffglex::ScopedFBOBinding bind(target.GetFBOHandle());
            glViewport(0, 0, kSize, kSize);
            ASSERT_EQ(plugin.ProcessOpenGL(ffgl::ProcessOpenGL{0, nullptr, target.GetFBOHandle()}), FF_SUCCESS);
        }
        plugin.duringFrame = nullptr;
        ASSERT_EQ(plugin.seen.size(), 2u);
        EXPECT_EQ(plugin.seen[0], frame.values);
        EXPECT_EQ(plugin.seen[1], frame.values) << "after the values changed in the middle of the frame";
        const std::vector<float> drawn = ReadTarget(target);
        int wrong = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            wrong += std::fabs(drawn[i] - frame.rgba[i % 4]) > 1e-6f ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "texel 0 drew " << drawn[0] << " " << drawn[1] << " " << drawn[2] << " " << drawn[3];
    }
    EXPECT_EQ(plugin.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(TakeGLErrors(), "");
}

}  // namespace
