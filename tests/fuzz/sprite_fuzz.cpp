// Opens any bytes as a sprite set, classifies every block and decodes its shapes.
#include <cstddef>
#include <cstdint>

#include "formats/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto set = formats::openSpriteSet(core::Bytes(data, data + size));
    if (!set) return 0;
    for (std::uint32_t i = 0; i < set->block_count; ++i) {
        const formats::SpriteBlock block = formats::spriteShape(*set, i);
        const auto pixels = formats::decodeShapePixels(block);
        if (block.kind == formats::SpriteBlockKind::shape) {
            const auto b = *formats::shapeBounds(block.bytes);
            if (pixels.size() != std::size_t{b.width()} * b.height()) __builtin_trap();
        }
    }
    return 0;
}
