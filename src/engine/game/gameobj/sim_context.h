// The simulation context: the one record of pointers that every world routine on the tick thread
// gets. The run fills it once at start-up, the frame points it at the running mission's records,
// and each tick works on a copy. Records that no area has built yet are declared here only by
// name; the areas that own them complete the types.
#pragma once
#include <cstdint>

namespace engine {

struct World;
struct GameClock;
struct SoundQueue;
struct DrawingCueQueue;
struct ForceFeedbackState;
struct EffectSystem;

struct TickScratch;        // the ticks' own block, cleared by the shields' step
struct BeamList;           // up to 100 beam entries
struct Radio;
struct MissionVm;          // the mission's script machine, set when a mission starts
struct MissionVmCompanion;
struct SpaceEffects;       // far asteroids, planet bangs, shield bubbles and the shields' state
struct InFlightTables;     // the gun and missile tables buildGunTable fills
struct ModelLibrary;
struct BeamBlocks;         // up to five beam blocks
struct ParticlePool;
struct ShockWaves;
struct DecoyRecord;        // the decoys with the decoy model
struct ViewBlock;          // the run's view block: the player's record
struct BeamEntries;        // up to 150 beam entries
struct JumpEffect;
struct WarpEffects;
struct MountedModels;      // the mounted library models
struct PicturePair;        // gunflare\partic5 and laser4
struct BeamRecord;
struct HudState;
struct ParticlePlaces;     // the places of particle pools 2, 3 and 4

// Loads, as a mission starts, the models and schematics of its ship types.
using LoadShipTypesFn = int (*)(const struct SimContext& context);

struct RandomState;         // the run's two random states: xoshiro256++ words (random_state.h)

// 0 easy, 1 medium (the ticks' default), 2 hard.
using DifficultyLevel = std::uint16_t;

struct SimContext {
    TickScratch* tick_scratch = nullptr;            // 1
    BeamList* beam_list = nullptr;                  // 2
    GameClock* clock = nullptr;                     // 3
    Radio* radio = nullptr;                         // 4
    MissionVm* mission_vm = nullptr;                // 5
    MissionVmCompanion* mission_vm_companion = nullptr; // 6
    SpaceEffects* space_effects = nullptr;          // 7
    void* unused_8 = nullptr;                       // 8
    InFlightTables* in_flight_tables = nullptr;     // 9
    ModelLibrary* model_library = nullptr;          // 10
    LoadShipTypesFn load_ship_types = nullptr;      // 11
    bool flag_12 = true;                            // 12
    BeamBlocks* beam_blocks = nullptr;              // 13
    RandomState* random_first = nullptr;            // 14
    RandomState* random_second = nullptr;           // 15
    SoundQueue* sound_queue = nullptr;              // 16
    EffectSystem* effects = nullptr;                // 17: explosions and debris
    ParticlePool* particle_pool_1 = nullptr;        // 18
    ShockWaves* shock_waves = nullptr;              // 19
    DrawingCueQueue* drawing_cues = nullptr;        // 20
    DecoyRecord* decoys = nullptr;                  // 21
    ViewBlock* view = nullptr;                      // 22
    World* world = nullptr;                         // 23
    std::uint32_t frame_counter = 0;                // 24
    BeamEntries* beam_entries = nullptr;            // 25
    JumpEffect* jump_effect = nullptr;              // 26
    WarpEffects* warp_effects = nullptr;            // 27
    MountedModels* mounted_models = nullptr;        // 28
    PicturePair* shared_pictures = nullptr;         // 29
    float ticks_float = 0.0f;                       // 30
    ForceFeedbackState* force_feedback = nullptr;   // 31
    BeamRecord* beams = nullptr;                    // 32
    HudState* hud = nullptr;                        // 33: none until the HUD is made
    ParticlePlaces* particle_pools_2_to_4 = nullptr; // 34
    ParticlePool* particle_pools_5_6 = nullptr;     // 35
    DifficultyLevel difficulty = 1;                 // 36
    std::uint8_t lightmaps = 0;                     // 37: [Device] Lmaps
    std::uint8_t original_flag_38 = 0;              // 38, 39: set by --original
    std::uint8_t original_flag_39 = 0;
    std::uint8_t soft_launch_steam = 1;             // 40: the softer jets unless --launch-steam
    std::uint8_t original_flag_41 = 0;              // 41: set by --original
};

} // namespace engine
