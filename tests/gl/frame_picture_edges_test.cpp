// What a host sees at the edges of the picture and in unusual texture records: padding never shows, the 3D look
// leaves valid premultiplied colour, and an allocated size reported below the picture changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sdk/scoped.h"
#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 36;

// A saturated colour at Tintward's default hue: whatever of it reaches the picture is kept, never greyed.
constexpr float kKeptColour[4] = {1.0f, 0.9f, 0.0f, 1.0f};

struct Rgba {
    float r, g, b, a;
};

// Transparent ground with a subject touching each edge of the picture, each with a soft inner border, in
// saturated colours around the kept hue and a grey.
std::vector<float> EdgeSubjects() {
    std::vector<float> texels(static_cast<size_t>(kW) * kH * 4, 0.0f);
    struct Block {
        int x0, y0, x1, y1;
        Rgba colour;
    };
    const Block blocks[] = {
        {0, 10, 12, 26, {1.0f, 0.85f, 0.05f, 1.0f}},     // left, kept hue
        {52, 8, kW, 28, {0.95f, 0.9f, 0.1f, 1.0f}},      // right, kept hue
        {18, 0, 46, 9, {0.2f, 0.4f, 0.9f, 1.0f}},        // bottom, blue
        {16, 27, 48, kH, {0.6f, 0.6f, 0.6f, 1.0f}},      // top, grey
    };
    for (const Block& b : blocks)
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                // Soft where the block faces the inside of the picture, hard where it meets the edge.
                const int inside = std::min({b.x0 == 0 ? 99 : x - b.x0, b.x1 == kW ? 99 : b.x1 - 1 - x,
                                             b.y0 == 0 ? 99 : y - b.y0, b.y1 == kH ? 99 : b.y1 - 1 - y});
                const float a = std::min(1.0f, (static_cast<float>(inside) + 1.0f) / 3.0f);
                float* t = &texels[(static_cast<size_t>(y) * kW + x) * 4];
                t[0] = b.colour.r * a;
                t[1] = b.colour.g * a;
                t[2] = b.colour.b * a;
                t[3] = a;
            }
    return texels;
}

// Fills the whole allocated texture with the kept colour, then the picture's part with the picture.
void UploadPadded(ProbeHost& host, const std::vector<float>& picture) {
    const int hw = static_cast<int>(host.input.hardwareWidth), hh = static_cast<int>(host.input.hardwareHeight);
    std::vector<float> padding(static_cast<size_t>(hw) * hh * 4);
    for (size_t i = 0; i < padding.size(); ++i)
        padding[i] = kKeptColour[i % 4];
    glBindTexture(GL_TEXTURE_2D, host.inputTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, hw, hh, GL_RGBA, GL_FLOAT, padding.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    host.FillInput(picture);
}

void ClearTarget(const ffglex::Framebuffer& target, float r, float g, float b, float a) {
    ffglex::ScopedFBOBinding bind(target.GetFBOHandle());
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

// Overwrites the physics field after the analysis of every frame: rg no body velocity, ba the displacement;
// and the displacement's own copy, which the effect reads.
void ForceDisplacement(ProbeHost& host, float dx, float dy) {
    TintwardProbe& probe = host.plugin;
    probe.fieldsReady = [&probe, dx, dy] {
        ClearTarget(probe.physicsField.Physics().Newest(), 0.0f, 0.0f, dx, dy);
        ClearTarget(probe.physicsField.Displacement(), dx, dy, 0.0f, 0.0f);
    };
}

struct Worst {
    double difference = 0.0;
    int x = -1, y = -1;
};

Worst LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    Worst worst;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
        if (d > worst.difference) {
            worst.difference = d;
            worst.x = static_cast<int>(i / 4 % kW);
            worst.y = static_cast<int>(i / 4 / kW);
        }
    }
    return worst;
}

