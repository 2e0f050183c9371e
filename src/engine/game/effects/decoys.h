// Decoys: up to 100 dummies that draw missiles off, each a model of its own drifting and spinning
// with two particle emitters, until its end tick. Tick thread only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "core/allocator.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/gameobj/world.h"

namespace engine {

struct SimContext;

struct Decoy {
    Vec3 velocity;  // units per tick
    ModelInstance instance;  // its origin and axes are the decoy's place and turn
    std::array<TimedEmitter, 2> emitters{};
    std::int32_t end_tick = 0;
    std::uint16_t launcher = 0;
    std::uint8_t live = 0;
};

// The SimContext's decoys: the table, the allocator their models come from, and the decoy model
// the run mounted from "decoy.shp" (empty when it couldn't be mounted).
struct DecoyRecord {
    std::array<Decoy, 100> decoys{};
    core::Allocator* allocator = &core::heapAllocator();
    std::int32_t last_tick = 0;
    LoadedModel model;
};

// Takes the first free record for a decoy with its model (the record takes the instance over);
// its index, or none when all 100 are live (the instance is the caller's still).
std::optional<std::size_t> addDecoy(DecoyRecord& table, ModelInstance&& instance, Vec3 velocity, std::int32_t end_tick,
                                    std::uint16_t launcher);

// Ends a decoy: every missile chasing it loses it, a flash starts where it was, its model is
// released and its record cleared.
void endDecoy(DecoyRecord& table, const SimContext& context, std::size_t index);

// One tick of the decoys: those past their end tick end; the others drift, turn about their own
// y axis and run their emitters into the particle set.
void updateDecoys(const SimContext& context, ParticlePool* particles);

}  // namespace engine
