// The debris render pass on llvmpipe: it draws into whatever framebuffer is bound, composites the pieces over
// and under the effect output and always leaves valid premultiplied colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debris/debris_material.h"
#include "debris/debris_system.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"
#include "support/debris_reference.h"
#include "support/debris_render_all_pieces.h"
#include "support/gl_test_env.h"
#include "support/same_bits.h"

namespace {

using debris_reference::Piece;
using debris_reference::Vec2;

constexpr int kW = 64, kH = 36;
constexpr int kFragment = 0, kLight = 6, kSparks = 7, kSandDust = 8, kDigital = 9;

struct RenderRig {
    ffglex::Shader program;
    ffglex::Shader tilesProgram;
    ffglex::Shader allPieces;   // the render before the tiles, as the reference
    ffglex::Shader builds[10];  // the render with each material's uniforms fixed
    ffglex::ScreenQuad quad;
    ffglex::Framebuffer host;   // float, so the composite is read back unrounded
    ffglex::Framebuffer tiles;

    bool Make() {
        const TargetSize count = DebrisTileCount(TargetSize{kW, kH});
        return CompileDebrisRenderProgram(program) && CompileDebrisTilesProgram(tilesProgram) &&
               allPieces.Compile(std::string(ffglex::kInternalVertexShader.text), kDebrisRenderAllPieces) &&
               quad.Initialise() && host.Allocate(kW, kH, GL_RGBA32F) &&
               tiles.Allocate(count.width, count.height, GL_RGBA32UI);
    }
    ~RenderRig() {
        host.Release();
        tiles.Release();
        quad.Release();
        program.FreeGLResources();
        tilesProgram.FreeGLResources();
        allPieces.FreeGLResources();
        for (ffglex::Shader& build : builds)
            build.FreeGLResources();
    }
};

std::vector<uint8_t> Fill(int width, int height, std::vector<uint8_t> rgba) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), rgba.begin(), rgba.end());
    return bytes;
}

Piece Resting(Vec2 pos, float size, float z) {
    Piece p;
    p.pos = pos;
    p.life = 1.f;
    p.size = size;
    p.sd = 1.f;
    p.lifeS = 1.f;
    p.z = z;
    return p;
}

struct Pixel {
    float r, g, b, a;
};

class DebrisRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestGL();
        rig = std::make_unique<RenderRig>();
        ASSERT_TRUE(rig->Make());
    }
    static void TearDownTestSuite() { rig.reset(); }

    // Draws with `pieces` (the rest dead) into the rig's framebuffer, bound the way the host binds its own,
    // checks the GL state the pass leaves behind, and returns the picture.
    // kFull and kMaterialBuild draw as a debris frame draws: a pixel whose tile lists no piece takes the effect
    // output at once. kWholeViewport runs the whole render at every pixel, kAllPieces the render before the
    // tiles (every piece at every pixel).
    enum class Form { kFull, kMaterialBuild, kWholeViewport, kAllPieces };
    static std::vector<float> Render(GLuint fxTex, GLuint atlasTex, std::vector<Piece> pieces, int row,
                                     float ptime = 1.f, float lastDt = 1.f / 60.f, Form form = Form::kFull) {
        pieces.resize(96);
        std::vector<float> stages[4];
        for (int k = 0; k < 4; ++k)
            for (const Piece& p : pieces)
                for (float v : p.Stage(k))
                    stages[k].push_back(v);
        const DebrisStageTextures state{
            MakeTextureRGBA32F(96, 1, stages[0]), MakeTextureRGBA32F(96, 1, stages[1]),
            MakeTextureRGBA32F(96, 1, stages[2]), MakeTextureRGBA32F(96, 1, stages[3])};
        {
            ffglex::ScopedFBOBinding host(rig->host.GetFBOHandle());
            glViewport(0, 0, 1, 1);
            const float aspect = static_cast<float>(kW) / kH;
            const SavedViewport hostViewport{0, 0, kW, kH};
            const DebrisMaterial& material = DebrisMaterialTable[row];
            RunDebrisTilesPass(rig->tiles, rig->tilesProgram, rig->quad, state, lastDt, aspect, material,
                               hostViewport);
            // The reference ignores the tiles and walks every piece at every pixel.
            ffglex::Shader& build = rig->builds[row];
            if (form == Form::kMaterialBuild && !build.IsReady()) {
                build.StartBuild(ffglex::kInternalVertexShader, DebrisRenderFor(material));
                EXPECT_EQ(build.FinishBuild(true), ffglex::Shader::BuildState::kReady);
            }
            ffglex::Shader& render = form == Form::kAllPieces       ? rig->allPieces
                                      : form == Form::kMaterialBuild ? build
                                                                     : rig->program;
            RunDebrisRenderPass(render, rig->quad, fxTex, atlasTex, state,
                                DebrisTiles{rig->tiles.GetTextureHandle(), DebrisTileCount(TargetSize{kW, kH})},
                                lastDt, aspect, ptime, material, hostViewport, form != Form::kWholeViewport);
            GLint active = 0, program = 0, fbo = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
            EXPECT_EQ(active, GL_TEXTURE0);
            EXPECT_EQ(program, 0);
            EXPECT_EQ(static_cast<GLuint>(fbo), rig->host.GetFBOHandle());
            for (int unit = 0; unit < 7; ++unit) {
                GLint bound = 0;
                glActiveTexture(GL_TEXTURE0 + unit);
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
                EXPECT_EQ(bound, 0) << "unit " << unit;
            }
            glActiveTexture(GL_TEXTURE0);
            const SavedViewport viewport = SavedViewport::Current();
            EXPECT_EQ(viewport.width, kW);
            EXPECT_EQ(viewport.height, kH);
        }
        for (GLuint t : {state.s0, state.s1, state.s2, state.s3})
            DeleteTexture(t);
        EXPECT_EQ(TakeGLErrors(), "");
        return ReadTarget(rig->host);
    }

    // The tiles of the last Render: four words a tile, rows from the bottom.
    static std::vector<GLuint> ReadTiles() {
        const TargetSize count = DebrisTileCount(TargetSize{kW, kH});
        std::vector<GLuint> tiles(static_cast<size_t>(count.width) * count.height * 4);
        glBindTexture(GL_TEXTURE_2D, rig->tiles.GetTextureHandle());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, tiles.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return tiles;
    }

    static Pixel At(const std::vector<float>& image, int x, int y) {
        const float* p = &image[(static_cast<size_t>(y) * kW + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    static std::unique_ptr<RenderRig> rig;
};
std::unique_ptr<RenderRig> DebrisRender::rig;

void ExpectValidPremultiplied(const std::vector<float>& image, const std::string& what) {
    for (size_t i = 0; i < image.size(); i += 4) {
        const float a = image[i + 3];
        ASSERT_TRUE(std::isfinite(a)) << what << " texel " << i / 4;
        ASSERT_GE(a, 0.f) << what << " texel " << i / 4;
        ASSERT_LE(a, 1.f) << what << " texel " << i / 4;
        for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(std::isfinite(image[i + c])) << what << " texel " << i / 4;
            ASSERT_GE(image[i + c], 0.f) << what << " texel " << i / 4;
            ASSERT_LE(image[i + c], a) << what << " texel " << i / 4;
        }
    }
}

TEST_F(DebrisRender, WithoutLivePiecesTheEffectOutputPassesThrough) {
    // Includes texels whose colour exceeds their alpha: the output clamps them to valid premultiplied colour.
    std::vector<uint8_t> fx;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int v : {x * 4, y * 7, 255 - x * 3, (x * 9 + y * 5) % 256})
                fx.push_back(static_cast<uint8_t>(v));
    const GLuint fxTex = MakeTextureRGBA8(kW, kH, fx);
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, Fill(384, 256, {255, 255, 255, 255}));
    // Dead pieces with stale state all over the picture, some on the floor: nothing of them may show.
    std::vector<Piece> dead;
    for (int i = 0; i < 96; ++i) {
        Piece p = Resting({(i % 12) / 11.f, (i / 12) / 40.f}, 0.05f, i % 3 == 0 ? -0.5f : 0.f);
        p.life = 0.f;
        dead.push_back(p);
    }
    for (int row : {kFragment, kLight, kDigital}) {
        const std::vector<float> out = Render(fxTex, atlasTex, dead, row);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* t = &fx[(static_cast<size_t>(y) * kW + x) * 4];
                const float a = t[3] / 255.f;
                const Pixel p = At(out, x, y);
                ASSERT_NEAR(p.a, a, 1e-6f) << x << "," << y;
                ASSERT_NEAR(p.r, std::min(t[0] / 255.f, a), 1e-6f) << x << "," << y;
                ASSERT_NEAR(p.g, std::min(t[1] / 255.f, a), 1e-6f) << x << "," << y;
                ASSERT_NEAR(p.b, std::min(t[2] / 255.f, a), 1e-6f) << x << "," << y;
            }
    }
    DeleteTexture(fxTex);

    // A smaller effect output is stretched over the viewport by the linear filter.
    const GLuint half = MakeTextureRGBA8(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    const std::vector<float> out = Render(half, atlasTex, {}, kFragment);
    for (int x = 0; x < kW; ++x) {
        const float u = (x + 0.5f) / kW * 2.f - 0.5f;
        const float expected = std::min(std::max(u, 0.f), 1.f);
        EXPECT_NEAR(At(out, x, 10).g, expected, 2.f / 255.f) << x;
        EXPECT_EQ(At(out, x, 10).a, 1.f);
    }
    DeleteTexture(half);
    DeleteTexture(atlasTex);
}

