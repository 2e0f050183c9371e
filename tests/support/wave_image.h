// RIFF/WAVE images made by tests, fuzz seeds and benchmarks: a "fmt " chunk (20 bytes with the
// samples per block when given, else 16), a "fact" when given, then the "data" chunk.
#pragma once
#include <cstdint>
#include <optional>

#include "core/bytes.h"

namespace test_support {

inline core::Bytes waveImage(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t align,
                             std::uint16_t bits, core::ByteSpan data,
                             std::optional<std::uint16_t> samples_per_block = std::nullopt,
                             std::optional<std::uint32_t> fact = std::nullopt) {
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(0);
    w.text("WAVEfmt ");
    w.u32(samples_per_block ? 20 : 16);
    w.u16(format);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * align);
    w.u16(align);
    w.u16(bits);
    if (samples_per_block) {
        w.u16(2);
        w.u16(*samples_per_block);
    }
    if (fact) {
        w.text("fact");
        w.u32(4);
        w.u32(*fact);
    }
    w.text("data");
    w.u32(static_cast<std::uint32_t>(data.size()));
    w.bytes(data);
    if (data.size() % 2 != 0) w.u8(0);
    return w.take();
}

}  // namespace test_support
