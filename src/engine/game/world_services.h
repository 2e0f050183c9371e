// What the world's routines ask of the areas around them that stand apart from the World: the
// orders, the mission's triggers, the radio, the effects, the missiles in flight and the
// player's cockpit feedback. Each is a function the owning area installs once; left empty, the
// request is dropped, so the objects work before those areas are brought in.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/kelvane/kvcore.h"

namespace engine {

struct SimContext;
struct MissileSlot;

// The orders that end an object.
enum class EndingOrder : std::uint8_t { explode, eject_player };

// A speech line for the radio: the speaker's face film and the line, the speaker number, the
// mode (0 now, 1 queued) and the tick after which a queued line is dropped (-1 none).
struct RadioRequest {
    std::string_view face_film;
    std::string_view speech;
    std::uint32_t speaker = 0;
    std::uint8_t mode = 0;
    std::int32_t expiry = -1;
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
    // Whether a mission event is raised for `slot` on the mission's triggers when it is destroyed.
    void (*raise_destroyed_event)(const SimContext& context, std::uint16_t slot) = nullptr;
    // The radio: says a line; whether it is busy.
    void (*radio_say)(const SimContext& context, const RadioRequest& request) = nullptr;
    bool (*radio_busy)(const SimContext& context) = nullptr;
    // Effects: the shock wave of a Havoc or an Imp, and a missile's end effects.
    void (*start_shockwave)(const SimContext& context, Vec3 position, std::uint16_t owner, std::int16_t missile_type) = nullptr;
    void (*missile_end_effects)(const SimContext& context, const MissileSlot& missile) = nullptr;
    // The player's hit sounds and cockpit effects.
    void (*player_hit)(const SimContext& context, float damage, std::int32_t kind) = nullptr;
};

const WorldServices& worldServices();
// Installs the services (null: none); the World's routines read them on the tick thread.
void setWorldServices(const WorldServices* services);

}  // namespace engine
