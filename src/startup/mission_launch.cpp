#include "startup/mission_launch.h"

#include <algorithm>

#include "core/log.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/mission/test_keys.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "engine/run/sound_queue.h"
#include "engine/sound/sound_commands.h"
#include "startup/data_phases.h"
#include "startup/flight_frame.h"
#include "startup/hand_over_phases.h"
#include "startup/options.h"
#include "startup/simulation_records.h"

namespace startup {

MissionLaunch::MissionLaunch() = default;
MissionLaunch::~MissionLaunch() {
    if (cockpit_allocator) engine::releaseModelInstance(cockpit.instance, *cockpit_allocator);
}

namespace {

// The start's request: the run's context and records, the launch's own records.
engine::MissionStartRequest startRequest(const MissionLaunchInputs& in, MissionLaunch& launch) {
    engine::MissionStartRequest request;
    HandOver& h = *in.hand_over;
    request.context = h.sim;
    request.timing = &launch.timing;
    if (in.records) {
        request.ship_tables = in.records->ship_tables.get();
        if (in.records->models) {
            request.models.source = in.records->models->typeModelSource();
            request.cockpit_source = in.records->models->cockpitSource();
        }
    }
    request.cockpit = &launch.cockpit;
    request.hud = &launch.cockpit_hud;
    request.profile = &h.profile;
    // The start writes this into the profile's call sign field: the pilot's own call sign.
    request.mission_name = h.front_end.pilot.text();
    const Options* o = in.options;
    if (o && o->seed) request.seed = *o->seed;
    else if (h.flow.seed) request.seed = *h.flow.seed;
    return request;
}

}  // namespace

void endRunMission(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch) {
    if (!launch.mission) return;
    engine::endMissionLink(launch.mission);
    launch.mission = nullptr;
    engine::SimContext& sim = in.hand_over->sim;
    sim.game_variables = nullptr;
    sim.mission_machine = nullptr;
    sim.mission = nullptr;
    run.in_mission = false;
}

Result<void> runLoadingSplash(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch,
                              std::uint16_t number) {
    if (!in.data || !in.hand_over || !in.hand_over->sim.world) return Error::NotBuiltYet;
    endRunMission(run, in, launch);
    // The start owns the image it is given: each start binds a fresh copy of the run's.
    core::Bytes image;
    try {
        image.assign(in.data->start_mission.begin(), in.data->start_mission.end());
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    // The view requests still queued for the player are taken before the mission starts.
    if (in.flight) takeTargetRequests(*in.flight, in.hand_over->sim, static_cast<std::int32_t>(run.clock.world_ticks));
    engine::MissionStartRequest request = startRequest(in, launch);
    if (in.flight) request.selection = &in.flight->selection;
    core::Allocator& allocator = core::heapAllocator();
    OBR_TRY(engine::StartedMission * started, engine::startMission(request, allocator, std::move(image), number));
    launch.mission = started;
    launch.number = number;
    launch.cockpit_allocator = request.context.world ? request.context.world->allocator : nullptr;
    ++launch.starts;
    // The run's context is the mission's from here on: its machine, game variables and tables.
    in.hand_over->sim = request.context;
    HandOver& h = *in.hand_over;
    if (h.sound_commands && in.flight && in.flight->frame.sound)
        engine::playSoundCommands(*h.sound_commands, *in.flight->frame.sound, in.flight->frame.listener);
    // The loading time doesn't count: the clock takes up from now.
    if (run.time) engine::resetGameClock(run.clock, run.time->now());
    if (in.flight && h.sim.world) {
        const engine::World& world = *h.sim.world;
        std::uint32_t type = world.objects[world.player_slot % engine::object_slot_count].ship_type;
        if (h.sim.ship_tables) type = engine::typeByBase(*h.sim.ship_tables, type);
        giveFirstTarget(in.flight->selection, world, type, static_cast<std::int32_t>(run.clock.world_ticks));
    }
    if (in.flight) {
        in.flight->frame.last_world_ticks = run.clock.world_ticks;
        in.flight->outcome = flight_goes_on;
    }
    run.front_end = false;
    run.in_mission = true;
    return {};
}

Result<void> enterMainLoop(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch) {
    const Options* o = in.options;
    if (!o || !o->mission) {
        run.front_end = true;
        return {};
    }
    engine::LaunchRequest request;
    request.mission = *o->mission;
    request.parts = std::span<const std::string_view>(o->parts.data(), o->part_count);
    request.watch = o->watch;
    request.watch_from = o->watch_from;
    if (o->part_count > 0 || o->watch) {
        OBR_TRY(launch.plan, engine::resolveLaunchOptions(in.data->start_mission, request));
    }
    OBR_TRY_VOID(runLoadingSplash(run, in, launch, *o->mission));
    // The command line's parts wait for the player's launch, once a run.
    if (in.flight) {
        in.flight->frame.launch_wait = true;
        in.flight->frame.launch_seen = false;
        if (launch.plan.watched_ship) {
            in.flight->watch.state = WatchCamera::State::ask;
            in.flight->watch.slot = *launch.plan.watched_ship;
            in.flight->watch.from = launch.plan.watch_from;
        }
        if (run.screenshot_run) settleFlightCamera(in.flight->view, in.hand_over->sim);
    }
    return {};
}

void installMissionLaunch(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch) {
    run.hooks.enter_loop = [&run, in, &launch] { return enterMainLoop(run, in, launch); };
    if (in.flight) {
        in.flight->view.cockpit = &launch.cockpit;
        in.flight->start_mission = [in, &launch](engine::RunContext& r) { return runLoadingSplash(r, in, launch, launch.number); };
        in.flight->launch_over = [in, &launch](engine::RunContext&) {
            if (launch.mission) engine::startLaunchParts(launch.mission->vm, in.hand_over->sim, launch.plan.partList());
        };
        in.flight->test_keys = [in, &launch](engine::RunContext& r, std::uint8_t outcome) -> Result<void> {
            if (!launch.mission || launch.number != 0) return {};
            engine::TestKeyServices services;
            services.restart_mission = [&r, in, &launch] { return runLoadingSplash(r, in, launch, launch.number); };
            engine::TypeModelSource models;
            if (in.records && in.records->models) {
                services.ship_types = &in.records->models->catalog();
                models = in.records->models->typeModelSource();
                services.models = &models;
            }
            const std::uint32_t starts = launch.starts;
            const Result<void> handled = engine::handleTestKeys(r.input, outcome, launch.number, in.hand_over->sim, services);
            in.flight->restarted = launch.starts != starts;
            return handled;
        };
    }
    // The mission goes before the scripts' records, the World and the simulation records it uses.
    run.release.setRelease(engine::ReleaseStep::mission_scripts, [&run, in, &launch] { endRunMission(run, in, launch); });
}

}  // namespace startup
