// Reads any bytes as a force-feedback effect file.
#include <cstddef>
#include <cstdint>

#include "formats/force_effect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto nodes = formats::parseForceEffect(core::ByteSpan(data, size));
    if (!nodes) return 0;
    for (const formats::ForceEffectNode& node : *nodes) {
        if (node.kind == formats::ForceNodeKind::wave && !formats::waveShapeName(node.shape_or_order)) __builtin_trap();
        if (node.name.size() > 64) __builtin_trap();
    }
    return 0;
}
