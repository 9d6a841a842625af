#pragma once
// The built module loaded the way a host loads it, with one GL context for the test binary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