TEST_F(DebrisRender, PiecesFlyingAtTheCameraCoverTheBodyOthersHideBehindIt) {
    const GLuint red = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {255, 0, 0, 255}));
    const GLuint clear = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {0, 0, 0, 0}));
    const GLuint green = MakeTextureRGBA8(384, 256, Fill(384, 256, {0, 255, 0, 255}));
    struct DepthCase {
        float z;
        bool inFront;
    };
    for (const DepthCase& c : {DepthCase{-0.3f, true}, DepthCase{-0.06f, true}, DepthCase{-0.04f, false},
                               DepthCase{0.f, false}, DepthCase{0.5f, false}}) {
        SCOPED_TRACE(c.z);
        const std::vector<Piece> pieces = {Resting({0.5f, 0.5f}, 0.08f, c.z)};
        const Pixel overBody = At(Render(red, green, pieces, kFragment), 32, 18);
        if (c.inFront) {
            EXPECT_GT(overBody.g, 0.5f);
            EXPECT_LT(overBody.r, 0.1f);
        } else {
            EXPECT_EQ(overBody.r, 1.f);
            EXPECT_EQ(overBody.g, 0.f);
        }
        EXPECT_EQ(overBody.a, 1.f);
        // Where the effect output is transparent, the piece shows either way.
        const Pixel overNothing = At(Render(clear, green, pieces, kFragment), 32, 18);
        EXPECT_GT(overNothing.a, 0.8f);
        EXPECT_GT(overNothing.g, 0.4f);
    }
    for (GLuint t : {red, clear, green})
        DeleteTexture(t);
}

TEST_F(DebrisRender, GlowOverTransparentHasAlphaOfItsBrightestChannel) {
    const GLuint clear = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {0, 0, 0, 0}));
    const GLuint tinted = MakeTextureRGBA8(384, 256, Fill(384, 256, {255, 180, 60, 255}));
    for (int row : {kLight, kSparks}) {
        for (float z : {-0.3f, 0.f}) {
            SCOPED_TRACE(std::string(kDebrisMaterialLabels[row + 2]) + " z " + std::to_string(z));
            // Bigger than the material's own pieces, so the glint spans a few pixels of this small target.
            Piece p = Resting({0.5f, 0.5f}, row == kLight ? 0.1f : 0.03f, z);
            p.vel = {0.3f, 0.2f};
            const std::vector<float> out = Render(clear, tinted, {p}, row, 0.37f);
            ExpectValidPremultiplied(out, "glow");
            float brightest = 0.f;
            for (size_t i = 0; i < out.size(); i += 4) {
                const float m = std::max(out[i], std::max(out[i + 1], out[i + 2]));
                ASSERT_NEAR(out[i + 3], m, 1e-6f) << "texel " << i / 4;
                brightest = std::max(brightest, out[i + 3]);
            }
            EXPECT_GT(brightest, 0.3f);
        }
    }
    DeleteTexture(clear);
    DeleteTexture(tinted);
}

