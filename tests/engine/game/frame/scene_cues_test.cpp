#include "engine/game/frame/scene_cues.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "support/log_capture.h"

namespace engine {
namespace {

struct CueRig {
    test_support::CountingAllocator allocator;
    TrailTable trails;
    PlanetTable planets;
    SpaceBackdrop backdrop;
    SceneLighting lighting;
    DrawingCueQueue queue;
    std::unique_ptr<World> world = frame_test::emptyWorld();
    SceneCueContext context;
    CueRig() {
        trails.allocator = &allocator;
        planets.allocator = &allocator;
        context.world = world.get();
        context.trails = &trails;
        context.planets = &planets;
        context.backdrop = &backdrop;
        context.lighting = &lighting;
    }
    ~CueRig() {
        pushDrawingCue(&queue, MissionStartedCue{});
        applyDrawingCues(queue, context);
        for (GameObject& o : world->objects) releaseModelInstance(o.instance, allocator);
    }
    void apply(const DrawingCue& cue) {
        pushDrawingCue(&queue, cue);
        applyDrawingCues(queue, context);
    }
    TrailStartedCue trail(std::int16_t type, bool positioned = true) {
        TrailStartedCue cue;
        if (positioned) cue.start = std::array<float, 3>{1, 2, 3};
        cue.trail_kind = type;
        cue.slot = 4;
        return cue;
    }
};

TEST(DrawingCues, EachTrailLookBuildsItsMeshes) {
    struct Case { std::int16_t type; bool strip; int flares; bool tube; bool glow; };
    const Case cases[] = {{5, true, 0, false, false}, {10, false, 0, false, false}, {1, true, 3, false, false},
                          {4, true, 3, false, false}, {2, true, 0, true, false},   {0, true, 0, false, true},
                          {3, true, 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CueRig rig;
        rig.apply(rig.trail(c.type));
        const TrailSlot& slot = rig.trails.slots[0];
        ASSERT_EQ(slot.present, 1);
        EXPECT_EQ(slot.strip != nullptr, c.strip);
        int flares = 0;
        for (const SceneMesh* flare : slot.flares) flares += flare != nullptr;
        EXPECT_EQ(flares, c.flares);
        EXPECT_EQ(slot.tube != nullptr, c.tube);
        EXPECT_EQ(slot.glow != nullptr, c.glow);
        if (slot.strip) {
            EXPECT_EQ(slot.strip->drawing_flags, 0x85800u);
            EXPECT_EQ(slot.strip->mesh.positions[0], vec3(1, 2, 3));
        }
        if (slot.tube) {
            EXPECT_EQ(slot.tube->mesh.positions.count, 55u);
            EXPECT_EQ(slot.tube->mesh.polygons.count, 90u);
            EXPECT_EQ(slot.tube->drawing_flags, 0x84C00u);
        }
    }
}

TEST(DrawingCues, TrailsThatCantBeMade) {
    struct Case { const char* what; std::int16_t type; std::vector<std::int16_t> bases; bool positioned; bool taken; bool built; };
    const Case cases[] = {
        {"no position: a slot, nothing built", 5, {}, false, true, false},
        {"a mod's type without a mods' table", 11, {}, true, false, false},
        {"a mod's type on a negative base", 11, {-1}, true, false, false},
        {"a mod's type on its base", 12, {0, 5}, true, true, true},
        {"a negative type", -1, {}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CueRig rig;
        rig.context.mod_missile_bases = c.bases;
        rig.apply(rig.trail(c.type, c.positioned));
        EXPECT_EQ(rig.trails.slots[0].present == 1, c.taken);
        EXPECT_EQ(rig.trails.slots[0].strip != nullptr, c.built);
    }
}

TEST(DrawingCues, TrailsLinkAndAreLeft) {
    CueRig rig;
    for (int i = 0; i < 3; ++i) rig.apply(rig.trail(5));
    EXPECT_EQ(rig.trails.head, 2);
    EXPECT_EQ(rig.trails.slots[2].next, 1);
    EXPECT_EQ(rig.trails.slots[1].prev, 2);
    const std::uint32_t id = rig.trails.slots[1].trail_id;
    rig.apply(TrailLeftCue{id});
    EXPECT_EQ(rig.trails.slots[1].state, 2);
    EXPECT_EQ(rig.trails.slots[1].missile_slot, 0);
    rig.apply(TrailLeftCue{12345});  // no slot holds it: nothing changes
    releaseTrailSlot(rig.trails, 1);
    EXPECT_EQ(rig.trails.slots[2].next, 0);
    EXPECT_EQ(rig.trails.slots[0].prev, 2);
    EXPECT_EQ(rig.trails.generations[1], 1u);
}

GameObject& planetObject(CueRig& rig, const frame_test::SharedMesh& mesh, std::uint16_t slot, std::uint32_t type) {
    GameObject& o = frame_test::placeObject(*rig.world, rig.allocator, mesh, slot, vec3(0, 0, 0), 1);
    o.ship_type = type;
    return o;
}

TEST(DrawingCues, PlanetsTakeTheirEntriesUpToTheTablesCapacity) {
    CueRig rig;
    frame_test::SharedMesh mesh(rig.allocator);
    test_support::LogCapture log;
    for (std::uint16_t slot = 0; slot < 65; ++slot) {
        planetObject(rig, mesh, slot, 95);
        rig.apply(PlanetMadeCue{rig.world->object_generations[slot], 500, slot});
    }
    EXPECT_EQ(rig.planets.count, 64u);
    EXPECT_TRUE(log.hasLine(
        "warning(create): planet 64 doesn't turn and has no atmosphere: the table already holds 64 planets"));
    const PlanetEntry& first = rig.planets.entries[0];
    ASSERT_NE(first.band, nullptr);
    EXPECT_EQ(first.band->colours[0].red, 0.1f);   // the inner ring takes the colour
    EXPECT_EQ(first.band->colours[96].red, 0.0f);  // the outer ring is black
    EXPECT_FLOAT_EQ(first.turn_step, 0.0007f);
    // A planet that goes gives its place to the next ones, in order.
    rig.apply(PlanetGoneCue{10});
    EXPECT_EQ(rig.planets.count, 63u);
    EXPECT_EQ(rig.planets.entries[10].slot, 11);
    rig.apply(PlanetGoneCue{300});
    EXPECT_EQ(rig.planets.count, 63u);
    deinitMesh(mesh.mesh, rig.allocator);
}

TEST(DrawingCues, PlanetsWithoutTurningOrAtmosphereTakeNoEntry) {
    CueRig rig;
    frame_test::SharedMesh mesh(rig.allocator);
    planetObject(rig, mesh, 1, 96);  // a game planet with neither
    rig.apply(PlanetMadeCue{rig.world->object_generations[1], 500, 1});
    PlanetRecord leaning;
    leaning.type = 96;
    leaning.tilt_toward = 1;  // but no tilt
    rig.context.planet_records = std::span<const PlanetRecord>(&leaning, 1);
    rig.apply(PlanetMadeCue{rig.world->object_generations[1], 500, 1});
    EXPECT_EQ(rig.planets.count, 0u);
    // A stale generation is ignored.
    planetObject(rig, mesh, 2, 95);
    rig.context.planet_records = gamePlanetRecords();
    rig.apply(PlanetMadeCue{rig.world->object_generations[2] + 1, 500, 2});
    EXPECT_EQ(rig.planets.count, 0u);
    deinitMesh(mesh.mesh, rig.allocator);
}

struct Pictures {
    TextureImage texture;
    bool found = true;
    Result<TextureImage*> answer() { return found ? &texture : nullptr; }
    PictureSource source{this, [](void* self, std::string_view) { return static_cast<Pictures*>(self)->answer(); }};
};

TEST(DrawingCues, Nebulae) {
    struct Case { const char* what; std::uint32_t number; bool found; std::string line; std::uint64_t current;
                  float colour_red; std::uint8_t neb06; };
    const Case cases[] = {
        {"shown", 5, true, "", 5, 0.92f, 1},
        {"number 7", 7, true, "warning(cues): nebula 7 is left out: InvalidNebula", 2, 0.33f, 0},
        {"a missing picture", 5, false, "warning(cues): nebula 5 is left out: ImageMissing", 2, 0.92f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CueRig rig;
        Pictures pictures;
        rig.context.pictures = &pictures.source;
        rig.apply(NebulaAskedCue{2});  // nebula 2 on the first sky
        ASSERT_EQ(rig.backdrop.current_nebula, 2u);
        const MaterialRef shown = rig.backdrop.sky_materials[0].material;
        pictures.found = c.found;
        test_support::LogCapture log;
        rig.apply(NebulaAskedCue{c.number});
        if (!c.line.empty()) {
            EXPECT_TRUE(log.hasLine(c.line)) << log.text();
        }
        EXPECT_EQ(rig.backdrop.current_nebula, c.current);
        EXPECT_EQ(rig.backdrop.sky_materials[0].material, shown);
        EXPECT_FLOAT_EQ(rig.lighting.sets[0].nebula_colour[0], c.colour_red);
        EXPECT_FLOAT_EQ(rig.lighting.sets[1].nebula_colour[0], c.colour_red);
        EXPECT_EQ(rig.backdrop.neb06_sky, c.neb06);
    }
}

TEST(DrawingCues, TheSunMarkerPlacesTheSunAndTheLightSets) {
    CueRig rig;
    rig.world->object_count = 3;
    GameObject& marker = rig.world->objects[2];
    marker.ship_type = 988;
    rig.apply(BackdropPlacedCue{0});
    EXPECT_EQ(rig.lighting.sun, vec3(0, 0, -1000));
    for (const LightSet& set : rig.lighting.sets) {
        EXPECT_EQ(set.sun_set, 1);
        EXPECT_EQ(set.sun_direction, vec3(-0.0f, -0.0f, -1));
    }
    // Without markers the sun goes back to its own place and the sets stay as they are.
    marker.ship_type = 0;
    rig.apply(BackdropPlacedCue{0});
    EXPECT_EQ(rig.lighting.sun, vec3(0.8804509f, -0.44022545f, 0.17609018f));
    EXPECT_EQ(rig.lighting.sets[0].sun_set, 1);
}

TEST(DrawingCues, BandMeshes) {
    test_support::CountingAllocator allocator;
    Result<Mesh> band = buildScaledBand(allocator, 8, 100, 0.5f, 2.0f);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->positions.count, 16u);
    EXPECT_EQ(band->polygons.count, 16u);
    EXPECT_NEAR(band->positions[0].x, 50, 1e-4);
    EXPECT_NEAR(band->positions[8].x, 200, 1e-4);
    EXPECT_NEAR(band->radius, 200, 1e-3);
    deinitMesh(*band, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
}  // namespace engine
