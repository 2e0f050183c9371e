#include "engine/game/flight/flight_services.h"

#include <string>

#include "core/log.h"

#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/effects/effects.h"
#include "engine/game/flight/hits.h"
#include "engine/game/flight/missile_flight.h"
#include "engine/game/flight/shots.h"
#include "engine/game/gameobj/guns.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_passes.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/game/flight/collisions.h"
#include "engine/game/flight/effects_pass.h"
#include "formats/shp.h"
#include "engine/sound/sound_emitters.h"

namespace engine {

namespace {

// A trigger held by the flying orders stays held through the next simulation step.
constexpr std::int32_t trigger_hold_ticks = 4;

std::optional<std::uint8_t> createFromRack(const SimContext& context, std::uint16_t launcher, std::int16_t type, std::uint64_t) {
    if (!context.world || launcher >= object_slot_count) return std::nullopt;
    const GameObject& owner = context.world->objects[launcher];
    const Pose now{owner.current.position, owner.current.axes};
    const Pose before{owner.previous.position, owner.previous.axes};
    return createMissile(context, launcher, type, ModelInstance{}, now, before);
}

void buildRackMissileModel(const SimContext& context, std::uint8_t slot) {
    if (!context.world || slot >= missile_slot_count) return;
    MissileSlot& m = context.world->missiles[slot];
    if (!(m.live & 1) || m.object.has_instance) return;
    const MissileModelInfo info =
        missileTypeInfo(static_cast<std::uint16_t>(m.missile_type),
                        context.ship_tables ? context.ship_tables->mod_missiles : std::span<const ModMissileModels>{});
    if (!info.valid || info.model_file.empty()) return;
    ModelInstance instance = buildMissileModel(context, info.model_file);
    if (instance.nodes.count == 0) return;
    GameObject& o = m.object;
    o.instance = instance;
    o.has_instance = 1;
    o.radius = instance.radius;
    o.bounds_min = instance.bounds_min;
    o.bounds_max = instance.bounds_max;
}

void playerHit(const SimContext& context, float, std::int32_t) {
    if (!context.world || context.world->player_slot >= object_slot_count) return;
    const GameObject& player = context.world->objects[context.world->player_slot];
    hitSound(context, context.world->player_slot, player.current.position);
}

void pullTrigger(const SimContext& context, std::uint16_t slot, bool held) {
    if (!held || !context.world || slot >= object_slot_count || !context.ship_tables) return;
    GameObject& object = context.world->objects[slot];
    TriggerRequest request;
    request.guns = object.guns;
    request.gun_count = object.gun_count;
    request.gun_pairs = object.gun_pairs;
    request.tick = worldTick(context);
    pullGunTrigger(object, request, trigger_hold_ticks, *context.ship_tables);
}

std::optional<ShotPlace> shotPlace(const World& world, std::uint16_t index) {
    const auto place = shotPlacement(world, index);
    if (!place) return std::nullopt;
    return ShotPlace{place->position, place->direction};
}

void passFireDueGuns(const SimContext& context, InputState*, std::uint16_t slot) { fireDueGuns(context, slot); }

void passFireGuns(const SimContext& context, std::uint16_t slot, const NodeAttachmentRef& at, std::uint32_t gun_type,
                  std::uint32_t) {
    if (!at.instance || at.node >= at.instance->nodes.count) return;
    const auto& attachments = at.instance->nodes.items[at.node].attachments;
    if (at.attachment >= attachments.size() || gun_type > 0xFF) return;
    fireGuns(context, slot, MountRef{at.instance, at.node, &attachments[at.attachment]}, static_cast<std::uint8_t>(gun_type), true);
}

void passNodeEmitters(const SimContext& context, std::uint16_t slot, ModelInstance& instance, std::uint16_t node) {
    updateNodeEmitters(context, slot, instance, node);
}

void passCollide(const SimContext& context, InputState*) { collideObjects(context); }
void passMissiles(const SimContext& context, InputState*, const TickStep& step) { updateMissiles(context, step.phase); }
void passShots(const SimContext& context, InputState*, const TickStep& step) { updateShots(context, step.phase); }
void passEffects(const SimContext& context, InputState*, const TickStep&) { updateEffects(context); }
void passLateEffects(const SimContext& context, InputState*, const TickStep&) { updateLateEffects(context); }

bool passTurretLaunch(const SimContext& context, std::uint16_t owner, std::uint16_t mount, std::int16_t target_slot,
                      std::int16_t target_component) {
    if (!context.world || owner >= object_slot_count) return false;
    const GameObject& object = context.world->objects[owner];
    if (!object.guns || mount >= object.guns_count) return false;
    const GunMount& gun = object.guns[mount];
    TurretLaunchRecord launch;
    launch.launcher = owner;
    launch.turret = gun.instance;
    launch.node = gun.launcher_node;
    launch.target_slot = target_slot < 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(target_slot);
    launch.target_component = target_component;
    return launchTurretMissile(context, launch);
}

}  // namespace

void fillFlightPasses(WorldPasses& passes) {
    passes.fire_due_guns = &passFireDueGuns;
    passes.fire_guns = &passFireGuns;
    passes.update_node_emitters = &passNodeEmitters;
    passes.collide_objects = &passCollide;
    passes.missiles = &passMissiles;
    passes.shots = &passShots;
    passes.effects = &passEffects;
    passes.late_effects = &passLateEffects;
    passes.launch_turret_missile = &passTurretLaunch;
}

void fillFlightWorldServices(WorldServices& services) {
    services.create_missile = &createFromRack;
    services.build_missile_model = &buildRackMissileModel;
    services.push_missile_trail_cue = &pushMissileTrailCue;
    services.set_missile_state = &setMissileState;
    services.raise_missile_added = &raiseMissileAdded;
    services.player_hit = &playerHit;
}

void rearmLandedShip(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count || !context.ship_tables) return;
    GameObject& ship = context.world->objects[slot];
    ArmRequest request;
    request.use_types = true;
    for (std::size_t r = 0; r < ship.racks.size(); ++r) request.missile_types[r] = ship.racks[r].missile_type;
    const Result<void> armed = armShip(*context.world->allocator, ship, request, *context.ship_tables, missileModelOptions());
    if (!armed)
        core::logMessage(core::LogLevel::warning, "orders",
                         "ship " + std::to_string(slot) + " is not re-armed: " + std::string(errorName(armed.error())));
}

void fillFlightTrigger(FlightServices& services) { services.pull_gun_trigger = &pullTrigger; }

void fillShotSoundHook(SoundWorldHooks& hooks) { hooks.shot = &shotPlace; }

}  // namespace engine
