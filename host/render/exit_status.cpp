/*
 * Reports without exiting; status passes through unchanged, even 0.
 */
#include "host/render/exit_status.h"

#include <cstdio>

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return status;
}
