// The World: the state of a mission in flight, with fixed tables of shots, missiles and objects
// and the bookkeeping the ticks need. It never grows; what an object owns beyond its slot is
// allocated with the World's allocator and freed when the slot is reset. Objects and missiles are
// named by slot and generation: a handle resolves only while its generation matches the slot's.
//
// The records that the objects, effects, orders and script machine fill in are here with their
// fields in order; the records of theirs that a World holds by value are kept to what is known of
// them so far, for those areas to complete.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "core/allocator.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/kelvane/kvcore/kvcore.h"
#include "engine/kelvane/kvcore/random_state.h"

namespace engine {

inline constexpr std::size_t object_slot_count = 400;
inline constexpr std::size_t missile_slot_count = 200;
inline constexpr std::size_t shot_count = 200;
inline constexpr std::size_t ship_type_count = 988;  // type_models and gun_pair_tables rows
inline constexpr std::uint32_t empty_ship_type = 1001;
inline constexpr std::uint16_t no_wing = 0xFFFF;  // a ship of no flight group of wings 0 to 2
inline constexpr std::uint32_t object_flag_empty = 0x20;
inline constexpr std::uint32_t pose_flag_empty = 0x100;

// ---- records of other areas that the World holds by value

// An object (part flag 0) or one part of a model_collision object (part flag 1) a shot may hit.
struct ShotCandidate {
    std::uint16_t slot = 0;
    std::uint16_t part = 0;  // the part's place in the model's walk
    std::uint16_t part_flag = 0;
};
struct ShotFlash {
    std::array<float, 3> colour{};
    Vec3 position;
    float reach = 0;
    std::uint8_t kind = 0;
    std::uint8_t on = 0;
};
// One drawable piece of a shot as the frame draws it: a mesh, a sprite or a light.
struct ShotPart {
    NodeDrawRecord draw;  // bit 0x80000 takes `colours`, bit 0x200000 the shot's shared coordinates
    std::uint8_t kind = 0;  // 0 nothing, 1 mesh, 2 sprite, 3 light
    SpriteList sprites;
    Sprite sprite;
    std::array<VertexColour, 16> colours{};
    SceneLight light;
};
// A shot in flight: velocity in units per simulation step, ticks of the game clock. Its drawn
// parts are the frame's to add.
struct ShotRecord {
    Vec3 previous;
    Vec3 current;
    Vec3 velocity;
    Vec3 drawn;
    std::uint8_t emitter_on = 0;  // the trail of gun families 13 and 14
    std::int32_t end_tick = 0;    // -1 ends it at the next pass
    std::int32_t birth_tick = 0;
    std::int32_t owner_side = 2;
    std::array<std::array<float, 2>, 16> atlas_uv{};
    ShotFlash flash;
    std::uint16_t owner = 0;
    std::array<ShotCandidate, 20> candidates{};
    std::uint8_t live = 0;
    std::uint8_t gun_type = 1;
    std::uint8_t candidate_count = 0;
    std::uint8_t own_picture = 0;
    std::array<ShotPart, 8> parts{};
    std::array<Uv, 16> shared_uvs{};
    SceneLight light;
    std::uint8_t has_light = 0;
    std::uint8_t part_count = 0;
};
struct JumpFlash {
    std::uint8_t live = 0;
};
struct FlashLightEntry {
    std::uint8_t shot_index = 0;
    std::uint8_t used = 0;
};
struct FlashLightRing {
    std::uint8_t turn = 0;
    std::array<FlashLightEntry, 2> entries{};
};
struct SpeakerRecord {
    std::uint16_t face = 0;
    std::uint16_t side = 0;
};
struct GunTableRow {
    std::int32_t kind = 0;
    std::int32_t bank_sound = 0;
    std::int32_t shot_life = 0;
    float shot_speed = 0;
    float shield_damage = 0;
    float hull_damage = 0;
    std::int32_t refire_interval = 0;
    std::int32_t energy_per_shot = 0;
};
struct MissileTableRow {
    std::int32_t flight_state = 0;
    std::int32_t time_limit = 0;  // ticks in one state before it ends
    float shield_damage = 0;
    float armour_damage = 0;
    float component_damage = 0;
    float range = 0;  // how far its turrets look for a target
};
struct BroadPhaseEntry {
    float radius = 0;      // the object's radius times its radius_scale
    float right_edge = 0;  // x + radius
    std::uint16_t slot = 0;
};
struct LoadoutShip {
    std::int32_t ship_type = 0;
    std::uint8_t set = 0;
};
struct LoadoutRecord {
    std::array<std::uint8_t, 64> bytes{};  // bit 0 of the last byte: set
};
struct PilotRoster {
    std::array<std::uint16_t, 5> picks{};  // wingmen 1 to 5
};
struct SlotRef {
    std::uint16_t slot = 0;
    std::uint8_t present = 0;
};
struct SmokeTrail {
    std::uint8_t particle_set = 0;
    std::uint8_t present = 0;
};
struct MissileRack {
    std::int16_t missile_type = -1;  // 0 to 10 the game's, from 11 a mod's; -1 empty
    std::int16_t launch_state = 0;   // the launching code's two fields, zero when armed
    std::uint32_t launch_word = 0;
    std::uint32_t missile_count = 0;
};
struct Quadrants {
    std::array<float, 4> values{};
};
struct ComponentMode {
    std::uint16_t protection = 0;
};
// Words: the order, the target's kind, index and component, the push serial, then 16 bytes of
// order state (order_stack.h reads them by name).
struct OrderStackEntry {
    std::array<std::uint16_t, 13> words{};  // the order code first
};
// An order waiting to be pushed: the entry's words (the flag word in place of the push serial),
// then its due tick.
struct PendingOrder {
    std::array<std::uint16_t, 13> words{};
    std::uint16_t extra = 0;
    std::uint32_t random = 0;  // 0 to 255
    std::int32_t due_tick = 0;
};
struct TargetList {
    std::int32_t count = 0;
    std::array<std::int32_t, 10> slots{};
};
struct CloakFade {
    float cloak_level = 0;
    float cloak_complement = 0;
    std::array<std::int32_t, 2> cloak_start_ticks{};  // by cloak_direction
    std::int32_t cloak_hit_tick = 0;
    std::int32_t last_update_tick = 0;
    std::uint8_t cloak_direction = 0;  // 0 coming on, 1 going off
    std::uint8_t animating = 0;
    std::uint8_t cloak_active = 0;
};
struct OrderState {
    std::array<std::int32_t, 8> steps{};
    std::uint8_t fighter = 0;  // bit 0: counts as attacking the player under its Fight order
    std::uint8_t launch_placing = 0;
    std::int32_t landing_stage = 0;
    std::int32_t landing_steps = 0;
    Pose relative;  // the ship's frame relative to the launch or landing point
};
// Where a launching ship is held: on a node of its holder, or on the holder itself.
struct LaunchMount {
    std::uint64_t node = 0;
    std::uint8_t on_node = 0;
    std::uint16_t holder = 0;
    std::uint8_t valid = 0;
};
struct ComponentRecord;
// One gun or turret of an object. A launcher (mode 3) keeps its instance in `instance`, its node
// in `launcher_node` and its second node in `node`.
// A missile launcher turret's own state.
struct TurretLauncher {
    std::int32_t ammunition = 6;
    std::int32_t state = 0;  // 0 searching, 1 tracking, 2 empty, 3 reloading out, 4 reloading back
    std::int32_t next_tick = 0;
    std::int16_t target_slot = -1;
    std::int16_t target_component = -1;
};
struct GunMount {
    std::uint8_t mode = 0;  // 0 fixed, 1 aimed, 2 spinning, 3 launcher, 4 destroyed
    ModelInstance* turret_instance = nullptr;
    std::uint64_t turret_node = 0;
    ModelInstance* instance = nullptr;
    std::uint64_t launcher_node = 0;
    std::uint64_t node = 0;  // the node that carries the muzzle
    const formats::ShpAttachment* muzzle = nullptr;
    std::uint8_t gun_type = 0;  // 1 to 15 the game's, from 16 a mod's, 0 none
    std::uint64_t pitch_node = 0;
    std::array<std::uint64_t, 3> role_nodes{};
    std::array<std::uint8_t, 3> role_present{};
    const ComponentRecord* component = nullptr;
    std::int32_t next_retarget = 0;
    float yaw_error = 0;
    float pitch_error = 0;
    std::uint16_t target_slot = 0xFFFF;
    std::uint16_t target_component = 0xFFFF;
    std::uint8_t mirrored = 0;
    std::int32_t hold_until = 0;
    std::int32_t pair_side = 0;
    std::int32_t next_fire = 0;
    std::int32_t heard_counter = 0;
    float spin_speed = 0;  // spinning barrels: 0 to 4
    TurretLauncher launcher;
};
struct ShipTypeStats;
struct FlightStats;
struct ShieldHitRecord;
struct HatEffect;
struct HookGate;
class OrderHooks;
struct OrderRoutineTable;
struct ReleaseContext;
struct ShotMeshes;  // the shots' meshes, made once a run

// A frame as the objects store it, with six further floats carried along and never blended.
struct ObjectFrame {
    Vec3 position;
    Mat3 axes;
    std::array<float, 6> carried{};
};

// ---- the object slot

struct GameObject {
    ModelInstance instance;
    std::uint8_t has_instance = 0;
    Vec3 draw_offset_sum;
    Vec3 draw_offset;
    std::uint8_t draw_offset_valid = 0;
    Pose drawn;
    SmokeTrail smoke_trail;
    const ShipTypeStats* type_stats = nullptr;
    const FlightStats* flight_stats = nullptr;
    const LoadedModel* model = nullptr;
    std::uint64_t host_node = 0;
    std::uint8_t on_host_node = 0;
    std::uint16_t host_slot = 0;
    std::uint8_t placed = 0;
    GunMount* guns = nullptr;
    std::uint64_t guns_count = 0;
    const std::uint32_t* gun_pairs = nullptr;
    std::array<ModelNode*, 60> components{};
    ShieldHitRecord* shield_hits = nullptr;
    HatEffect* hat_effect = nullptr;
    std::uint32_t ship_type = 0;
    std::uint32_t slot = 0;
    std::uint32_t flags = 0;
    std::int16_t cockpit_value = 0;
    std::uint32_t pose_flags = 0;
    ObjectFrame previous;
    ObjectFrame current;
    float radius_scale = 0;
    std::uint16_t gun_count = 0;
    std::int32_t rounds = 0;
    float gun_energy = 0;
    std::uint16_t trigger_word = 0;
    float gun_charge_hold = 0;
    std::int32_t pair_turn = 0;
    std::uint16_t rack_count = 0;
    std::int16_t component_count = 0;
    std::array<MissileRack, 20> racks{};
    std::array<ComponentMode, 60> component_modes{};
    std::int32_t collision_count = 0;
    float mass = 0;
    Vec3 centre_shift;
    Vec3 collision_impulse;
    Vec3 collision_turn;
    Mat3 inverse_inertia = zeroMat3();
    Mat3 step_rotation;
    Vec3 velocity;
    float radius = 0;
    Vec3 bounds_min;
    Vec3 bounds_max;
    float throttle = 0;
    float roll_command = 0;
    float turn_command_x = 0;
    float turn_command_y = 0;
    std::int32_t special_part_count = 0;
    float speed_scale = 0;
    float speed = 0;
    float turn_rate_x = 0;
    float turn_rate_y = 0;
    std::int32_t afterburner_fuel = 0;
    std::uint16_t countermeasures = 0;
    Quadrants shields;
    Quadrants armour;
    std::array<std::int32_t, 2> linked_slots{};
    std::int32_t formation_word = 0;
    std::uint16_t draw_random = 0;
    std::uint32_t random_seed = 0;
    std::int32_t side = 0;
    std::int32_t missile_closing = 0;
    float hull_contact_factor = 0;
    std::int32_t next_blast_tick = 0;
    std::uint8_t damage_level = 0;
    float shield_condition = 0;
    float engine_condition = 0;
    float gun_condition = 0;
    std::int32_t aim_assist = 0;
    std::int32_t destroyed_friendly_part = 0;
    std::int16_t order_count = 0;
    float recent_damage = 0;
    std::int32_t last_attacker = 0;
    TargetList nearby_capitals;
    TargetList collision_course;
    std::int32_t random_percent = 0;
    std::int32_t range_watch = 0;
    std::array<float, 3> rate_factors{};
    float gun_charge_rate = 0;
    float engine_charge_rate = 0;
    float shield_charge_rate = 0;
    std::array<float, 2> power_setting{};  // the power ball's place in the unit circle
    std::int32_t pilot = 0;
    std::uint16_t wing = no_wing;  // of the flight group the ship was made with; 0 the player's
    std::int32_t shield_mode = 0;
    std::uint8_t live = 0;
    std::uint8_t invulnerability = 0;
    std::uint16_t after_invulnerability = 0;  // 0xFFFF in an empty slot
    std::uint64_t type_value = 0;
    OrderState order_state;
    LaunchMount launch_mount;
    std::optional<std::uint8_t> motion_mode;  // how the motion step moves the ship, as an order set it
    CloakFade cloak;
    std::array<OrderStackEntry, 20> orders{};
    std::array<std::uint8_t, 2> drawing_bytes{};
    std::uint8_t draw_offset_held = 0;
    std::array<PendingOrder, 20> pending_orders{};
    std::uint16_t pending_order_count = 0;
    std::int32_t friendly_fire_state = 0;  // 1 once the player's hits on friends add up
    float friendly_fire_damage = 0;        // the player's damage to this friend so far
    std::uint8_t destroyed_component = 0;  // a component fell below 0 hit points: the component pass runs
    // The top order's start is still to run; its routines own order_work.
    std::uint8_t order_starting = 0;
    std::int32_t combat_target = -1;
    std::array<std::uint32_t, 36> order_work{};
};

// ---- missiles

// One of the World's missiles: the leading layout of an object, then its own flight fields.
struct MissileSlot {
    GameObject object;
    std::uint8_t live = 0;  // bit 0
    std::uint16_t next = 0;  // bit 8 present, low byte the next live missile's slot
    float turn_command_x = 0;
    float turn_command_y = 0;
    float turn_rate_x = 0;
    float turn_rate_y = 0;
    Mat3 turn_matrix;
    float throttle = 0;
    std::int32_t state = 0;
    std::uint8_t pose_sync = 0;
    std::uint8_t drawn = 0;
    std::uint8_t instance_active = 0;
    float speed = 0;
    float pitch = 0;
    float yaw = 0;
    float roll = 0;
    float engine_strength = 0;
    std::uint16_t blink_offset = 0;
    std::uint8_t in_flight = 0;  // 1 while it flies
    std::uint8_t ending = 0;
    std::int16_t missile_type = -1;
    std::uint16_t launcher_slot = 0;
    std::uint32_t launcher_generation = 0;
    std::uint16_t target_slot = 0xFFFF;
    std::uint16_t target_component = 0xFFFF;
    std::uint8_t homes = 0;
    std::int32_t trail = -1;  // its trail number; negative none
    std::int32_t sound_voice = -1;
    std::uint8_t decoy = 0;         // the decoy it chases, while chases_decoy is set
    std::uint8_t chases_decoy = 0;
    std::int32_t state_tick = 0;    // when its state began
    std::uint8_t moved = 0;         // its pose was synchronised this update
};

// A missile type's flight: its speed first.
struct MissileTypeRecord {
    float speed = 0;
    float drag = 0;
    float turn_max_x = 0;
    float turn_max_y = 0;
    float turn_ease_x = 0;
    float turn_ease_y = 0;
};

// ---- the effects' record

struct EffectLight {
    std::uint32_t key = 0;
    std::uint32_t stamp = 0;
    std::uint8_t flag = 0;
    Pose pose;
    std::uint8_t live = 0;
};
struct EffectLights {
    std::array<EffectLight, 2> lights{};
};
struct PointBuffer {
    Vec3* points = nullptr;
    std::uint64_t count = 0;
    std::uint8_t keep = 0;
    std::uint8_t present = 0;
};
struct BuiltMesh;
// The levels of detail of a debris, crewman or rock chunk type, taken at a mission's start.
struct EffectModel {
    std::array<LodLevel, 8> levels{};
    std::uint8_t count = 0;
};
struct SparkRecord {
    Vec3 position;
    Vec3 velocity;
    Vec3 base_velocity;  // as given; it does not ease
    std::array<VertexColour, 12> colours{};
    std::int32_t start_tick = 0;
    std::uint8_t kind = 0;  // its low 3 bits pick the spark table's row
    std::uint8_t live = 0;
};
struct SparkGraphic {
    const Mesh* mesh = nullptr;
    float size = 0;
};

struct EffectSprite {
    Vec3 position;
    std::array<float, 3> size{};  // x, x, -x
    std::array<float, 3> colour{1, 1, 1};
    std::array<float, 4> texture_rect{0, 1, 0, 1};
    float alpha = 1;
};
struct EffectSlot {
    std::array<EffectSprite, 2> sprites{};
    const void* picture = nullptr;
    SceneLight light;
    std::uint8_t lit = 0;
    Vec3 velocity;  // units per tick
    std::int32_t start_tick = 0;
    std::int32_t delay = 0;  // ticks before it shows
    std::int32_t duration = 0;
    std::uint16_t variant = 0;  // bits 0 and 1 flips; bit 2 a coarse effect
    std::uint8_t growing = 0;
    std::uint8_t atlas = 0;
    std::uint8_t fine = 0;
    std::uint8_t started = 0;
    std::uint8_t in_use = 0;
};
struct EffectLightSlot {
    SceneLight light;
    std::uint8_t present = 0;
};
struct FlashTemplate {
    std::array<const void*, 16> frames{};
    std::array<const void*, 2> atlases{};
};
struct Particle {
    Vec3 position;
    Vec3 velocity;
    std::int32_t start_tick = 0;
    std::int32_t life = 0;
    float size = 0;
    std::uint8_t live = 0;
};
struct DebrisChunk {
    Vec3 position;
    Vec3 velocity;
    std::int32_t start_tick = 0;
    std::int32_t life = 0;
    float size = 0;
    std::uint8_t live = 0;
};
// When a drifting piece was thrown and how long it drifts.
struct PieceLife {
    std::int32_t start_tick = 0;
    std::int32_t life = 0;
    std::uint8_t live = 0;
};
struct HugeExplosion {
    Vec3 position;
    float progress = 0;
    std::int32_t start_tick = 0;
    std::int32_t duration = 0;
    std::uint8_t live = 0;
};
struct EmitterTable;
struct ObjectPair {
    std::uint8_t enabled = 0;
    std::uint8_t selector = 0;
    std::array<std::uint16_t, 2> slots{};
};

struct EffectSystem {
    std::array<EffectSlot, 128> slots{};
    std::array<EffectLightSlot, 15> light_slots{};
    FlashTemplate flash_template;
    std::uint8_t enabled = 0;
    std::array<Particle, 4000> particles{};
    std::array<DebrisChunk, 500> debris_chunks{};
    std::array<DebrisPiece, 300> drifting_pieces{};
    std::array<PieceLife, 300> piece_lives{};
    std::uint32_t particle_cursor = 0;  // the particle ring's next entry
    HugeExplosion huge_explosion;
    std::uint8_t fine_effects = 0;
    std::array<ObjectPair, 10> object_pairs{};
    std::array<EffectLights, 10> lit_effects{};
    std::array<PointBuffer, 10> point_buffers{};
    core::Allocator* point_allocator = nullptr;
    std::array<BuiltMesh*, 500> built_meshes{};
    std::uint32_t built_mesh_count = 0;
    std::array<EffectModel, 19> effect_models{};
    std::uint8_t built = 0;
    std::uint32_t count_word = 0;
    std::uint8_t emitters_present = 0;
    std::array<SparkRecord, 256> sparks{};
    std::uint32_t spark_counter = 0;
    std::array<SparkGraphic, 8> spark_graphics{};
    std::array<Vec3, 12> spark_template{};
    std::int32_t spark_update_tick = 0;
    std::int32_t last_tick = 0;  // of the latest per-tick run
    EmitterTable* emitters = nullptr;
};

// ---- the World

struct World {
    std::array<ShotRecord, shot_count> shots{};
    std::array<JumpFlash, 8> jump_flashes{};
    const ShotMeshes* shot_meshes = nullptr;
    std::array<FlashLightRing, 2> flash_light_rings{};
    std::uint8_t every_shot_light = 0;
    std::array<MissileSlot, missile_slot_count> missiles{};
    std::array<std::uint32_t, missile_slot_count> missile_generations{};
    std::uint16_t first_missile = 0;  // bit 8 present, low byte the slot
    std::array<GameObject, object_slot_count> objects{};
    struct TypeModel {
        const LoadedModel* model = nullptr;
        std::uint16_t use_count = 0;
    };
    std::array<TypeModel, ship_type_count> type_models{};
    SpeakerRecord* speakers = nullptr;
    std::uint64_t speaker_count = 0;
    HookGate* hook_gate = nullptr;
    OrderHooks* order_hooks = nullptr;  // the scripts' side of the order routines' gates
    const OrderRoutineTable* order_routines = nullptr;  // none: the game's own (order_dispatch.h)
    // Present while one mission command walks its ships: each push takes it as its serial.
    std::optional<std::uint32_t> order_serial;
    std::uint64_t intact_capital_count = 0;
    std::array<std::uint16_t, object_slot_count> intact_capitals{};
    std::uint8_t collect_capitals = 0;
    std::uint8_t hull_contact = 0;
    ReleaseContext* release_context = nullptr;
    core::Allocator* allocator = &core::heapAllocator();
    std::array<LoadoutShip, 8> loadout_ships{};
    std::array<GunTableRow, 256> gun_table{};
    std::span<MissileTableRow> missile_table;
    std::span<const MissileTypeRecord> missile_flight;
    std::span<const std::int16_t> mod_missile_bases;  // per mods' missile: its game missile type
    std::array<BroadPhaseEntry, object_slot_count> broad_phase{};
    std::array<std::uint16_t, object_slot_count> broad_phase_order{};
    std::uint16_t broad_phase_count = 0;
    std::int32_t damage_clear_tick = 0;
    std::array<std::uint32_t, object_slot_count> object_generations{};
    std::uint16_t titan_slot = 0;
    std::uint8_t has_titan = 0;
    std::array<std::array<std::uint32_t, 20>, ship_type_count> gun_pair_tables{};
    PilotRoster pilot_roster;
    std::uint16_t object_count = 0;
    SlotRef camera_marker;
    std::uint16_t mission_number = 0;
    std::array<SlotRef, 6> wingmen{};
    std::array<LoadoutRecord, 8> wing_loadouts{};
    std::uint16_t player_slot = 0;
    std::uint16_t player_ship_count = 0;
    std::uint8_t campaign_tier = 0;
    std::uint8_t player_inside_stalag = 0;
    std::uint16_t mode_word = 0;
    std::uint8_t second_part = 0;
    std::int32_t dying_line_tick = 0;  // when a line was last said for a ship that went
    std::uint8_t dying_line_said = 0;
    std::int32_t last_hit_sound_tick = 0;  // the player's last hit sound
    std::uint8_t flash_off = 0;  // no red screen flash
};

// Visits the live missiles along their chain from the World's head, each slot at most once, so a
// damaged chain can't loop; the walk ends at the first slot out of range or not live. The next
// link is read before the visit, so a visit may end its own missile. A visit that gives a bool
// ends the walk by giving false.
template <class Visit>
void forEachLiveMissile(World& world, Visit&& visit) {
    std::uint16_t link = world.first_missile;
    for (std::size_t visits = 0; (link & 0x100) && visits < missile_slot_count; ++visits) {
        const auto slot = static_cast<std::uint8_t>(link & 0xFF);
        if (slot >= missile_slot_count) break;
        MissileSlot& missile = world.missiles[slot];
        if (!(missile.live & 1)) break;
        link = missile.next;
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, std::uint8_t, MissileSlot&>, bool>) {
            if (!visit(slot, missile)) return;
        } else {
            visit(slot, missile);
        }
    }
}