TEST_F(DebrisRender, GrainMatchesReference) {
    // One Sand Dust grain behind the picture plane, over a transparent effect output: perspective, aspect,
    // tile addressing, the round shape, the key light, the per-piece variety and the far dimming.
    const int piece = 30;  // tile (6, 2)
    std::vector<uint8_t> atlas = Fill(384, 256, {255, 0, 255, 255});
    for (int y = 64; y < 96; ++y)
        for (int x = 192; x < 224; ++x) {
            uint8_t* t = &atlas[(static_cast<size_t>(y) * 384 + x) * 4];
            t[0] = 153, t[1] = 102, t[2] = 51, t[3] = 255;
        }
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, atlas);
    const GLuint clear = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {0, 0, 0, 0}));
    std::vector<Piece> pieces(96);
    pieces[piece] = Resting({0.4f, 0.6f}, 0.1f, 0.5f);
    pieces[piece].sd = 2.f;
    pieces[piece].ang = 0.7f;
    const std::vector<float> out = Render(clear, atlasTex, pieces, kSandDust);

    const float aspect = static_cast<float>(kW) / kH;
    const float persp = 2.f / 2.5f;
    const float cx = aspect * 0.5f + (0.4f * aspect - aspect * 0.5f) * persp;
    const float cy = 0.5f + (0.6f - 0.5f) * persp;
    const float sz = 0.1f * persp;
    const float shade = (0.8f + 0.4f * debris_reference::Hash(static_cast<float>(piece), 3.f)) *
                        (0.34f + 0.8f * 0.6202f) * (0.72f + 0.56f * debris_reference::Fract(2.f * 3.17f)) *
                        (1.f - 0.5f * 0.18f);
    const float coverage = 1.f - 0.5f * 0.35f * 0.35f;
    const float albedo[3] = {0.6f, 0.4f, 0.2f};
    int inside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float px = (x + 0.5f) / kW * aspect, py = (y + 0.5f) / kH;
            const float r = std::hypot(px - cx, py - cy) / sz;
            float m = (1.f - debris_reference::Smoothstep(0.7f, 1.f, r)) * coverage;
            if (m <= 0.001f)
                m = 0.f;  // too faint to draw: the piece is skipped there
            const Pixel p = At(out, x, y);
            ASSERT_NEAR(p.a, m, 2e-4f) << x << "," << y;
            ASSERT_NEAR(p.r, albedo[0] * shade * m, 2e-4f) << x << "," << y;
            ASSERT_NEAR(p.g, albedo[1] * shade * m, 2e-4f) << x << "," << y;
            ASSERT_NEAR(p.b, albedo[2] * shade * m, 2e-4f) << x << "," << y;
            inside += m > 0.5f;
        }
    EXPECT_GT(inside, 10);
    DeleteTexture(atlasTex);
    DeleteTexture(clear);
}

// The tiles are not merely safe: a small piece is listed where it or its floor shadow can show, and nowhere else.
TEST_F(DebrisRender, TilesListAPieceOnlyWhereItCanShow) {
    const GLuint clear = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {0, 0, 0, 0}));
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, Fill(384, 256, {200, 200, 200, 255}));
    // Piece 3 rests low in the middle (a shadow on the floor), piece 7 high up on the left; the rest are dead.
    std::vector<Piece> pieces(8);
    pieces[3] = Resting({0.5f, 0.09f}, 0.02f, 0.f);
    pieces[7] = Resting({0.1f, 0.8f}, 0.02f, 0.f);
    Render(clear, atlasTex, pieces, kFragment);
    const TargetSize count = DebrisTileCount(TargetSize{kW, kH});
    const std::vector<GLuint> tiles = ReadTiles();
    int with3 = 0, with7 = 0;
    for (int ty = 0; ty < count.height; ++ty)
        for (int tx = 0; tx < count.width; ++tx) {
            const GLuint* t = &tiles[(static_cast<size_t>(ty) * count.width + tx) * 4];
            EXPECT_EQ(t[0] & ~((1u << 3) | (1u << 7)), 0u) << "only live pieces are listed";
            EXPECT_EQ(t[1] | t[2] | t[3], 0u);
            with3 += (t[0] >> 3) & 1u;
            with7 += (t[0] >> 7) & 1u;
            // Piece 7 sits in the top left tile; tiles far to the right cannot see it.
            if (tx == count.width - 1) {
                EXPECT_EQ((t[0] >> 7) & 1u, 0u) << tx << "," << ty;
            }
        }
    EXPECT_GE(with3, 1);
    EXPECT_GE(with7, 1);
    EXPECT_LT(with3 + with7, count.width * count.height);
    for (GLuint t : {clear, atlasTex})
        DeleteTexture(t);
}

