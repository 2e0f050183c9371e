#include "engine/game/mission/start_mission.h"

#include <gtest/gtest.h>

#include "engine/run/game_clock.h"
#include "engine/run/sound_queue.h"
#include "mission_fixture.h"
#include "object_world.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace {

using namespace engine;

// A start's surroundings: the test world with its models, a clock, queues and an effect system.
struct Start {
    object_world::TestWorld t;
    GameClock clock;
    SoundQueue sounds;
    DrawingCueQueue cues;
    std::unique_ptr<EffectSystem> effects = std::make_unique<EffectSystem>();
    test_support::CountingAllocator allocator;
    MissionStartRequest request;

    Start() {
        request.context = t.context;
        request.context.world = t.world;
        request.context.random = &t.random;
        request.context.clock = &clock;
        request.context.sounds = &sounds;
        request.context.cues = &cues;
        request.context.effects = effects.get();
        request.ship_tables = t.tables.get();
        request.models.source = t.source;
    }
    Result<StartedMission*> start(core::Bytes image, std::uint16_t mission = 3) {
        return startMission(request, allocator, std::move(image), mission);
    }
};

TEST(StartMission, RefusedImagesFreeEverythingOnceWhereverTheAllocatorFails) {
    struct Case {
        const char* what;
        core::Bytes image;
        Error expected;
    };
    core::Bytes packed(300, 0);
    packed[0] = 0x10, packed[1] = 0xFB;
    const Case cases[] = {
        {"RefPack-packed", packed, Error::Compressed},
        {"215 bytes", core::Bytes(215, 0), Error::NotAMission},
    };
    for (const Case& c : cases) {
        for (std::int64_t fail_at = -1; fail_at < 2; ++fail_at) {
            SCOPED_TRACE(testing::Message() << c.what << ", allocation " << fail_at << " fails");
            Start s;
            s.allocator.fail_at = fail_at;
            const Result<StartedMission*> started = s.start(c.image);
            ASSERT_FALSE(started.ok());
            EXPECT_EQ(started.error(), fail_at == 0 ? Error::OutOfMemory : c.expected);
            EXPECT_EQ(s.allocator.liveBlocks(), 0u);
            EXPECT_EQ(s.allocator.bad_frees, 0);
        }
    }
}

mission_fixture::Mission tenShipsWithAShip0ProximityTrigger() {
    mission_fixture::Mission m;
    for (std::uint32_t s = 0; s < 10; ++s) {
        mission_fixture::Ship ship;
        ship.object = s;
        ship.type = 12;
        m.ships.push_back(ship);
    }
    mission_fixture::Trigger proximity;
    proximity.condition = 6;
    mission_fixture::Trigger close;
    close.condition = 5;
    m.triggers = {proximity, close};
    m.objects.resize(10);
    for (std::uint16_t s = 0; s < 10; ++s) m.objects[s] = {0, 0, 0};
    m.objects[0] = {0, 1, 0};  // ship 0 owns the Proximity trigger
    m.objects[2] = {0, 1, 1};  // ship 2 owns the CloseProximity one
    return m;
}

TEST(StartMission, ShipZerosProximityTriggerStandsForEveryPlayersShip) {
    Start s;
    s.t.world->player_ship_count = 4;
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(tenShipsWithAShip0ProximityTrigger()));
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    StartedMission& run = **started;
    const std::vector<ProximityEntry>& proximity = run.vm.proximity[1];
    ASSERT_EQ(proximity.size(), 4u);
    for (std::uint16_t k = 0; k < 4; ++k) {
        EXPECT_EQ(proximity[k].trigger, 0);
        EXPECT_EQ(proximity[k].owner, k);
        EXPECT_TRUE(proximity[k].owner_valid);
    }
    ASSERT_EQ(run.vm.proximity[0].size(), 1u);  // ship 2's is its own only
    EXPECT_EQ(run.vm.proximity[0][0].owner, 2);
    EXPECT_TRUE(run.vm.proximity[2].empty());
    EXPECT_EQ(run.file_name, "mission3.dte");
    EXPECT_EQ(s.t.world->camera_marker.slot, 10);  // after the ten ship records' slots
    EXPECT_EQ(s.t.world->object_count, 11);
    EXPECT_EQ(run.vm.game_variables[15], 4);
    endMissionLink(*started);
    EXPECT_EQ(s.allocator.liveBlocks(), 0u);
}

