/*
 * Points Mesa's shader cache at a fresh temporary directory through the environment, or disables
 * it if none can be made, and says which in note.
 */
#include "bench/timing/cold_shader_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>

ColdShaderCache::ColdShaderCache() {
    const char* disabled = std::getenv("MESA_SHADER_CACHE_DISABLE");
    if (disabled && (!std::strcmp(disabled, "true") || !std::strcmp(disabled, "1") ||
                     !std::strcmp(disabled, "yes"))) {
        note = std::string("disabled (MESA_SHADER_CACHE_DISABLE=") + disabled + ")";
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fxbench-shader-cache-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data())) {
        dir = pattern;
        setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
        note = "empty directory of this run (MESA_SHADER_CACHE_DIR=" + dir + ")";
    } else {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        note = "disabled (MESA_SHADER_CACHE_DISABLE=true)";
    }
}

ColdShaderCache::~ColdShaderCache() {
    // Empty when the cache is disabled. FTW_DEPTH visits contents before their directory, which
    // remove can delete only once empty.
    if (!dir.empty())
        nftw(
            dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
}
