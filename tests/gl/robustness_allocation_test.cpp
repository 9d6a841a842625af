// Render targets that cannot be made: every allocation of a first frame is refused in turn, and the frame must
// fail or fall back exactly as the frame driver's rules say, show nothing undefined, and recover next frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/tintward_probe.h"

namespace {

// Every render target of the framework, by name.
class AllTargetsProbe : public TintwardProbe {
public:
    std::vector<std::pair<std::string, const ffglex::Framebuffer*>> Targets() const {
        std::vector<std::pair<std::string, const ffglex::Framebuffer*>> all = {
            {"mask", &maskField.Mask()},
            {"blur scratch", &maskField.Scratch()},
            {"physics gradient", &physicsField.Gradient()},
            {"physics displacement", &physicsField.Displacement()},
            {"scaled", &scaledOutput.Picture()},
            {"debris picture", &debris.Picture()},
            {"debris tiles", &debris.Tiles()}};
        auto pair = [&](const char* name, const TargetPair& p) {
            all.emplace_back(std::string(name) + "[0]", &p.target[0]);
            all.emplace_back(std::string(name) + "[1]", &p.target[1]);
        };
        pair("stabilised field", maskField.Stabilised());
        pair("motion field", motionField.Pair());
        pair("physics", physicsField.Physics());
        pair("physics velocity", physicsField.Velocity());
        pair("stabilised input", inputStage.Stabilised());
        pair("reveal", inputStage.RevealHistory());
        pair("debris atlas", debris.Atlas());
        for (int stage = 0; stage < 4; ++stage)
            pair("debris state", debris.State(stage));
        return all;
    }
    bool FieldsValid() const {
        return maskField.Size().width == 480 && maskField.Mask().IsValid() && maskField.Scratch().IsValid() &&
               maskField.Stabilised().Valid() && motionField.Pair().Valid() && physicsField.Physics().Valid() &&
               physicsField.Velocity().Valid() && physicsField.Gradient().IsValid() &&
               physicsField.Displacement().IsValid();
    }
    bool InputStageValid() const { return inputStage.Stabilised().Valid() && inputStage.RevealHistory().Valid(); }
    bool DebrisValid() const {
        bool valid = debris.Picture().IsValid() && debris.Tiles().IsValid() && debris.Atlas().Valid();
        for (int stage = 0; stage < 4; ++stage)
            valid = valid && debris.State(stage).Valid();
        return valid;
    }
    bool ScaledValid() const { return scaledOutput.Picture().IsValid() && !scaledOutput.Size().Empty(); }
    bool LookFieldsValid() const { return lookFields.Valid(); }
    bool ReachValid() const { return reach.Valid(); }
};

// The settings a frame runs with; every one that decides which targets exist.
struct Settings {
    float material;       // 9 "Sparks", 0 "None"
    float motionMode;     // 1 "Motion"
    float renderScale;    // 3 "50%", 1 "Full"

    bool operator<(const Settings& o) const {
        return std::tie(material, motionMode, renderScale) < std::tie(o.material, o.motionMode, o.renderScale);
    }
};

constexpr int kViewportWidth = 128;
constexpr int kViewportHeight = 4;   // a 480 x 16 field: cheap on a software rasteriser
constexpr int kFrames = 4;
constexpr float kSentinel[4] = {0.25f, 0.125f, 0.375f, 0.5f};

// A host with an opaque-ish RGBA8 picture padded inside its texture: the stabilised input of a first frame
// then equals the host input, so a skipped stabiliser changes nothing a host could see.
class FailureHost {
public:
    explicit FailureHost(const Settings& settings) {
        TestGL();
        std::vector<uint8_t> texels(40 * 12 * 4);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 40; ++x) {
                uint8_t* t = &texels[(static_cast<size_t>(y) * 40 + x) * 4];
                const bool inside = x < 32 && y < 8;
                const uint8_t a = x % 5 == 0 ? 153 : 255;
                t[0] = inside ? static_cast<uint8_t>(x * 8 * a / 255) : 255;
                t[1] = inside ? static_cast<uint8_t>((7 - y) * 36 * a / 255) : 0;
                t[2] = inside ? static_cast<uint8_t>(((x + y) % 3) * 100 * a / 255) : 255;
                t[3] = inside ? a : 255;
            }
        inputTexture = MakeTextureRGBA8(40, 12, texels);
        input = ffgl::Texture{32, 8, 40, 12, inputTexture};
        EXPECT_TRUE(output.Allocate(kViewportWidth, kViewportHeight, GL_RGBA32F));
        EXPECT_EQ(plugin.InitGL(ffgl::Viewport{0, 0, kViewportWidth, kViewportHeight}), FF_SUCCESS);
        plugin.Set("Scope", 1.0f);          // "Person": the input stabiliser runs
        plugin.Set("Edge_Smooth", 0.8f);
        plugin.Set("Debris", 1.0f);
        plugin.Set("Material", settings.material);
        plugin.Set("Motion_Mode", settings.motionMode);
        plugin.Set("Render_Scale", settings.renderScale);
    }
    ~FailureHost() {
        plugin.DeInitGL();
        output.Release();
        DeleteTexture(inputTexture);
    }

