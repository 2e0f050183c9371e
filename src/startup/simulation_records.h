// The run's simulation records: what the world's routines on the tick thread work on beside the
// World, made once after the effects' meshes and kept for the whole run, and the filling of the
// simulation context's slots from them. The in-flight tables are built from the stats tables with
// the mods' rows; the ship types' models are loaded into the run's model library as missions ask
// for them. Every record comes from the shared allocator and goes back to it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/game/effects/decoys.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/effects/segment_effects.h"
#include "engine/game/effects/shock_waves.h"
#include "engine/game/effects/tunnel_colors.h"
#include "engine/game/flight/effects_pass.h"
#include "engine/game/flight/hits.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/gameobj/model_loader.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/mission/start_mission.h"
#include "formats/model_library.h"
#include "mods/mod_definitions.h"
#include "mods/ship_type_catalog.h"
#include "mods/stats_tables.h"

namespace engine {
struct RunContext;
}

namespace startup {

struct Options;
struct GameData;
struct AssetRun;

// One record taken from an allocator and given back to it when the owner goes.
template <class T>
class AllocatedRecord {
public:
    AllocatedRecord() = default;
    AllocatedRecord(const AllocatedRecord&) = delete;
    AllocatedRecord& operator=(const AllocatedRecord&) = delete;
    ~AllocatedRecord() { reset(); }

    // A fresh record in its default state; false when the allocator has none to give.
    bool make(core::Allocator& allocator) {
        reset();
        item_ = core::allocateArray<T>(allocator, 1);
        allocator_ = &allocator;
        return item_ != nullptr;
    }
    void reset() {
        if (item_) core::releaseArray(*allocator_, item_, 1);
        item_ = nullptr;
    }
    T* get() const { return item_; }
    T* operator->() const { return item_; }
    T& operator*() const { return *item_; }
    explicit operator bool() const { return item_ != nullptr; }

private:
    T* item_ = nullptr;
    core::Allocator* allocator_ = nullptr;
};

// The run's model library: the models mounted by name and, in one slot per ship type, each ship
// type's model with its schematic, loaded on first request.
class ShipTypeModels final : public formats::ModelLibrary {
public:
    ShipTypeModels(formats::GameFiles files, formats::ShipModelLoader& loader, formats::MeshOptions options,
                   const mods::ModShipTypes& ship_types, formats::ShipTypeShared shared);
    ShipTypeModels(const ShipTypeModels&) = delete;
    ShipTypeModels& operator=(const ShipTypeModels&) = delete;

    // The type's model, or null when the type has none or it can't be loaded (the cache logs
    // why, once).
    const engine::LoadedModel* loadShipType(std::uint32_t ship_type);
    // Frees every type's model.
    void release();
    // The ship types' model files: the game's by its table, the mods' by their definitions.
    const formats::ShipTypeCatalog& catalog() const { return catalog_; }
    // How createObject and the mission start find a type's model here, with these options.
    engine::TypeModelSource typeModelSource();
    // Where the mission start loads the player's cockpit model: the same files and loader.
    engine::CockpitSource cockpitSource() const;

    // What the library keeps with its models for the instances built of them (a TypeModelSource's
    // options): the lights' pictures, the mods' guns and the carried models, found by name here.
    engine::InstanceBuildOptions instance_options;

private:
    formats::GameFiles files_;
    formats::ShipModelLoader* loader_;
    formats::MeshOptions mesh_options_;
    engine::LibrarySubModels sub_models_{*this};
    std::vector<formats::ShipTypeFiles> game_types_;
    mods::DefinitionShipTypeCatalog catalog_;
    formats::ShipTypeAssetCache cache_;
    std::array<std::optional<engine::LoadedModel>, formats::ship_type_slots> loaded_{};
};

// The context's load_model: `library` is the run's ShipTypeModels, the one the context carries.
const engine::LoadedModel* loadShipTypes(formats::ModelLibrary* library, std::uint32_t ship_type);

// The ship types' in-flight tables: the stats tables' ship records and ship type records, the
// game's 256 types and then one row per mods' ship type (a copy of its base's), and the mods'
// rules, guns and missiles the objects read with them.
struct ShipTableRows {
    std::vector<engine::ModShipRules> mod_ship_types;
    std::vector<std::uint8_t> mod_gun_bases;
    std::vector<engine::ModMissileModels> mod_missiles;
};
// Fills `tables` (all zero before) and points its spans into `rows`. Types beyond the tables'
// 988 rows are left out.
void buildShipTables(engine::ShipTables& tables, ShipTableRows& rows, const mods::StatsTables& stats,
                     const mods::ModDefinitions& definitions);

struct SimulationRecords {
    SimulationRecords();
    SimulationRecords(const SimulationRecords&) = delete;
    SimulationRecords& operator=(const SimulationRecords&) = delete;
    ~SimulationRecords();

    core::Allocator* allocator = nullptr;
    AllocatedRecord<engine::NodeLights> node_lights;
    AllocatedRecord<engine::BeamList> segment_effects;
    AllocatedRecord<engine::OrdersData> orders_data;
    AllocatedRecord<engine::ShipTables> ship_tables;
    ShipTableRows ship_rows;
    std::unique_ptr<ShipTypeModels> models;
    AllocatedRecord<engine::BeamBlocks> beams;
    AllocatedRecord<engine::EffectSystem> effects;
    AllocatedRecord<engine::EmitterTable> emitters;
    engine::ParticlePool* particles = nullptr;
    AllocatedRecord<engine::ShockWaves> shock_waves;
    AllocatedRecord<engine::DecoyRecord> decoys;
    AllocatedRecord<engine::CameraState> camera;
    AllocatedRecord<engine::WarpEffects> warp;
    AllocatedRecord<engine::PicturePair> effect_pictures;
    AllocatedRecord<engine::ParticleSets4> particles4;
    AllocatedRecord<engine::ParticleSets2> particles2;
};

// Makes the records from the data phases' tables and the asset phases' effects (which must have
// run): OutOfMemory, or ImageMissing for a picture that isn't there any more. A failure lets go
// of what was made.
// `mod_files` is the mods' file map the ship types' models are read through (none without mods).
Result<void> makeSimulationRecords(SimulationRecords& out, GameData& data, AssetRun& assets,
                                   const formats::ModFileMap* mod_files, const Options& options,
                                   core::Allocator& allocator);

// Points the context's record slots at them; the slots the hand-over fills itself (clock, radio,
// random states, sounds, cues, world, view shake, hull contact, force feedback, HUD, difficulty,
// options) are left alone. The slots whose records the engine doesn't keep stay null:
// debris_lists, debris_meshes, model_mounts and sparks (the sparks are the EffectSystem's).
void fillSimulationSlots(const SimulationRecords& records, engine::SimContext& sim);

// Lets go of what the records own (live decoys' models, segment effects' points, beam blocks,
// the effects' built meshes, the ship types' models) and the records themselves; a second call
// does nothing.
void releaseSimulationRecords(SimulationRecords& records);

// Runs releaseSimulationRecords with the run's release list, at the library models' step ahead
// of what that step already held (so call it after installAssetPhases): the records go with the
// effects' records, before the model loader, the World and the picture cache they were made from.
void installSimulationRelease(engine::RunContext& run, SimulationRecords& records);

}  // namespace startup
