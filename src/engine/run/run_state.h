// Small records the run keeps up to date from its frame: the trails behind the ships and the
// mapping of a missile id to the game's missile kind that it behaves as.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace engine {

using TrailVector = std::array<float, 3>;

// A trail's rings: four points a section (in the world), one attribute of four floats a point, and
// three triangle flags a section (bit 0: the newest section's triangles).
struct Trail {
    std::span<std::array<TrailVector, 4>> points;
    std::span<std::array<std::array<float, 4>, 4>> attributes;
    std::span<std::array<std::uint8_t, 3>> flags;
};

// What a trail needs of the object that leaves it.
struct TrailObject {
    TrailVector position{};
    std::array<TrailVector, 3> axes{};  // the object's x, y and z axes in the world
    float throttle = 0.0f;
    float extent_x = 0.0f;  // its bounding box's extent along x
};

// Writes the section at `head` from the object's frame and the offsets, marks it the newest, and
// with `may_advance` moves the head on once the section lies more than three widths from the one
// before it. A model without width moves it on whenever the section moved at all.
void addTrailSection(Trail& trail, std::uint16_t& head, const TrailObject& object,
                     const std::array<TrailVector, 4>& offsets, const TrailVector& size, bool may_advance);

constexpr std::uint16_t no_missile = 65535;
constexpr std::uint16_t game_missile_count = 11;

// The game's missile kind for a missile id: the game's own (0 to 10) as they are, a mod's missile
// (from 11, in the mods' table's order) as its base, anything else no missile.
std::uint16_t baseMissileId(std::uint16_t id, std::span<const std::uint16_t> mod_missile_bases);

}  // namespace engine
