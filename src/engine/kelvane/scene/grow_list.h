// Lists the frame grows by hand through an allocator that can refuse: a failed growth leaves the
// list as it was, and an owner frees the block with the capacity it has.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/allocator.h"

namespace engine {

template <typename T>
struct GrowList {
    static_assert(std::is_trivially_copyable_v<T>);
    T* items = nullptr;
    std::uint64_t length = 0;
    std::uint64_t capacity = 0;

    T& operator[](std::uint64_t i) const { return items[i]; }
    T* begin() const { return items; }
    T* end() const { return items + length; }
    T& back() const { return items[length - 1]; }
};

// Moves the list into a block of `capacity` entries; false (the list unchanged) when it can't.
template <typename T>
bool reserveExactly(core::Allocator& allocator, GrowList<T>& list, std::uint64_t capacity) {
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    void* block = allocator.allocate(static_cast<std::size_t>(capacity) * sizeof(T), alignof(T));
    if (!block) return false;
    if (list.length) std::memcpy(block, list.items, static_cast<std::size_t>(list.length) * sizeof(T));
    if (list.capacity) allocator.release(list.items, static_cast<std::size_t>(list.capacity) * sizeof(T), alignof(T));
    list.items = static_cast<T*>(block);
    list.capacity = capacity;
    return true;
}

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Appends one entry; a full list of length n grows to n + 1 + (n + 1) / 2 + `extra` entries, or
// without `plus_one` to n + (n + 1) / 2 + `extra`.
template <typename T>
bool appendGrowing(core::Allocator& allocator, GrowList<T>& list, const T& entry, std::uint64_t extra, bool plus_one = true) {
    if (list.length == list.capacity) {
        const std::uint64_t n1 = saturatingAdd(list.length, 1);
        const std::uint64_t base = plus_one ? n1 : list.length;
        if (!reserveExactly(allocator, list, saturatingAdd(saturatingAdd(base, n1 / 2), extra))) return false;
    }
    list.items[list.length++] = entry;
    return true;
}

template <typename T>
void freeGrowList(core::Allocator& allocator, GrowList<T>& list) {
    if (list.capacity) allocator.release(list.items, static_cast<std::size_t>(list.capacity) * sizeof(T), alignof(T));
    list = {};
}

}  // namespace engine