TEST(StartMission, MissionWithoutTriggersHasEmptyListsAndTheCameraMarker) {
    Start s;
    mission_fixture::Mission m;
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(m));
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    for (const auto& list : (*started)->vm.proximity) EXPECT_TRUE(list.empty());
    ASSERT_TRUE(s.t.world->camera_marker.present);
    const GameObject& marker = s.t.world->objects[s.t.world->camera_marker.slot];
    EXPECT_EQ(marker.ship_type, 1000u);
    EXPECT_EQ(marker.current.position, vec3(0, 0, -8000));
    endMissionLink(*started);
}

// Hands out a model whose first part has levels of detail at 100 and 400, for any type.
struct LeveledModels {
    ModelRenderData data;
    formats::ShpModel model;
    LoadedModel loaded;
    std::vector<std::uint32_t> asked;
    LeveledModels() {
        PartRenderData part;
        part.lods = {{nullptr, 100}, {nullptr, 400}};
        data.parts.push_back(std::move(part));
        loaded = {&model, &data};
    }
    static const LoadedModel* load(void* self, std::uint32_t type) {
        auto& m = *static_cast<LeveledModels*>(self);
        m.asked.push_back(type);
        return &m.loaded;
    }
};

TEST(StartMission, EffectModelsTakeTheirTypesLevelsScaled) {
    Start s;
    LeveledModels models;
    s.request.models.source.context = &models;
    s.request.models.source.load = &LeveledModels::load;
    s.effects->built = 1;
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(mission_fixture::Mission{}));
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    const auto& table = s.effects->effect_models;
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        const float factor = i < 10 ? 1.5f : i < 14 ? 2.5f : 1.0f;  // 78-87, 88-91, the rocks
        ASSERT_EQ(table[i].count, 2);
        EXPECT_FLOAT_EQ(table[i].levels[0].max_distance, 100 * factor);
        EXPECT_FLOAT_EQ(table[i].levels[1].max_distance, 400 * factor);
    }
    EXPECT_EQ(models.asked.front(), 78u);
    endMissionLink(*started);
}

// Records the cockpit models asked for and has none of them.
struct NoCockpits final : formats::ShipModelLoader {
    std::vector<std::string> asked;
    Result<formats::LoadedShipModel> loadShipModel(const formats::GameFiles&, std::string_view name, formats::MeshOptions) override {
        asked.emplace_back(name);
        return Error::FileNotFound;
    }
};

TEST(StartMission, Mission25sFirstPartHasTheKamovsCockpit) {
    for (std::uint8_t second_part : {0, 1}) {
        SCOPED_TRACE(int(second_part));
        Start s;
        NoCockpits loader;
        formats::GameFiles files{};
        CockpitRecord cockpit;
        CockpitHudState hud;
        s.request.cockpit = &cockpit;
        s.request.hud = &hud;
        s.request.cockpit_source.loader = &loader;
        s.request.cockpit_source.files = &files;
        s.t.world->second_part = second_part;
        mission_fixture::Mission m;
        mission_fixture::Ship player;
        player.type = 2;
        m.ships = {player};
        test_support::LogCapture log;
        Result<StartedMission*> started = s.start(mission_fixture::buildMission(m), 25);
        ASSERT_TRUE(started.ok()) << errorName(started.error());
        ASSERT_EQ(loader.asked.size(), 1u);
        const std::string expected = second_part ? "gre2_frm.shp" : "kamg_frm.shp";
        EXPECT_EQ(loader.asked[0], expected);
        EXPECT_TRUE(log.hasLine("warning(cockpit): the cockpit " + expected + " is left out: FileNotFound")) << log.text();
        EXPECT_FALSE(cockpit.built);
        EXPECT_EQ(hud.cockpit_first_flag, -1);
        EXPECT_EQ((*started)->file_name, second_part ? "mission251.dte" : "mission25.dte");
        endMissionLink(*started);
    }
}

