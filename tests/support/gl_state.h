#pragma once
// A table of the GL state a host cares about, captured before and after a plugin call, and a census of GL
// objects by name, for leak checks.
#include <string>
#include <vector>

struct GLStateSnapshot {
    std::vector<std::pair<std::string, double>> values;

    static GLStateSnapshot Capture();
    // Human-readable list of the entries that differ ("name: before -> after"), empty when equal.
    std::string DiffFrom(const GLStateSnapshot& before) const;
};

struct GLObjectCensus {
    int textures = 0;
    int framebuffers = 0;
    int programs = 0;
    int shaders = 0;
    int vertexArrays = 0;
    int buffers = 0;
    int queries = 0;

    // Probes names 1..limit with glIs*; names in this driver are small and reused.
    static GLObjectCensus Take(unsigned limit = 4096);
    bool operator==(const GLObjectCensus& o) const;
    std::string ToString() const;
};
