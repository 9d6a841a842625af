#pragma once
#include <string>

namespace ffglex {

using LogCallback = void (*)(const char*);

// Messages of the module go to the host's callback when one is set, else to the standard error stream.
void SetLogCallback(LogCallback callback);
void Log(const std::string& message);

}  // namespace ffglex
