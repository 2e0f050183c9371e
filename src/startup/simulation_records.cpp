#include "startup/simulation_records.h"

#include <algorithm>
#include <limits>
#include <new>

#include "engine/game/effects/effect_slots.h"
#include "engine/game/flight/missile_flight.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/run/game_run.h"
#include "formats/stats.h"
#include "mods/game_tables.h"
#include "startup/asset_phases.h"
#include "startup/data_phases.h"
#include "startup/game_files.h"
#include "startup/options.h"

namespace startup {
namespace {

namespace f = game_file;
using core::Error;

// ---- the in-flight tables

// The stats files keep whole numbers as floats: toward zero, held within 32 bits, not-a-number 0.
std::int32_t wholeStat(float value) {
    if (value != value) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Offsets in a ship's stats record.
constexpr std::uint32_t max_speed_at = 64;
constexpr std::uint32_t shield_power_at = 96;
constexpr std::uint32_t armor_class_at = 100;
constexpr std::uint32_t afterburner_fuel_at = 104;
constexpr std::uint32_t shield_recharge_at = 108;
constexpr std::uint32_t gun_energy_at = 112;
constexpr std::uint32_t gun_recharge_at = 116;
constexpr std::uint32_t rounds_at = 120;

void fillFlight(engine::FlightStats& flight, const formats::StatsRecord& record) {
    flight.top_speed = formats::statsF32(record, max_speed_at);
    for (std::uint32_t at = max_speed_at + 4, i = 0; at <= rounds_at; at += 4, ++i)
        flight.values[i] = formats::statsF32(record, at);
}

void fillStats(engine::ShipTypeStats& stats, const formats::StatsRecord& record, const mods::ShipTypeRecord* type) {
    stats.shield_rating = wholeStat(formats::statsF32(record, shield_power_at));
    stats.armour_rating = wholeStat(formats::statsF32(record, armor_class_at));
    stats.afterburner_fuel = wholeStat(formats::statsF32(record, afterburner_fuel_at));
    stats.shield_recharge_time = wholeStat(formats::statsF32(record, shield_recharge_at));
    stats.gun_energy = formats::statsF32(record, gun_energy_at);
    stats.gun_recharge_time = wholeStat(formats::statsF32(record, gun_recharge_at));
    stats.ammunition = wholeStat(formats::statsF32(record, rounds_at));
    if (!type) return;
    stats.type_flags = type->targetable ? 1 : 0;
    stats.ship_class = static_cast<std::int16_t>(type->ship_class);
    stats.side = static_cast<std::int16_t>(type->side);
}

engine::ModShipRules shipRules(const mods::ModShipType& type) {
    const mods::ShipTypeFields& fields = type.fields;
    engine::ModShipRules rules;
    rules.base = type.base;
    rules.gun_override = fields.gun.value_or(0);
    rules.has_gun_override = fields.gun ? 1 : 0;
    if (fields.missile) rules.missile = static_cast<std::int16_t>(*fields.missile);
    rules.cockpit_model = fields.cockpit.value_or("");
    // The cockpit's two further pictures, the wireframe and the wing icon.
    rules.cockpit_options = {fields.wire_frame.has_value(), fields.wing_icon.has_value()};
    const std::array<std::optional<bool>, 2> flags{fields.blind_fire, fields.spectral_shields};
    for (std::size_t k = 0; k < flags.size(); ++k)
        if (flags[k]) rules.cockpit_flags[k] = *flags[k] ? 1 : 0;
    // A type standing on a base takes the base fighter's flags where it gives none of its own.
    rules.takes_base_cockpit_flags = type.has_base;
    return rules;
}

// ---- the records

std::vector<formats::ShipTypeFiles> gameShipTypeFiles() {
    std::vector<formats::ShipTypeFiles> types(formats::first_mod_ship_type);
    for (std::uint32_t type = 0; type < types.size(); ++type)
        if (auto file = mods::gameShipTypeModelFile(type)) types[type].model = std::move(*file);
    return types;
}

Result<void> need(bool made) {
    if (!made) return Error::OutOfMemory;
    return {};
}

// The ticks' own block, the segment effects, the space and shields' record, the in-flight tables
// and the ship types' model library.
Result<void> makeTablesAndSpace(SimulationRecords& out, GameData& data, AssetRun& assets,
                                const formats::ModFileMap* mod_files, const Options& options,
                                core::Allocator& allocator) {
    const EffectRecords& fx = assets.effects;
    OBR_TRY_VOID(need(out.node_lights.make(allocator)));

    OBR_TRY(const engine::TextureImage* laser2, engine::requireMaterialImage(data.pictures, f::beam_picture));
    OBR_TRY_VOID(need(out.segment_effects.make(allocator)));
    out.segment_effects->allocator = &allocator;
    out.segment_effects->default_texture = laser2;

    OBR_TRY(const engine::TextureImage* shield, engine::requireMaterialImage(data.pictures, f::shield_picture));
    OBR_TRY(const engine::TextureImage* forcefield, engine::requireMaterialImage(data.pictures, f::force_field));
    OBR_TRY_VOID(need(out.orders_data.make(allocator)));
    engine::OrdersData& space = *out.orders_data;
    space.far_asteroid = &fx.far_asteroid;
    space.far_asteroids = fx.far_asteroids.data();
    space.far_asteroid_count = fx.far_asteroids.size();
    space.planet_bangs = fx.planet_bangs;
    space.shield_bubbles = fx.shield_spheres;
    space.shield_distances = fx.shield_distances;
    space.shield_picture = shield;
    space.forcefield_picture = forcefield;
    space.fine_bubbles = options.original_look.has(OriginalLook::coarse_shield_bubbles) ? 0 : 1;

    OBR_TRY_VOID(need(out.ship_tables.make(allocator)));
    if (data.stats) buildShipTables(*out.ship_tables, out.ship_rows, *data.stats, data.definitions);

    if (assets.model_loader) {
        formats::ShipTypeShared shared;
        shared.palette = assets.hud_palette;
        shared.sprite_set = assets.hud_sprites ? &*assets.hud_sprites : nullptr;
        const formats::GameFiles files{data.hog ? &*data.hog : nullptr, mod_files};
        out.models = std::make_unique<ShipTypeModels>(files, *assets.model_loader, formats::MeshOptions{},
                                                      data.definitions.ship_types, std::move(shared));
        engine::InstanceBuildOptions& instances = out.models->instance_options;
        instances.glow_picture_a = assets.library_lights[0];
        instances.glow_picture_b = assets.library_lights[1];
        instances.mod_gun_bases = out.ship_rows.mod_gun_bases;
    }
    return {};
}

// The beam blocks, the effects' record with its emitters, the particle sets, the shock waves, the
// decoys and the camera's record.
Result<void> makeEffects(SimulationRecords& out, AssetRun& assets, const Options& options, core::Allocator& allocator) {
    EffectRecords& fx = assets.effects;
    OBR_TRY_VOID(need(out.beams.make(allocator)));
    out.beams->allocator = &allocator;

    OBR_TRY_VOID(need(out.effects.make(allocator)));
    OBR_TRY_VOID(need(out.emitters.make(allocator)));
    engine::EffectSystem& effects = *out.effects;
    for (std::size_t i = 0; i < effects.flash_template.frames.size(); ++i)
        effects.flash_template.frames[i] = fx.explosion_pictures[i];
    // After the frames: "explosion sheet" and "flak04".
    effects.flash_template.atlases = {fx.explosion_pictures[16], fx.explosion_pictures[17]};
    effects.enabled = 1;
    effects.built = 1;
    effects.fine_effects = options.original_look.has(OriginalLook::plain_explosions) ? 0 : 1;
    effects.point_allocator = &allocator;
    effects.emitters = out.emitters.get();

    // Pool 1 alone; pools 2 to 4 in the last three places of four; pools 5 and 6 together.
    OBR_TRY_VOID(need(out.particles4.make(allocator)));
    OBR_TRY_VOID(need(out.particles2.make(allocator)));
    if (fx.particle_pools.size() == 6) {
        std::vector<engine::ParticlePool>& pools = fx.particle_pools;
        out.particles = &pools[0];
        out.particles4->sets = {nullptr, &pools[1], &pools[2], &pools[3]};
        out.particles4->live = {0, 1, 1, 1};
        out.particles2->sets = {&pools[4], &pools[5]};
    }

    OBR_TRY_VOID(need(out.shock_waves.make(allocator)));

    OBR_TRY_VOID(need(out.decoys.make(allocator)));
    out.decoys->allocator = &allocator;
    if (fx.decoy.mounted) {
        out.decoys->model.model = fx.decoy.model;
        out.decoys->model.render_data = dynamic_cast<const engine::ModelRenderData*>(fx.decoy.meshes);
    }

    OBR_TRY_VOID(need(out.camera.make(allocator)));
    return {};
}

// The warp effects and the two pictures the ticks' effects draw with.
Result<void> makeWarpAndPictures(SimulationRecords& out, GameData& data, const AssetRun& assets, const Options& options,
                                 core::Allocator& allocator) {
    std::array<const engine::TextureImage*, f::warp_pictures.size()> warp{};
    for (std::size_t i = 0; i < warp.size(); ++i) {
        OBR_TRY(warp[i], engine::requireMaterialImage(data.pictures, f::warp_pictures[i]));
    }
    OBR_TRY_VOID(need(out.warp.make(allocator)));
    out.warp->allocator = &allocator;
    out.warp->tube_texture = warp[0];
    out.warp->flash_texture = warp[1];
    out.warp->star_texture = warp[2];
    const std::array<std::uint64_t, 2>& counts = assets.effects.tunnel_counts;
    if (counts[0] && counts[1]) {
        out.warp->segments = counts[0];
        out.warp->rings = counts[1];
    }
    out.warp->coarse_tubes = options.original_look.has(OriginalLook::coarse_gate_tunnels) ? 1 : 0;

    std::array<const engine::TextureImage*, f::shared_pictures.size()> shared{};
    for (std::size_t i = 0; i < shared.size(); ++i) {
        OBR_TRY(shared[i], engine::requireMaterialImage(data.pictures, f::shared_pictures[i]));
    }
    OBR_TRY_VOID(need(out.effect_pictures.make(allocator)));
    *out.effect_pictures = {shared[0], shared[1]};
    return {};
}

}  // namespace

// ---- ShipTypeModels

ShipTypeModels::ShipTypeModels(formats::GameFiles files, formats::ShipModelLoader& loader, formats::MeshOptions options,
                               const mods::ModShipTypes& ship_types, formats::ShipTypeShared shared)
    : formats::ModelLibrary(files, loader, options),
      files_(files),
      loader_(&loader),
      mesh_options_(options),
      game_types_(gameShipTypeFiles()),
      catalog_(game_types_, ship_types),
      cache_(files, loader, options, catalog_, std::move(shared)) {
    instance_options.loader = &sub_models_;
    instance_options.build_sub_models = 1;
}

const engine::LoadedModel* ShipTypeModels::loadShipType(std::uint32_t ship_type) {
    if (ship_type >= loaded_.size()) return nullptr;
    if (loaded_[ship_type]) return &*loaded_[ship_type];
    const formats::ShipTypeAssets* assets = cache_.shipTypeAssets(ship_type);
    if (!assets || !assets->model.model) return nullptr;
    const auto* render_data = dynamic_cast<const engine::ModelRenderData*>(assets->model.meshes);
    if (!render_data) return nullptr;
    return &loaded_[ship_type].emplace(engine::LoadedModel{assets->model.model, render_data});
}

engine::TypeModelSource ShipTypeModels::typeModelSource() {
    engine::TypeModelSource source;
    source.context = this;
    source.load = [](void* context, std::uint32_t ship_type) {
        return static_cast<ShipTypeModels*>(context)->loadShipType(ship_type);
    };
    source.options = instance_options;
    return source;
}

engine::CockpitSource ShipTypeModels::cockpitSource() const {
    engine::CockpitSource source;
    source.loader = loader_;
    source.files = &files_;
    source.mesh_options = mesh_options_;
    source.instance_options = instance_options;
    return source;
}

void ShipTypeModels::release() {
    for (auto& slot : loaded_) slot.reset();
    cache_.release();
}

const engine::LoadedModel* loadShipTypes(formats::ModelLibrary* library, std::uint32_t ship_type) {
    return library ? static_cast<ShipTypeModels*>(library)->loadShipType(ship_type) : nullptr;
}

// ---- the in-flight tables

void buildShipTables(engine::ShipTables& tables, ShipTableRows& rows, const mods::StatsTables& stats,
                     const mods::ModDefinitions& definitions) {
    const std::size_t count = std::min(stats.ships.size(), tables.stats.size());
    for (std::size_t type = 0; type < count; ++type) {
        fillFlight(tables.flight[type], stats.ships[type]);
        fillStats(tables.stats[type], stats.ships[type], type < stats.ship_types.size() ? &stats.ship_types[type] : nullptr);
    }
    rows = ShipTableRows{};
    for (const mods::ModShipType& type : definitions.ship_types.entries) rows.mod_ship_types.push_back(shipRules(type));
    for (const mods::ModGun& gun : definitions.guns.entries) rows.mod_gun_bases.push_back(gun.base);
    for (const mods::ModMissile& missile : definitions.missiles.entries)
        rows.mod_missiles.push_back({missile.base, missile.model.value_or(""), missile.pod.value_or("")});
    tables.mod_ship_types = rows.mod_ship_types;
    tables.mod_gun_bases = rows.mod_gun_bases;
    tables.mod_missiles = rows.mod_missiles;
}

// ---- the records

SimulationRecords::SimulationRecords() = default;
SimulationRecords::~SimulationRecords() { releaseSimulationRecords(*this); }

Result<void> makeSimulationRecords(SimulationRecords& out, GameData& data, AssetRun& assets,
                                   const formats::ModFileMap* mod_files, const Options& options,
                                   core::Allocator& allocator) {
    releaseSimulationRecords(out);
    out.allocator = &allocator;
    Result<void> made = Error::OutOfMemory;
    try {
        made = makeTablesAndSpace(out, data, assets, mod_files, options, allocator);
        if (made) made = makeEffects(out, assets, options, allocator);
        if (made) made = makeWarpAndPictures(out, data, assets, options, allocator);
    } catch (const std::bad_alloc&) {
        made = Error::OutOfMemory;
    }
    if (!made) releaseSimulationRecords(out);
    return made;
}

void fillSimulationSlots(const SimulationRecords& records, engine::SimContext& sim) {
    sim.node_lights = records.node_lights.get();
    sim.segment_effects = records.segment_effects.get();
    sim.orders_data = records.orders_data.get();
    sim.ship_tables = records.ship_tables.get();
    sim.model_library = records.models.get();
    sim.load_model = records.models ? &loadShipTypes : nullptr;
    sim.beams = records.beams.get();
    sim.effects = records.effects.get();
    sim.particles = records.particles;
    sim.shock_waves = records.shock_waves.get();
    sim.decoys = records.decoys.get();
    sim.camera = records.camera.get();
    sim.warp = records.warp.get();
    sim.effect_pictures = records.effect_pictures.get();
    sim.particles4 = records.particles4.get();
    sim.particles2 = records.particles2.get();
}

void releaseSimulationRecords(SimulationRecords& records) {
    if (records.decoys) {
        for (engine::Decoy& decoy : records.decoys->decoys)
            if (decoy.live) engine::releaseModelInstance(decoy.instance, *records.decoys->allocator);
    }
    if (records.segment_effects) engine::releaseBeamEntries(*records.segment_effects);
    if (records.beams) engine::releaseBeams(*records.beams);
    if (records.effects && records.allocator) engine::releaseEffectsState(*records.effects, nullptr, *records.allocator);
    if (records.models) {
        // Missiles build their models from these options no more.
        engine::setMissileModelSource(nullptr, nullptr);
        records.models->release();
    }
    records.models.reset();
    records.particles2.reset();
    records.particles4.reset();
    records.effect_pictures.reset();
    records.warp.reset();
    records.camera.reset();
    records.decoys.reset();
    records.shock_waves.reset();
    records.particles = nullptr;
    records.emitters.reset();
    records.effects.reset();
    records.beams.reset();
    records.ship_tables.reset();
    records.ship_rows = ShipTableRows{};
    records.orders_data.reset();
    records.segment_effects.reset();
    records.node_lights.reset();
}

void installSimulationRelease(engine::RunContext& run, SimulationRecords& records) {
    engine::ReleaseList::Release before = run.release.release(engine::ReleaseStep::library_models);
    run.release.setRelease(engine::ReleaseStep::library_models, [&records, before] {
        releaseSimulationRecords(records);
        if (before) before();
    });
}

}  // namespace startup
