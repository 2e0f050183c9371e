// A world for the in-flight passes: the objects' test world with a clock, the forcefield ring,
// an effect system and recording world services, and helpers that place ships and give them guns.
// The flight passes' tests and the ticks' run of them share it.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "engine/game/effects/effects.h"
#include "engine/game/flight/hits.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/run/game_clock.h"
#include "object_world.h"

namespace flight_world {

using namespace engine;
using object_world::TestWorld;

struct Damage {
    std::uint16_t slot = 0;
    Quadrant quadrant = Quadrant::left;
    float value = 0;
    std::int32_t kind = 0;
    bool armour = false;
};

struct Recorded {
    std::vector<Damage> damage;
    std::vector<std::uint16_t> destroyed;
    float fore_absorber = 0;
    float aft_absorber = 0;
};
inline Recorded* recorded = nullptr;

struct FlightWorld : TestWorld {
    GameClock clock;
    NodeLights node_lights;
    std::unique_ptr<EffectSystem> effects = std::make_unique<EffectSystem>();
    Recorded record;
    WorldServices services;
    std::vector<formats::ShpAttachment> muzzles{object_world::muzzle(1, 0, 0, 10)};

    FlightWorld() {
        recorded = &record;
        context.clock = &clock;
        context.node_lights = &node_lights;
        context.effects = effects.get();
        context.random = &random;
        context.ship_tables = tables.get();
        services.give_ending_order = [](const SimContext&, std::uint16_t slot, EndingOrder, bool) {
            recorded->destroyed.push_back(slot);
        };
        services.shield_absorber = [](const SimContext&, bool aft) {
            return aft ? &recorded->aft_absorber : &recorded->fore_absorber;
        };
        setWorldServices(&services);
        world->player_slot = 399;
        world->player_ship_count = 0;
        clock.world_ticks = 1000;
    }
    ~FlightWorld() {
        setWorldServices(nullptr);
        recorded = nullptr;
    }

    // Records the damage calls (shield and armour) without running them.
    void recordDamage() {
        enableHook(hook::object_damage);
        enableHook(hook::object_armor_damage);
        handler = [this](HookCall& call) {
            if (call.hook == hook::object_damage) {
                const auto& r = *static_cast<const ObjectDamageRecord*>(call.arguments);
                record.damage.push_back({r.object, r.quadrant, r.value, r.kind, false});
            } else if (call.hook == hook::object_armor_damage) {
                const auto& r = *static_cast<const ObjectArmorDamageRecord*>(call.arguments);
                record.damage.push_back({r.object, r.quadrant, r.value, r.kind, true});
            } else {
                runHookContinuation(call);
            }
        };
    }

    // A live ship of `type` at `position`, radius `radius`, mass 1 and identity frames.
    std::uint16_t ship(std::uint32_t type, Vec3 position, float radius = 10, std::int16_t ship_class = 1) {
        tables->stats[type].ship_class = ship_class;
        const auto slot = create(type);
        EXPECT_TRUE(slot.ok());
        GameObject& o = world->objects[*slot];
        o.current.position = o.previous.position = o.drawn.position = position;
        o.current.axes = o.previous.axes = o.drawn.axes = Mat3{};
        o.radius = radius;
        o.mass = 1;
        o.inverse_inertia = zeroMat3();
        o.bounds_min = vec3(-radius, -radius, -radius);
        o.bounds_max = vec3(radius, radius, radius);
        o.velocity = vec3(0, 0, 0);
        o.linked_slots = {-1, -1};
        o.flags &= ~0x4u;
        return *slot;
    }
    GameObject& object(std::uint16_t slot) { return world->objects[slot]; }

    // The shared model's part 0 as one triangle at z = 0 facing a shooter on -z, in a box of
    // half size 1: what a shot can hit on a model_collision ship. Before the ships are made.
    void triangleHull() {
        formats::ModelPart& part = model.parts[0];
        formats::ModelLod lod;
        formats::ShpFace face;
        const float corners[3][2] = {{-0.4f, -0.4f}, {0.4f, -0.4f}, {0, 0.4f}};
        for (std::uint32_t k = 0; k < 3; ++k) {
            formats::ShpVertex v;
            model_fixture::putVec(v, 0, corners[k][0], corners[k][1], 0);
            lod.vertices.push_back(v);
            model_fixture::putU32(face, 12 + 4 * k, k);
        }
        model_fixture::putVec(face, 48, 0, 0, -1);
        lod.faces.push_back(face);
        part.lods = {lod};
        part.tree_nodes = {model_fixture::treeBox(-1, -1, -1, 1, 1, 1)};
        part.node_face_lists = {{0}};
    }
};

// A shooter at the origin facing +z, with `count` fixed guns of gun type 1 held for good.
struct Gunship {
    FlightWorld& w;
    std::uint16_t slot;
    std::vector<GunMount> guns;
    std::array<std::uint32_t, 20> pairs{};

    Gunship(FlightWorld& world, std::size_t count) : w(world), guns(count) {
        slot = w.ship(12, vec3(0, 0, 0));
        GameObject& o = w.object(slot);
        GunTableRow& row = w.world->gun_table[1];
        row.kind = 0;
        row.shot_life = 100;
        row.shot_speed = 400;
        row.refire_interval = 10;
        row.energy_per_shot = 6;
        row.shield_damage = 10;
        row.hull_damage = 10;
        row.bank_sound = -1;
        for (GunMount& g : guns) {
            g.mode = 0;
            g.gun_type = 1;
            g.instance = &o.instance;
            g.node = 0;
            g.muzzle = &w.muzzles[0];
            g.hold_until = 1'000'000;
            g.next_fire = 0;
        }
        pairs.fill(0xFFFF8000u);  // no first gun, no second
        o.guns = guns.data();
        o.guns_count = guns.size();
        o.gun_count = static_cast<std::uint16_t>(guns.size());
        o.gun_pairs = pairs.data();
        o.gun_energy = 100;
        o.trigger_word = 0;  // the first pair entry, guns not all together
    }
    GameObject& object() { return w.object(slot); }
    std::size_t liveShots() const {
        std::size_t n = 0;
        for (const ShotRecord& s : w.world->shots) n += s.live;
        return n;
    }
};

}  // namespace flight_world
