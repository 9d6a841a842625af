/*
 * Passes whenever the test binary builds, links and starts, since its one test checks nothing
 * else.
 */
#include <gtest/gtest.h>
TEST(ModuleBuild, Links) { SUCCEED(); }
