// Collisions between objects over one simulation step: the broad-phase list swept along x, the
// pairs' rules (mines, torpedoes, satellites, linked objects), general contacts between spheres
// and model contacts of a sphere against a big ship's box tree with its hoops and trigger
// polygons; the impulse between two objects at a contact and a collision's damage. Tick thread
// only; nothing is allocated.
#pragma once
#include <cstdint>

#include "engine/game/gameobj/damage.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct SimContext;
struct GameObject;

struct ContactImpulse {
    Vec3 impulse;
    bool applied = false;
};

void collideObjects(const SimContext& context);
// The impulse between a and b at a contact: normal from a toward b, the contact's offsets in
// each one's previous frame.
ContactImpulse collisionResponse(const SimContext& context, std::uint16_t a, std::uint16_t b, Vec3 normal, Vec3 offset_a,
                                 Vec3 offset_b, std::uint8_t pass);
void collisionDamage(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float damage, float absorb,
                     std::uint16_t attacker, Vec3 point, bool damage_first);
// The quadrant a world point lies on, in the object's previous frame and bounds.
Quadrant quadrantOfPoint(const GameObject& object, Vec3 point);
// The same rule on a given frame (the missiles' and shots' hits use the drawing pose).
Quadrant quadrantInFrame(const GameObject& object, const Pose& frame, Vec3 point);

// The passages: a mover through a training hoop, the player's ship through a model's trigger
// polygons. Each crossing is reported once per step and pair.
void testHoop(const SimContext& context, std::uint16_t hoop, std::uint16_t mover);
void testTriggerPolygons(const SimContext& context, std::uint16_t model, std::uint16_t player);

// The ship type a mods' type follows (its base); the game's types stand for themselves.
std::uint32_t baseTypeOf(const SimContext& context, std::uint32_t ship_type);

}  // namespace engine
