// The integrated loudness of a line of 16-bit samples in LUFS: K-weighted, in 400 ms gating blocks
// stepped by 100 ms, gated at -70 LUFS and then 10 LU below the mean. Speech is levelled down to
// a target with it; a line too short or too quiet to measure has no loudness.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "core/result.h"

namespace engine {

// Interleaved `samples` of `channels` (1 to 8) at `rate`. None for silence, a rate of 0, a channel
// count outside 1 to 8 or fewer values than channels; OutOfMemory when the block energies can't
// be had.
Result<std::optional<float>> measureLoudness(std::span<const std::int16_t> samples, std::uint32_t channels,
                                             std::uint32_t rate);

}  // namespace engine
