// A host that calls an instance's frame while a context other than the instance's is current: one that shares
// nothing with it, where the instance's names mean nothing, and one of its share group, where programs and
// textures are shared but vertex arrays and framebuffers are the context's own, so the instance's numbers name
// the host's objects there. The frame fails without a GL call: no error, the host's bindings and picture as they
// were, one line in the log for the instance; and back in its own context the instance draws what an instance
// that never met the other context draws.
#include <string>
#include <vector>

#include "host/plugin/host_instance.h"
#include "support/gl_state.h"
#include "support/module_fixture.h"
#include "support/other_context.h"

namespace {

constexpr int kW = 32, kH = 18;

std::vector<std::string> g_logged;
void CollectLog(const char* message) { g_logged.emplace_back(message); }

// The host's side in one context: its own framebuffer, vertex arrays and program, bound as a host leaves them
// around its call, with the framebuffer cleared to a colour the module must not change.
class HostSide {
public:
    static constexpr int kEach = 8;
    HostSide() {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Several of each, so that the numbers the instance holds in its own context name objects here.
        glGenFramebuffers(kEach, framebuffers);
        for (GLuint fbo : framebuffers) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        }
        glGenVertexArrays(kEach, arrays);
        for (GLuint vao : arrays)
            glBindVertexArray(vao);
        const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fragment = "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
        program = glCreateProgram();
        for (auto [stage, text] : {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint shader = glCreateShader(stage);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
    }
    ~HostSide() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        glDeleteFramebuffers(kEach, framebuffers);
        glDeleteVertexArrays(kEach, arrays);
        glDeleteProgram(program);
        glDeleteTextures(1, &colour);
    }
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;

    GLuint Fbo() const { return framebuffers[kEach / 2]; }
    // The host's state around its call: its framebuffer cleared and bound, a vertex array and its program.
    void Bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, Fbo());
        glViewport(0, 0, kW, kH);
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glBindVertexArray(arrays[kEach / 2]);
        glUseProgram(program);
    }
    std::vector<uint8_t> Read() const {
        std::vector<uint8_t> pixels(kW * kH * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, Fbo());
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    GLuint colour = 0;
    GLuint framebuffers[kEach] = {};
    GLuint arrays[kEach] = {};
    GLuint program = 0;
};


class OtherContextFrame : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        input = ffgl::Texture{16, 8, 16, 8, MakeTextureRGBA8(16, 8, SoftAlphaPicture())};
        g_logged.clear();
        module.SetLogCallback(&CollectLog);
    }
    void TearDown() override {
        module.SetLogCallback(nullptr);
        DeleteTexture(input.handle);
        ModuleTest::TearDown();
    }

    void Create(HostInstance& instance) {
        std::string error;
        ASSERT_TRUE(instance.Create(kW, kH, &error)) << error;
        // Scope "Person", Motion Mode "Motion", Volume and Studio 3D on.
        for (auto [index, value] : {std::pair{17u, 1.f}, {6u, 1.f}, {4u, 1.f}, {10u, 1.f}})
            instance.SetParameter(index, value);
    }
    FFResult Process(const HostInstance& instance, GLuint fbo) {
        ffgl::Texture* list[1] = {&input};
        return instance.Process(list, 1, fbo);
    }
    // One frame in the test's own context, read back.
    std::vector<uint8_t> Frame(const HostInstance& instance, const HostSide& host, double seconds) {
        instance.SetTime(seconds);
        host.Bind();
        EXPECT_EQ(Process(instance, host.Fbo()), FF_SUCCESS) << "frame at " << seconds;
        std::vector<uint8_t> pixels = host.Read();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        return pixels;
    }

    ffgl::Texture input{};
};

TEST_F(OtherContextFrame, FailsWithoutTouchingTheHostAndTheInstanceDrawsOnInItsOwn) {
    std::vector<std::vector<uint8_t>> untouched;
    {
        HostSide host;
        HostInstance reference(module);
        Create(reference);
        for (double t : {0.5, 0.55})
            untouched.push_back(Frame(reference, host, t));
    }
    ASSERT_FALSE(HasFailure());

    HostSide own;
    HostInstance instance(module);
    Create(instance);
    EXPECT_EQ(Frame(instance, own, 0.5), untouched[0]);

    // The last context is one the module knows: an instance of its own lives there, so the context has an
    // identity of the module's, another than the instance's.
    const struct {
        const char* name;
        bool shared;
        bool instanceThere;
    } contexts[] = {{"an unshared context", false, false},
                    {"a context of the instance's share group", true, false},
                    {"a context of the share group with an instance of its own", true, true}};
    for (const auto& c : contexts) {
        OtherContext other(c.shared);
        ASSERT_TRUE(other.Valid()) << c.name;
        ASSERT_TRUE(other.Enter()) << c.name;
        {
            HostSide host;
            HostInstance there(module);
            if (c.instanceThere) {
                Create(there);
                there.SetTime(0.5);
                host.Bind();
                EXPECT_EQ(Process(there, host.Fbo()), FF_SUCCESS) << c.name << ": the instance made there";
            }
            for (int call = 0; call < 2; ++call) {
                host.Bind();
                const std::vector<uint8_t> cleared = host.Read();
                const GLStateSnapshot before = GLStateSnapshot::Capture();
                EXPECT_EQ(OtherContext::Errors(), "") << c.name << ": the host's own setup";
                instance.SetTime(0.52);
                EXPECT_EQ(Process(instance, host.Fbo()), FF_FAIL) << c.name;
                EXPECT_EQ(OtherContext::Errors(), "") << c.name;
                EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(before), "") << c.name;
                EXPECT_TRUE(host.Read() == cleared) << c.name << ": the host's framebuffer was drawn into";
            }
        }
        other.Leave();
    }
    ASSERT_EQ(g_logged.size(), 1u) << "said once for the instance";
    EXPECT_NE(g_logged[0].find("another GL context"), std::string::npos) << g_logged[0];

    // The refused frames took nothing of the instance's state either: its next frame is the untouched one's.
    EXPECT_EQ(Frame(instance, own, 0.55), untouched[1]);
    EXPECT_EQ(TakeGLErrors(), "");
    EXPECT_EQ(g_logged.size(), 1u);
}

}  // namespace
