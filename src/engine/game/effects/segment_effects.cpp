#include "engine/game/effects/segment_effects.h"

#include <algorithm>

namespace engine {

Result<SegmentEffect*> addSegmentEffect(BeamList& table, const SegmentTemplate& effect, Vec3 start, Vec3 end) {
    auto free_entry = std::find_if(table.entries.begin(), table.entries.end(), [](const SegmentEffect& e) { return e.id == 0; });
    if (free_entry == table.entries.end()) return core::Error::OutOfMemory;
    SegmentEffect entry;
    if (!allocateSlice(*table.allocator, entry.points, std::max<std::uint16_t>(effect.point_count, 1)))
        return core::Error::OutOfMemory;
    for (SegmentPoint& point : entry.points) point = {table.default_texture, {1, 1, 1}, 0.5f, effect.width};
    entry.start = start;
    entry.end = end;
    entry.flags = effect.flags;
    entry.brightness = effect.brightness;
    entry.remaining_life = static_cast<std::int32_t>(effect.life);
    entry.id = table.next_id++;
    if (table.next_id == 0) table.next_id = 1;
    *free_entry = entry;
    return &*free_entry;
}

void removeSegmentEffect(BeamList& table, SegmentEffect& entry) {
    freeSlice(*table.allocator, entry.points);
    entry = {};
}

void releaseBeamEntries(BeamList& table) {
    for (SegmentEffect& entry : table.entries) removeSegmentEffect(table, entry);
}

std::size_t liveSegmentEffects(const BeamList& table) {
    return static_cast<std::size_t>(
        std::count_if(table.entries.begin(), table.entries.end(), [](const SegmentEffect& e) { return e.id != 0; }));
}

void updateSegmentEffects(BeamList& table, const World& world, std::int32_t tick, RandomState& random) {
    for (SegmentEffect& entry : table.entries) {
        if (entry.id == 0) continue;
        if (entry.flags & segment_timed) {
            if (entry.seen) entry.remaining_life -= tick - entry.last_seen_tick;
            if (entry.remaining_life <= 0) {
                removeSegmentEffect(table, entry);
                continue;
            }
        }
        if (entry.has_owner && entry.owner < world.objects.size() &&
            world.objects[entry.owner].ship_type == empty_ship_type) {
            removeSegmentEffect(table, entry);
            continue;
        }
        entry.last_seen_tick = tick;
        entry.seen = 1;
        if (entry.flags & segment_flicker) {
            if (!entry.lit) {
                if (entry.flags & segment_fade_while_dark) entry.brightness = std::max(0.0f, entry.brightness - 0.03f);
                if (tick - entry.phase_start >= entry.off_length) {
                    entry.lit = 1;
                    entry.brightness = 1;
                    entry.phase_start = tick;
                    entry.on_length = static_cast<std::int32_t>(nextRandom(random) % 101);
                }
            } else if (tick - entry.phase_start > entry.on_length) {
                entry.lit = 0;
                if (!(entry.flags & segment_fade_while_dark)) entry.brightness = 0;
                entry.phase_start = tick;
                entry.off_length = static_cast<std::int32_t>(nextRandom(random) % 1501);
            }
        }
        if (entry.kind == segment_kind_on_node &&
            (!entry.instance || entry.node >= entry.instance->nodes.count || entry.instance->nodes[entry.node].destroyed))
            removeSegmentEffect(table, entry);
    }
}

}  // namespace engine
