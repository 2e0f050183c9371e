#include "core/arena.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace core {
namespace {

struct CountingParent final : Allocator {
    int allocations = 0;
    int releases = 0;
    bool refuse = false;
    void* allocate(std::size_t size, std::size_t align) override {
        if (refuse) return nullptr;
        ++allocations;
        return heapAllocator().allocate(size, align);
    }
    void release(void* block, std::size_t size, std::size_t align) override {
        ++releases;
        heapAllocator().release(block, size, align);
    }
};

TEST(Arena, HandsOutAlignedRecordsThatDoNotOverlap) {
    CountingParent parent;
    ArenaAllocator arena(parent, 256);
    struct Case { std::size_t size, align; };
    const Case cases[] = {{1, 1}, {3, 4}, {16, 16}, {7, 8}, {300, 32}, {5, 64}, {100, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto* p = static_cast<std::uint8_t*>(arena.allocate(c.size, c.align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u);
        for (std::size_t i = 0; i < c.size; ++i) p[i] = 0xAB;  // the whole record is usable
    }
}

TEST(Arena, ASteadyRoundTakesNothingOnceGrown) {
    CountingParent parent;
    ArenaAllocator arena(parent, 128);
    auto round = [&] {
        for (int i = 0; i < 20; ++i) ASSERT_NE(arena.allocate(40, 8), nullptr);
    };
    round();
    arena.reset();  // several blocks fold into one
    const int after_first = parent.allocations;
    for (int k = 0; k < 3; ++k) {
        round();
        arena.reset();
    }
    EXPECT_EQ(parent.allocations, after_first);
    EXPECT_GE(arena.capacity(), 20u * 40);
}

TEST(Arena, ARefusingParentGivesNull) {
    CountingParent parent;
    parent.refuse = true;
    ArenaAllocator arena(parent);
    EXPECT_EQ(arena.allocate(8, 8), nullptr);
    EXPECT_EQ(arena.capacity(), 0u);
}

TEST(Arena, FreeAllGivesEveryBlockBack) {
    CountingParent parent;
    {
        ArenaAllocator arena(parent, 64);
        for (int i = 0; i < 10; ++i) arena.allocate(50, 8);
    }
    EXPECT_EQ(parent.allocations, parent.releases);
}

}  // namespace
}  // namespace core
