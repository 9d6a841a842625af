#include "sdk/log.h"

#include <atomic>
#include <cstdio>

namespace ffglex {
namespace {
// Set by the host from any thread, read by every render thread that logs.
std::atomic<LogCallback> g_callback{nullptr};
}

void SetLogCallback(LogCallback callback) { g_callback.store(callback); }

void Log(const std::string& message) {
    if (const LogCallback callback = g_callback.load()) {
        callback(message.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace ffglex
