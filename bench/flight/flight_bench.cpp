// The in-flight passes at full load. Aim, on one core: a simulation step's collisions of 400
// crowded objects (40 of them big ships of 20 parts and 5,000 triangles) and four ticks' shots
// pass over 200 live shots, together under 4 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/game/effects/effects.h"
#include "engine/game/flight/collisions.h"
#include "engine/game/flight/shots.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/run/game_clock.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "model_fixture.h"

using namespace engine;

namespace {

using model_fixture::putF32;
using model_fixture::putU32;
using model_fixture::putVec;

formats::ShpTreeNode treeBox(Vec3 lo, Vec3 hi, std::int32_t first, std::int32_t second) {
    return model_fixture::treeBox(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, first, second);
}
// 250 triangles in a 200-unit cube around the part's place, under a root and 16 leaves.
void fillPart(formats::ModelPart& part, std::mt19937& rng, Vec3 at) {
    std::uniform_real_distribution<float> u(-100, 100);
    formats::ModelLod lod;
    constexpr int leaves = 16, triangles = 250;
    std::vector<std::pair<Vec3, Vec3>> bounds(leaves, {vec3(1e9f, 1e9f, 1e9f), vec3(-1e9f, -1e9f, -1e9f)});
    part.node_face_lists.assign(1 + leaves, {});
    for (int t = 0; t < triangles; ++t) {
        formats::ShpFace face;
        const Vec3 base = at + vec3(u(rng), u(rng), u(rng));
        Vec3 p[3] = {base, base + vec3(u(rng) / 10, u(rng) / 10, 0), base + vec3(0, u(rng) / 10, u(rng) / 10)};
        auto& [lo, hi] = bounds[static_cast<std::size_t>(t % leaves)];
        for (int k = 0; k < 3; ++k) {
            formats::ShpVertex v;
            putVec(v, 0, p[k].x, p[k].y, p[k].z);
            putU32(face, 12 + 4 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(lod.vertices.size()));
            lod.vertices.push_back(v);
            lo = vec3(std::min(lo.x, p[k].x), std::min(lo.y, p[k].y), std::min(lo.z, p[k].z));
            hi = vec3(std::max(hi.x, p[k].x), std::max(hi.y, p[k].y), std::max(hi.z, p[k].z));
        }
        Vec3 n = cross(p[1] - p[0], p[2] - p[0]);
        n = n * (1.0f / std::sqrt(std::max(dot(n, n), 1e-12f)));
        putVec(face, 48, n.x, n.y, n.z);
        lod.faces.push_back(face);
        part.node_face_lists[1 + static_cast<std::size_t>(t % leaves)].push_back(static_cast<std::uint32_t>(t));
    }
    part.lods.push_back(lod);
    // Root over a chain of inner boxes, each with a leaf and the next inner box.
    part.tree_nodes.push_back(treeBox(at - vec3(110, 110, 110), at + vec3(110, 110, 110), 1, leaves + 1));
    for (int l = 0; l < leaves; ++l) part.tree_nodes.push_back(treeBox(bounds[l].first, bounds[l].second, -1, -1));
    part.node_face_lists.resize(part.tree_nodes.size());
    // Leaves 2 to 16 hang off inner boxes after the leaves.
    for (int l = 1; l < leaves; ++l) {
        const std::int32_t next = l + 1 < leaves ? static_cast<std::int32_t>(leaves + 1 + l) : -1;
        part.tree_nodes.push_back(treeBox(at - vec3(110, 110, 110), at + vec3(110, 110, 110), 1 + l, next));
        part.node_face_lists.emplace_back();
    }
}

struct Crowd {
    std::vector<model_fixture::PartSpec> specs;
    formats::ShpModel model;
    std::unique_ptr<ModelRenderData> data;
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<ShipTables> tables = std::make_unique<ShipTables>();
    std::unique_ptr<EffectSystem> effects = std::make_unique<EffectSystem>();
    GameClock clock;
    RandomState random{{1, 2, 3, 4}};
    SimContext context;
    std::vector<ObjectFrame> currents, previouses;
    std::array<ShotRecord, shot_count> shots{};

