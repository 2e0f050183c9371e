// Positioned sounds: the game's table of sounds that happen somewhere in space, their placing at
// a shot, a point, a missile or an object, the choice of an emitter by class, and the 3D voice's
// set-up relative to the listener. The world's positions reach the backend × 0.0004 and its
// velocities × 0.00001, turned into the listener's frame (+x right, +y up, +z forward).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "engine/kelvane/kvcore/kvcore.h"
#include "engine/run/sound_queue.h"

namespace engine {

struct SoundSystem;
struct SoundWorldHooks;
struct World;

inline constexpr float backend_distance_scale = 0.0004f;
inline constexpr float backend_velocity_scale = 0.00001f;

struct SoundTableRow {
    std::uint32_t sound = 0;  // in smp3d.fat
    float gain = 1;
    std::uint32_t loops = 1;  // 0 for ever
    std::uint32_t source_kind = 0;
    float reference = 0;
    float maximum = 0;
    float cone_inner = 0;
    float cone_outer = 0;
    float cone_outer_volume = 0;
    std::string_view name;
};
inline constexpr std::size_t sound_table_rows = 76;
const std::array<SoundTableRow, sound_table_rows>& soundTable();

// Where a sound is heard from: the camera's position and axes (the columns right, down and
// forward, y down as the scene has them), and the tick a sound started now counts from.
struct SoundListener {
    Vec3 position;
    Mat3 axes;
    std::int32_t start_tick = 0;
};

// A world direction in the backend's listener frame: the camera's axes applied, y turned up.
Vec3 toListenerFrame(const Mat3& camera_axes, Vec3 world);

// The row's placing: none when the source can't be resolved (a missing point, an index out of
// range, a missile that is not live, a kind above 4).
std::optional<SoundPlacement> resolveSoundSource(const World& world, const SoundWorldHooks& hooks,
                                                 std::uint32_t source_kind, std::optional<Vec3> point,
                                                 std::optional<Vec3> direction, std::optional<std::uint16_t> index);

// A row's own sound, or a script's with its own gain and pitch.
struct SoundIdentity {
    std::int32_t row = 0;
    bool script = false;
    float gain = 0;
    float pitch = 1;
};

// Plays the row's sound (or `sample`, a WAVE image, when given) on an emitter of `emitter_class`;
// the emitter used, or none when it is culled, finds no emitter or the voice refuses the image.
std::optional<std::uint8_t> playPositionedSound(SoundSystem& sound, const SoundListener& listener,
                                                const SoundTableRow& row, const SoundIdentity& identity,
                                                const SoundPlacement& placement, std::optional<std::uint16_t> owner,
                                                core::ByteSpan sample, float volume_factor, std::uint8_t emitter_class);

// Resolves row `row` at `owner` by its source kind and plays it.
std::optional<std::uint8_t> playTableSound(SoundSystem& sound, const SoundListener& listener, const World& world,
                                           std::uint16_t owner, std::uint8_t row, float volume_factor,
                                           std::uint8_t emitter_class);

// The engine loop of the player's ship on the engine emitter, at volume 0: the frame sets it. A
// mods' ship type plays its base type's row, with its own engine sample when its mod gives one.
void startPlayerEngineSound(SoundSystem& sound, const SoundListener& listener, const World& world);

// Frees the emitter and stops its voice, clearing the link of the missile it followed.
void stopEmitter(SoundSystem& sound, std::uint8_t emitter);

// The emitter's volume at distance `distance` (backend units) with maximum `maximum`.
std::int32_t emitterDistanceVolume(const SoundSystem& sound, std::uint8_t emitter, float maximum, float distance);

// The start-up's set-up once the banks are loaded: up to 64 3D voices claimed as emitters,
// classes from the layout for their number, the engine's and the afterburner's reserved.
void setUpEmitters(SoundSystem& sound);

// The base type of a mods' ship type (from 256), the game's types as they are; none unknown.
std::optional<std::uint32_t> soundShipType(const SoundWorldHooks& hooks, std::uint32_t ship_type);

}  // namespace engine
