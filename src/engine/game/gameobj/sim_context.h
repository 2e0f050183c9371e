// The simulation context: the one record of references that every world routine on the tick
// thread gets. The run fills it once at start-up, a mission's start points its mission slots at
// the running mission's records, and each tick works on a copy. Records that no area has built
// yet are declared here only by name; the areas that own them complete the types.
#pragma once
#include <array>
#include <cstdint>

namespace formats {
class ModelLibrary;
}

namespace engine {

struct World;
struct GameClock;
struct SoundQueue;
struct DrawingCueQueue;
struct ForceFeedbackState;
struct EffectSystem;
struct CameraState;
struct ShipTables;
struct LoadedModel;

struct NodeLights;         // the forcefield hit ring of 50 records
struct BeamList;           // the 100 segment effects
struct Radio;
struct MissionVm;          // the mission's script machine, set when a mission starts
struct OrdersData;         // what the run builds at start-up for the orders
struct BeamBlocks;         // the five beam effects drawn with "laser2"
struct RandomState;        // xoshiro256++ words (random_state.h)
struct ParticlePool;
struct ShockWaves;
struct DecoyRecord;        // the 100 decoys with the decoy model
struct DebrisLists;        // 150 blocks with per-tick flags
struct DebrisMeshes;       // 64 blocks with per-tick flags
struct WarpEffects;
struct ModelMounts;        // the mounted models with per-tick flags
struct PicturePair;        // "gunflare\partic5" and "laser4"
struct DebrisSparks;       // 256 debris sparks
struct PlayerHud;          // the tick-side HUD record; none until the HUD is made
struct ParticleSets4;      // four particle sets
struct ParticleSets2;      // two particle sets

// Loads a ship type's model into the library: the loaded model, or null.
using LoadModelFunction = const LoadedModel* (*)(formats::ModelLibrary* library, std::uint32_t ship_type);

// 0 easy, 1 medium (the ticks' default), 2 hard.
using Difficulty = std::int16_t;

struct SimContext {
    NodeLights* node_lights = nullptr;
    BeamList* segment_effects = nullptr;
    GameClock* clock = nullptr;
    Radio* radio = nullptr;
    std::int32_t* game_variables = nullptr;  // the mission's 256, inside the MissionVm; may be null
    MissionVm* mission_machine = nullptr;    // the script machine's run state; may be null
    OrdersData* orders_data = nullptr;
    MissionVm* mission = nullptr;            // may be null
    ShipTables* ship_tables = nullptr;
    formats::ModelLibrary* model_library = nullptr;
    LoadModelFunction load_model = nullptr;
    std::uint8_t can_load = 1;
    BeamBlocks* beams = nullptr;
    RandomState* random = nullptr;
    RandomState* random2 = nullptr;
    SoundQueue* sounds = nullptr;
    EffectSystem* effects = nullptr;
    ParticlePool* particles = nullptr;
    ShockWaves* shock_waves = nullptr;
    DrawingCueQueue* cues = nullptr;
    DecoyRecord* decoys = nullptr;
    CameraState* camera = nullptr;
    World* world = nullptr;
    float* view_shake = nullptr;
    DebrisLists* debris_lists = nullptr;
    DebrisMeshes* debris_meshes = nullptr;
    WarpEffects* warp = nullptr;
    ModelMounts* model_mounts = nullptr;
    PicturePair* effect_pictures = nullptr;
    std::int32_t* hull_contact = nullptr;    // the countdown of the player's hull contact
    ForceFeedbackState* force_feedback = nullptr;
    DebrisSparks* sparks = nullptr;
    PlayerHud* hud = nullptr;                // may be null
    ParticleSets4* particles4 = nullptr;
    ParticleSets2* particles2 = nullptr;
    Difficulty difficulty = 1;
    std::array<std::uint8_t, 5> options{};   // option flags copied from the settings at start-up
};

} // namespace engine