    // One frame at a steady 60 Hz over a picture of the host's sentinel colour.
    FFResult Frame(int index) {
        glBindFramebuffer(GL_FRAMEBUFFER, output.GetFBOHandle());
        glViewport(0, 0, kViewportWidth, kViewportHeight);
        glClearColor(kSentinel[0], kSentinel[1], kSentinel[2], kSentinel[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        plugin.SetHostTime(10.0 + index / 60.0);
        ffgl::Texture* list[1] = {&input};
        const FFResult result = plugin.ProcessOpenGL(ffgl::ProcessOpenGL{1, list, output.GetFBOHandle()});
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return result;
    }
    std::vector<float> Output() const { return ReadTarget(output); }

    AllTargetsProbe plugin;

private:
    GLuint inputTexture = 0;
    ffgl::Texture input{};
    ffglex::Framebuffer output;
};

// Refuses exactly one allocation, counted from the moment it is armed. A new texture's contents are undefined
// until drawn, and a driver may hand back old memory: when the refusal strikes, every target of the instance
// that exists with the refused size and format (the failing target's partners) gets loud contents, so a
// half-made group that reaches the picture shows.
struct Injector {
    AllTargetsProbe* plugin = nullptr;
    int refuse = -1;
    int calls = 0;
    bool struck = false;
    std::string refused;

    static bool Hook(int width, int height, GLenum format, void* user) {
        auto* self = static_cast<Injector*>(user);
        if (self->calls++ != self->refuse)
            return true;
        self->struck = true;
        std::ostringstream what;
        what << "allocation " << self->refuse << " (" << width << "x" << height << ", format 0x" << std::hex
             << format << ")";
        self->refused = what.str();
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        const float loud = format == GL_RGBA8 ? 1.0f : std::numeric_limits<float>::quiet_NaN();
        std::vector<float> texels;
        for (int i = 0; i < width * height; ++i)
            texels.insert(texels.end(), {loud, 0.0f, loud, 1.0f});
        for (const auto& target : self->plugin->Targets()) {
            const ffglex::Framebuffer& t = *target.second;
            if (!t.IsValid() || t.Width() != width || t.Height() != height || t.Format() != format)
                continue;
            glBindTexture(GL_TEXTURE_2D, t.GetTextureHandle());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        return false;
    }
};

class ScopedHook {
public:
    explicit ScopedHook(Injector& injector) { ffglex::Framebuffer::SetAllocationHook(&Injector::Hook, &injector); }
    ~ScopedHook() { ffglex::Framebuffer::SetAllocationHook(nullptr, nullptr); }
};

// Outputs of undisturbed runs, per settings, frame by frame.
const std::vector<std::vector<float>>& Reference(const Settings& settings) {
    static std::map<Settings, std::vector<std::vector<float>>> cache;
    auto found = cache.find(settings);
    if (found != cache.end())
        return found->second;
    FailureHost host(settings);
    std::vector<std::vector<float>> frames;
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(host.Frame(i), FF_SUCCESS);
        frames.push_back(host.Output());
    }
    return cache[settings] = frames;
}

// Largest channel difference; infinite when either side is not finite.
float MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::isfinite(a[i]) && std::isfinite(b[i]) ? std::fabs(a[i] - b[i])
                                                                            : std::numeric_limits<float>::infinity());
    return worst;
}

std::string PremultipliedProblem(const std::vector<float>& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) {
            const float v = pixels[i + c];
            if (!std::isfinite(v) || v < 0.0f || v > 1.0f || (c < 3 && v > pixels[i + 3] + 1e-6f))
                return "texel " + std::to_string(i / 4) + " channel " + std::to_string(c) + " is " + std::to_string(v);
        }
    return "";
}

// Two sweeps: debris on (the debris targets, falling back to the scaled target) and debris off (the scaled
// target, falling back to a direct draw); both with the input stabiliser and the reveal history.
struct Sweep {
    const char* name;
    Settings settings;
    Settings fallback;   // the settings whose undisturbed frame a fallback must reproduce
};
const Sweep kSweeps[] = {
    {"debris", {9.0f, 1.0f, 3.0f}, {0.0f, 1.0f, 3.0f}},
    {"scaled", {0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 1.0f}},
};