TEST_F(DebrisRender, RestingPieceShadowsTheLowestRowsUnderTheEffect) {
    const GLuint clear = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {0, 0, 0, 0}));
    const GLuint grey = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {100, 100, 100, 255}));
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, Fill(384, 256, {200, 200, 200, 255}));
    const std::vector<Piece> pieces = {Resting({0.5f, 0.09f}, 0.05f, 0.f)};
    const std::vector<float> out = Render(clear, atlasTex, pieces, kFragment);
    // Row 0 is below the piece's outline: only the shadow is there, black and soft.
    const Pixel under = At(out, 32, 0);
    EXPECT_GT(under.a, 0.03f);
    EXPECT_EQ(under.r, 0.f);
    EXPECT_NEAR(At(out, 2, 0).a, 0.f, 1e-6f);
    // Rows above the lowest 8 % carry no shadow away from the piece.
    EXPECT_EQ(At(out, 32, 12).a, 0.f);
    // An opaque effect output hides it.
    const Pixel covered = At(Render(grey, atlasTex, pieces, kFragment), 32, 0);
    EXPECT_NEAR(covered.r, 100.f / 255.f, 1e-6f);
    EXPECT_EQ(covered.a, 1.f);
    for (GLuint t : {clear, grey, atlasTex})
        DeleteTexture(t);
}

TEST_F(DebrisRender, DigitalPiecesBlinkOutInHashedSlots) {
    const GLuint clear = MakeTextureRGBA8(kW, kH, Fill(kW, kH, {0, 0, 0, 0}));
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, Fill(384, 256, {200, 200, 200, 255}));
    const int piece = 17;
    std::vector<Piece> pieces(96);
    pieces[piece] = Resting({0.5f, 0.5f}, 0.06f, 0.f);
    int missing = 0;
    for (int slot = 0; slot < 40; ++slot) {
        const float ptime = (slot + 0.5f) / 15.f;
        const bool hidden = debris_reference::Hash(static_cast<float>(piece), static_cast<float>(slot)) < 0.18f;
        const Pixel centre = At(Render(clear, atlasTex, pieces, kDigital, ptime), 32, 18);
        EXPECT_EQ(centre.a == 0.f, hidden) << "slot " << slot;
        missing += hidden;
    }
    EXPECT_GT(missing, 2);
    EXPECT_LT(missing, 15);
    DeleteTexture(clear);
    DeleteTexture(atlasTex);
}

TEST_F(DebrisRender, EveryMaterialLeavesValidPremultipliedColour) {
    // A busy effect output (opaque, transparent, and texels whose colour exceeds alpha) and a random atlas.
    std::vector<uint8_t> fx, atlas;
    uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < kW * kH; ++i)
        for (int c = 0; c < 4; ++c)
            fx.push_back(static_cast<uint8_t>(next() % 256));
    for (int i = 0; i < 384 * 256; ++i)
        for (int c = 0; c < 4; ++c)
            atlas.push_back(static_cast<uint8_t>(next() % 256));
    const GLuint fxTex = MakeTextureRGBA8(kW, kH, fx);
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, atlas);
    auto uniform = [&next](float lo, float hi) { return lo + (hi - lo) * (next() % 10000) / 9999.f; };
    std::vector<Piece> pieces;
    for (int i = 0; i < 96; ++i) {
        Piece p;
        p.pos = {uniform(-0.1f, 1.1f), uniform(-0.1f, 1.2f)};
        p.vel = {uniform(-4.f, 4.f), uniform(-4.f, 4.f)};
        p.life = i % 7 == 0 ? 0.f : uniform(0.001f, 1.f);
        p.ang = uniform(-10.f, 10.f);
        p.spin = uniform(-5.f, 5.f);
        p.size = uniform(0.001f, 0.09f);
        p.sd = uniform(0.f, 97.f);
        p.lifeS = uniform(0.6f, 1.4f);
        p.z = uniform(-1.1f, 3.f);
        p.tilt = uniform(-4.f, 4.f);
        pieces.push_back(p);
    }
    // A still piece exactly at a pixel centre: every direction-dependent guard is hit there.
    pieces[1] = Resting({(32.5f / kW), 18.5f / kH}, 0.05f, 0.f);
    for (int row = 0; row < 10; ++row)
        for (float ptime : {0.f, 2.71f}) {
            const std::vector<float> out = Render(fxTex, atlasTex, pieces, row, ptime, 1.f / 15.f);
            ExpectValidPremultiplied(out, kDebrisMaterialLabels[row + 2]);
            const std::vector<float> whole =
                Render(fxTex, atlasTex, pieces, row, ptime, 1.f / 15.f, Form::kWholeViewport);
            // The tiles only spare the pieces a pixel cannot see, and a material's own build only the other
            // materials' code: the same picture, but for the last bits a compiler may round differently in
            // another program (seen: Sparks, one or two float steps), and a quotient of two fixed values is
            // folded exactly where the rasteriser divides through a reciprocal (seen: Leaf Paper's flutter,
            // 6e-5, a fortieth of an 8-bit level). Skipping the pixels of tiles that list no piece changes nothing.
            const struct {
                Form form;
                const std::vector<float>& against;
                float tolerance;
                const char* what;
            } forms[] = {{Form::kWholeViewport, out, 0.f, "whole render at every pixel"},
                         {Form::kAllPieces, whole, 1e-6f, "every piece walked"},
                         {Form::kMaterialBuild, out, 1e-4f, "own build"}};
            for (const auto& f : forms) {
                const std::vector<float> other = f.form == Form::kWholeViewport
                                                     ? whole
                                                     : Render(fxTex, atlasTex, pieces, row, ptime, 1.f / 15.f, f.form);
                float worst = 0.f;
                for (size_t i = 0; i < other.size(); ++i)
                    worst = std::max(worst, std::fabs(DrawnValue(f.against[i]) - DrawnValue(other[i])));
                EXPECT_LE(worst, f.tolerance) << kDebrisMaterialLabels[row + 2] << " at " << ptime << ", " << f.what;
            }
        }
    DeleteTexture(fxTex);
    DeleteTexture(atlasTex);
}

