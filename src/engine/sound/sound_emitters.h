// The records of the positioned sounds that the run's sound system holds: the emitters, each
// owning one 3D voice of the backend for the whole run, the links by which a missile's end finds
// the emitter that follows it, and the pass-by sounds' memory per object slot.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct World;
struct GameObject;

inline constexpr std::size_t emitter_max = 64;
inline constexpr std::size_t missile_link_count = 200;
inline constexpr std::size_t pass_by_count = 400;

struct SoundEmitter {
    std::uint32_t voice = 0;
    std::int32_t source_kind = -1;  // the row's source kind; -1 free
    // The owning object slot; -1 without an owner (and when free), -2 a script's sound without one.
    std::int32_t source = -1;
    std::int32_t priority = 0;
    float max_distance = 0;  // backend units
    Vec3 fixed_position;
    Vec3 fixed_direction;
    std::uint8_t stale = 0;  // lent to a sound of another class
    std::int32_t row = -1;   // -1 a script's sound
    std::int32_t start_tick = 0;
};

struct MissileSoundLink {
    std::uint32_t generation = 0;
    std::uint8_t emitter = 0;
    std::uint8_t active = 0;
};

struct PassByRecord {
    std::uint32_t generation = 0;
    std::uint32_t tick = 0;
    std::uint8_t active = 0;
};

// What the sound reads of the world that the World's records don't carry yet: a shot's place
// (the guns' area), a ship's speed fraction and afterburner flags (the flight model's), the mods'
// ship types' base types and engine samples, the player's target, and which camera views hide the player's own pass-by sound (the
// camera's). Set at start-up by those areas; without them a shot places nothing, ships count as
// standing still without afterburner, and a mod's ship type sounds as the game's type 12.
struct ShotPlace {
    Vec3 position;
    Vec3 direction;
};
struct SoundWorldHooks {
    std::optional<ShotPlace> (*shot)(const World& world, std::uint16_t index) = nullptr;
    float (*speed_fraction)(const GameObject& object) = nullptr;
    std::uint8_t (*afterburner)(const GameObject& object) = nullptr;  // bit 0 burning, bit 1 the 7000 Hz sound
    std::int32_t (*player_target)(const World& world) = nullptr;  // the player's target slot, -1 none
    std::span<const std::uint32_t> mod_ship_bases;  // by mods' ship type from 256
    // A mods' ship type's own engine sample (a WAVE image), by type from 256; empty: its base's.
    std::span<const core::ByteSpan> mod_engine_sounds;
    std::array<std::uint8_t, 44> own_pass_by_hidden{};  // by camera view
};

}  // namespace engine
