#pragma once
// fxbench --callgrind-frames N, run by bench/callgrind.sh under callgrind with collection off at the start.
#include "bench/timing/bench_options.h"

class PluginModule;
struct PluginDescription;

// Callgrind counts only between the toggles: the module's calls of a few steady-state frames.
int RunForCallgrind(const Options& options, const PluginModule& module, const PluginDescription& description);
