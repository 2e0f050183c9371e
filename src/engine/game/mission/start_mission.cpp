#include "engine/game/mission/start_mission.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/log.h"
#include "core/wyhash.h"
#include "core/xoshiro.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/camera/camera_update.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/effects/decoys.h"
#include "engine/game/effects/effect_slots.h"
#include "engine/game/effects/segment_effects.h"
#include "engine/game/effects/shock_waves.h"
#include "engine/game/effects/tunnel_colors.h"
#include "engine/game/gameobj/free_world.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/mission/command_services.h"
#include "engine/kelvane/scene/effect_meshes.h"
#include "engine/run/game_clock.h"
#include "engine/run/pilot_profile.h"
#include "engine/run/sound_queue.h"
#include "engine/sound/radio.h"
#include "formats/mission_lookup.h"

namespace engine {
namespace {

using formats::MissionSection;

constexpr std::size_t section(MissionSection s) { return static_cast<std::size_t>(s); }

constexpr std::uint8_t condition_ship_reached = 4;
constexpr std::uint8_t condition_close_proximity = 5;
constexpr std::uint8_t condition_proximity = 6;
constexpr Order order_launch = 104;
constexpr std::uint32_t shell_type = 177;
constexpr std::uint32_t marker_type = 1000;

// The effect models' types in table order, with the factor their distances take.
struct EffectModelType {
    std::uint32_t type;
    float factor;
};
constexpr std::array<EffectModelType, 19> effect_model_types{{
    {78, 1.5f}, {79, 1.5f}, {80, 1.5f}, {81, 1.5f}, {82, 1.5f}, {83, 1.5f}, {84, 1.5f}, {85, 1.5f}, {86, 1.5f},
    {87, 1.5f}, {88, 2.5f}, {89, 2.5f}, {90, 2.5f}, {91, 2.5f}, {178, 1.0f}, {179, 1.0f}, {180, 1.0f}, {181, 1.0f},
    {182, 1.0f},
}};

// ---- clearing what the previous mission left

void resetParticles(ParticlePool& pool) {
    for (FlareParticle& particle : pool.particles) particle = FlareParticle{};
    pool.cursor = 0;
    pool.range = {0, 1};
}

void clearEffectSystem(EffectSystem& effects, DeferredMeshes* deferred) {
    core::Allocator& allocator = effects.point_allocator ? *effects.point_allocator : core::heapAllocator();
    releaseEffectsState(effects, deferred, allocator);
    effects.slots = {};
    effects.light_slots = {};
    effects.particles = {};
    effects.debris_chunks = {};
    effects.drifting_pieces = {};
    effects.piece_lives = {};
    effects.particle_cursor = 0;
    effects.huge_explosion = {};
    effects.object_pairs = {};
    effects.lit_effects = {};
    effects.effect_models = {};
    effects.count_word = 0;
    // Node emitters hang on the previous mission's instances, which are about to go.
    if (effects.emitters) effects.emitters->slots = {};
}

void clearMissiles(World& world) {
    for (std::size_t m = 0; m < missile_slot_count; ++m) {
        MissileSlot& missile = world.missiles[m];
        if (missile.live & 1) {
            releaseObject(missile.object, world.release_context, *world.allocator);
            ++world.missile_generations[m];
        }
        missile = MissileSlot{};
    }
    world.first_missile = 0;
}

void clearDecoys(DecoyRecord& decoys) {
    for (Decoy& decoy : decoys.decoys) {
        if (decoy.live) releaseModelInstance(decoy.instance, *decoys.allocator);
        decoy = Decoy{};
    }
}

// The camera's fields that describe the view of the previous mission.
void resetCameraViewState(CameraState& camera) {
    camera.view_locked = 0;
    camera.view_held = 0;
    camera.view_time = 0;
    camera.missile_cursor = 0;
    camera.missile_gone = 0;
    camera.orbit_words = {};
    camera.active_held.reset();
    camera.pending_held.reset();
    camera.hangar = 0;
    camera.target_mark = 0;
    camera.match_speed = 0;
    camera.home_ship = 0;
    camera.home_ship_known = 0;
    camera.shield_absorbers = {};
    camera.override_present = 0;
}

void startCamera(CameraState& camera, const World& world) {
    camera.view = view_cockpit;
    camera.previous_view = view_cockpit;
    camera.view_object = CameraObject{world.player_slot, 1};
    camera.view_mode = 0;
}

// The levels of a type's first model: its first part's, at most 8, their distances scaled.
EffectModel effectModelOf(const LoadedModel* loaded, float factor) {
    EffectModel entry;
    if (!loaded || !loaded->render_data || loaded->render_data->parts.empty()) return entry;
    const std::vector<LodEntry>& lods = loaded->render_data->parts.front().lods;
    entry.count = static_cast<std::uint8_t>(std::min<std::size_t>(lods.size(), entry.levels.size()));
    for (std::size_t k = 0; k < entry.count; ++k) entry.levels[k] = {lods[k].mesh, lods[k].max_distance * factor};
    return entry;
}

const LoadedModel* loadType(const MissionModels& models, std::uint32_t type) {
    return models.source.load ? models.source.load(models.source.context, type) : nullptr;
}

void loadEffectModels(MissionStartRequest& request, World& world, ModelKeepSet& keep) {
    if (world.shot_meshes) {
        // The shots' meshes have no shell entry yet; the shell stays loaded for when they do.
        keep.set(shell_type);
        loadType(request.models, shell_type);
    }
    EffectSystem* effects = request.context.effects;
    if (!effects || !effects->built) return;
    std::array<EffectModel, 19> table{};
    for (std::size_t i = 0; i < effect_model_types.size(); ++i) {
        keep.set(effect_model_types[i].type);
        table[i] = effectModelOf(loadType(request.models, effect_model_types[i].type), effect_model_types[i].factor);
    }
    effects->effect_models = table;
}

void clearPreviousMission(MissionStartRequest& request, std::uint16_t mission, ModelKeepSet& keep) {
    SimContext& context = request.context;
    World& world = *context.world;
    if (context.effects) clearEffectSystem(*context.effects, request.deferred_meshes);
    if (context.shock_waves) *context.shock_waves = ShockWaves{};
    if (context.effects) context.effects->sparks = {}, context.effects->spark_counter = 0;
    if (context.particles) resetParticles(*context.particles);
    for (ParticlePool* pool : request.particle_sets)
        if (pool) resetParticles(*pool);
    clearMissiles(world);
    pushDrawingCue(context.cues, MissionStartedCue{});
    if (context.segment_effects) releaseBeamEntries(*context.segment_effects);
    if (context.beams) releaseBeams(*context.beams);
    if (context.radio) {
        pushSoundCommand(context.sounds, SpeechEndedCommand{});
        context.radio->line = -1;
    }
    if (context.camera) resetCameraViewState(*context.camera);
    if (context.hull_contact) *context.hull_contact = 0;
    world.hull_contact = 0;
    if (request.hud) {
        *request.hud = CockpitHudState{};
        request.hud->start_tick = context.clock ? context.clock->world_ticks : 0;
        request.hud->objectives = missionObjectiveLines(mission, world.second_part, request.objective_texts);
    }
    if (context.decoys) clearDecoys(*context.decoys);
    if (request.highlight) clearComponentHighlight(*request.highlight, world);
    if (context.random) resetObjectSlots(world, *context.random);
    loadEffectModels(request, world, keep);
    pushSoundCommand(context.sounds, EffectsEndedCommand{});
    if (context.camera) {
        context.camera->ending = 0;
        context.camera->mission_over = 0;
    }
    if (context.warp) releaseWarpEffects(*context.warp, request.warp_releasers);
    if (context.camera) startCamera(*context.camera, world);
}

// ---- the machine

RandomState seededRandom(std::uint64_t seed) {
    RandomState state;
    std::uint64_t s = seed;
    for (std::uint64_t& word : state.s) word = core::splitMix64(s);
    return state;
}

std::uint64_t missionIdentity(const RandomState& random, std::uint16_t mission) {
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), random.s.data(), bytes.size());
    const std::uint64_t hash = core::wyhash(core::ByteSpan(bytes.data(), bytes.size()), 0);
    return std::uint64_t{mission} | ((hash & 0xFFFF'FFFF'FFFFull) << 16);
}

