// A host that leaves GL state behind between its own draws: blending, a scissor box, a colour mask, a polygon
// mode, sampler objects, a pixel-unpack buffer, a viewport array of its own and the rest. The module, driven
// through plugMain, must draw the picture it draws in a fresh context, to the bit, and hand the context back with
// the host's state as it was.
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "host/plugin/host_instance.h"
#include "support/gl_state.h"
#include "support/module_fixture.h"

namespace {

constexpr int kW = 32, kH = 18;

// Every piece of state the cases below set, back at its value in a fresh context (a surfaceless one has no
// window to size its viewport by: the host's output size stands for it).
void SetFreshState() {
    glViewport(0, 0, kW, kH);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendColor(0.f, 0.f, 0.f, 0.f);
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, kW, kH);
    glDepthRange(0.0, 1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_DITHER);
    glDisable(GL_RASTERIZER_DISCARD);
    glDisable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_COPY);
    for (GLenum s : {GL_SAMPLE_COVERAGE, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_MASK,
                     GL_SAMPLE_SHADING, GL_PRIMITIVE_RESTART})
        glDisable(s);
    glSampleCoverage(1.f, GL_FALSE);
    glSampleMaski(0, ~0u);
    glEnable(GL_MULTISAMPLE);
    for (GLenum i = 0; i < 8; ++i)
        glDisable(GL_CLIP_DISTANCE0 + i);
    for (GLenum p : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_ROW_LENGTH,
                     GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS})
        glPixelStorei(p, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    for (GLuint unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

GLuint MaxViewports() {
    GLint count = 1;
    glGetIntegerv(GL_MAX_VIEWPORTS, &count);
    return static_cast<GLuint>(count);
}

// A host drawing layers or views through a viewport array: every index above 0 has a viewport, a scissor box
// and a depth range of its own, and every other one its scissor test on. One glViewport, glScissor or
// glDepthRange of the frame's would set them all to one value.
void SetViewportArray() {
    for (GLuint i = 1; i < MaxViewports(); ++i) {
        const float f = static_cast<float>(i);
        glViewportIndexedf(i, f, 0.5f * f, 40.0f + f, 20.0f + 2.0f * f);
        glScissorIndexed(i, static_cast<GLint>(i), static_cast<GLint>(2 * i), static_cast<GLsizei>(3 + i),
                         static_cast<GLsizei>(30 - i));
        glDepthRangeIndexed(i, 0.01 * i, 1.0 - 0.02 * i);
        if (i % 2 == 1)
            glEnablei(GL_SCISSOR_TEST, i);
    }
}

// Every index of the viewport array, where the state table holds index 0, the second and the last.
struct ViewportArray {
    std::vector<double> values;
    static ViewportArray Capture() {
        ViewportArray array;
        for (GLuint i = 0; i < MaxViewports(); ++i) {
            GLdouble v[4], b[4], d[2];
            glGetDoublei_v(GL_VIEWPORT, i, v);
            glGetDoublei_v(GL_SCISSOR_BOX, i, b);
            glGetDoublei_v(GL_DEPTH_RANGE, i, d);
            array.values.insert(array.values.end(), {v[0], v[1], v[2], v[3], b[0], b[1], b[2], b[3], d[0], d[1]});
            array.values.push_back(glIsEnabledi(GL_SCISSOR_TEST, i) ? 1.0 : 0.0);
        }
        return array;
    }
    // The indices that differ, empty when none.
    std::string DiffFrom(const ViewportArray& before) const {
        std::string diff;
        constexpr size_t kPerIndex = 11;
        for (size_t i = 0; i < values.size() && i < before.values.size(); i += kPerIndex)
            if (!std::equal(values.begin() + i, values.begin() + i + kPerIndex, before.values.begin() + i))
                diff += "index " + std::to_string(i / kPerIndex) + " ";
        return diff;
    }
};

// GL objects of the host's own that a careless host leaves bound.
struct HostObjects {
    HostObjects() {
        glGenSamplers(1, &sampler);
        // Nearest texels, mirrored beyond the edges and the coarsest level: every read a pass makes between
        // texels or at an edge would change.
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glGenBuffers(1, &smallBuffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, smallBuffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        textures[0] = MakeTextureRGBA8(1, 1, {255, 0, 255, 255});
        textures[1] = MakeTextureRGBA8(1, 1, {0, 255, 0, 255});
        glGenVertexArrays(1, &vao);
        program = LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                              "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
    }
    ~HostObjects() {
        glDeleteSamplers(1, &sampler);
        glDeleteBuffers(1, &smallBuffer);
        DeleteTexture(textures[0]);
        DeleteTexture(textures[1]);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    static GLuint LinkProgram(const char* vertexText, const char* fragmentText) {
        const GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        glShaderSource(stages[0], 1, &vertexText, nullptr);
        glShaderSource(stages[1], 1, &fragmentText, nullptr);
        const GLuint linked = glCreateProgram();
        for (GLuint stage : stages) {
            glCompileShader(stage);
            glAttachShader(linked, stage);
        }
        glLinkProgram(linked);
        for (GLuint stage : stages) {
            glDetachShader(linked, stage);
            glDeleteShader(stage);
        }
        return linked;
    }
    GLuint sampler = 0;
    GLuint smallBuffer = 0;
    GLuint textures[2] = {};
    GLuint vao = 0;
    GLuint program = 0;
};

// The host's framebuffer: sRGB colour and a depth-stencil buffer, cleared to a colour, depth 0 and stencil 0
// before every frame, so that blending, a logic op, sRGB writes, a depth test and a stencil test left on all
// change what reaches it.
class HostTarget {
public:
    HostTarget() {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~HostTarget() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depthStencil);
        glDeleteTextures(1, &colour);
    }
    void Clear() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kW, kH);
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        glClearDepth(0.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearDepth(1.0);
    }
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> pixels(kW * kH * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }
    GLuint fbo = 0;
    bool complete = false;

private:
    GLuint colour = 0, depthStencil = 0;
};

// Two pictures with soft alpha that differ, so that the stabiliser, the motion reveal and the debris all have
// something to do.
std::vector<uint8_t> Picture(int shift) {
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int xs = (x + shift) % 16;
            const uint8_t a = static_cast<uint8_t>(xs < 4 ? 0 : 40 * (xs % 7));
            texels.insert(texels.end(), {static_cast<uint8_t>(a * xs / 16), static_cast<uint8_t>(a * y / 8),
                                         static_cast<uint8_t>(a / 2), a});
        }
    return texels;
}

struct Case {
    const char* name;
    std::function<void(const HostObjects&)> leave;
};

void LeaveEverything(const HostObjects& objects);

const Case kCases[] = {
    {"blending on, one + one", [](const HostObjects&) { glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); }},
    {"blending on the second draw buffer only",
     [](const HostObjects&) { glEnablei(GL_BLEND, 1); glBlendFunc(GL_ONE, GL_ONE); }},
    {"blend equation reverse subtract, constant colour",
     [](const HostObjects&) {
         glEnable(GL_BLEND);
         glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
         glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_ONE, GL_ONE, GL_ONE);
         glBlendColor(0.5f, 0.25f, 1.f, 1.f);
     }},
    {"a scissor box", [](const HostObjects&) { glEnable(GL_SCISSOR_TEST); glScissor(3, 2, 9, 5); }},
    {"a colour mask", [](const HostObjects&) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
    {"a colour mask on the second draw buffer",
     [](const HostObjects&) { glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE); }},
    {"front faces culled", [](const HostObjects&) { glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); }},
    {"clockwise front faces, back faces culled", [](const HostObjects&) { glEnable(GL_CULL_FACE); glFrontFace(GL_CW); }},
    {"polygon mode line", [](const HostObjects&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
    {"polygon smoothing", [](const HostObjects&) { glEnable(GL_POLYGON_SMOOTH); }},
    {"a depth test against a cleared depth buffer, writes off",
     [](const HostObjects&) { glEnable(GL_DEPTH_TEST); glDepthFunc(GL_LESS); glDepthMask(GL_FALSE); }},
    {"a stencil test that nothing passes",
     [](const HostObjects&) { glEnable(GL_STENCIL_TEST); glStencilFunc(GL_EQUAL, 1, 0xFF); glStencilMask(0); }},
    {"sRGB writes", [](const HostObjects&) { glEnable(GL_FRAMEBUFFER_SRGB); }},
    {"dithering off", [](const HostObjects&) { glDisable(GL_DITHER); }},
    {"rasterizer discard", [](const HostObjects&) { glEnable(GL_RASTERIZER_DISCARD); }},
    {"a logic op", [](const HostObjects&) { glEnable(GL_COLOR_LOGIC_OP); glLogicOp(GL_XOR); }},
    {"sample coverage, alpha to coverage and one, a sample mask, multisampling off",
     [](const HostObjects&) {
         for (GLenum s : {GL_SAMPLE_COVERAGE, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_MASK,
                          GL_SAMPLE_SHADING})
             glEnable(s);
         glSampleCoverage(0.25f, GL_TRUE);
         glSampleMaski(0, 0u);
         glDisable(GL_MULTISAMPLE);
     }},
    {"primitive restart at index 0", [](const HostObjects&) { glEnable(GL_PRIMITIVE_RESTART); glPrimitiveRestartIndex(0); }},
    {"every clip distance on",
     [](const HostObjects&) {
         for (GLenum i = 0; i < 8; ++i)
             glEnable(GL_CLIP_DISTANCE0 + i);
     }},
    {"an upper-left clip origin", [](const HostObjects&) { glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); }},
    {"sampler objects on every unit",
     [](const HostObjects& o) {
         for (GLuint unit = 0; unit < 16; ++unit)
             glBindSampler(unit, o.sampler);
     }},
    {"textures of the host's on units 0, 1, 7 and 15, unit 7 active",
     [](const HostObjects& o) {
         for (GLuint unit : {0u, 1u, 7u, 15u}) {
             glActiveTexture(GL_TEXTURE0 + unit);
             glBindTexture(GL_TEXTURE_2D, o.textures[unit % 2]);
         }
         glActiveTexture(GL_TEXTURE7);
     }},
    {"a small pixel-unpack buffer", [](const HostObjects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.smallBuffer); }},
    {"a pixel-pack buffer and pack parameters",
     [](const HostObjects& o) {
         glBindBuffer(GL_PIXEL_PACK_BUFFER, o.smallBuffer);
         glPixelStorei(GL_PACK_ALIGNMENT, 8);
         glPixelStorei(GL_PACK_ROW_LENGTH, 5);
         glPixelStorei(GL_PACK_SKIP_ROWS, 2);
         glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
     }},
    {"unpack parameters",
     [](const HostObjects&) {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
     }},
    {"the host's vertex array and array buffer", [](const HostObjects& o) {
         glBindVertexArray(o.vao);
         glBindBuffer(GL_ARRAY_BUFFER, o.smallBuffer);
     }},
    {"the host's own program in use", [](const HostObjects& o) { glUseProgram(o.program); }},
    {"viewports, scissor boxes, depth ranges and scissor tests of its own on every index above 0",
     [](const HostObjects&) { SetViewportArray(); }},
    {"all of it at once", LeaveEverything},
};

