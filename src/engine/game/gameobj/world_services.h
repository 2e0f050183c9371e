// What the world's routines ask of the areas around them that stand apart from the World: the
// orders, the mission's triggers, the radio, the effects, the missiles in flight and the
// player's cockpit feedback. Each is a function the owning area installs once; left empty, the
// request is dropped, so the objects work before those areas are brought in.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct SimContext;
struct MissileSlot;

// The orders that end an object.
enum class EndingOrder : std::uint8_t { explode, eject_player };

// How the radio takes a line: at once, or queued behind what it says.
enum class RadioMode : std::uint8_t { now = 0, queued = 1 };

// A speech line for the radio: the speaker's face film and the line (each cut to 127 bytes and
// NUL-ended in its field), the speaker number, the mode and the delay (-1 none).
struct RadioRequest {
    std::array<char, 128> face_film{};
    std::array<char, 128> speech{};
    std::uint32_t speaker = 0;
    RadioMode mode = RadioMode::now;
    std::int32_t delay = -1;
};

struct WorldServices {
    // Orders: gives the object the order that ends it.
    void (*give_ending_order)(const SimContext& context, std::uint16_t slot, EndingOrder order, bool may_spin) = nullptr;
    // Whether the player's ship type lets its pilot eject.
    bool (*can_eject)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Triggers: the mission's shot-at event on the object's triggers; a component index or none.
    void (*raise_shot_at_event)(const SimContext& context, std::uint16_t slot, std::uint16_t attacker,
                                std::optional<std::uint8_t> component) = nullptr;
    // The mission machine's mute_shot_at byte.
    bool (*shot_at_muted)(const SimContext& context) = nullptr;
    // The radio: says a line; whether it is busy; a faces table row's talking film (empty when
    // the table has fewer rows).
    void (*radio_say)(const SimContext& context, const RadioRequest& request) = nullptr;
    bool (*radio_busy)(const SimContext& context) = nullptr;
    std::string_view (*talking_film)(const SimContext& context, std::uint16_t row) = nullptr;
    // Triggers: a mission event of the object's ship record (destroyed, with a component name or
    // empty for the whole ship; camera_reached).
    void (*raise_destroyed_event_named)(const SimContext& context, std::uint16_t slot, std::string_view component) = nullptr;
    void (*raise_camera_reached_event)(const SimContext& context, std::uint16_t ship_record) = nullptr;
    // Effects: the shock wave of a Havoc or an Imp, and a missile's end effects.
    void (*start_shockwave)(const SimContext& context, Vec3 position, std::uint16_t owner, std::int16_t missile_type) = nullptr;
    void (*missile_end_effects)(const SimContext& context, const MissileSlot& missile) = nullptr;
    // Missiles in flight: a free missile slot prepared for a launch from the launcher's rack (none
    // when no slot is free), its model, its trail cue, its state and the missile_added event.
    std::optional<std::uint8_t> (*create_missile)(const SimContext& context, std::uint16_t launcher, std::int16_t missile_type,
                                                  std::uint64_t rack) = nullptr;
    void (*build_missile_model)(const SimContext& context, std::uint8_t missile) = nullptr;
    void (*push_missile_trail_cue)(const SimContext& context, std::uint8_t missile) = nullptr;
    void (*set_missile_state)(const SimContext& context, std::uint8_t missile, std::int32_t state) = nullptr;
    void (*raise_missile_added)(const SimContext& context, std::uint8_t missile) = nullptr;
    // The player's hit sounds and cockpit effects.
    void (*player_hit)(const SimContext& context, float damage, std::int32_t kind) = nullptr;
    // A shock wave's blast on the player: the view's shake amount and the fore or aft shield
    // absorber (the camera's; none: no shake, no absorber), and a cockpit force-feedback effect.
    float* (*view_shake)(const SimContext& context) = nullptr;
    float* (*shield_absorber)(const SimContext& context, bool aft) = nullptr;
    void (*cockpit_effect)(const SimContext& context, std::uint32_t effect) = nullptr;
    // The warp's hiding of an object together with what launches from it or docks with it and the
    // fuel pods; left empty, the object alone is made absent.
    void (*hide_with_attached)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Cloaking: switches a ship's cloak on or off.
    void (*set_cloaked)(const SimContext& context, std::uint16_t slot, bool on) = nullptr;
    // The camera: the player's jump_out view of the ship, unless a script's view holds the camera.
    void (*start_jump_out_view)(const SimContext& context, std::uint16_t slot) = nullptr;
};

const WorldServices& worldServices();
// Installs the services (null: none); the World's routines read them on the tick thread.
void setWorldServices(const WorldServices* services);

}  // namespace engine
