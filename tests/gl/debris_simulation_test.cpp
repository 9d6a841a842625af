// The debris simulation program on llvmpipe: one step of hand-made pieces over synthetic fields, read back
// from the four 96 x 1 stage targets and compared with the CPU reference of the same step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debris/debris_material.h"
#include "debris/debris_system.h"
#include "sdk/internal_program.h"
#include "generated/embedded_glsl.h"
#include "support/debris_reference.h"
#include "support/gl_test_env.h"
#include "support/same_bits.h"

namespace {

using debris_reference::FieldImage;
using debris_reference::Piece;
using debris_reference::SimFields;
using debris_reference::SimSettings;
using debris_reference::Vec2;

// Each piece owns one texel in each of the four state textures and targets, so this is both their
// width and the length that every list of pieces is padded to before a step.
constexpr int kPieces = 96;
// These are row numbers in DebrisMaterialTable, so they must follow its order. The label list has
// two entries ahead of the first row, which is why the tests read kDebrisMaterialLabels[row + 2].
constexpr int kFragment = 0, kSolid = 1, kLeaf = 2, kWater = 3, kViscous = 4, kGasFire = 5, kLight = 6;

// Owns the GL objects that the GPU step needs: the program, the quad it draws and one target per
// stage. RunGpu overwrites all four targets on each call, so results must be read back before the
// next one.
struct SimRig {
    ffglex::Shader program;
    ffglex::ScreenQuad quad;
    ffglex::Framebuffer targets[4];

    bool Make() {
        if (!CompileDebrisSimProgram(program) || !quad.Initialise())
            return false;
        // Float targets keep what a step may produce outside 0 to 1, such as negative velocities,
        // pieces beyond the frame and spins above 1, without clamping or rounding to 8 bits.
        for (ffglex::Framebuffer& t : targets)
            if (!t.Allocate(kPieces, 1, GL_RGBA32F))
                return false;
        return true;
    }
    // The deletions need a live GL context, so the rig must go before the context does.
    ~SimRig() {
        for (ffglex::Framebuffer& t : targets)
            t.Release();
        quad.Release();
        program.FreeGLResources();
    }
};

// The caller owns the returned texture and has to delete it. RunGpu does so after reading the
// targets.
GLuint Upload(const FieldImage& image) { return MakeTextureRGBA32F(image.width, image.height, image.texels); }

// A piece in flight: middle-aged, its own life span scale 1, facing the camera.
Piece Flying(Vec2 pos, Vec2 vel, float grav, float size) {
    Piece p;
    p.pos = pos;
    p.vel = vel;
    // Life runs from 1 at birth down to 0 when dead, so 0.5 is clear of both the birth rules and
    // expiry within one step.
    p.life = 0.5f;
    p.grav = grav;
    p.size = size;
    p.sd = 12.5f;
    p.lifeS = 1.f;
    // The drag case repeats this angle and the spin below as literal numbers, so changing either
    // means changing its expectations.
    p.ang = 0.3f;
    p.spin = 2.f;
    p.tspd = 1.f;
    // The slow landing case starts from this tilt: a quarter of the way to 0 leaves 0.375.
    p.tilt = 0.5f;
    return p;
}

// At this size the drag time constant is the material's own, because the size ratio that scales it
// is 1. The expectations that use a table time constant directly rely on that.
float SizeMid(int row) {
    return 0.5f * (DebrisMaterialTable[row].mSizeMin + DebrisMaterialTable[row].mSizeMax);
}

class DebrisSimulation : public ::testing::Test {
protected:
    // Runs once per test suite, not per test. DebrisSpawn inherits it, so that suite builds a rig
    // of its own after this one has been torn down.
    static void SetUpTestSuite() {
        TestGL();
        rig = std::make_unique<SimRig>();
        ASSERT_TRUE(rig->Make());
    }
    // Frees the GL objects here instead of at static destruction, whose order across source files
    // is not defined.
    static void TearDownTestSuite() { rig.reset(); }

