// What the in-flight passes give the areas that ask for them: the world services' missile
// entries and the player's hit sounds, the flying orders' gun trigger, and the sound's place of a
// shot. The run fills the records with these once, at start-up.
#pragma once
#include <cstdint>

namespace engine {

struct WorldServices;
struct FlightServices;
struct SoundWorldHooks;
struct WorldPasses;
struct SimContext;

void fillFlightWorldServices(WorldServices& services);
// The flying orders' re-arming of a ship that landed: its racks refitted with the missiles they
// were fitted with, its fuel, energy and rounds refilled.
void rearmLandedShip(const SimContext& context, std::uint16_t slot);
void fillFlightTrigger(FlightServices& services);
void fillShotSoundHook(SoundWorldHooks& hooks);
// The tick loop's entries of the collisions, guns, missiles, shots and effects passes.
void fillFlightPasses(WorldPasses& passes);

}  // namespace engine
