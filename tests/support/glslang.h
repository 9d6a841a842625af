#pragma once
// glslangValidator, a second compiler independent of the driver, run over one stage's text.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct GlslangResult {
    int exitCode = -1;
    std::string output;
};

// stage: "frag" or "vert". Exit code 0 means the text compiled.
inline GlslangResult ValidateGLSL(const std::string& text, const char* stage) {
    GlslangResult result;
    char path[] = "/tmp/fx_glsl_XXXXXX.glsl";
    const int fd = mkstemps(path, 5);
    if (fd < 0) {
        result.output = "cannot create a temporary file";
        return result;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written) {
        const std::string command = std::string("glslangValidator -S ") + stage + " " + path + " 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof(buffer), pipe))
                result.output += buffer;
            const int status = pclose(pipe);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    unlink(path);
    return result;
}
