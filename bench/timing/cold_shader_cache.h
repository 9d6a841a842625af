#pragma once
#include <string>

// A compile that the driver's disk cache answers costs next to nothing, and a warm cache from earlier runs would
// hide what a user's first switch to a new combination pays. The process gets an empty cache directory of its
// own, named before the GL context exists (the driver reads it then), and removed at the end.
class ColdShaderCache {
public:
    ColdShaderCache();
    ~ColdShaderCache();
    ColdShaderCache(const ColdShaderCache&) = delete;
    ColdShaderCache& operator=(const ColdShaderCache&) = delete;

    std::string note;

private:
    std::string dir;
};
