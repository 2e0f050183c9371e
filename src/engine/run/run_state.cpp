#include "engine/run/run_state.h"

#include <algorithm>
#include <cmath>

namespace engine {

void addTrailSection(Trail& trail, std::uint16_t& head, const TrailObject& object,
                     const std::array<TrailVector, 4>& offsets, const TrailVector& size, bool may_advance) {
    const std::size_t count = trail.points.size();
    if (count == 0) return;
    const std::size_t h = head % count;
    for (std::size_t k = 0; k < 4; ++k) {
        TrailVector& point = trail.points[h][k];
        for (std::size_t c = 0; c < 3; ++c)
            point[c] = object.position[c] + object.axes[0][c] * offsets[k][0] + object.axes[1][c] * offsets[k][1] +
                       object.axes[2][c] * offsets[k][2];
    }
    // Never thinner or dimmer than half of full throttle.
    const float t = std::max(object.throttle, 0.5f);
    for (auto& attribute : trail.attributes[h]) attribute = {t * size[0], t * size[1], t * size[2], 1.0f};
    const std::size_t before = (h + count - 1) % count;
    for (std::uint8_t& flag : trail.flags[before]) flag = static_cast<std::uint8_t>(flag & ~1u);
    for (std::uint8_t& flag : trail.flags[h]) flag = static_cast<std::uint8_t>(flag | 1u);
    if (!may_advance) return;
    const TrailVector& now = trail.points[h][0];
    const TrailVector& earlier = trail.points[before][0];
    const float d = std::sqrt((now[0] - earlier[0]) * (now[0] - earlier[0]) + (now[1] - earlier[1]) * (now[1] - earlier[1]) +
                              (now[2] - earlier[2]) * (now[2] - earlier[2]));
    const bool advance = object.extent_x > 0.0f ? d / object.extent_x > 3.0f : d > 0.0f;
    if (advance) head = static_cast<std::uint16_t>((h + 1) % count);
}

std::uint16_t baseMissileId(std::uint16_t id, std::span<const std::uint16_t> mod_missile_bases) {
    if (id < game_missile_count) return id;
    if (id >= 32768) return no_missile;
    const std::size_t index = id - game_missile_count;
    return index < mod_missile_bases.size() ? mod_missile_bases[index] : no_missile;
}

}  // namespace engine