void startGameVariables(MissionVm& vm, const MissionStartRequest& request, const World& world) {
    if (request.campaign) vm.game_variables = request.campaign->game_variables;
    else vm.game_variables = {};
    for (std::size_t v = 0; v < request.game_variable_starts.size() && v < vm.game_variables.size(); ++v)
        if (request.game_variable_starts[v]) vm.game_variables[v] = *request.game_variable_starts[v];
    vm.game_variables[15] = world.player_ship_count;
}

bool editorConnected(const EditorLinkHooks& editor) { return editor.connected && editor.connected(editor.context); }

void attachEditorLink(MissionStartRequest& request, StartedMission& run, std::uint16_t mission) {
    LinkedMission* linked = request.linked;
    if (!linked) return;
    EditorLinkHooks& editor = request.editor;
    if (!linked->vm && editor.service) editor.service(editor.context, *linked);
    linked->vm = &run.vm;
    run.vm.linked = linked;
    run.vm.attached = true;
    linked->mission = mission;
    const std::size_t length = std::min(run.file_name.size(), linked->file_name.size());
    linked->file_name = {};
    std::memcpy(linked->file_name.data(), run.file_name.data(), length);
    linked->file_name_length = static_cast<std::uint8_t>(length);
    linked->event_count = 0;
    linked->dropped = 0;
    if (editor.send_mission) editor.send_mission(editor.context, *linked);
}

