#include "sdk/log.h"

#include <cstdio>

namespace ffglex {
namespace {
LogCallback g_callback = nullptr;
}

void SetLogCallback(LogCallback callback) { g_callback = callback; }

void Log(const std::string& message) {
    if (g_callback) {
        g_callback(message.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace ffglex