// ---- handles

struct ObjectHandle {
    std::uint32_t generation = 0;
    std::uint16_t slot = 0;
};
struct MissileHandle {
    std::uint32_t generation = 0;
    std::uint16_t slot = 0;
};

ObjectHandle objectHandle(const World& world, std::uint16_t slot);
// The object a handle names, or null once its slot was reset or reused.
GameObject* resolveObject(World& world, ObjectHandle handle);
MissileHandle missileHandle(const World& world, std::uint16_t slot);
MissileSlot* resolveMissile(World& world, MissileHandle handle);

// A ship type's row of type_models or gun_pair_tables; none from 988 up.
std::optional<std::size_t> shipTypeRow(std::uint32_t ship_type);

// ---- slots

// Frees what a slot's record owns (its instance, guns, shield hits, hat effect); the damage area
// owns the rest of the release. Set once by whoever brings that area in.
using ReleaseObjectFunction = void (*)(GameObject& object, ReleaseContext* context, core::Allocator& allocator);
void releaseObjectOwned(GameObject& object, ReleaseContext* context, core::Allocator& allocator);

// Empties all 400 object slots: each slot's belongings are released, it takes its empty state
// with a drawn number from `random`, every generation goes one up, and the slot bookkeeping
// starts over. Missiles and shots are left alone.
void resetObjectSlots(World& world, RandomState& random,
                      ReleaseObjectFunction release_object = &releaseObjectOwned);

