// Segment effects: up to 100 lines of light or fire between two points (arcs, burning seams, the
// ion cannon's beams), each with its points from the table's allocator. A full table takes no
// more: the owner of every entry holds it by its id, so none is dropped to make room.
#pragma once
#include <array>
#include <cstdint>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/game/gameobj/world.h"

namespace engine {

// One point of an effect's line: 32 bytes.
struct SegmentPoint {
    const void* texture = nullptr;
    std::array<float, 3> colour{1, 1, 1};
    float half = 0.5f;
    float width = 0;
};

// What a new effect takes: its life or brightness word, brightness, every point's width, its
// flags (bit 0 flicker, bit 1 fade while dark, bit 2 timed) and its number of points.
struct SegmentTemplate {
    std::uint32_t life = 0;
    float brightness = 0;
    float width = 0;
    std::uint32_t flags = 0;
    std::uint16_t point_count = 0;
};

inline constexpr std::uint32_t segment_flicker = 1;
inline constexpr std::uint32_t segment_fade_while_dark = 2;
inline constexpr std::uint32_t segment_timed = 4;
inline constexpr std::uint8_t segment_kind_on_node = 2;  // ends when its node or model goes

struct SegmentEffect {
    std::uint32_t id = 0;  // 0: the entry is free
    Slice<SegmentPoint> points;
    Vec3 start;
    Vec3 end;
    ModelInstance* instance = nullptr;  // the node it is attached to, or none
    std::uint64_t node = 0;
    std::uint16_t owner = 0;
    std::uint8_t has_owner = 0;
    std::uint8_t kind = 0;
    float limit = 10000.0f;
    std::array<float, 3> colour{1, 1, 1};
    std::uint32_t flags = 0;
    float brightness = 0;
    std::int32_t last_seen_tick = 0;
    std::uint8_t seen = 0;
    std::uint8_t lit = 0;
    std::int32_t phase_start = 0;
    std::int32_t on_length = 0;
    std::int32_t off_length = 0;
    std::int32_t remaining_life = 0;
};

// The SimContext's table of segment effects.
struct BeamList {
    core::Allocator* allocator = &core::heapAllocator();
    const void* default_texture = nullptr;
    std::array<SegmentEffect, 100> entries{};
    std::uint32_t next_id = 1;
};

// Takes the first free entry for an effect from `start` to `end`: its points are allocated and
// it gets a new id. OutOfMemory when the table is full or the points can't be had.
Result<SegmentEffect*> addSegmentEffect(BeamList& table, const SegmentTemplate& effect, Vec3 start, Vec3 end);
// Frees an entry's points and clears it.
void removeSegmentEffect(BeamList& table, SegmentEffect& entry);
// Frees every entry's points; the table is left empty.
void releaseBeamEntries(BeamList& table);
std::size_t liveSegmentEffects(const BeamList& table);

// A tick of the effects: timed ones lose the ticks since they were last seen and end at 0,
// flickering ones light and darken, and those bound to a node that has gone or an owner that is
// no longer a ship end.
void updateSegmentEffects(BeamList& table, const World& world, std::int32_t tick, RandomState& random);

}  // namespace engine
