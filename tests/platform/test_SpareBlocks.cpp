// Spare blocks: memory let go is taken again by the next request of about its size.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/SpareBlocks.h"

using platform::GiveSpareBlock;
using platform::SpareArray;
using platform::TakeSpareBlock;

TEST(SpareBlocks, ABlockGivenBackServesRequestsFromHalfItsSizeToItsSize) {
    constexpr size_t kBytes = 3 << 20;
    void* first = TakeSpareBlock(kBytes);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, kBytes);  // every byte asked for is there
    GiveSpareBlock(first);
    void* again = TakeSpareBlock(kBytes - 4096);
    EXPECT_EQ(again, first);
    GiveSpareBlock(again);
    void* half = TakeSpareBlock(kBytes / 2);
    EXPECT_EQ(half, first);
    GiveSpareBlock(half);

    // Too small a request leaves the large block for a large one; too large a request gets a new block.
    void* small = TakeSpareBlock(kBytes / 2 - 1);
    void* large = TakeSpareBlock(kBytes + 1);
    EXPECT_NE(small, first);
    EXPECT_NE(large, first);
    EXPECT_EQ(TakeSpareBlock(kBytes), first);
    for (void* b : {small, large, first}) GiveSpareBlock(b);
    GiveSpareBlock(nullptr);
}

TEST(SpareBlocks, AnArrayGivesItsBlockBackWhenItGoesAndMovesWithoutGivingItTwice) {
    int16_t* data = nullptr;
    {
        SpareArray<int16_t> a(100000);
        ASSERT_EQ(a.size(), 100000u);
        data = a.data();
        data[99999] = 7;
        SpareArray<int16_t> b(std::move(a));
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(b.data(), data);
        SpareArray<int16_t> c;
        c = std::move(b);
        EXPECT_EQ(c.data(), data);
    }
    SpareArray<int16_t> next(100000);
    EXPECT_EQ(next.data(), data);
    SpareArray<int16_t> other(100000);
    EXPECT_NE(other.data(), data);
}