// An attached editor that asked to wait gets at most a second to answer; a start never waits for
// an editor that has gone.
void waitForEditor(MissionStartRequest& request, StartedMission& run, bool wait_at_start) {
    EditorLinkHooks& editor = request.editor;
    if (!run.vm.attached || !run.vm.linked) return;
    if (editor.service) editor.service(editor.context, *run.vm.linked);
    if (!wait_at_start || !editor.now_ms) return;
    const std::uint64_t began = editor.now_ms(editor.context);
    while (editorConnected(editor) && !(editor.answered && editor.answered(editor.context))) {
        if (editor.now_ms(editor.context) - began >= 1000) break;
        if (editor.sleep_ms) editor.sleep_ms(editor.context, 1);
        if (editor.service) editor.service(editor.context, *run.vm.linked);
    }
}

// After an opening part's thread starts, an attached editor may hold the machine or step it; the
// passes end when it lets the machine run, or when no editor is connected any more.
void driveEditorLink(MissionStartRequest& request, StartedMission& run, bool wait_at_start) {
    EditorLinkHooks& editor = request.editor;
    MissionVm& vm = run.vm;
    if (!vm.attached || !vm.linked) return;
    while (editorConnected(editor)) {
        if (editor.service) editor.service(editor.context, *vm.linked);
        if (wait_at_start && editor.sleep_ms) editor.sleep_ms(editor.context, 1);
        const bool paused = vm.stop_state == 1;
        const bool stepping = vm.step_mode != 255 && vm.has_stopped_thread;
        if (!paused && !stepping) break;
        if (stepping && !paused) {
            const std::uint8_t slot = vm.stopped_thread;
            ScriptThread& thread = vm.threads[slot];
            if (!thread.running) break;
            if (thread.wake != 0 && thread.wake >= vm.now) continue;
            thread.wake = 0;
            if (runScriptThread(vm, slot)) endScriptThread(vm, slot);
        }
    }
    if (!editorConnected(editor)) {
        // Nobody is left to let a held machine go.
        vm.stop_state = 0;
        vm.step_mode = 255;
        vm.has_stopped_thread = false;
    }
}