TEST(AllocationFailure, EachTargetFailsOrFallsBackAsTheFrameRulesSayAndTheNextFrameRecovers) {
    // 8-bit internal pictures against a float reference: a step of 1/255 and its interpolation.
    const float tolerance = 2.5f / 255.0f;
    for (const Sweep& sweep : kSweeps) {
        const auto& reference = Reference(sweep.settings);
        const auto& fallback = Reference(sweep.fallback);
        std::map<std::string, int> refused;   // refusals per group of targets
        for (int k = 0;; ++k) {
            FailureHost host(sweep.settings);
            Injector injector;
            injector.plugin = &host.plugin;
            injector.refuse = k;
            FFResult result;
            {
                ScopedHook hook(injector);
                result = host.Frame(0);
            }
            if (!injector.struck)
                break;   // every allocation of the first frame has been refused once
            SCOPED_TRACE(std::string(sweep.name) + " sweep, refused " + injector.refused);
            const std::vector<float> first = host.Output();
            EXPECT_EQ(TakeGLErrors(), "");
            auto& p = host.plugin;

            if (!p.FieldsValid()) {
                ++refused["fields"];
                // The analysis fields: the frame fails and the host's framebuffer keeps its own pixels.
                EXPECT_EQ(result, FF_FAIL);
                for (size_t i = 0; i < first.size(); ++i)
                    ASSERT_EQ(first[i], kSentinel[i % 4]) << "texel " << i / 4;
            } else {
                ASSERT_EQ(result, FF_SUCCESS);
                EXPECT_EQ(PremultipliedProblem(first), "");
                if (!p.InputStageValid()) {
                    ++refused["input stage"];
                    // Stabiliser or reveal: the stage is skipped and the picture is the host input, which on
                    // a first frame is what the stabiliser would have passed on.
                    EXPECT_LE(MaxDifference(first, reference[0]), tolerance) << "input stage skipped";
                } else if (sweep.settings.material != 0.0f && !p.DebrisValid()) {
                    ++refused["debris"];
                    EXPECT_LE(MaxDifference(first, fallback[0]), tolerance) << "debris fell back to scaled";
                } else if (sweep.settings.material == 0.0f && !p.ScaledValid()) {
                    ++refused["scaled"];
                    EXPECT_LE(MaxDifference(first, fallback[0]), tolerance) << "scaled fell back to direct";
                } else if (!p.LookFieldsValid()) {
                    ++refused["look fields"];
                    // Formed ahead of need on the first frame, with neither 3D look on: the picture is the same.
                    EXPECT_LE(MaxDifference(first, reference[0]), tolerance) << "look fields skipped";
                } else if (!p.ReachValid()) {
                    ++refused["reach"];
                    // Without the reach field the effect draws every pixel in full: the same picture.
                    EXPECT_LE(MaxDifference(first, reference[0]), tolerance) << "reach field skipped";
                } else {
                    ADD_FAILURE() << "a refused allocation left every target in place";
                }
            }

            // The next frames try again: every target exists and the pictures are the undisturbed ones.
            for (int i = 1; i < kFrames; ++i) {
                ASSERT_EQ(host.Frame(i), FF_SUCCESS) << "frame " << i;
                EXPECT_LE(MaxDifference(host.Output(), reference[static_cast<size_t>(i)]), tolerance)
                    << "frame " << i;
            }
            EXPECT_TRUE(p.FieldsValid());
            EXPECT_TRUE(p.InputStageValid());
            if (sweep.settings.material != 0.0f)
                EXPECT_TRUE(p.DebrisValid());
            else
                EXPECT_TRUE(p.ScaledValid());
            EXPECT_EQ(TakeGLErrors(), "");
        }
        // Each target was refused once: mask, blur scratch, four pairs of fields, the physics measurements and the
        // displacement; the stabilised input and reveal pairs; the four look fields, formed on the first frame
        // ahead of need; the reach field's marks, widened marks and displacement; then the debris picture and
        // tiles, four state pairs and the atlas pair, or the scaled target.
        std::map<std::string, int> expected = {{"fields", 12}, {"input stage", 4}, {"look fields", 4}, {"reach", 3}};
        if (sweep.settings.material != 0.0f)
            expected["debris"] = 12;
        else
            expected["scaled"] = 1;
        EXPECT_EQ(refused, expected) << sweep.name;
    }
}

}  // namespace