// The five beam blocks of the simulation's beams record.
struct BeamBlocks {
    std::array<void*, 5> blocks{};
    std::array<std::size_t, 5> sizes{};
    core::Allocator* allocator = nullptr;
};
// Frees the blocks that are there and nulls them, so a second call frees nothing.
void releaseBeams(BeamBlocks& beams);

// The two pictures the run loads for the ticks' effects, "gunflare\partic5" and "laser4".
struct PicturePair {
    const void* particle = nullptr;
    const void* laser = nullptr;
};

// What the run builds at start-up for the orders beside the effects: the space around the
// mission (the far asteroids' field and its triangle, the ten planet bangs) and the shields'
// state (the seven bubbles, the distances at which the six coarse ones give way, their two
// pictures and the fine bubble's choice). It points into the run's own records.
struct FarAsteroid;
struct OrdersData {
    const Mesh* far_asteroid = nullptr;
    const FarAsteroid* far_asteroids = nullptr;
    std::size_t far_asteroid_count = 0;
    std::span<const Mesh> planet_bangs;
    std::span<const Mesh> shield_bubbles;
    std::array<float, 6> shield_distances{};
    const void* shield_picture = nullptr;
    const void* forcefield_picture = nullptr;
    std::uint8_t fine_bubbles = 1;
};

// Which of a mission's ten objective lines exist.
struct ObjectiveTexts {
    std::array<std::optional<std::string>, 10> lines;
};
struct ObjectiveLines {
    std::uint64_t row = 0;
    std::uint8_t row_present = 0;
    const ObjectiveTexts* override_texts = nullptr;
    std::uint16_t kind = 0;  // 2 when anything is known
    std::array<std::uint16_t, 9> present{};  // lines 2 to 10
};
ObjectiveLines missionObjectiveLines(std::uint16_t mission, std::uint8_t variant, const ObjectiveTexts* override_texts);
// The built-in objective line text ids of a row (0 to 35), present entries only.
std::span<const std::uint16_t> objectiveLineIds(std::size_t row);

// Destroys a node of an object's instance and all below it: its child nodes, the guns mounted on
// it, its component slots and the instances hung there.
void destroyModelNode(GameObject& object, ModelInstance& instance, std::uint64_t node);
// The per-ship step of DisableLights: the lights-off flag follows the operand, the lit parts the
// other way.
void disableLightsOnShip(GameObject& object, std::uint32_t operand);

}  // namespace engine