TEST(PictureEdges, PaddingNeverShowsWhateverReadsReachTheEdge) {
    struct Case {
        const char* name;
        float dx, dy;   // forced inertia displacement in uv; negative reads towards the right and top edges
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        {"inertia towards the padding", -0.02f, -0.02f, {{"Scope", 1.0f}, {"Inertia", 2.0f}}},
        {"inertia away from it", 0.02f, 0.02f, {{"Scope", 1.0f}, {"Inertia", 2.0f}}},
        {"full frame", -0.02f, -0.02f, {{"Scope", 0.0f}, {"Inertia", 2.0f}}},
        {"Studio 3D and Volume 3D", -0.02f, -0.02f,
         {{"Scope", 1.0f}, {"Inertia", 2.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
        {"Motion mode", -0.02f, 0.02f, {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Inertia", 2.0f}}},
        {"luma key", 0.02f, -0.02f, {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Inertia", 2.0f}}},
    };
    const std::vector<float> picture = EdgeSubjects();
    for (const Case& c : cases) {
        ProbeHost plain(kW, kH, kW, kH);
        // Powers of two, as some hosts allocate: maxUV 0.5 x 0.5625, exact in binary.
        ProbeHost padded(kW, kH, kW, kH, 128, 64);
        plain.FillInput(picture);
        UploadPadded(padded, picture);
        for (ProbeHost* host : {&plain, &padded}) {
            for (const auto& [name, value] : c.settings)
                host->plugin.Set(name, value);
            ForceDisplacement(*host, c.dx, c.dy);
        }
        double t = 0.0;
        for (int frame = 0; frame < 4; ++frame) {
            t += 1.0 / 60.0;
            ASSERT_EQ(plain.Frame(t), FF_SUCCESS);
            ASSERT_EQ(padded.Frame(t), FF_SUCCESS);
            // Every row and column, the edges included, as without padding; the same texels are read at
            // coordinates scaled by maxUV, which may round differently in the last bits.
            const Worst worst = LargestDifference(padded.Output(), plain.Output());
            EXPECT_LE(worst.difference, 1.0 / 255.0)
                << c.name << ", frame " << frame << ": at (" << worst.x << ", " << worst.y << ")";
        }
    }
}

// The generic main low-passes the displacement over a disc whose taps reach past the field's edges. It reads
// the two-channel copy, unclamped, where it read the whole physics field clamped to 0..1: the edge-clamped
// filter gives the same values, to the bit, wherever the taps land.
TEST(PictureEdges, InertiaReadsOfTheDisplacementCopyAreTheReadsOfThePhysicsField) {
    constexpr int kWide = 96, kHigh = 54;
    const std::vector<float> picture = KeyedDisc(kWide, kHigh, 30.0, 20.0, 60.0, 40.0, {1.0f, 0.8f, 0.1f});
    ProbeHost copy(kWide, kHigh, kWide, kHigh), whole(kWide, kHigh, kWide, kHigh), still(kWide, kHigh, kWide, kHigh);
    ASSERT_TRUE(whole.plugin.RecompileEffectWith("textureLod(physDisp, p, 0.0).rg",
                                                 "texture(physField, clamp(p, 0.0, 1.0)).ba"));
    // A displacement that varies over the whole field, up to its edges, in steps of 1/4096 uv, which half floats
    // hold exactly: the physics field and its copy get the same values.
    auto force = [](ProbeHost& host, float amount) {
        TintwardProbe& probe = host.plugin;
        probe.fieldsReady = [&probe, amount] {
            const int w = probe.physicsField.Displacement().Width(), h = probe.physicsField.Displacement().Height();
            std::vector<float> physics(static_cast<size_t>(w) * h * 4, 0.0f), displacement(physics.size() / 2);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    const float dx = std::round(amount * 70.0f * std::sin(0.031f * x + 0.05f * y)) / 4096.0f;
                    const float dy = std::round(amount * 70.0f * std::cos(0.027f * x - 0.07f * y)) / 4096.0f;
                    physics[i * 4 + 2] = displacement[i * 2] = dx;
                    physics[i * 4 + 3] = displacement[i * 2 + 1] = dy;
                }
            ffglex::Scoped2DTextureBinding bind(probe.physicsField.Field());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, physics.data());
            glBindTexture(GL_TEXTURE_2D, probe.physicsField.DisplacementField());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RG, GL_FLOAT, displacement.data());
        };
    };
    force(copy, 1.0f);
    force(whole, 1.0f);
    force(still, 0.0f);
    for (ProbeHost* host : {&copy, &whole, &still}) {
        host->plugin.Set("Scope", 0.0f);
        host->plugin.Set("Inertia", 2.0f);
        host->FillInput(picture);
    }
    double t = 0.0;
    for (int frame = 0; frame < 3; ++frame) {
        t += 1.0 / 60.0;
        ASSERT_EQ(copy.Frame(t), FF_SUCCESS);
        ASSERT_EQ(whole.Frame(t), FF_SUCCESS);
        ASSERT_EQ(still.Frame(t), FF_SUCCESS);
        const std::vector<float> read = copy.Output(), before = whole.Output(), unmoved = still.Output();
        ASSERT_EQ(read.size(), before.size());
        size_t moved = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_TRUE(SameBits(read[i], before[i])) << "frame " << frame << " (" << i / 4 % kWide << ", "
                                                      << i / 4 / kWide << ") channel " << i % 4 << ": " << read[i]
                                                      << " against " << before[i];
            moved += SameBits(read[i], unmoved[i]) ? 0 : 1;
            if (HasFailure())
                return;
        }
        // The field moves most of the picture, so the reads above are not of nothing.
        EXPECT_GT(moved, read.size() / 4) << "frame " << frame;
    }
}

// Premultiplied validity as a host compositing it needs it: finite, in 0..1, no colour above alpha.
bool ValidPremultiplied(const float* t) {
    for (int c = 0; c < 4; ++c)
        if (!std::isfinite(t[c]) || t[c] < 0.0f || t[c] > 1.0f)
            return false;
    return t[0] <= t[3] && t[1] <= t[3] && t[2] <= t[3];
}

// A disc in a saturated kept hue with a wide soft edge, centred at cx.
std::vector<float> SoftDisc(float cx) { return KeyedDisc(kW, kH, cx, kH * 0.5, 13.0, 6.0, {1.0f, 0.8f, 0.0f}); }

TEST(PictureEdges, Studio3DLeavesValidPremultipliedColourAndValidPixelsAsTheyWere) {
    ProbeHost guarded(kW, kH, kW, kH);
    ProbeHost unguarded(kW, kH, kW, kH);
    // The same program without the guard on the 3D result: what the output was before it.
    ASSERT_TRUE(unguarded.plugin.RecompileEffectWith("safePM(make3DPM(", "(make3DPM("));
    for (ProbeHost* host : {&guarded, &unguarded}) {
        host->plugin.Set("Scope", 1.0f);
        host->plugin.Set("Studio_3D", 1.0f);
        host->plugin.Set("Volume_3D", 1.0f);
        host->plugin.Set("Sat_Boost", 2.0f);
    }
    int invalidBefore = 0;
    double t = 0.0;
    for (int frame = 0; frame < 6; ++frame) {
        const std::vector<float> picture = SoftDisc(20.0f + 3.0f * static_cast<float>(frame));
        guarded.FillInput(picture);
        unguarded.FillInput(picture);
        t += 1.0 / 60.0;
        ASSERT_EQ(guarded.Frame(t), FF_SUCCESS);
        ASSERT_EQ(unguarded.Frame(t), FF_SUCCESS);
        const std::vector<float> now = guarded.Output(), before = unguarded.Output();
        for (size_t i = 0; i < now.size(); i += 4) {
            const int x = static_cast<int>(i / 4 % kW), y = static_cast<int>(i / 4 / kW);
            EXPECT_TRUE(ValidPremultiplied(&now[i]))
                << "frame " << frame << " (" << x << ", " << y << "): " << now[i] << " " << now[i + 1] << " "
                << now[i + 2] << " " << now[i + 3];
            if (!ValidPremultiplied(&before[i])) {
                ++invalidBefore;
                continue;
            }
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(SameBits(now[i + c], before[i + c]))
                    << "frame " << frame << " (" << x << ", " << y << "): " << now[i + c] << " against "
                    << before[i + c];
        }
    }
    // The fault the guard mends: without it the soft edge carries colour above alpha.
    EXPECT_GT(invalidBefore, 0);
}

TEST(PictureEdges, AllocatedSizeReportedBelowThePictureCountsAsThePicture) {
    // The stabilised copy of the input and the motion reveal follow the allocated size: both run here.
    const struct {
        const char* name;
        uint32_t hardwareWidth, hardwareHeight;
    } records[] = {{"zero", 0, 0}, {"half", kW / 2, kH / 2}, {"width only", kW - 1, kH}};
    std::vector<float> picture = SoftDisc(30.0f);
    for (const auto& record : records) {
        ProbeHost truthful(kW, kH, kW, kH);
        ProbeHost odd(kW, kH, kW, kH);
        odd.input.hardwareWidth = record.hardwareWidth;
        odd.input.hardwareHeight = record.hardwareHeight;
        double t = 0.0;
        for (ProbeHost* host : {&truthful, &odd}) {
            host->plugin.Set("Scope", 1.0f);
            host->plugin.Set("Motion_Mode", 1.0f);
        }
        for (int frame = 0; frame < 4; ++frame) {
            picture = SoftDisc(26.0f + 2.0f * static_cast<float>(frame));
            truthful.FillInput(picture);
            odd.FillInput(picture);
            t += 1.0 / 60.0;
            ASSERT_EQ(truthful.Frame(t), FF_SUCCESS);
            ASSERT_EQ(odd.Frame(t), FF_SUCCESS);
            EXPECT_EQ(odd.plugin.inputStage.Size().width, kW) << record.name;
            EXPECT_EQ(odd.plugin.inputStage.Size().height, kH) << record.name;
            EXPECT_TRUE(SameBits(odd.Output(), truthful.Output())) << record.name << ", frame " << frame;
        }
    }
}

}  // namespace
