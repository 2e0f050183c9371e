// Starting a mission: on the main thread, behind the loading screen, while no tick runs. One pass
// clears what the previous mission left in the world's records, binds the mission file, makes its
// script machine, starts its opening parts, lists its distance-tested triggers, makes the ships
// that curves need, loads the models the mission uses and lets go of the others, builds the
// player's cockpit and tells the scripts. The result is the running mission, which the caller
// keeps for the mission's ticks and ends with endMissionLink. What the start cleared before a
// failure stays cleared; what it made for the mission is freed once.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/allocator.h"
#include "core/bytes.h"
#include "core/result.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_tick.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/mission/mission_ships.h"
#include "formats/mission_bind.h"
#include "formats/model_library.h"

namespace engine {

struct ComponentHighlight;
struct DeferredMeshes;
struct ParticlePool;
struct PilotProfile;
struct TargetSelection;
struct WarpEffects;
struct Tunnel;

// The mission as it runs: its bound file (which owns the image), its script machine and the
// machine's event queue, and the file name its start gave it. One block of the start's allocator.
struct StartedMission {
    formats::BoundMission file;
    MissionVm vm;
    MissionEventQueue events;
    std::string file_name;  // "mission<n>.dte"
    core::Allocator* allocator = nullptr;
    // What the script's commands make their ships with: the start's model source, the player's
    // target selection, the tunnels' maker and the planet types, kept for the mission's life.
    MissionShipExtras ship_extras;
    TypeModelSource ship_models;
    std::vector<std::uint32_t> planet_types;
};

// The ship types' models as the start loads them and lets them go.
struct MissionModels {
    TypeModelSource source;  // a type's model, loaded on first use; the options instances take
    // Lets a type's loaded model go (nothing when it isn't loaded); none keeps every model.
    void (*release)(void* context, std::uint32_t ship_type) = nullptr;
};

// Ship types 78 to 91, 177 and 178 to 182: the debris, crewmen, shell and rock chunks stay loaded
// whether or not a mission's object uses them.
using ModelKeepSet = std::bitset<1024>;

// The player's cockpit: its instance, whether it is built, its loaded model and each node's own
// levels of detail (all drawn at any distance).
struct CockpitRecord {
    ModelInstance instance;
    bool built = false;
    formats::LoadedShipModel model;
    std::vector<std::vector<LodEntry>> node_lods;
};

// Where the cockpit's model comes from.
struct CockpitSource {
    formats::ShipModelLoader* loader = nullptr;  // none: no cockpit is loaded
    const formats::GameFiles* files = nullptr;
    formats::MeshOptions mesh_options;
    InstanceBuildOptions instance_options;
};

// What the player's cockpit and HUD take at a mission's start.
struct CockpitHudState {
    std::uint32_t start_tick = 0;
    ObjectiveLines objectives;
    MissileSummary missiles;
    std::int32_t cockpit_first_flag = -1;  // 0 when the cockpit's first flag is set
    std::int32_t ship_model_flag = -1;     // 0 when bit 1 of the player's model flags is set
    std::uint8_t cockpit_second_flag = 0;
    std::uint8_t hud_cockpit_flag = 0;
    std::uint32_t cockpit_options = 0;
    std::int32_t further_value = 0;
};

// The campaign's 256 game variables and one 16-byte entry per campaign mission 1 to 28.
struct CampaignState {
    std::array<std::int32_t, 256> game_variables{};
    std::array<std::array<std::uint8_t, 16>, 28> missions{};
};

// The mission's timing: its current value, two elapsed marks and two counters.
struct MissionTiming {
    std::uint64_t current = 0;
    std::array<std::uint64_t, 2> elapsed_marks{};
    std::array<std::uint32_t, 2> counters{};
};

// The mission scripts' side; an empty entry does nothing.
struct MissionScriptHooks {
    void* context = nullptr;
    // The mission's own scripts start, with the mission's context, file name and identity.
    void (*start_mission_scripts)(void* context, const SimContext& sim, std::string_view file_name,
                                  std::uint64_t identity) = nullptr;
    // The scripts' on_mission_start.
    void (*raise_mission_started)(void* context, std::string_view file_name, std::uint16_t mission) = nullptr;
};

// The editor link's side, for an attached LinkedMission; an empty entry does nothing.
struct EditorLinkHooks {
    void* context = nullptr;
    bool (*connected)(void* context) = nullptr;  // none: no editor is connected
    void (*service)(void* context, LinkedMission& linked) = nullptr;
    void (*send_mission)(void* context, LinkedMission& linked) = nullptr;
    bool (*answered)(void* context) = nullptr;   // the editor answered the wait at start
    std::uint64_t (*now_ms)(void* context) = nullptr;
    void (*sleep_ms)(void* context, std::uint32_t ms) = nullptr;
};

// What the warp tunnels give to let a tunnel go; not built yet, so no tunnel is ever made.
struct WarpReleasers {
    void (*release_tunnel)(Tunnel* tunnel, core::Allocator& allocator) = nullptr;
    // Hands a tunnel to the frame's deferred list; false when it can't take it.
    bool (*defer_tunnel)(void* release_list, Tunnel* tunnel) = nullptr;
};

struct MissionStartRequest {
    // The run's context; the start points its mission slots at the new mission.
    SimContext context;
    MissionTiming* timing = nullptr;
    ShipTables* ship_tables = nullptr;
    MissionModels models;
    CockpitRecord* cockpit = nullptr;
    CockpitSource cockpit_source;
    CockpitHudState* hud = nullptr;
    ComponentHighlight* highlight = nullptr;  // the main thread's camera's
    const CampaignState* campaign = nullptr;  // while a campaign runs
    PilotProfile* profile = nullptr;
    // Written into the profile's 31-byte name field.
    std::string_view mission_name;
    const ObjectiveTexts* objective_texts = nullptr;
    std::span<const std::uint8_t> wing_pilot_picks;  // wingmen 1 to 5; 255 keeps the roster's
    std::uint64_t seed = 0;
    LinkedMission* linked = nullptr;  // when an editor or debugger may attach
    std::optional<std::uint16_t> mission_override;  // the file of this number is loaded instead