void LeaveEverything(const HostObjects& objects) {
    for (size_t i = 0; i + 1 < std::size(kCases); ++i)
        kCases[i].leave(objects);
}

// The frames every case renders: two with debris, the 3D looks and the motion reveal, one at a 50% render
// scale with debris off, so the effect reaches the host directly, through the debris composite and through the
// upscaling blit.
struct Frame {
    double time;
    int picture;
    float debris;
    float renderScale;
};
constexpr Frame kFrames[] = {{0.5, 0, 1.f, 1.f}, {0.55, 1, 1.f, 1.f}, {0.6, 0, 0.f, 3.f}};

class HostLeftState : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // GL objects are made once the fixture has made the context current.
        target.emplace();
        objects.emplace();
        pictures[0] = ffgl::Texture{16, 8, 16, 8, MakeTextureRGBA8(16, 8, Picture(0))};
        pictures[1] = ffgl::Texture{16, 8, 16, 8, MakeTextureRGBA8(16, 8, Picture(5))};
    }
    void TearDown() override {
        DeleteTexture(pictures[0].handle);
        DeleteTexture(pictures[1].handle);
        target.reset();
        objects.reset();
        ModuleTest::TearDown();
    }

    // Renders kFrames with a new instance; before each frame `leave` sets the host's state. Checks that the
    // frame hands that state back unchanged and without a GL error, and returns the pictures.
    std::vector<std::vector<uint8_t>> Render(const std::function<void()>& leave, const std::string& name) {
        HostInstance instance(module);
        std::string error;
        EXPECT_TRUE(instance.Create(kW, kH, &error)) << error;
        // Scope "Person", Motion Mode "Motion", Volume and Studio 3D on, Material "Glass".
        for (auto [index, value] : {std::pair{17u, 1.f}, {6u, 1.f}, {4u, 1.f}, {10u, 1.f}, {14u, 9.f}})
            instance.SetParameter(index, value);
        std::vector<std::vector<uint8_t>> out;
        for (const Frame& f : kFrames) {
            instance.SetParameter(11, f.debris);
            instance.SetParameter(20, f.renderScale);
            instance.SetTime(f.time);
            target->Clear();
            leave();
            const GLStateSnapshot before = GLStateSnapshot::Capture();
            const ViewportArray viewportsBefore = ViewportArray::Capture();
            ffgl::Texture* list[1] = {&pictures[f.picture]};
            EXPECT_EQ(instance.Process(list, 1, target->fbo), FF_SUCCESS) << name << ", frame at " << f.time;
            EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(before), "") << name << ", frame at " << f.time;
            EXPECT_EQ(ViewportArray::Capture().DiffFrom(viewportsBefore), "") << name << ", frame at " << f.time;
            EXPECT_EQ(TakeGLErrors(), "") << name << ", frame at " << f.time;
            SetFreshState();
            out.push_back(target->Read());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return out;
    }

    std::optional<HostTarget> target;
    std::optional<HostObjects> objects;
    ffgl::Texture pictures[2]{};
};

TEST_F(HostLeftState, EveryPictureIsAFreshContextsAndTheHostGetsItsStateBack) {
    ASSERT_TRUE(target->complete);
    SetFreshState();
    const GLStateSnapshot fresh = GLStateSnapshot::Capture();
    const std::vector<std::vector<uint8_t>> clean = Render([] {}, "a fresh context");
    ASSERT_FALSE(HasFailure());
    // Each frame draws over the whole of what the host cleared, which a careless state could take away.
    target->Clear();
    const std::vector<uint8_t> cleared = target->Read();
    SetFreshState();
    for (const std::vector<uint8_t>& picture : clean)
        EXPECT_NE(picture, cleared);

    for (const Case& c : kCases) {
        const std::vector<std::vector<uint8_t>> careless = Render([&] { c.leave(*objects); }, c.name);
        for (size_t frame = 0; frame < clean.size(); ++frame)
            EXPECT_TRUE(careless[frame] == clean[frame]) << c.name << ": frame " << frame << " differs";
        EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(fresh), "") << "the test's own reset after " << c.name;
    }
}

}  // namespace