    // Runs the four stage passes over `pieces` (missing pieces are dead and zero) and returns all 96 pieces.
    static std::vector<Piece> RunGpu(std::vector<Piece> pieces, const SimSettings& s, const SimFields& f) {
        pieces.resize(kPieces);
        std::vector<float> stages[4];
        for (int k = 0; k < 4; ++k)
            for (const Piece& p : pieces)
                for (float v : p.Stage(k))
                    stages[k].push_back(v);
        const GLuint s0 = MakeTextureRGBA32F(kPieces, 1, stages[0]), s1 = MakeTextureRGBA32F(kPieces, 1, stages[1]),
                     s2 = MakeTextureRGBA32F(kPieces, 1, stages[2]), s3 = MakeTextureRGBA32F(kPieces, 1, stages[3]);
        const GLuint fx = Upload(f.fx), phys = Upload(f.phys), field = Upload(f.field), motion = Upload(f.motion);

        DebrisSimInputs in{};
        in.fxTex = fx;
        in.state = {s0, s1, s2, s3};
        in.physTex = phys;
        in.fieldTex = field;
        in.motionTex = motion;
        in.useMotion = s.useMotion;
        in.dt = s.dt;
        in.seed = s.seed;
        in.aspect = s.aspect;
        in.material = &s.material;
        in.collide = s.collide;
        in.ground = s.ground;
        in.amount = s.amount;
        in.inertia = s.inertia;
        ffglex::Framebuffer* const targets[4] = {&rig->targets[0], &rig->targets[1], &rig->targets[2],
                                                 &rig->targets[3]};
        const SavedViewport restore{0, 0, 7, 5};
        RunDebrisSimulation(targets, rig->program, rig->quad, in, restore);

        // The exact values the checks below expect (0 for a dead piece, say) with values below FLT_MIN taken
        // as 0, as llvmpipe's rasteriser threads leave them one way or the other (support/same_bits.h).
        std::vector<float> out[4];
        for (int k = 0; k < 4; ++k) {
            out[k] = ReadTarget(rig->targets[k]);
            for (float& v : out[k])
                v = DrawnValue(v);
        }
        for (GLuint t : {s0, s1, s2, s3, fx, phys, field, motion})
            DeleteTexture(t);
        EXPECT_EQ(TakeGLErrors(), "");
        EXPECT_EQ(SavedViewport::Current().width, 7);

        std::vector<Piece> result;
        for (int i = 0; i < kPieces; ++i)
            result.push_back(Piece::FromStages(&out[0][i * 4], &out[1][i * 4], &out[2][i * 4], &out[3][i * 4]));
        return result;
    }

    // The slot index goes into the reference step along with the piece, so a piece must sit in the
    // same slot here as in the textures.
    static std::vector<Piece> RunCpu(std::vector<Piece> pieces, const SimSettings& s, const SimFields& f) {
        pieces.resize(kPieces);
        for (int i = 0; i < kPieces; ++i)
            pieces[i] = debris_reference::Step(i, pieces[i], s, f);
        return pieces;
    }

    // Every value of every piece within 1e-4 relative (1e-5 absolute near zero).
    static void ExpectMatches(const std::vector<Piece>& gpu, const std::vector<Piece>& cpu, const std::string& what,
                              float relative = 1e-4f) {
        // Names for failure messages only. Rows are stages and columns are channels, so the table
        // has to follow the layout of Piece::Stage.
        static const char* const kNames[4][4] = {{"pos.x", "pos.y", "vel.x", "vel.y"},
                                                 {"life", "grav", "ang", "spin"},
                                                 {"size", "sd", "spawned", "lifeS"},
                                                 {"z", "vz", "tilt", "tspd"}};
        for (int i = 0; i < kPieces; ++i)
            for (int k = 0; k < 4; ++k) {
                const auto g = gpu[i].Stage(k), c = cpu[i].Stage(k);
                // The tolerance grows with the reference value: 1e-5 at 0, 6e-5 at 0.5 and about
                // 9e-4 at 9. A NaN fails the comparison.
                for (int j = 0; j < 4; ++j)
                    EXPECT_NEAR(g[j], c[j], 1e-5f + relative * std::fabs(c[j]))
                        << what << ": piece " << i << " " << kNames[k][j];
            }
    }

    // Copies the material row and leaves the other settings at their defaults. Tests that must not
    // see births have to set the amount to 0 themselves.
    static SimSettings Settings(int row) {
        SimSettings s;
        s.material = DebrisMaterialTable[row];
        return s;
    }