    Crowd() {
        std::mt19937 rng(3);
        for (int i = 0; i < 20; ++i) specs.push_back({"part", i == 0 ? -1 : 0, float(i % 5) * 220, float(i / 5) * 220, 0, 1});
        model = model_fixture::makeModel(specs);
        for (std::size_t i = 0; i < model.parts.size(); ++i) fillPart(model.parts[i], rng, vec3(0, 0, 0));
        data = model_fixture::makeRenderData(specs, core::heapAllocator());
        tables->stats[12].ship_class = 1;
        tables->stats[50].ship_class = 2;
        std::uniform_real_distribution<float> place(0, 30000);
        for (std::size_t slot = 0; slot < object_slot_count; ++slot) {
            GameObject& o = world->objects[slot];
            const bool big = slot % 10 == 0;
            o.ship_type = big ? 50 : 12;
            o.type_stats = &tables->stats[o.ship_type];
            o.live = 1;
            o.radius = big ? 1200 : 60;
            o.mass = big ? 1000 : 1;
            o.flags = big ? 0x2 : 0;
            o.linked_slots = {-1, -1};
            o.current.position = vec3(place(rng), place(rng) / 10, place(rng) / 10);
            o.previous.position = o.current.position - vec3(5, 0, 0);
            o.bounds_min = vec3(-o.radius, -o.radius, -o.radius);
            o.bounds_max = vec3(o.radius, o.radius, o.radius);
            if (big) {
                o.instance = *buildModelInstance(core::heapAllocator(), model, *data, {}, 0);
                o.instance.bounds_min = vec3(-200, -200, -200);
                o.instance.bounds_max = vec3(1100, 900, 200);
                o.has_instance = 1;
            }
            o.drawn = Pose{o.current.position, o.current.axes};
            currents.push_back(o.current);
            previouses.push_back(o.previous);
        }
        world->object_count = object_slot_count;
        context.world = world.get();
        context.clock = &clock;
        context.ship_tables = tables.get();
        context.random = &random;
        context.effects = effects.get();
        clock.world_ticks = 1000;
        // 200 shots crossing the crowd, each with its 20 candidates.
        GunTableRow& row = world->gun_table[1];
        row.shot_life = 400;
        row.shot_speed = 400;
        row.shield_damage = row.hull_damage = 1;
        for (std::size_t s = 0; s < shot_count; ++s) {
            ShotRecord& shot = shots[s];
            shot.live = 1;
            shot.gun_type = 1;
            shot.owner = static_cast<std::uint16_t>(s);
            shot.birth_tick = 1000;
            shot.end_tick = 1400;
            shot.current = shot.previous = world->objects[s].current.position + vec3(0, 3000, 0);
            shot.velocity = vec3(400, 0, 0);
            for (std::size_t c = 0; c < 20; ++c) shot.candidates[c] = ShotCandidate{static_cast<std::uint16_t>((s + c * 7) % 400), 0, 0};
            shot.candidate_count = 20;
        }
    }
    ~Crowd() {
        for (GameObject& o : world->objects)
            if (o.has_instance) releaseModelInstance(o.instance, core::heapAllocator());
    }
    void listBroadPhase() {
        for (std::uint16_t s = 0; s < object_slot_count; ++s) {
            GameObject& o = world->objects[s];
            o.current = currents[s];
            o.previous = previouses[s];
            world->broad_phase[s] = BroadPhaseEntry{o.radius, o.current.position.x + o.radius, s};
            world->broad_phase_order[s] = s;
        }
        world->broad_phase_count = object_slot_count;
    }
};

void CollideObjectsCrowded(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        crowd.listBroadPhase();
        collideObjects(crowd.context);
        benchmark::DoNotOptimize(crowd.world->objects[0].collision_count);
    }
}
BENCHMARK(CollideObjectsCrowded)->Unit(benchmark::kMillisecond);

void ShotsPassFourTicks(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        crowd.world->shots = crowd.shots;
        for (int tick = 0; tick < 4; ++tick) {
            crowd.clock.world_ticks = 1000 + static_cast<std::uint32_t>(tick);
            if (tick == 0)
                for (ShotRecord& shot : crowd.world->shots) shot.current = shot.current + shot.velocity;
            updateShots(crowd.context, float(tick) / 4);
        }
        benchmark::DoNotOptimize(crowd.world->shots[0].candidate_count);
    }
}
BENCHMARK(ShotsPassFourTicks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
