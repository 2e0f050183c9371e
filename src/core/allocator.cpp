#include "core/allocator.h"

#include <new>

namespace core {

namespace {

class HeapAllocator final : public Allocator {
public:
    void* allocate(std::size_t size, std::size_t align) override {
        return ::operator new(size, std::align_val_t{align}, std::nothrow);
    }
    void release(void* block, std::size_t, std::size_t align) override {
        ::operator delete(block, std::align_val_t{align});
    }
};

}  // namespace

Allocator& heapAllocator() {
    static HeapAllocator heap;
    return heap;
}

}  // namespace core