    static std::unique_ptr<SimRig> rig;
};
std::unique_ptr<SimRig> DebrisSimulation::rig;

// A body that fills the frame: inside the mask everywhere, the wide mask rising to the right (so its outward
// normal points left), moving right at 0.1 uv/s.
SimFields BodyToTheRight() {
    SimFields f;
    f.field.width = 8;
    f.field.height = 1;
    f.field.texels.clear();
    // The third channel is the wide mask, sampled at texel centres from 0.0625 on the left to
    // 0.9375 on the right. The other channels are constant, so the slope is purely horizontal.
    for (int x = 0; x < 8; ++x)
        for (float v : {1.f, 0.7f, (x + 0.5f) / 8.f, 0.5f})
            f.field.texels.push_back(v);
    // Stores 0.0625; the surface speed of 0.1 uv/s is 1.6 times that.
    f.phys = FieldImage::Uniform(0.1f / 1.6f, 0.f, 0.f, 0.f);
    return f;
}

// One step of a few live pieces under one set of settings. The cases are brace-initialised, so the
// order of these fields matters.
struct LiveCase {
    const char* name;
    int row;
    float collide, ground, dt;
    std::vector<Piece> pieces;
    SimFields fields;
    // Checks stated straight from the rules, independent of the reference.
    std::function<void(const std::vector<Piece>& in, const std::vector<Piece>& out)> expect;
};

TEST_F(DebrisSimulation, LivePiecesFollowTheReference) {
    const float solidMid = SizeMid(kSolid);
    // Resting height of a middle-sized Solid piece: its centre sits half its size above the floor
    // line at 0.03.
    const float solidFloor = 0.03f + solidMid * 0.5f;
    const std::vector<LiveCase> cases = {
        {"drag and gravity in the open", kSolid, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, 0.6f}, {0.2f, 0.3f}, 4.9f, solidMid), Flying({0.3f, 0.8f}, {-0.4f, 1.f}, 4.5f, 0.004f)},
         SimFields{},
         [](const std::vector<Piece>& in, const std::vector<Piece>& out) {
             // Exact exponential drag towards the terminal velocity -grav * tau, tau = mTau at the middle size.
             const double tau = 2.5, dt = 1.0 / 60.0, k = std::exp(-dt / tau), gv = -4.9 * tau;
             // With k = exp(-1/150), about 0.99336, the sideways speed falls from 0.2 to about
             // 0.1987.
             EXPECT_NEAR(out[0].vel.x, 0.2 * k, 1e-6);
             // The terminal velocity is -4.9 * 2.5 = -12.25, so the upward 0.3 becomes -12.25 +
             // 12.55 * 0.99336, about 0.217.
             EXPECT_NEAR(out[0].vel.y, gv + (0.3 - gv) * k, 1e-5);
             EXPECT_NEAR(out[0].pos.x, 0.5 + 0.2 * tau * (1 - k), 1e-6);
             // The integral of that velocity over the step, not the end velocity times dt: 0.6
             // rises to about 0.6043.
             EXPECT_NEAR(out[0].pos.y, 0.6 + gv * dt + (0.3 - gv) * tau * (1 - k), 1e-5);
             // With life span scale 1 the full 2.2 seconds apply, so one step takes about 0.0076
             // off the life.
             EXPECT_NEAR(out[0].life, 0.5 - dt / 2.2, 1e-6);
             // The angle turns by the spin from before its decay. Using the decayed spin would be
             // off by about 0.0004, far beyond this tolerance.
             EXPECT_NEAR(out[0].ang, 0.3 + 2.0 * dt, 1e-6);
             EXPECT_NEAR(out[0].spin, 2.0 * std::exp(-dt / 1.5), 1e-6);
             // A tiny piece is lighter: its time constant is held at 0.35 of the material's.
             const double k1 = std::exp(-dt / (2.5 * 0.35));
             EXPECT_NEAR(out[1].vel.x, -0.4 * k1, 1e-6);
             // Slot 2 was not supplied by the case; it is one of the dead pieces added as padding.
             EXPECT_EQ(out[2].life, 0.f);  // dead pieces stay dead with amount 0
         }},
        {"floor bounce", kSolid, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, solidFloor + 0.004f}, {0.1f, -2.f}, 4.9f, solidMid)}, SimFields{},
         [=](const std::vector<Piece>&, const std::vector<Piece>& out) {
             // A fall of about 0.033 from only 0.004 above goes through the floor, so the piece is
             // put back exactly on it.
             EXPECT_FLOAT_EQ(out[0].pos.y, solidFloor);
             EXPECT_GT(out[0].vel.y, 0.06f * 0.45f);
             // Gravity and drag turn the fall of 2 into about 2.07 at impact, and 0.45 of that,
             // about 0.93, comes back upwards. The expected 0.936 is within the tolerance.
             EXPECT_NEAR(out[0].vel.y, 0.45f * 2.08f, 0.01f);
         }},
        {"slow landing settles", kSolid, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, solidFloor + 0.0001f}, {0.1f, -0.02f}, 4.9f, solidMid)}, SimFields{},
         [=](const std::vector<Piece>&, const std::vector<Piece>& out) {
             EXPECT_FLOAT_EQ(out[0].pos.y, solidFloor);
             // The impact speed is only about 0.1, so the rebound would be about 0.046. A bounce
             // this small is expected to end at exactly 0 instead of repeating.
             EXPECT_EQ(out[0].vel.y, 0.f);
             // Lies down: tilt moves a quarter of the way to the nearest flat angle before it turns on.
             EXPECT_NEAR(out[0].tilt, 0.375f + 0.3f / 60.f, 1e-5f);
         }},
        {"ground 0.5 has no floor", kSolid, 1.f, 0.5f, 1.f / 60.f,
         {Flying({0.5f, solidFloor + 0.0001f}, {0.1f, -0.5f}, 4.9f, solidMid)}, SimFields{},
         [=](const std::vector<Piece>&, const std::vector<Piece>& out) { EXPECT_LT(out[0].pos.y, solidFloor); }},
        {"ground 0.51 has a floor", kSolid, 1.f, 0.51f, 1.f / 60.f,
         {Flying({0.5f, solidFloor + 0.0001f}, {0.1f, -0.5f}, 4.9f, solidMid)}, SimFields{},
         [=](const std::vector<Piece>&, const std::vector<Piece>& out) {
             // Same piece as in the case before. Together the two pin the switch: the floor exists
             // just above ground 0.5, not at it.
             EXPECT_FLOAT_EQ(out[0].pos.y, solidFloor);
         }},
        {"side walls reflect", kSolid, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.001f, 0.5f}, {-1.f, 0.f}, 4.9f, solidMid), Flying({0.999f, 0.5f}, {1.f, 0.f}, 4.9f, solidMid)},
         SimFields{},
         [](const std::vector<Piece>&, const std::vector<Piece>& out) {
             // One step of 1/60 from 0.001 would end near -0.016, so the piece is set on the wall
             // and its sideways speed turned round.
             EXPECT_EQ(out[0].pos.x, 0.f);
             EXPECT_GT(out[0].vel.x, 0.f);
             EXPECT_EQ(out[1].pos.x, 1.f);
             EXPECT_LT(out[1].vel.x, 0.f);
         }},
        {"collide 0: no floor, no walls, no body", kSolid, 0.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, solidFloor + 0.0001f}, {0.1f, -0.5f}, 4.9f, solidMid),
          Flying({0.001f, 0.5f}, {-1.f, 0.f}, 4.9f, solidMid), Flying({0.5f, 0.5f}, {0.5f, 0.f}, 4.9f, solidMid)},
         BodyToTheRight(),
         [=](const std::vector<Piece>&, const std::vector<Piece>& out) {
             EXPECT_LT(out[0].pos.y, solidFloor);
             EXPECT_LT(out[1].pos.x, 0.f);
             // The body is present in the fields, yet only drag acts: 0.5 * 0.99336 is about
             // 0.497.
             EXPECT_GT(out[2].vel.x, 0.49f);
         }},
        {"body collision bounces off the moving surface", kFragment, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, 0.5f}, {0.5f, 0.f}, 0.1f, SizeMid(kFragment)),
          // Too far off the body's depth, and too young: both fly through.
          [] {
              Piece p = Flying({0.5f, 0.5f}, {0.5f, 0.f}, 0.1f, SizeMid(kFragment));
              p.z = 0.3f;
              return p;
          }(),
          [] {
              Piece p = Flying({0.5f, 0.5f}, {0.5f, 0.f}, 0.1f, SizeMid(kFragment));
              p.life = 0.99f;
              return p;
          }()},
         BodyToTheRight(),
         [](const std::vector<Piece>&, const std::vector<Piece>& out) {
             // Relative to the surface (0.1 uv/s) it comes back at mRest of its inward speed, and is pushed out.
             EXPECT_LT(out[0].vel.x, 0.1f);
             // Piece 1 starts from the same place and flies freely, so it marks where piece 0
             // would have ended without the body.
             EXPECT_LT(out[0].pos.x, out[1].pos.x - 0.005f);
             EXPECT_GT(out[1].vel.x, 0.45f);
             EXPECT_GT(out[2].vel.x, 0.45f);
         }},
        {"Light passes through body, floor and walls", kLight, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, 0.03f}, {0.f, -0.5f}, 0.1f, SizeMid(kLight)),
          Flying({0.001f, 0.5f}, {-1.f, 0.f}, 0.1f, SizeMid(kLight)),
          Flying({0.5f, 0.5f}, {0.5f, 0.f}, 0.1f, SizeMid(kLight))},
         BodyToTheRight(),
         [](const std::vector<Piece>&, const std::vector<Piece>& out) {
             // The piece starts on the floor line itself, so any floor would have stopped it from
             // sinking below 0.03.
             EXPECT_LT(out[0].pos.y, 0.03f);
             EXPECT_LT(out[1].pos.x, 0.f);
             EXPECT_GT(out[2].vel.x, 0.45f);
         }},
        {"Gas Fire rises, ignores the floor and dies above the top", kGasFire, 1.f, 1.f, 1.f / 60.f,
         {Flying({0.5f, 0.5f}, {0.f, 0.f}, -0.9f, SizeMid(kGasFire)),
          Flying({0.5f, 0.01f}, {0.f, -0.1f}, -0.9f, SizeMid(kGasFire)),
          Flying({0.5f, 1.349f}, {0.f, 0.5f}, -0.9f, SizeMid(kGasFire))},
         SimFields{},
         [](const std::vector<Piece>&, const std::vector<Piece>& out) {
             // The position step uses the velocity before the turbulence kick: from rest it can only rise.
             EXPECT_GT(out[0].pos.y, 0.5001f);
             // It starts below the floor line and sinks further; a floor would have lifted it to
             // 0.03 or higher.
             EXPECT_LT(out[1].pos.y, 0.01f);
             EXPECT_GT(out[0].life, 0.f);
             // Moving up by about 0.5 / 60 from 1.349 takes it to roughly 1.357, and that height
             // ends it although half its life was left.
             EXPECT_EQ(out[2].life, 0.f);
         }},
        {"stable at dt 1/15", kLeaf, 1.f, 1.f, 1.f / 15.f,
         {Flying({0.5f, 0.7f}, {3.f, 8.f}, 4.9f, 0.002f), Flying({0.4f, 0.7f}, {-2.f, -9.f}, 4.9f, 0.06f)},
         SimFields{},
         [](const std::vector<Piece>& in, const std::vector<Piece>& out) {
             // dt / tau is above 2 for the small leaf: the exact solution still lands between the start and
             // the terminal velocity, where an explicit step would overshoot.
             for (int i = 0; i < 2; ++i) {
                 // At the lower clamp tau is 0.0315 and dt / tau about 2.1, so an explicit step
                 // would scale the velocity by about -1.1: reversed and larger.
                 const float tau = 0.09f * debris_reference::Clamp(in[i].size / SizeMid(kLeaf), 0.35f, 2.8f);
                 const float gv = -in[i].grav * tau;
                 EXPECT_LE(std::fabs(out[i].vel.y - gv), std::fabs(in[i].vel.y - gv)) << i;
                 EXPECT_LE(std::fabs(out[i].vel.x), std::fabs(in[i].vel.x)) << i;
                 // A product of at least 0 means that the sideways velocity has not changed sign.
                 EXPECT_GE(out[i].vel.x * in[i].vel.x, 0.f) << i;
             }
         }},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimSettings s = Settings(c.row);
        s.collide = c.collide;
        s.ground = c.ground;
        s.dt = c.dt;
        // No births: the padding pieces stay dead, so only the supplied pieces can change.
        s.amount = 0.f;
        const std::vector<Piece> gpu = RunGpu(c.pieces, s, c.fields);
        ExpectMatches(gpu, RunCpu(c.pieces, s, c.fields), c.name);
        std::vector<Piece> in = c.pieces;
        // Padded like the output, so that both lists can be indexed alike in the checks.
        in.resize(kPieces);
        // The hand-derived checks read the GPU result, so a mistake shared by shader and reference
        // can still be caught.
        c.expect(in, gpu);
    }
}

