#include "core/arena.h"

#include <cstdint>

namespace core {

namespace {

constexpr std::size_t header = 32;  // keeps what follows a block's header aligned for any record
constexpr std::size_t block_align = 32;

}  // namespace

ArenaAllocator::ArenaAllocator(Allocator& parent, std::size_t block_size)
    : parent_(parent), block_size_(block_size ? block_size : 1) {}

ArenaAllocator::~ArenaAllocator() { freeAll(); }

ArenaAllocator::Block* ArenaAllocator::newBlock(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - header) return nullptr;
    void* memory = parent_.allocate(header + size, block_align);
    if (!memory) return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->size = size;
    capacity_ += size;
    return block;
}

void* ArenaAllocator::allocate(std::size_t size, std::size_t align) {
    if (size == 0) size = 1;
    if (align == 0) align = 1;
    for (Block* block = current_; block; block = block->next) {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + header;
        const std::size_t from = block == current_ ? offset_ : 0;
        const std::uintptr_t at = (start + from + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
        const std::size_t end = static_cast<std::size_t>(at - start);
        if (end <= block->size && size <= block->size - end) {
            current_ = block;
            offset_ = end + size;
            return reinterpret_cast<void*>(at);
        }
    }
    // A new block at the end, large enough for this record even when it is larger than a block.
    if (size > std::numeric_limits<std::size_t>::max() - align) return nullptr;
    const std::size_t want = size + align > block_size_ ? size + align : block_size_;
    Block* block = newBlock(want);
    if (!block) return nullptr;
    if (!first_) {
        first_ = block;
    } else {
        Block* last = current_ ? current_ : first_;
        while (last->next) last = last->next;
        last->next = block;
    }
    current_ = block;
    offset_ = 0;
    return allocate(size, align);
}

void ArenaAllocator::reset() {
    if (first_ && first_->next) {
        // Several blocks: one block of their whole size takes their place, when the parent has it.
        const std::size_t total = capacity_;
        Block* old = first_;
        std::size_t old_capacity = capacity_;
        capacity_ = 0;
        Block* merged = newBlock(total);
        if (merged) {
            while (old) {
                Block* next = old->next;
                parent_.release(old, header + old->size, block_align);
                old = next;
            }
            first_ = merged;
        } else {
            capacity_ = old_capacity;
        }
    }
    current_ = first_;
    offset_ = 0;
}

void ArenaAllocator::freeAll() {
    Block* block = first_;
    while (block) {
        Block* next = block->next;
        parent_.release(block, header + block->size, block_align);
        block = next;
    }
    first_ = current_ = nullptr;
    offset_ = 0;
    capacity_ = 0;
}

std::size_t ArenaAllocator::used() const {
    std::size_t total = 0;
    for (Block* block = first_; block; block = block->next) {
        if (block == current_) return total + offset_;
        total += block->size;
    }
    return total;
}

}  // namespace core
