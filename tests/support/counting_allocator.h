// An allocator for tests of records that own their blocks by hand: it counts what is live, refuses
// to free a block it never gave (or gave and took back already) or one freed with another size,
// and can be told to fail its n-th allocation from now.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>

#include "core/allocator.h"

namespace test_support {

class CountingAllocator final : public core::Allocator {
public:
    // The allocation (counted from 0) that fails; none when negative.
    std::int64_t fail_at = -1;
    std::int64_t allocations = 0;
    std::int64_t bad_frees = 0;

    void* allocate(std::size_t size, std::size_t align) override {
        if (allocations++ == fail_at) return nullptr;
        void* block = ::operator new(size, std::align_val_t{align});
        live_[block] = {size, align};
        return block;
    }
    void release(void* block, std::size_t size, std::size_t align) override {
        auto it = live_.find(block);
        if (it == live_.end() || it->second.size != size || it->second.align != align) {
            ++bad_frees;
            return;
        }
        live_.erase(it);
        ::operator delete(block, std::align_val_t{align});
    }
    std::size_t liveBlocks() const { return live_.size(); }
    ~CountingAllocator() override {
        for (auto& [block, info] : live_) ::operator delete(block, std::align_val_t{info.align});
    }

private:
    struct Info {
        std::size_t size;
        std::size_t align;
    };
    std::map<void*, Info> live_;
};

}  // namespace test_support