TEST_F(DebrisSimulation, TurbulenceFollowsTheHash) {
    // Gas Fire and Sand Dust are shaken by hashed kicks; the four stages must agree on them too.
    for (int row : {kGasFire, 8}) {
        SimSettings s = Settings(row);
        s.amount = 0.f;
        s.seed = 37.f * 0.61803f + 1.f;
        std::vector<Piece> pieces;
        // The pieces start at rest, so any sideways speed comes from the kicks. They span x from
        // 0.1 to 0.86, clear of both side walls.
        for (int i = 0; i < kPieces; ++i)
            pieces.push_back(Flying({0.1f + 0.008f * i, 0.6f}, {0.f, 0.f}, row == kGasFire ? -0.9f : 4.9f,
                                    SizeMid(row)));
        const SimFields f;
        ExpectMatches(RunGpu(pieces, s, f), RunCpu(pieces, s, f), kDebrisMaterialLabels[row + 2]);
    }
}

// ---- Spawning ----

class DebrisSpawn : public DebrisSimulation {
protected:
    // Valid only when every input piece was dead: then a piece is either born in this step with
    // full life or still at 0. A surviving live piece would fail the second check.
    static int CountSpawned(const std::vector<Piece>& pieces) {
        int n = 0;
        for (const Piece& p : pieces) {
            if (p.spawned > 0.5f) {
                ++n;
                EXPECT_EQ(p.life, 1.f);
            } else {
                EXPECT_EQ(p.life, 0.f);
            }
        }
        return n;
    }
    // Builds a body edge whose wide mask rises along one axis, rightwards or upwards. From 0.3 to
    // 0.7 the eight texels hold 0.325 to 0.675 in steps of 0.05.
    static FieldImage Ramp(bool vertical, float from, float to) {
        FieldImage f{vertical ? 1 : 8, vertical ? 8 : 1, {}};
        for (int j = 0; j < 8; ++j)
            for (float v : {1.f, 0.7f, from + (to - from) * (j + 0.5f) / 8.f, 0.5f})
                f.texels.push_back(v);
        return f;
    }
};

