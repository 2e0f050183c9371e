// Guns and shots: the guns pass that fires an object's due guns (energy or rounds, pairs taking
// turns, a damaged gun system misfiring), the firing of one shot behind the bullet_fire gate with
// the list of what it may hit, the shots pass that moves, fades, tests and ends each live shot,
// and the spent cases a firing node throws out. Shots live only in the World's 200 records; a
// shot that finds no free record, no built owner or no muzzle frame is simply not fired.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/kelvane/kvcore/kvcore.h"

namespace formats {
struct ShpAttachment;
}

namespace engine {

struct SimContext;
struct HookCall;
struct ModelInstance;
struct ShotRecord;
struct World;

// The mount a shot leaves from: the instance and node that carry the muzzle, and the muzzle.
struct MountRef {
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
    const formats::ShpAttachment* muzzle = nullptr;
};

// The bullet_fire record handlers see and change.
struct BulletFireRecord {
    MountRef mount;
    std::uint16_t owner = 0;
    std::uint8_t gun_type = 0;
    std::uint8_t heard = 0;
    std::uint32_t zero = 0;
};

// A gun's family: a game gun's type - 1, a mods' gun its base's; 15 (nothing) for type 0 or a
// mods' gun the table lacks.
std::uint32_t gunFamily(const SimContext& context, std::uint32_t gun_type);

void fireDueGuns(const SimContext& context, std::uint16_t slot);
void fireGuns(const SimContext& context, std::uint16_t owner, const MountRef& mount, std::uint8_t gun_type, bool heard);
void continueFireGuns(HookCall& call);
// Lists the parts of `instance` standing at `pose` (and of the instances hung at its nodes) that
// the segment from `from` to `to` may cross, as candidates of `shot` for the object in `slot`.
void collectShotParts(const ModelInstance& instance, const Pose& pose, Vec3 from, Vec3 to, ShotRecord& shot,
                      std::uint16_t slot, bool moving);

// The shots pass of one tick, `phase` the tick's place in the simulation step.
void updateShots(const SimContext& context, float phase);

// Throws out a spent case at each case ejector of the node's part.
void updateNodeEmitters(const SimContext& context, std::uint16_t slot, ModelInstance& instance, std::uint64_t node);

// A shot's place and heading, for the sound that follows it; none for a free record.
struct ShotPlacement {
    Vec3 position;
    Vec3 direction;
};
std::optional<ShotPlacement> shotPlacement(const World& world, std::uint16_t index);

// The place of a node in the walk over an instance's nodes that descends into the instances hung
// at each node; and the node at a place. (Stands in for the scripts' part numbering.)
std::optional<std::uint32_t> nthModelPartOf(const ModelInstance& root, const ModelInstance& holder, std::uint64_t node);
struct PartAt {
    const ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
};
std::optional<PartAt> nthModelPart(const ModelInstance& root, std::uint32_t place);

}  // namespace engine
