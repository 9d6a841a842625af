/*
 * Answers from GLEW's extension flags, which GLEW must have filled in beforehand; an atomic switch
 * or the environment variable forces the answer to false.
 */
#include "sdk/background_compile.h"

#include <atomic>
#include <cstdlib>

#include "sdk/gl.h"

namespace ffglex {
namespace {
std::atomic<bool> g_hidden{false};
}  // namespace

bool DriverCompilesInBackground() {
    if (g_hidden.load() || std::getenv("FX_HIDE_PARALLEL_COMPILE") != nullptr)
        return false;
    return GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
}

void HideBackgroundCompileForTest(bool hide) { g_hidden.store(hide); }

}  // namespace ffglex