// In a debris frame a pixel whose tile lists no piece takes the effect output at once. The picture is the one
// the whole render draws at every pixel, to the bit: over a busy effect output (colour above alpha included,
// which both clamp), with no live piece, and with a few small ones that leave most tiles empty (one low enough
// to shadow the floor, one in front of the body, one fast), for every material.
TEST_F(DebrisRender, PixelsOfTilesWithoutPiecesGetWhatTheWholeRenderGivesThem) {
    uint32_t state = 777u;
    auto bytes = [&state](size_t count) {
        std::vector<uint8_t> out(count);
        for (uint8_t& b : out) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        return out;
    };
    const GLuint fxTex = MakeTextureRGBA8(kW, kH, bytes(static_cast<size_t>(kW) * kH * 4));
    const GLuint atlasTex = MakeTextureRGBA8(384, 256, bytes(384 * 256 * 4));
    std::vector<Piece> few(12);
    few[3] = Resting({0.5f, 0.09f}, 0.02f, 0.f);
    few[7] = Resting({0.1f, 0.8f}, 0.03f, -0.5f);
    few[11] = Resting({0.8f, 0.6f}, 0.02f, 0.3f);
    few[11].vel = {1.5f, -0.7f};
    few[11].life = 0.3f;
    const struct {
        const char* what;
        std::vector<Piece> pieces;
    } scenes[] = {{"no live piece", {}}, {"a few small pieces", few}};
    for (const auto& scene : scenes) {
        for (int row = 0; row < 10; ++row) {
            const std::vector<float> tiled = Render(fxTex, atlasTex, scene.pieces, row, 1.3f, 1.f / 30.f);
            const std::vector<float> whole =
                Render(fxTex, atlasTex, scene.pieces, row, 1.3f, 1.f / 30.f, Form::kWholeViewport);
            EXPECT_TRUE(SameBits(tiled, whole)) << scene.what << ", " << kDebrisMaterialLabels[row + 2];
        }
        // Both kinds of tile were there.
        const TargetSize count = DebrisTileCount(TargetSize{kW, kH});
        const std::vector<GLuint> tiles = ReadTiles();
        int listing = 0;
        for (size_t t = 0; t < tiles.size(); t += 4)
            listing += (tiles[t] | tiles[t + 1] | tiles[t + 2]) != 0u;
        if (!scene.pieces.empty()) {
            EXPECT_GT(listing, 0) << scene.what;
            EXPECT_LT(listing, count.width * count.height) << scene.what;
        }
    }
    DeleteTexture(fxTex);
    DeleteTexture(atlasTex);
}

}  // namespace
