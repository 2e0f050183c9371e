#include "engine/draw2d/videvov.h"

#include <cstdint>

namespace engine {

namespace {

const std::uint8_t videvov_bytes[] = {
#include "videvov_bytes.inc"
};

}  // namespace

core::ByteSpan videvovFontBytes() { return core::ByteSpan(videvov_bytes, sizeof videvov_bytes); }

}  // namespace engine