TEST(StartMission, ClearsWhatThePreviousMissionLeft) {
    Start s;
    s.t.world->missiles[7].live = 1;
    const std::uint32_t generation = s.t.world->missile_generations[7];
    ASSERT_TRUE(s.t.create(12).ok());
    s.effects->effect_models[3].count = 2;
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(mission_fixture::Mission{}));
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    EXPECT_EQ(s.t.world->missiles[7].live, 0);
    EXPECT_EQ(s.t.world->missile_generations[7], generation + 1);
    EXPECT_EQ(s.t.world->objects[0].ship_type, 1000u);  // the slot went; the marker took it
    EXPECT_EQ(s.effects->effect_models[3].count, 0);
    ASSERT_GE(s.cues.cues.length, 1u);
    EXPECT_EQ(drawingCueKindName(s.cues.cues.items[0]), "mission_started");
    bool effects_ended = false;
    for (std::size_t i = 0; i < s.sounds.commands.length; ++i)
        effects_ended |= soundCommandKindName(s.sounds.commands.items[i]) == "effects_ended";
    EXPECT_TRUE(effects_ended);
    endMissionLink(*started);
}

TEST(StartMission, OpeningPartsStartAndFirstRunInTheFirstTick) {
    using O = formats::ScriptOpcode;
    Start s;
    mission_fixture::Mission m;
    mission_fixture::Code code;
    code.emit(O::select_global, {0}).emit(O::push_byte, {5}).emit(O::assign).emit(O::return_);
    const core::Bytes block = mission_fixture::block(code.bytes);
    m.script = block;
    m.globals = {{"g", 0}};
    m.parts = {{"opening", 0, 1, 0, static_cast<std::uint16_t>(block.size() / 2)},
               {"later", 0, 0, 0, static_cast<std::uint16_t>(block.size() / 2)}};
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(m));
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    StartedMission& run = **started;
    std::int32_t g = 0;
    std::memcpy(&g, run.file.image.data() + mission_fixture::entryOffset(run.file.image, 2) + 4, 4);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(run.vm.running_count, 0);
    EXPECT_TRUE(run.vm.mission_started);
    endMissionLink(*started);
}

// The opening part's CreateFlightGroup brings its group's ships in where their records place
// them; the other group stays out until it is asked for.
TEST(StartMission, AnOpeningPartsFlightGroupComesIntoTheWorld) {
    using O = formats::ScriptOpcode;
    Start s;
    mission_fixture::Mission m;
    m.flight_groups = {{0xFFFF, "Alpha", 0}, {0xFFFF, "Raiders", 255}};
    for (std::uint8_t group : {1, 0, 0, 1}) {
        mission_fixture::Ship ship;
        ship.type = 12;
        ship.group = group;
        ship.x = 100.0f * static_cast<float>(m.ships.size());
        m.ships.push_back(ship);
    }
    mission_fixture::Code code;
    code.emit(O::push_flight_group, {0}).emit(O::command, {3}).emit(O::return_);
    const core::Bytes block = mission_fixture::block(code.bytes);
    m.script = block;
    m.parts = {{"opening", 0, 1, 0, static_cast<std::uint16_t>(block.size() / 2)}};
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(m));
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    const World& world = *s.t.world;
    for (std::uint16_t ship = 0; ship < 4; ++ship) {
        SCOPED_TRACE(ship);
        const bool alpha = ship == 1 || ship == 2;
        EXPECT_EQ((world.objects[ship].live & 1) != 0, alpha);
        if (!alpha) continue;
        EXPECT_EQ(world.objects[ship].current.position, vec3(100.0f * ship, 0, 0));
        EXPECT_EQ(world.objects[ship].wing, 0);
        EXPECT_EQ(world.objects[ship].order_count, 1);
    }
    EXPECT_EQ(world.wingmen[1].slot, 2);  // the first entry is the player's, once the start is over
    endMissionLink(*started);
    EXPECT_EQ(s.allocator.liveBlocks(), 0u);
}