    // Beside the context's records: the frame's deferred mesh list, the particle sets to empty
    // besides the context's own, each game variable's start value (a mod's), the mods' missiles'
    // labels, the player's target selection.
    DeferredMeshes* deferred_meshes = nullptr;
    std::span<ParticlePool* const> particle_sets;
    std::span<const std::optional<std::int32_t>> game_variable_starts;
    std::span<const ModMissileLabel> mod_missile_labels;
    TargetSelection* selection = nullptr;
    std::span<const std::uint32_t> planet_types;  // empty: the game's

    // Neighbours not built yet.
    MissionScriptHooks scripts;
    EditorLinkHooks editor;
    void (*update_pilots)(PilotRoster& roster, std::uint16_t mission) = nullptr;
    CreateTunnelFunction create_tunnel = nullptr;
    WarpReleasers warp_releasers;
};

// Starts the mission of `image` (the file's whole content, which the start owns from here on).
// Errors: OutOfMemory; NotAMission, Compressed and Truncated from binding; Truncated when a
// section it reads lies outside the image.
Result<StartedMission*> startMission(MissionStartRequest& request, core::Allocator& allocator, core::Bytes image,
                                     std::uint16_t mission);

// Frees a running mission (its image with it), first letting go of an attached editor link.
void endMissionLink(StartedMission* mission);

// The previous mission's warp effects: tunnels handed to the frame's list (or let go at once; one
// that neither releaser takes stays), the projector's stars and tube shown no more, the jump
// sequence at its start.
void releaseWarpEffects(WarpEffects& warp, const WarpReleasers& releasers = {});

// The three lists of triggers tested by distance (CloseProximity, Proximity, ShipReached), each
// trigger with its owner; one of ship 0 also for every further players' ship.
Result<std::array<std::vector<ProximityEntry>, 3>> buildProximityLists(const formats::MissionFile& file,
                                                                       std::span<const formats::TriggerOwner> owners,
                                                                       std::uint16_t player_ship_count);

// The mission's file name: "mission<n>.dte", or "mission<n>1.dte" for a second part.
std::string missionFileName(std::uint16_t mission, bool second_part);

}  // namespace engine
