// Releasing what the World's slots own, and the World itself: an object's or a missile's
// belongings, a missile's end of flight, and the whole mission world when it is dropped.
#pragma once
#include <cstdint>

#include "core/allocator.h"

namespace engine {

struct World;
struct GameObject;
struct ReleaseContext;
struct SimContext;

// Frees what the record owns (its instance, guns, shield hit record) and clears its cloak; the
// caller resets the slot's other fields.
void releaseObject(GameObject& object, ReleaseContext* context, core::Allocator& allocator);

// A World taken whole from `allocator`, which it keeps; null when there is no memory.
World* allocateWorld(core::Allocator& allocator);
// Releases every object slot and every live missile (raising its generation), clears the
// missile slots, and frees the World through its allocator. The World is gone afterwards.
void freeGameWorld(World* world);

// Ends a missile's flight as when its time runs out: its hook event, effects and trail cue,
// the shock wave of a Havoc or an Imp, its model released, the slot cleared and its generation
// raised. Nothing for a slot above 199, one not in flight or one already ending.
void endMissileFlight(const SimContext& context, std::uint8_t slot);

// The family a missile type belongs to: a mods' missile its base's.
std::int32_t missileFamily(std::int16_t missile_type, const SimContext& context);

}  // namespace engine
