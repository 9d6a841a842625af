// The debris atlas pass on llvmpipe: tiles of pieces not born this frame are carried over texel for texel,
// the tile of a newborn piece holds the square of the effect output around its birth place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "debris/debris_system.h"
#include "sdk/internal_program.h"
#include "generated/embedded_glsl.h"
#include "support/gl_test_env.h"

namespace {

// The atlas is a grid of 12 by 8 tiles of 32 texels, one tile for each of the 96 pieces.
constexpr int kAtlasW = 384, kAtlasH = 256, kFxW = 64, kFxH = 36;

// CPU copy of an RGBA8 texture, row 0 at v = 0. Reads clamp to the border texels and return 0..1.
struct Bytes {
    int width, height;
    std::vector<uint8_t> data;
    float At(int x, int y, int c) const {
        x = std::min(std::max(x, 0), width - 1);
        y = std::min(std::max(y, 0), height - 1);
        return data[(static_cast<size_t>(y) * width + x) * 4 + c] / 255.f;
    }
    // Bilinear lookup with texel centres at half coordinates: u = 0.5 on 64 texels gives fx =
    // 31.5, the mean of texels 31 and 32. The floor keeps the weights right for coordinates below
    // zero, where a plain cast would round towards zero.
    float Sample(float u, float v, int c) const {
        const float fx = u * width - 0.5f, fy = v * height - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - x0, ay = fy - y0;
        return (At(x0, y0, c) * (1 - ax) + At(x0 + 1, y0, c) * ax) * (1 - ay) +
               (At(x0, y0 + 1, c) * (1 - ax) + At(x0 + 1, y0 + 1, c) * ax) * ay;
    }
};

// Position is in 0..1 of the effect output; size is half the side of the captured square, in
// picture heights.
struct Spot {
    int piece;
    float x, y, size, spawned;
};

TEST(DebrisAtlas, CarriesOldTilesAndCapturesNewborns) {
    TestGL();
    Bytes fx{kFxW, kFxH, {}};
    // No channel wraps at this size (the largest is 252), so neighbouring texels differ smoothly
    // and a shifted capture shows up.
    for (int y = 0; y < kFxH; ++y)
        for (int x = 0; x < kFxW; ++x)
            for (int v : {x * 4, y * 7, (x * y) % 256, 128 + x})
                fx.data.push_back(static_cast<uint8_t>(v));
    Bytes prev{kAtlasW, kAtlasH, {}};
    for (int y = 0; y < kAtlasH; ++y)
        for (int x = 0; x < kAtlasW; ++x)
            for (int v : {x % 256, y, (x + 3 * y) % 256, 200})
                prev.data.push_back(static_cast<uint8_t>(v));

    // Newborn pieces in the middle, near a corner (the square runs off the picture and is clamped) and in the
    // last tile; piece 5 carries a spawned flag below one half and keeps its tile.
    const Spot spots[] = {
        {0, 0.5f, 0.5f, 0.1f, 1.f}, {13, 0.2f, 0.7f, 0.05f, 1.f}, {95, 0.97f, 0.02f, 0.08f, 1.f},
        {5, 0.5f, 0.5f, 0.1f, 0.4f}};
    // One texel per piece. Pieces without a spot keep a spawned flag of 0, so their tiles must be
    // carried over.
    std::vector<float> s0(96 * 4, 0.f), s2(96 * 4, 0.f);
    for (const Spot& s : spots) {
        s0[s.piece * 4] = s.x;
        s0[s.piece * 4 + 1] = s.y;
        s2[s.piece * 4] = s.size;
        s2[s.piece * 4 + 2] = s.spawned;
    }

    ffglex::Shader program;
    ffglex::ScreenQuad quad;
    ffglex::Framebuffer atlas;
    ASSERT_TRUE(CompileDebrisAtlasProgram(program));
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(atlas.Allocate(kAtlasW, kAtlasH, GL_RGBA8));
    const GLuint fxTex = MakeTextureRGBA8(kFxW, kFxH, fx.data), prevTex = MakeTextureRGBA8(kAtlasW, kAtlasH, prev.data),
                 s0Tex = MakeTextureRGBA32F(96, 1, s0), s2Tex = MakeTextureRGBA32F(96, 1, s2);
    const float aspect = static_cast<float>(kFxW) / kFxH;
    // The odd viewport is a marker: the pass has to put it back after drawing at atlas size.
    RunDebrisAtlasPass(atlas, program, quad, fxTex, prevTex, s0Tex, s2Tex, aspect, SavedViewport{1, 2, 3, 4});
    const std::vector<float> out = ReadTarget(atlas);
    EXPECT_EQ(TakeGLErrors(), "");
    const SavedViewport after = SavedViewport::Current();
    EXPECT_EQ(after.x, 1);
    EXPECT_EQ(after.height, 4);

    int captured = 0;
    for (int y = 0; y < kAtlasH; ++y)
        for (int x = 0; x < kAtlasW; ++x) {
            // Tiles run row by row from the bottom: texel (40, 33) belongs to piece 12 + 1 = 13.
            const int piece = (y / 32) * 12 + x / 32;
            const float spawned = s2[piece * 4 + 2];
            const float* got = &out[(static_cast<size_t>(y) * kAtlasW + x) * 4];
            if (spawned < 0.5f) {
                // Half an 8-bit level of tolerance means the byte itself must be unchanged.
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], prev.At(x, y, c), 0.5f / 255.f) << x << "," << y;
                continue;
            }
            ++captured;
            // Texel centres map to -1..1 across the tile, so the outermost ones sit at ±0.96875,
            // not on the edge.
            const float locX = ((x % 32) + 0.5f) / 32.f * 2.f - 1.f;
            const float locY = ((y % 32) + 0.5f) / 32.f * 2.f - 1.f;
            const float size = s2[piece * 4];
            // Dividing by the aspect keeps the region square on screen: size 0.1 reaches 3.6
            // texels both ways.
            const float u = s0[piece * 4] + locX * size / aspect;
            const float v = s0[piece * 4 + 1] + locY * size;
            // The wider tolerance leaves room for filter weight precision and rounding to 8 bits.
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], fx.Sample(u, v, c), 2.5f / 255.f) << "piece " << piece << " at " << x << "," << y;
        }
    // Proves the capture branch ran for exactly three whole tiles, piece 5 not among them.
    EXPECT_EQ(captured, 3 * 32 * 32);

    for (GLuint t : {fxTex, prevTex, s0Tex, s2Tex})
        DeleteTexture(t);
    atlas.Release();
    quad.Release();
    program.FreeGLResources();
}

}  // namespace
