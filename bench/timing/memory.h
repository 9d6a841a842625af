#pragma once
// GPU memory one instance holds: the sum of the textures, renderbuffers and buffers it made, after frames that made
// every target its profile needs, for an 8-bit host and a float host (RGBA16F input and framebuffer). VJs run many
// instances; this decides how many fit.
#include <vector>

#include "bench/profiles/profiles.h"

class PluginModule;
struct PluginDescription;

namespace memory {

constexpr Size kSizes[] = {{1920, 1080}, {3840, 2160}};

// Bytes per profile, for each of kSizes an 8-bit host then a float host; -1 where a frame failed. The first
// frame makes every target of a profile (the stabilisers, reveal, scaled render and debris all allocate then); a
// second shows nothing more is made later.
std::vector<std::vector<double>> Measure(const PluginModule& module, const PluginDescription& description,
                                         const std::vector<const Profile*>& profiles);

}  // namespace memory
