#include "bench/instructions/counted_frames.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/profiles/scene.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"

namespace {

// The moving card's phases, each at the full size in a texture of its own, made before the first frame: the
// frame then reads its own input as a host hands one over, and the stretch that makes it (about a copy's work)
// is not among the frame's instructions. Both runs of a pair make the same number, so that they differ only in
// the frames drawn.
class PreparedInputs {
public:
    bool Create(Size size, Input shown, int count) {
        FrameFeed feed;
        if (!feed.Create(size.width, size.height, shown))
            return false;
        GLuint read = 0, draw = 0;
        glGenFramebuffers(1, &read);
        glGenFramebuffers(1, &draw);
        for (int n = 0; n < count; ++n) {
            feed.Feed(n);
            const GLuint texture = FrameFeed::MakeTexture(size.width, size.height, nullptr);
            textures.push_back(texture);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, feed.input, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glBlitFramebuffer(0, 0, size.width, size.height, 0, 0, size.width, size.height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            records.push_back(ffgl::Texture{static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                                            static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                                            texture});
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &read);
        glDeleteFramebuffers(1, &draw);
        glFinish();
        return glGetError() == GL_NO_ERROR;
    }
    ~PreparedInputs() {
        if (!textures.empty())
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }

    std::vector<GLuint> textures;
    std::vector<ffgl::Texture> records;
};

}  // namespace

int RunCountedFrames(const CountedRun& run, const PluginModule* module, const PluginDescription* description) {
    const bool copying = run.what == kCopyName;
    const Profile* profile = copying ? nullptr : FindProfile(run.what);
    if (!copying && (!profile || !module || !description)) {
        std::fprintf(stderr, "fxbench: no profile \"%s\"\n", run.what.c_str());
        return 2;
    }
    const int total = run.warmUp + run.frames;
    PreparedInputs inputs;
    Output output;
    if (!inputs.Create(run.size, profile ? profile->input : Input::Opaque, std::max(run.inputFrames, total)) ||
        !output.Create(run.size.width, run.size.height)) {
        std::fprintf(stderr, "fxbench: cannot make the inputs and the output at %s\n", SizeLabel(run.size).c_str());
        return 1;
    }
    // Each frame is finished before the next: the drawing of every frame is done inside the run, and no
    // frame's work is left for the process's end.
    if (copying) {
        CopyPass copy;
        if (!copy.Create()) {
            std::fprintf(stderr, "fxbench: the copy program does not link\n");
            return 1;
        }
        for (int n = 0; n < total; ++n) {
            copy.Run(inputs.textures[n], output.fbo, run.size.width, run.size.height);
            glFinish();
        }
    } else {
        HostInstance instance(*module);
        std::string error;
        if (!instance.Create(static_cast<uint32_t>(run.size.width), static_cast<uint32_t>(run.size.height), &error) ||
            !SetProfile(instance, *description, *profile)) {
            std::fprintf(stderr, "fxbench: %s\n", error.c_str());
            return 1;
        }
        for (int n = 0; n < total; ++n) {
            if (HostFrame(instance, inputs.records[n], output, run.size, n) != FF_SUCCESS) {
                std::fprintf(stderr, "fxbench: frame %d of \"%s\" failed\n", n, run.what.c_str());
                return 1;
            }
            glFinish();
        }
        instance.Destroy();
    }
    std::printf("counted: %d frames of \"%s\" at %s after %d warm-up frames\n", run.frames, run.what.c_str(),
                SizeLabel(run.size).c_str(), run.warmUp);
    return 0;
}