Result<void> startOpeningParts(MissionStartRequest& request, StartedMission& run, bool wait_at_start) {
    const formats::MissionFile file = run.file.view();
    OBR_TRY(formats::SectionRecords parts, formats::sectionRecords(file, section(MissionSection::parts), formats::record_size::part));
    for (std::size_t i = 0; i < parts.count && i < run.file.parts.size(); ++i) {
        const formats::BoundPart& part = run.file.parts[i];
        if (!part.exists || !partRunsAtStart(run.file, i)) continue;
        startScriptThread(run.vm, part.offset, true, std::nullopt, true, std::nullopt, {});
        driveEditorLink(request, run, wait_at_start);
    }
    return {};
}

Result<void> enableObjectTriggers(StartedMission& run) {
    const formats::MissionFile file = run.file.view();
    OBR_TRY(formats::SectionRecords objects, formats::sectionRecords(file, section(MissionSection::objects), formats::record_size::object));
    const Result<formats::SectionRecords> triggers = formats::sectionRecords(file, section(MissionSection::triggers), formats::record_size::trigger);
    if (!triggers || triggers->count == 0) return {};
    std::uint8_t* const image = run.file.image.data();
    for (std::size_t o = 0; o < objects.count; ++o) {
        const core::ByteSpan r = objects.record(o);
        const std::size_t first = std::min<std::size_t>(formats::fieldU16(r, 2), triggers->count);
        const std::size_t count = std::min<std::size_t>(formats::fieldU8(r, 1), triggers->count - first);
        for (std::size_t t = first; t < first + count; ++t) image[triggers->offset + t * formats::record_size::trigger + 20] = 1;
    }
    return {};
}

Result<void> makeCurveShips(const SimContext& context, StartedMission& run, const MissionShipExtras& extras) {
    const formats::MissionFile file = run.file.view();
    OBR_TRY(formats::SectionRecords ships, formats::sectionRecords(file, section(MissionSection::ships), formats::record_size::ship));
    OBR_TRY(formats::SectionRecords curves, formats::sectionRecords(file, section(MissionSection::curves), formats::record_size::curve));
    std::uint8_t* const image = run.file.image.data();
    const World& world = *context.world;
    for (std::size_t s = 0; s < ships.count; ++s) {
        std::uint8_t* record = image + ships.offset + s * formats::record_size::ship;
        record[23] = 0;
        const std::int32_t none = -1;
        std::memcpy(record + 48, &none, 4);
        for (std::size_t c = 0; c < curves.count; ++c) {
            const core::ByteSpan curve = curves.record(c);
            if (formats::fieldI16(curve, 0) != static_cast<std::int64_t>(s)) continue;
            for (std::size_t at : {std::size_t{0}, std::size_t{32}, std::size_t{36}, std::size_t{4}}) {
                const std::int16_t ship = formats::fieldI16(curve, at);
                if (ship < 0 || ship >= 400 || (world.objects[static_cast<std::size_t>(ship)].live & 1)) continue;
                createMissionShips(context, run.file, static_cast<std::uint16_t>(ship), extras);
            }
            break;
        }
    }
    return {};
}

void placeWingPilots(const MissionStartRequest& request, World& world, std::uint16_t mission) {
    if (request.update_pilots) request.update_pilots(world.pilot_roster, mission);
    for (std::size_t w = 0; w < request.wing_pilot_picks.size() && w < world.pilot_roster.picks.size(); ++w)
        if (request.wing_pilot_picks[w] != 255) world.pilot_roster.picks[w] = request.wing_pilot_picks[w];
    if ((world.mode_word & 0x1FF) != 0 || mission < 1 || mission > 28) return;
    for (std::size_t w = 1; w < world.wingmen.size(); ++w) {
        const SlotRef& wingman = world.wingmen[w];
        if (wingman.present && wingman.slot < object_slot_count) world.objects[wingman.slot].pilot = world.pilot_roster.picks[w - 1];
    }
}

