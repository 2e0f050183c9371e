// An arena: blocks taken from a parent allocator and handed out in order, released only as a
// whole. Made for records that live one frame (or one snapshot): `reset` makes every block free
// again and keeps the memory, folding several blocks into one so that a steady frame, once the
// arena has grown to what it needs, takes nothing more from the parent.
#pragma once
#include <cstddef>

#include "core/allocator.h"

namespace core {

class ArenaAllocator final : public Allocator {
public:
    explicit ArenaAllocator(Allocator& parent, std::size_t block_size = 64 * 1024);
    ~ArenaAllocator() override;
    ArenaAllocator(const ArenaAllocator&) = delete;
    ArenaAllocator& operator=(const ArenaAllocator&) = delete;

    void* allocate(std::size_t size, std::size_t align) override;
    // Nothing: what the arena hands out goes back with `reset`.
    void release(void*, std::size_t, std::size_t) override {}

    // Everything handed out is free again. When the last round used more than one block, the
    // blocks give way to one as large as all of them, so the next round fits in it.
    void reset();
    // Gives every block back to the parent.
    void freeAll();

    std::size_t capacity() const { return capacity_; }
    std::size_t used() const;

private:
    struct Block {
        Block* next;
        std::size_t size;  // bytes after the header
    };
    Block* newBlock(std::size_t size);

    Allocator& parent_;
    std::size_t block_size_;
    Block* first_ = nullptr;
    Block* current_ = nullptr;
    std::size_t offset_ = 0;  // in the current block
    std::size_t capacity_ = 0;
};

}  // namespace core