TEST(StartMission, SameSeedGivesTheSameRandomState) {
    Start a, b;
    a.request.seed = b.request.seed = 42;
    Result<StartedMission*> x = a.start(mission_fixture::buildMission(mission_fixture::Mission{}));
    Result<StartedMission*> y = b.start(mission_fixture::buildMission(mission_fixture::Mission{}));
    ASSERT_TRUE(x.ok() && y.ok());
    EXPECT_EQ(a.t.random.s, b.t.random.s);
    endMissionLink(*x);
    endMissionLink(*y);
}

}  // namespace

namespace {

// An editor that holds the machine at every service and leaves after a few passes.
struct LeavingEditor {
    int connected_passes = 5;
    int services = 0;
    std::uint64_t now = 0;
    static bool connected(void* self) { return static_cast<LeavingEditor*>(self)->connected_passes-- > 0; }
    static void service(void* self, engine::LinkedMission& linked) {
        ++static_cast<LeavingEditor*>(self)->services;
        if (linked.vm) linked.vm->stop_state = 1;
    }
    static std::uint64_t nowMs(void* self) { return static_cast<LeavingEditor*>(self)->now += 10; }
    static void sleepMs(void*, std::uint32_t) {}
};

TEST(StartMission, EditorThatLeavesAHeldMachineLetsTheStartEndWithItRunning) {
    using O = formats::ScriptOpcode;
    Start s;
    LeavingEditor editor;
    engine::LinkedMission linked;
    s.request.linked = &linked;
    s.request.editor = {&editor, &LeavingEditor::connected, &LeavingEditor::service, nullptr, nullptr,
                        &LeavingEditor::nowMs, &LeavingEditor::sleepMs};
    mission_fixture::Mission m;
    mission_fixture::Code code;
    code.emit(O::return_);
    const core::Bytes block = mission_fixture::block(code.bytes);
    m.script = block;
    m.parts = {{"opening", 0, 1, 0, static_cast<std::uint16_t>(block.size() / 2)}};
    Result<engine::StartedMission*> started = s.start(mission_fixture::buildMission(m), 7);
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    EXPECT_EQ((*started)->vm.stop_state, 0);
    EXPECT_GT(editor.services, 0);
    EXPECT_EQ(linked.vm, &(*started)->vm);
    EXPECT_EQ(linked.mission, 7);
    EXPECT_EQ(std::string(linked.file_name.data(), linked.file_name_length), "mission7.dte");
    engine::endMissionLink(*started);
    EXPECT_EQ(linked.vm, nullptr);
}

}  // namespace

namespace {

TEST(StartMission, WingPilotPicksReplaceTheRostersButFor255) {
    Start s;
    s.t.world->pilot_roster.picks = {11, 12, 13, 14, 15};
    s.t.world->wingmen[1] = {1, 1};
    const std::array<std::uint8_t, 5> picks{40, 255, 42, 255, 255};
    s.request.wing_pilot_picks = picks;
    Result<StartedMission*> started = s.start(mission_fixture::buildMission(mission_fixture::Mission{}), 3);
    ASSERT_TRUE(started.ok()) << errorName(started.error());
    EXPECT_EQ(s.t.world->pilot_roster.picks, (std::array<std::uint16_t, 5>{40, 12, 42, 14, 15}));
    EXPECT_EQ(s.t.world->objects[1].pilot, 40);  // a campaign mission: the wingman flies his pick
    EXPECT_TRUE(s.t.world->wingmen[0].present);
    endMissionLink(*started);
}

}  // namespace
