// The pictures the module draws under its main settings, byte for byte, against fixtures rendered once and kept
// in tests/fixtures/: the test card with its disc moving over a few frames, so the analysis fields, the
// stabilisers, the inertia and the debris all carry state from frame to frame.
//
// Changes meant to keep the picture must keep these bytes. A change meant to alter it renders new fixtures with
// FX_UPDATE_FIXTURES=1 (the test then writes instead of comparing) and says why in its commit.
//
// A look with "Studio_3D" or "Volume_3D" on is drawn from the look fields, which stand for the field reads the 3D
// looks made at every pixel up to rounding: its fixture, rendered by the exact form, stays as that form's
// reference and is compared within the looks' tolerance (per channel, 2/255 at the 99th percentile, 6/255 at the
// 99.9th, 16/255 anywhere); the update leaves it as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/media/image.h"
#include "host/media/test_card.h"
#include "host/plugin/host_instance.h"
#include "support/module_fixture.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 54;

enum class Input {
    kCard,    // the test card, opaque but for its top right corner
    kPadded,  // the same inside a larger texture, as some hosts allocate it
    kKeyed,   // only the card's disc, keyed out of a transparent ground
};

struct Look {
    const char* name;   // the fixture's file name, without ".png"
    std::vector<std::pair<const char*, float>> settings;
    Input input = Input::kCard;
    int frames = 5;
    bool exactReference = false;   // rendered by the exact form of the 3D looks: compared within their tolerance
};

const Look kLooks[] = {
    {"default", {}},
    {"person-motion-studio3d", {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Studio_3D", 1.0f}}, Input::kKeyed, 5, true},
    // Pieces are born at the edges of a moving body once the physics field has measured its speed.
    {"debris-sparks", {{"Scope", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}}, Input::kKeyed, 8},
    {"render-scale-half", {{"Render_Scale", 3.0f}, {"Volume_3D", 0.6f}}},
    {"padded-input", {{"Scope", 1.0f}, {"Hue", 0.02f}}, Input::kPadded},
};

// The test card at its phase t; keyed, only its disc (where the card draws it) stays opaque.
Image Picture(Input input, double t) {
    Image card = MakeTestCard(kWidth, kHeight, t);
    if (input != Input::kKeyed)
        return card;
    const TestCardDisc disc = TestCardDiscAt(kWidth, kHeight, t);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            card.Pixel(x, y)[3] = static_cast<uint8_t>(std::lround(disc.Opacity(disc.DistanceTo(x, y)) * 255));
    return card;
}

// Every frame of a look side by side, premultiplied as the host reads them, rows from the top.
Image RenderStrip(const PluginModule& module, const PluginDescription& plugin, const Look& look) {
    HostInstance instance(module);
    std::string error;
    EXPECT_TRUE(instance.Create(kWidth, kHeight, &error)) << error;
    for (const auto& [name, value] : look.settings) {
        const int index = plugin.Find(name);
        EXPECT_GE(index, 0) << name;
        EXPECT_TRUE(instance.SetParameter(static_cast<uint32_t>(index), value)) << name;
    }
    HostCanvas canvas;
    EXPECT_TRUE(canvas.CreateOutput(kWidth, kHeight));
    Image strip;
    strip.width = kWidth * look.frames;
    strip.height = kHeight;
    strip.rgba.assign(static_cast<size_t>(strip.width) * strip.height * 4, 0);
    for (int frame = 0; frame < look.frames; ++frame) {
        const Image picture = Picture(look.input, 0.3 + 0.06 * frame);
        EXPECT_TRUE(canvas.UploadInput(picture, look.input == Input::kPadded));
        instance.SetTime(frame / 30.0);
        instance.SetBeatInfo(120.0f, static_cast<float>(frame) * 0.25f);
        EXPECT_EQ(canvas.Render(instance), FF_SUCCESS) << look.name << ", frame " << frame;
        const std::vector<uint8_t> pixels = canvas.ReadOutputPremultiplied();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    strip.Pixel(frame * kWidth + x, y)[c] =
                        pixels[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4 + static_cast<size_t>(c)];
    }
    return strip;
}

class PictureFixtures : public ModuleTest {};

TEST_F(PictureFixtures, MainLooksRenderAsTheirFixtures) {
    PluginDescription plugin;
    std::string error;
    ASSERT_TRUE(module.Describe(&plugin, nullptr, &error)) << error;
    const bool update = std::getenv("FX_UPDATE_FIXTURES") != nullptr;
    for (const Look& look : kLooks) {
        const Image strip = RenderStrip(module, plugin, look);
        const std::string path = std::string(FX_FIXTURE_DIR) + "/" + look.name + ".png";
        if (update) {
            if (!look.exactReference) {
                ASSERT_TRUE(WritePng(path, strip, &error)) << error;
            }
            continue;
        }
        Image fixture;
        ASSERT_TRUE(ReadPng(path, &fixture, &error)) << error;
        ASSERT_EQ(fixture.width, strip.width) << look.name;
        ASSERT_EQ(fixture.height, strip.height) << look.name;
        int differing = 0, largest = 0, firstX = -1, firstY = -1;
        size_t bySize[256] = {};
        for (int y = 0; y < strip.height; ++y)
            for (int x = 0; x < strip.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int d = std::abs(int(strip.Pixel(x, y)[c]) - int(fixture.Pixel(x, y)[c]));
                    ++bySize[d];
                    if (d == 0)
                        continue;
                    if (differing++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                    largest = std::max(largest, d);
                }
        if (look.exactReference) {
            // The differences a share of the bytes stays within.
            const size_t total = static_cast<size_t>(strip.width) * strip.height * 4;
            auto percentile = [&](double share) {
                size_t within = 0;
                for (int d = 0; d < 256; ++d)
                    if ((within += bySize[d]) >= share * static_cast<double>(total))
                        return d;
                return 255;
            };
            EXPECT_LE(percentile(0.99), 2) << look.name;
            EXPECT_LE(percentile(0.999), 6) << look.name;
            EXPECT_LE(largest, 16) << look.name;
            continue;
        }
        EXPECT_EQ(differing, 0) << look.name << ": " << differing << " bytes differ, by up to " << largest
                                << "; the first in frame " << firstX / kWidth << " at (" << firstX % kWidth << ", "
                                << firstY << ")";
    }
}

}  // namespace
