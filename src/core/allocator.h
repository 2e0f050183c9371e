// Allocators for records that own their arrays by hand (meshes, model instances, the world's
// tables): the owner frees each block through the allocator that made it, with the size and
// alignment it asked for. A failed allocation gives null, never throws, so the builder can undo
// what it made and answer OutOfMemory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace core {

class Allocator {
public:
    virtual ~Allocator() = default;
    // `size` bytes aligned to `align` (a power of two), or null; never called with size 0.
    virtual void* allocate(std::size_t size, std::size_t align) = 0;
    virtual void release(void* block, std::size_t size, std::size_t align) = 0;
};

// The process heap.
Allocator& heapAllocator();

// An array of `count` zeroed T, or null when it can't be had (the byte size not fitting counts).
template <typename T>
T* allocateArray(Allocator& allocator, std::uint64_t count) {
    if (count == 0) return nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
    void* block = allocator.allocate(static_cast<std::size_t>(count) * sizeof(T), alignof(T));
    if (!block) return nullptr;
    T* items = static_cast<T*>(block);
    for (std::uint64_t i = 0; i < count; ++i) new (items + i) T{};
    return items;
}

template <typename T>
void releaseArray(Allocator& allocator, T* items, std::uint64_t count) {
    if (!items || count == 0) return;
    for (std::uint64_t i = 0; i < count; ++i) items[i].~T();
    allocator.release(items, static_cast<std::size_t>(count) * sizeof(T), alignof(T));
}

}  // namespace core
