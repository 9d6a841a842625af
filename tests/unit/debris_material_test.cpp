#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "debris/debris_material.h"

namespace {

TEST(DebrisMaterialTable, RecordIsTwentyThreePackedValuesInOrder) {
    EXPECT_EQ(sizeof(DebrisMaterial), 92u);
    EXPECT_EQ(offsetof(DebrisMaterial, mG), 0u);
    EXPECT_EQ(offsetof(DebrisMaterial, mTau), 4u);
    EXPECT_EQ(offsetof(DebrisMaterial, mFlutW), 24u);
    EXPECT_EQ(offsetof(DebrisMaterial, mLife), 44u);
    EXPECT_EQ(offsetof(DebrisMaterial, mTurb), 68u);
    EXPECT_EQ(offsetof(DebrisMaterial, mShape), 72u);
    EXPECT_EQ(offsetof(DebrisMaterial, mSizeBy), 76u);
    EXPECT_EQ(offsetof(DebrisMaterial, collideScale), 88u);
}

TEST(DebrisMaterialTable, SpotValues) {
    const DebrisMaterial& fragment = DebrisMaterialTable[0];
    EXPECT_EQ(fragment.mG, 0.03f);
    EXPECT_EQ(fragment.mInherit, 2.f);
    EXPECT_EQ(fragment.mSizeMax, 0.034f);
    EXPECT_EQ(fragment.mShape, 0);

    const DebrisMaterial& leaf = DebrisMaterialTable[2];
    EXPECT_EQ(leaf.mTau, 0.09f);
    EXPECT_EQ(leaf.mFlutA, 0.28f);
    EXPECT_EQ(leaf.mFlutW, 5.f);
    EXPECT_EQ(leaf.mLife, 3.f);

    const DebrisMaterial& water = DebrisMaterialTable[3];
    EXPECT_EQ(water.mDrip, 1.f);
    EXPECT_EQ(water.mSizeBy, -1.f);
    EXPECT_EQ(water.mSpawn, 2.2f);
    EXPECT_EQ(water.mShape, 3);

    const DebrisMaterial& gas = DebrisMaterialTable[5];
    EXPECT_EQ(gas.mG, -0.9f);
    EXPECT_EQ(gas.mExpand, 2.2f);
    EXPECT_EQ(gas.mAdditive, 0.5f);
    EXPECT_EQ(gas.mTurb, 0.25f);
    EXPECT_EQ(gas.mFric, 0.05f);

    const DebrisMaterial& light = DebrisMaterialTable[6];
    EXPECT_EQ(light.collideScale, 0.f);
    EXPECT_EQ(light.mTwinkle, 1.f);

    const DebrisMaterial& digital = DebrisMaterialTable[9];
    EXPECT_EQ(digital.mQuant, 1.f);
    EXPECT_EQ(digital.mG, 3.f);
    EXPECT_EQ(digital.mRest, 0.3f);
    EXPECT_EQ(digital.mShape, 8);

    // Every row but Light collides; shapes run 0..8 in row order with Water and Viscous sharing the drop.
    const int shapes[10] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(DebrisMaterialTable[row].mShape, shapes[row]) << row;
        EXPECT_EQ(DebrisMaterialTable[row].collideScale, row == 6 ? 0.f : 1.f) << row;
        EXPECT_LT(DebrisMaterialTable[row].mSizeMin, DebrisMaterialTable[row].mSizeMax) << row;
    }
}

TEST(DebrisMaterialTable, LabelsInHostOrder) {
    const char* const expected[12] = {"None",    "Auto",     "Fragment", "Solid",  "Leaf Paper", "Water",
                                      "Viscous", "Gas Fire", "Light",    "Sparks", "Sand Dust",  "Digital"};
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(kDebrisMaterialLabels[i], expected[i]) << i;
}

TEST(DebrisMaterialTable, RowSelection) {
    struct Case {
        int index, debrisMaterial, row;
    };
    const Case cases[] = {
        {2, 5, 0},    // Fragment whatever the effect's default
        {5, 0, 3},    // Water
        {11, 0, 9},   // Digital, the last row
        {1, 0, 0},    // Auto: the effect's default row
        {1, 7, 7},    // Auto with another default
        {0, 4, 4},    // None never reaches the passes, but still names a valid row
        {1, -3, 0},   // a default out of range is clamped
        {1, 12, 9},
        {14, 0, 9},   // an index past the list is clamped to the last row
        {-2, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebrisMaterialRow(c.index, c.debrisMaterial), c.row) << c.index << ", " << c.debrisMaterial;
}

}  // namespace