void setCockpitValues(World& world, const ShipTables* tables) {
    world.wingmen[0] = SlotRef{world.player_slot, 1};
    const std::span<const ModShipRules> mods = tables ? tables->mod_ship_types : std::span<const ModShipRules>{};
    for (const SlotRef& wingman : world.wingmen) {
        if (!wingman.present || wingman.slot >= object_slot_count) continue;
        GameObject& object = world.objects[wingman.slot];
        const std::optional<CockpitEntry> entry = shipTypeModelInfo(object.ship_type, mods);
        object.cockpit_value = entry ? static_cast<std::int16_t>(entry->value) : 0;
    }
}

void makeCameraMarker(MissionStartRequest& request, World& world) {
    if (!request.ship_tables || !request.context.random) return;
    const Result<std::uint16_t> marker = createObject(world, *request.ship_tables, request.models.source, SlotRequest{},
                                                      marker_type, 0, vec3(0, 0, -8000), *request.context.random);
    if (marker) {
        world.camera_marker = SlotRef{*marker, 1};
        return;
    }
    world.camera_marker = {};
    core::logMessage(core::LogLevel::warning, "default",
                     "the camera's marker is left out: " + std::string(errorName(marker.error())));
}

Result<void> settleModels(MissionStartRequest& request, StartedMission& run, const ModelKeepSet& keep) {
    World& world = *request.context.world;
    if (request.models.release)
        for (std::uint32_t t = 0; t < ship_type_count; ++t)
            if (world.type_models[t].use_count == 0 && !keep.test(t)) {
                request.models.release(request.models.source.context, t);
                world.type_models[t].model = nullptr;
            }
    const formats::MissionFile file = run.file.view();
    OBR_TRY(formats::SectionRecords ships, formats::sectionRecords(file, section(MissionSection::ships), formats::record_size::ship));
    const std::size_t mods = request.ship_tables ? request.ship_tables->mod_ship_types.size() : 0;
    for (std::size_t s = 0; s < ships.count; ++s) {
        const std::uint32_t type = formats::fieldU16(ships.record(s), 24);
        if (type >= 256 && (type - 256 >= mods || type >= ship_type_count)) continue;
        World::TypeModel& entry = world.type_models[type];
        if (!entry.model) entry.model = loadType(request.models, type);
    }
    return {};
}

// ---- the cockpit

