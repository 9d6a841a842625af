#pragma once
// The built module loaded the way a host loads it, with one GL context for the test binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "support/gl_test_env.h"

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestGL();
        std::string error;
        ASSERT_TRUE(module.Load(FX_MODULE_PATH, &error)) << error;
    }
    void TearDown() override { module.Unload(); }

    ffgl::FFMixed Call(uint32_t code, uint32_t input, void* instance = nullptr) {
        return module.Call(code, input, instance);
    }
    ffgl::FFMixed Call(uint32_t code, const void* input, void* instance = nullptr) {
        return module.Call(code, input, instance);
    }

    PluginModule module;
};

inline void* FailPointer() { return reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL)); }

// A 16 x 8 RGBA8 picture with soft alpha and a transparent left edge, so that the stabiliser, the motion reveal
// and the 3D look have something to do.
inline std::vector<uint8_t> SoftAlphaPicture() {
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t a = static_cast<uint8_t>(x < 4 ? 0 : 40 * (x % 7));
            texels.insert(texels.end(), {static_cast<uint8_t>(a * x / 16), static_cast<uint8_t>(a * y / 8),
                                         static_cast<uint8_t>(a / 2), a});
        }
    return texels;
}
