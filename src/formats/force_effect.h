// Force-feedback effect files (.frc): a RIFF form "FORC" holding a small tree of effect nodes,
// waves and pauses with an envelope, and groups that play their children together or one after
// another. The reader walks the chunks as one flat stream (a LIST's chunks as if they stood
// outside it) and refuses the whole file at its first defect with NotAnEffectFile.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

enum class ForceNodeKind : std::uint8_t { pause = 1, wave = 2, group = 3 };

// Wave shapes 101 to 111, and the two orders of a group's children.
enum class WaveShape : std::uint32_t {
    constant = 101, sine, cosine, square_low, square_high, ramp_up, ramp_down,
    triangle_up, triangle_down, sawtooth_up, sawtooth_down,
};
constexpr std::uint32_t group_in_sequence = 202;
constexpr std::uint32_t group_together = 203;

struct ForceEnvelope {
    std::uint32_t attack_time = 0;   // percent of the duration
    std::uint32_t sustain_time = 0;
    std::uint32_t fade_time = 0;
    std::int32_t attack_level = 0;   // percent
    std::int32_t fade_level = 0;
    std::int32_t sustain_level = 0;
};

// One "data" chunk.
struct ForceEffectNode {
    std::string name;                // the 64-byte field up to its first NUL
    std::uint32_t id = 0;            // from the "id  " chunk before it
    ForceNodeKind kind = ForceNodeKind::pause;
    std::uint32_t shape_or_order = 0;  // a WaveShape for a wave; 202 or 203 for a group
    std::uint32_t frequency = 0;     // a wave's, in Hz
    std::int32_t level_a = 0;        // a wave's two levels, percent
    std::int32_t level_b = 0;
    std::vector<std::uint32_t> children;  // a group's child ids
    std::uint32_t kept = 0;          // the word at byte 80, kept unread
    std::uint32_t duration_ms = 0;
    std::uint32_t gain = 0;          // percent
    ForceEnvelope envelope;
};

// The nodes in file order; an empty body gives none. Errors: NotAnEffectFile.
Result<std::vector<ForceEffectNode>> parseForceEffect(core::ByteSpan file);

// "constant", "sine", ... for shapes 101 to 111; none for any other number.
std::optional<std::string_view> waveShapeName(std::uint32_t shape);

}  // namespace formats