TEST_F(DebrisSpawn, StillSubjectSpawnsNothingWithoutDripping) {
    // Every place is on the edge and opaque, but nothing moves.
    SimFields f;
    f.field = Ramp(true, 0.3f, 0.7f);
    // Water and Viscous are left out because they drip from a still subject; the next test covers
    // them.
    for (int row : {kFragment, kSolid, kLeaf, kGasFire, kLight, 7, 8, 9}) {
        SimSettings s = Settings(row);
        const std::vector<Piece> gpu = RunGpu({}, s, f);
        EXPECT_EQ(CountSpawned(gpu), 0) << kDebrisMaterialLabels[row + 2];
        ExpectMatches(gpu, RunCpu({}, s, f), kDebrisMaterialLabels[row + 2]);
    }
}

TEST_F(DebrisSpawn, DrippingMaterialsDripFromStillUndersides) {
    SimFields undersides;
    undersides.field = Ramp(true, 0.3f, 0.7f);  // the wide mask rises upwards: the outward normal points down
    SimFields sides;
    sides.field = Ramp(false, 0.3f, 0.7f);
    for (int row : {kWater, kViscous}) {
        SCOPED_TRACE(kDebrisMaterialLabels[row + 2]);
        SimSettings s = Settings(row);
        const std::vector<Piece> gpu = RunGpu({}, s, undersides);
        ExpectMatches(gpu, RunCpu({}, s, undersides), "drips");
        const int born = CountSpawned(gpu);
        // Hashes decide which pieces drip, so the count is only bounded here; a quarter of 96 is
        // 24. The comparison with the reference above checks the exact set.
        EXPECT_GT(born, 5);
        EXPECT_LT(born, 50);  // only a quarter of the pieces may drip in a frame
        for (const Piece& p : gpu)
            if (p.spawned > 0.5f) {
                // A drip starts straight down at a fixed speed and at the body's own depth,
                // without any sideways or depth motion.
                EXPECT_EQ(p.vel.x, 0.f);
                EXPECT_FLOAT_EQ(p.vel.y, -0.05f);
                EXPECT_EQ(p.vz, 0.f);
                EXPECT_EQ(p.z, 0.f);
            }

        // Here the mask rises to the right, so the outward normal is horizontal and no place
        // counts as an underside.
        EXPECT_EQ(CountSpawned(RunGpu({}, s, sides)), 0);

        // With a motion field, a subject that does not move at all gives no drips; one that moves does.
        s.useMotion = true;
        SimFields still = undersides;
        still.motion = FieldImage::Uniform(0.f, 0.f, 0.f, 0.f);
        EXPECT_EQ(CountSpawned(RunGpu({}, s, still)), 0);
        SimFields moving = undersides;
        moving.motion = FieldImage::Uniform(0.4f, 0.f, 0.f, 0.f);
        // The same count as without a motion field: with equal seed and fields, motion only allows
        // or forbids the drips and does not change how many there are.
        EXPECT_EQ(CountSpawned(RunGpu({}, s, moving)), born);
    }
}