Result<void> buildCockpit(MissionStartRequest& request, std::uint16_t mission) {
    CockpitRecord& cockpit = *request.cockpit;
    World& world = *request.context.world;
    const std::span<const ModShipRules> mods =
        request.ship_tables ? request.ship_tables->mod_ship_types : std::span<const ModShipRules>{};
    const GameObject& player = world.objects[std::min<std::size_t>(world.player_slot, object_slot_count - 1)];
    std::uint32_t player_type = player.ship_type;
    const Result<formats::SectionRecords> ships =
        formats::sectionRecords(request.context.mission->mission->view(), section(MissionSection::ships), formats::record_size::ship);
    if (ships && world.player_slot < ships->count) player_type = formats::fieldU16(ships->record(world.player_slot), 24);
    const std::uint32_t type = wingShipType(world, world.player_slot, player_type);

    // Without a campaign table, mission 25's first part puts the player in the kamov.
    std::optional<CockpitEntry> entry;
    if (mission == 25 && world.second_part == 0)
        entry = CockpitEntry{"kamg_frm.shp", 65810, 0, 0, 0};
    else
        entry = shipTypeModelInfo(type, mods);

    releaseModelInstance(cockpit.instance, *world.allocator);
    cockpit.instance = ModelInstance{};
    cockpit.built = false;
    cockpit.model = formats::LoadedShipModel{};
    cockpit.node_lods.clear();

    const std::int32_t model_flag =
        player.model && player.model->model && (player.model->model->header.flags() & 2) ? 0 : -1;
    auto setHud = [&](std::int32_t first, std::uint8_t second, std::uint32_t options) {
        if (!request.hud) return;
        request.hud->cockpit_first_flag = first;
        request.hud->ship_model_flag = model_flag;
        request.hud->cockpit_second_flag = second;
        if (second) request.hud->hud_cockpit_flag = 1;
        request.hud->cockpit_options = options;
        request.hud->further_value = 0;
    };
    const CockpitSource& source = request.cockpit_source;
    if (!entry || entry->model.empty() || !source.loader || !source.files) {
        setHud(-1, 0, 0);
        return {};
    }
    Result<formats::LoadedShipModel> loaded = source.loader->loadShipModel(*source.files, entry->model, source.mesh_options);
    if (!loaded) {
        if (loaded.error() == Error::OutOfMemory) return Error::OutOfMemory;
        core::logMessage(core::LogLevel::warning, "cockpit",
                         "the cockpit " + std::string(entry->model) + " is left out: " + std::string(errorName(loaded.error())));
        setHud(-1, 0, 0);
        return {};
    }
    cockpit.model = std::move(*loaded);
    const auto* render = dynamic_cast<const ModelRenderData*>(cockpit.model.meshes.get());
    if (!render) {
        core::logMessage(core::LogLevel::warning, "cockpit",
                         "the cockpit " + std::string(entry->model) + " is left out: " + std::string(errorName(Error::NotAModel)));
        cockpit.model = formats::LoadedShipModel{};
        setHud(-1, 0, 0);
        return {};
    }
    cockpit.built = true;
    OBR_TRY(ModelInstance instance, buildModelInstance(*world.allocator, cockpit.model.model, *render, source.instance_options, 0));
    try {
        cockpit.node_lods.resize(instance.nodes.count);
    } catch (const std::bad_alloc&) {
        releaseModelInstance(instance, *world.allocator);
        return Error::OutOfMemory;
    }
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        ModelNode& node = instance.nodes[k];
        node.draw_flags |= 0x1000;
        node.draw_mode = 18;
        std::vector<LodEntry>& own = cockpit.node_lods[k];
        try {
            own.assign(node.draw.lods.items, node.draw.lods.items + node.draw.lods.count);
        } catch (const std::bad_alloc&) {
            releaseModelInstance(instance, *world.allocator);
            return Error::OutOfMemory;
        }
        for (LodEntry& level : own) level.max_distance = 1048576.0f;
        node.draw.lods = {own.data(), own.size()};
        animateModelNode(instance, k, 0);
        node.previous_transform = node.transform;
        node.previous_angles = node.angles;
        node.previous_offset = node.offset;
    }
    recentreModelInstance(instance, cockpit.model.model);
    cockpit.instance = instance;
    setHud(entry->first_flag ? 0 : -1, entry->second_flag, entry->options);
    return {};
}

// What steps 31 on may fail with: the mission is freed and the error passed on.
Result<StartedMission*> failStarted(StartedMission* run, Error error) {
    endMissionLink(run);
    return error;
}

}  // namespace

std::string missionFileName(std::uint16_t mission, bool second_part) {
    const std::string path = formats::missionFilePath(mission, second_part);
    return path.size() > 11 ? path.substr(11) : std::string{};
}

