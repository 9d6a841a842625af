/*
 * The empty test passes once its binary builds, links and starts.
 */
#include <gtest/gtest.h>
TEST(GLBuild, Links) { SUCCEED(); }