TEST_F(DebrisSpawn, MovingEdgeSpawnsOnlyWhereTheEffectIsOpaque) {
    SimFields f;
    f.field = Ramp(false, 0.3f, 0.7f);
    f.phys = FieldImage::Uniform(0.3f, 0.1f, 0.f, 0.f);
    // Left half of the effect output at alpha 0.5, right half opaque.
    f.fx = FieldImage{16, 1, {}};
    // Texel 7 has its centre at 7.5 / 16 with alpha 0.5 and texel 8 at 8.5 / 16 with alpha 1.
    // Alpha 0.6 is therefore reached at 7.7 / 16, just above the 7.69 / 16 used as the limit
    // below.
    for (int x = 0; x < 16; ++x)
        for (float v : {0.5f, 0.5f, 0.5f, x < 8 ? 0.5f : 1.f})
            f.fx.texels.push_back(v);
    for (int row : {kFragment, kSolid, kWater, kGasFire, 9}) {
        SCOPED_TRACE(kDebrisMaterialLabels[row + 2]);
        SimSettings s = Settings(row);
        s.inertia = 0.8f;
        // A live piece among the dead ones is stepped, not reborn.
        std::vector<Piece> pieces(5);
        // A live piece in slot 3 between dead ones. Because of it the births are counted by hand
        // below and not with CountSpawned.
        pieces[3] = Flying({0.2f, 0.7f}, {0.1f, 0.1f}, 4.9f, SizeMid(row));
        const std::vector<Piece> gpu = RunGpu(pieces, s, f);
        ExpectMatches(gpu, RunCpu(pieces, s, f), "spawn");
        EXPECT_EQ(gpu[3].spawned, 0.f);
        int born = 0;
        for (const Piece& p : gpu)
            if (p.spawned > 0.5f) {
                ++born;
                // Bilinear alpha reaches 0.6 a fifth of a texel left of the step.
                EXPECT_GT(p.pos.x, 7.69f / 16.f);
                // A newborn's size may leave the table's range, down to 0.4 of the minimum and up
                // to twice the maximum.
                EXPECT_GE(p.size, DebrisMaterialTable[row].mSizeMin * 0.4f);
                EXPECT_LE(p.size, DebrisMaterialTable[row].mSizeMax * 2.f);
                EXPECT_GE(p.lifeS, 0.6f);
                EXPECT_LE(p.lifeS, 1.4f);
            }
        EXPECT_GT(born, 20);

        SimFields faint = f;
        // Alpha 0.5 everywhere is below the 0.6 needed, so the same moving edge must give no
        // births at all.
        faint.fx = FieldImage::Uniform(0.5f, 0.5f, 0.5f, 0.5f);
        for (const Piece& p : RunGpu({}, s, faint))
            EXPECT_EQ(p.spawned, 0.f);
    }
}

TEST_F(DebrisSpawn, AmountScalesTheSpawnChance) {
    SimFields f;
    f.field = Ramp(false, 0.3f, 0.7f);
    f.phys = FieldImage::Uniform(0.3f, 0.1f, 0.f, 0.f);
    SimSettings s = Settings(kFragment);
    int previous = -1;
    // The amounts must stay in rising order, because each count is compared with the one before.
    for (float amount : {0.f, 0.3f, 1.f}) {
        s.amount = amount;
        // The same seed for each amount gives the same hash draws, so the counts differ only
        // through the spawn chance.
        s.seed = 5.f * 0.61803f + 1.f;
        const std::vector<Piece> gpu = RunGpu({}, s, f);
        ExpectMatches(gpu, RunCpu({}, s, f), "amount");
        int born = 0;
        for (const Piece& p : gpu)
            born += p.spawned > 0.5f;
        if (amount == 0.f) {
            EXPECT_EQ(born, 0);
        }
        // Starting from -1 lets the first count of 0 pass; after that each larger amount must give
        // strictly more births.
        EXPECT_GT(born, previous);
        previous = born;
    }
}

}  // namespace