Result<std::array<std::vector<ProximityEntry>, 3>> buildProximityLists(const formats::MissionFile& file,
                                                                       std::span<const formats::TriggerOwner> owners,
                                                                       std::uint16_t player_ship_count) try {
    OBR_TRY(formats::SectionRecords triggers, formats::sectionRecords(file, section(MissionSection::triggers), formats::record_size::trigger));
    OBR_TRY(formats::SectionRecords ships, formats::sectionRecords(file, section(MissionSection::ships), formats::record_size::ship));
    const Result<std::vector<std::optional<formats::MissionObject>>> objects = formats::readMissionObjects(file);
    std::array<std::vector<ProximityEntry>, 3> lists;
    constexpr std::array<std::uint8_t, 3> conditions{condition_close_proximity, condition_proximity, condition_ship_reached};
    const std::size_t players = std::min<std::size_t>(ships.count, player_ship_count);
    for (std::size_t k = 0; k < conditions.size(); ++k) {
        for (std::size_t t = 0; t < triggers.count; ++t) {
            if (formats::fieldU8(triggers.record(t), 0) != conditions[k]) continue;
            const formats::TriggerOwner owner = t < owners.size() ? owners[t] : formats::TriggerOwner{};
            lists[k].push_back(ProximityEntry{owner.object, owner.owned, static_cast<std::uint16_t>(t), 1});
            if (!owner.owned || players < 2 || !objects || owner.object >= objects->size()) continue;
            const std::optional<formats::MissionObject>& object = (*objects)[owner.object];
            if (!object || object->kind != 0 || object->index != 0) continue;
            for (std::size_t s = 1; s < players; ++s)
                lists[k].push_back(ProximityEntry{formats::fieldU16(ships.record(s), 0), true, static_cast<std::uint16_t>(t), 1});
        }
    }
    return lists;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void releaseWarpEffects(WarpEffects& warp, const WarpReleasers& releasers) {
    for (Tunnel*& tunnel : warp.tunnels) {
        if (!tunnel) continue;
        const bool deferred = warp.release_list && releasers.defer_tunnel && releasers.defer_tunnel(warp.release_list, tunnel);
        if (!deferred) {
            // A tunnel nothing can let go stays where it is rather than being lost.
            if (!releasers.release_tunnel) continue;
            releasers.release_tunnel(tunnel, *warp.allocator);
        }
        tunnel = nullptr;
    }
    if (warp.projector) {
        warp.projector->stars_shown = 0;
        warp.projector->tube_shown = 0;
    }
    warp.player_in_ride = 0;
    warp.departure_busy = 0;
    warp.ride_tick = 0;
}

void endMissionLink(StartedMission* mission) {
    if (!mission) return;
    if (mission->vm.linked && mission->vm.linked->vm == &mission->vm) mission->vm.linked->vm = nullptr;
    core::Allocator& allocator = *mission->allocator;
    core::releaseArray(allocator, mission, 1);
}

Result<StartedMission*> startMission(MissionStartRequest& request, core::Allocator& allocator, core::Bytes image,
                                     std::uint16_t mission) {
    SimContext& context = request.context;
    if (!context.world) return Error::OutOfMemory;
    World& world = *context.world;
    ModelKeepSet keep;
    clearPreviousMission(request, mission, keep);

    if (context.random) *context.random = seededRandom(request.seed);
    world.mission_number = mission;
    const std::string file_name = missionFileName(request.mission_override.value_or(mission), world.second_part != 0);

    StartedMission* run = core::allocateArray<StartedMission>(allocator, 1);
    if (!run) return Error::OutOfMemory;  // the image goes with its vector
    run->allocator = &allocator;
    try {
        run->file_name = file_name;
    } catch (const std::bad_alloc&) {
        return failStarted(run, Error::OutOfMemory);
    }
    Result<formats::BoundMission> bound = formats::bindMissionFile(std::move(image));
    if (!bound) return failStarted(run, bound.error());
    run->file = std::move(*bound);

    try {
        run->planet_types.assign(request.planet_types.begin(), request.planet_types.end());
    } catch (const std::bad_alloc&) {
        return failStarted(run, Error::OutOfMemory);
    }
    run->ship_models = request.models.source;
    run->ship_extras.models = &run->ship_models;
    run->ship_extras.selection = request.selection;
    run->ship_extras.create_tunnel = request.create_tunnel;
    run->ship_extras.planet_types = run->planet_types;

    MissionVm& vm = run->vm;
    prepareMissionVm(vm, run->file, context.random);
    vm.services = missionCommandServices(&run->ship_extras);
    vm.events = &run->events;
    run->events.vm = &vm;
    startGameVariables(vm, request, world);

    context.game_variables = vm.game_variables.data();
    context.mission_machine = &vm;
    context.mission = &vm;
    context.ship_tables = request.ship_tables;
    context.can_load = 1;

    if (world.hook_gate && request.scripts.start_mission_scripts && context.random)
        request.scripts.start_mission_scripts(request.scripts.context, context, run->file_name,
                                              missionIdentity(*context.random, mission));

    const bool wait_at_start = request.linked && editorConnected(request.editor);
    attachEditorLink(request, *run, mission);

    const formats::MissionFile file = run->file.view();
    {
        Result<std::vector<formats::TriggerOwner>> owners = formats::bindTriggers(file);
        if (!owners) return failStarted(run, owners.error());
        const bool has_triggers = !file.entry(section(MissionSection::triggers)).absent();
        if (has_triggers) {
            Result<std::array<std::vector<ProximityEntry>, 3>> lists = buildProximityLists(file, *owners, world.player_ship_count);
            if (!lists) return failStarted(run, lists.error());
            vm.proximity = std::move(*lists);
        }
    }
    const std::uint32_t now = context.clock ? context.clock->world_ticks : 0;
    vm.start_tick = now;
    vm.last_tick = now;
    vm.context = context;
    vm.context_valid = true;

    if (Result<formats::SectionRecords> objects = formats::sectionRecords(file, section(MissionSection::objects), formats::record_size::object); !objects)
        return failStarted(run, objects.error());
    // The machine starts running, at second 0, with no thread and no timer.
    vm.stop_state = 0;
    vm.step_mode = 255;
    vm.has_stopped_thread = false;
    vm.now = 0;
    vm.timers = {};
    vm.timer_count = 0;
    vm.threads = {};
    vm.running_count = 0;

    waitForEditor(request, *run, wait_at_start);
    if (Result<void> parts = startOpeningParts(request, *run, wait_at_start); !parts) return failStarted(run, parts.error());
    vm.mission_started = true;
    if (Result<void> enabled = enableObjectTriggers(*run); !enabled) return failStarted(run, enabled.error());

    if (Result<void> curves = makeCurveShips(context, *run, run->ship_extras); !curves) return failStarted(run, curves.error());

    const Result<formats::SectionRecords> ships = formats::sectionRecords(file, section(MissionSection::ships), formats::record_size::ship);
    if (!ships) return failStarted(run, ships.error());
    writeShipPositionsToMission(world, std::span<std::uint8_t>(run->file.image.data() + ships->offset, ships->bytes.size()), ships->count);
    vm.now = 0;
    world.object_count = static_cast<std::uint16_t>(std::min<std::size_t>(ships->count, object_slot_count));

    runMissionScript(vm, context);

    placeWingPilots(request, world, mission);
    setCockpitValues(world, request.ship_tables);
    makeCameraMarker(request, world);
    if (Result<void> models = settleModels(request, *run, keep); !models) return failStarted(run, models.error());
    if (request.timing) {
        request.timing->elapsed_marks = {request.timing->current, request.timing->current};
        request.timing->counters = {};
    }
    if (request.cockpit)
        if (Result<void> cockpit = buildCockpit(request, mission); !cockpit) return failStarted(run, cockpit.error());

    GameObject& player = world.objects[std::min<std::size_t>(world.player_slot, object_slot_count - 1)];
    if (request.hud) summariseMissileRacks(request.hud->missiles, player, request.mod_missile_labels);
    bool launching = false;
    for (std::size_t e = 0; e < player.orders.size() && e < static_cast<std::size_t>(std::max<std::int16_t>(player.order_count, 0)); ++e)
        launching |= entryOrder(player.orders[e]) == order_launch;
    if (!launching)
        if (std::optional<SampleCommand> engine = playerShipSound(context)) pushSoundCommand(context.sounds, *engine);
    if (request.profile) {
        setProfileCallSign(*request.profile, request.mission_name);
        saveProfile(*request.profile);
    }
    if (world.hook_gate && request.scripts.raise_mission_started)
        request.scripts.raise_mission_started(request.scripts.context, run->file_name, mission);
    return run;
}

}  // namespace engine
