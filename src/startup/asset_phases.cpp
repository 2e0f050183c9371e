#include "startup/asset_phases.h"

#include <fmt/format.h>

#include "core/log.h"
#include "engine/draw2d/canvas.h"
#include "engine/draw2d/replacement_pictures.h"
#include "engine/draw2d/version_label.h"
#include "engine/game/gameobj/free_world.h"
#include "engine/game/gameobj/gun_table.h"
#include "engine/game/gameobj/model_loader.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "engine/run/run_records.h"
#include "formats/game_files.h"
#include "formats/picture.h"
#include "mods/definitions.h"
#include "startup/data_phases.h"
#include "startup/game_files.h"
#include "startup/options.h"
#include "startup/sound_phase.h"

namespace startup {
namespace {

using engine::PhaseOutcome;
using engine::ReleaseStep;
using engine::RunPhase;
namespace f = game_file;

engine::RunPhaseFn& slot(engine::RunContext& run, RunPhase phase) { return run.phases[static_cast<std::size_t>(phase)]; }

const formats::ModFileMap* modFiles(const AssetPhaseInputs& in) {
    return in.mod_list && *in.mod_list ? &**in.mod_list : nullptr;
}
formats::GameFiles gameFiles(const AssetPhaseInputs& in) {
    return {in.data->hog ? &*in.data->hog : nullptr, modFiles(in)};
}
core::Allocator& allocatorOf(engine::RunContext& run) {
    if (!run.records.allocator) run.records.allocator = &core::heapAllocator();
    return *run.records.allocator;
}
bool look(const AssetPhaseInputs& in, OriginalLook which) { return in.options->original_look.has(which); }

// The star map and the sky's reference picture as loaded through the game files (a mod's
// replacement of the same size first).
Result<formats::RgbPicture> loadGamePicture(const AssetPhaseInputs& in, std::string_view name) {
    engine::ModReplacementPictures replacements;
    return formats::loadPicture(gameFiles(in), name, false, replacements);
}

// The loading screen drawn through the run's frame presenter, or through the one that draws
// nothing before a presenter exists.
class RunLoadingHost final : public formats::LoadingScreenHost {
public:
    RunLoadingHost(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets)
        : run_(run), in_(in), assets_(assets) {}
    void pumpEvents() override {}
    Result<std::unique_ptr<formats::SlotTexture>> loadScreenPicture(std::string_view name) override {
        OBR_TRY(formats::RgbPicture picture, loadGamePicture(in_, name));
        auto texture = std::make_unique<engine::DrawTexture>();
        engine::TextureLevel level;
        level.width = picture.width;
        level.height = picture.height;
        level.pixels.reserve(std::size_t{picture.width} * picture.height * 4);
        for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += 3)
            level.pixels.insert(level.pixels.end(), {picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2], 255});
        texture->levels.push_back(std::move(level));
        return std::unique_ptr<formats::SlotTexture>(std::move(texture));
    }
    std::optional<formats::FramePixels> fixedFrameSize() const override {
        if (!run_.frame_pixels) return std::nullopt;
        return formats::FramePixels{run_.frame_pixels->width, run_.frame_pixels->height};
    }
    formats::FramePixels windowSizeInPixels() const override {
        if (!run_.hooks.window_size) return {640, 480};
        const auto [w, h] = run_.hooks.window_size();
        return {std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0))};
    }
    std::uint8_t renderScalePercent() const override { return std::uint8_t(std::min<std::uint32_t>(run_.frame_percent, 255)); }
    bool scriptsRunning() const override { return false; }
    std::uint64_t ticksNs() const override { return run_.time ? run_.time->now() : 0; }
    void runScriptsFrame(float, formats::FramePixels, float) override {}
    void resetFrameScratch() override {}
    Result<void> renderFrame(const formats::LoadingScreenPicture& picture, std::optional<std::string_view> caption,
                             formats::FramePixels size) override {
        engine::LoadingOverlay overlay;
        overlay.canvas = run_.records.frame_presenter ? run_.records.frame_presenter : &engine::nullPresenter();
        overlay.label_font = assets_.interface_fonts[1] ? &*assets_.interface_fonts[1] : nullptr;
        overlay.picture = dynamic_cast<const engine::DrawTexture*>(picture.texture.get());
        overlay.message = caption;
        overlay.window = {size.width, size.height};
        if (!overlay.label_font) return {};
        return engine::drawLoadingOverlay(overlay);
    }

private:
    engine::RunContext& run_;
    const AssetPhaseInputs& in_;
    AssetRun& assets_;
};

Result<void> showLoading(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets,
                         std::optional<std::uint32_t> caption) {
    RunLoadingHost host(run, in, assets);
    formats::LoadingScreenContext context{&assets.loading_picture, &in.data->strings, &assets.scripts_previous_frame_ns};
    formats::LoadingScreenRequest request;
    request.picture = f::loading_picture;
    if (caption) {
        request.caption_id = *caption;
        request.with_caption = true;
    }
    return formats::showLoadingScreen(context, host, request);
}

// ---- 19 and 20

Result<void> inputState(const AssetPhaseInputs& in, AssetRun& assets) {
    engine::rebuildKeyNames(assets.key_names, in.key_name_source);
    const engine::GameFolderReader read = engine::gameFolderReader(modFiles(in), in.game_folder_path);
    assets.default_text = engine::readDefaultControlsFile(read);
    return {};
}

constexpr std::array<std::string_view, 3> intro_movies{"new_nms.bik", "new_dalogo_fs_uncmpr.bik", "warty_.bik"};

Result<PhaseOutcome> introAndFonts(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    const Options& options = *in.options;
    if (options.intro && !options.mission && !options.screenshot_path && in.play_movie) {
        for (std::string_view movie : intro_movies) {
            OBR_TRY(const bool go_on, in.play_movie(movie));
            if (!go_on) return PhaseOutcome::run_ends;
        }
    }
    if (options.outline_fonts && !options.original) {
        if (auto started = engine::GlyphRasterizer::start()) assets.rasterizer.emplace(std::move(*started));
        run.release.made(ReleaseStep::outline_font_library);
    }
    assets.outline_fonts = std::make_unique<engine::OutlineFontCache>(assets.rasterizer ? &*assets.rasterizer : nullptr,
                                                                      modFiles(in));
    run.release.made(ReleaseStep::outline_fonts);
    for (std::size_t i = 0; i < f::interface_fonts.size(); ++i) {
        OBR_TRY(formats::Font font, formats::loadFont(gameFiles(in), f::interface_fonts[i], assets.outline_fonts.get()));
        assets.interface_fonts[i].emplace(std::move(font));
    }
    return PhaseOutcome::go_on;
}

// ---- 21

Result<PhaseOutcome> loadingScreenAndStars(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    run.release.made(ReleaseStep::loading_screen);
    OBR_TRY_VOID(showLoading(run, in, assets, std::nullopt));
    OBR_TRY_VOID(showLoading(run, in, assets, 810));
    OBR_TRY(const formats::RgbPicture map, loadGamePicture(in, f::star_map));
    if (map.width != engine::star_map_side || map.height != engine::star_map_side) return core::Error::WrongSize;
    run.release.made(ReleaseStep::model_arena);
    assets.scene = std::make_unique<engine::SpaceScene>();
    assets.scene->original_look = in.options->original ? 1 : 0;
    OBR_TRY_VOID(engine::fillStarField(*assets.scene, allocatorOf(run), {map.pixels, map.width, map.height}));
    engine::scatterDust(*assets.scene, assets.random);
    engine::setDefaultLights(*assets.scene);
    return PhaseOutcome::go_on;
}

// ---- 22

Result<void> spaceBackdrop(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    engine::MaterialManager& pictures = in.data->pictures;
    core::Allocator& allocator = allocatorOf(run);
    OBR_TRY_VOID(engine::loadSunBillboards(*assets.scene, pictures, f::sun_layers, f::sun_flares, in.options->original));
    OBR_TRY(const formats::RgbPicture reference, loadGamePicture(in, f::sky_reference));
    assets.sky = std::make_unique<engine::SkyBackdrop>();
    OBR_TRY_VOID(engine::buildSkyBand(*assets.sky, allocator, {reference.pixels, reference.width, reference.height}));
    OBR_TRY(const engine::TextureImage* nebula, engine::requireMaterialImage(pictures, f::nebula));
    OBR_TRY_VOID(engine::buildNebulaPatches(*assets.sky, *assets.scene, allocator, nebula));
    return {};
}

Result<void> hudSprites(const AssetPhaseInputs& in, AssetRun& assets) {
    OBR_TRY(core::Bytes file, formats::readGameFile(gameFiles(in), f::hud_sprites));
    OBR_TRY(formats::SpriteSet set, formats::openSpriteSet(std::move(file)));
    assets.hud_sprites.emplace(std::move(set));
    assets.hud_palette.reset();
    if (assets.hud_sprites->block_count >= 120) {
        const formats::SpriteBlock block = formats::spriteShape(*assets.hud_sprites, 119);
        if (block.kind == formats::SpriteBlockKind::palette && block.bytes.size() == 768) {
            std::array<std::uint8_t, 768> palette{};
            std::copy(block.bytes.begin(), block.bytes.end(), palette.begin());
            assets.hud_palette = palette;
        }
    }
    return {};
}

Result<void> radarQuad(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    OBR_TRY(const engine::TextureImage* radar, engine::requireMaterialImage(in.data->pictures, f::radar_picture));
    core::Allocator& allocator = allocatorOf(run);
    OBR_TRY(engine::Mesh quad, engine::initMesh(allocator, {1, 4, 4, 1}));
    if (!engine::allocateSlice(allocator, quad.uvs, 4) || !engine::allocateSlice(allocator, quad.vertex_colours, 4)) {
        engine::deinitMesh(quad, allocator);
        return core::Error::OutOfMemory;
    }
    constexpr std::array<engine::Uv, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (std::uint16_t i = 0; i < 4; ++i) {
        quad.indices[i] = i;
        quad.uvs[i] = corners[i];
        quad.vertex_colours[i] = {0, 0, 0, 0.75f};
    }
    quad.polygons[0] = {0, 0, 0, 4};
    quad.material_runs[0] = {{radar, 2}, {}, 1, engine::drawingSettings(0x20000, 1, 3), 0};
    assets.radar_quad = quad;
    return {};
}

Result<PhaseOutcome> backdropAndModels(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    OBR_TRY_VOID(spaceBackdrop(run, in, assets));
    OBR_TRY_VOID(showLoading(run, in, assets, std::nullopt));
    engine::MaterialManager& pictures = in.data->pictures;
    core::Allocator& allocator = allocatorOf(run);
    run.release.made(ReleaseStep::model_library);
    OBR_TRY_VOID(engine::buildGlowFlares(assets.glow_flares, allocator, pictures, f::glow_heads, f::glow_fins));
    assets.glow_flares_made = true;
    std::vector<engine::GunFlashRequest> guns;
    for (const mods::ModGun& gun : in.data->definitions.guns.entries)
        guns.push_back({gun.head.name, gun.flash ? std::optional<std::string_view>(*gun.flash) : std::nullopt, gun.base,
                        gun.flash_size});
    OBR_TRY_VOID(engine::buildGunFlashes(assets.gun_flashes, allocator, pictures, guns,
                                         {f::glow_heads, f::glow_fins, f::gun_flash_sheet}, in.options->original));
    assets.model_flares.glow_flares = &assets.glow_flares;
    assets.model_flares.gun_flashes = &assets.gun_flashes;
    OBR_TRY_VOID(radarQuad(run, in, assets));
    OBR_TRY_VOID(hudSprites(in, assets));
    for (std::size_t i = 0; i < f::library_lights.size(); ++i) {
        OBR_TRY(assets.library_lights[i], engine::requireMaterialImage(pictures, f::library_lights[i]));
    }
    // Ship models loaded from here on find their pictures in the run's picture cache.
    assets.model_loader = std::make_unique<engine::GameModelLoader>(allocator, nullptr, &pictures);
    return PhaseOutcome::go_on;
}

// ---- 23, the World's half

void inheritModGuns(engine::World& world, const mods::ModDefinitions& definitions) {
    for (std::size_t i = 0; i < definitions.guns.entries.size(); ++i) {
        const mods::ModGun& gun = definitions.guns.entries[i];
        if (i >= mods::mod_gun_capacity) {
            core::logMessage(core::LogLevel::warning, "guns",
                             fmt::format("{}: the gun is left out: the gun table has room for {} mods' guns",
                                         gun.head.name, mods::mod_gun_capacity));
            continue;
        }
        const engine::GunTableRow& base = world.gun_table[(gun.base & 0x0F) + 1u];
        engine::GunTableRow& row = world.gun_table[16 + i];
        row.kind = base.kind;
        row.bank_sound = base.bank_sound;
        row.shot_life = base.shot_life;
        row.shot_speed = base.shot_speed;
    }
}

// Each mods' missile takes the rows of its base; one past the tables is left out.
void inheritModMissiles(engine::World& world, engine::MissileTables& tables, const mods::ModDefinitions& definitions) {
    for (std::size_t i = 0; i < definitions.missiles.entries.size(); ++i) {
        const mods::ModMissile& missile = definitions.missiles.entries[i];
        if (i >= mods::mod_missile_capacity || !engine::addModMissile(world, tables, missile.base)) {
            core::logMessage(core::LogLevel::warning, "missiles",
                             fmt::format("{}: the missile is left out: the missile tables have room for {} mods' missiles",
                                         missile.head.name, mods::mod_missile_capacity));
        }
    }
}

Result<void> modShotPictures(const AssetPhaseInputs& in, AssetRun& assets) {
    engine::ShotMeshes& shots = *assets.shots;
    shots.mod_shots.assign(in.data->definitions.guns.entries.size(), nullptr);
    for (std::size_t i = 0; i < in.data->definitions.guns.entries.size(); ++i) {
        const mods::ModGun& gun = in.data->definitions.guns.entries[i];
        if (!gun.shot) continue;
        OBR_TRY(engine::TextureImage * picture, engine::loadMaterialImage(in.data->pictures, *gun.shot, std::nullopt));
        if (!picture) {
            core::logMessage(core::LogLevel::warning, "guns",
                             fmt::format("{}: the gun's shot {} is left out: the mod has no picture of that name",
                                         gun.head.name, *gun.shot));
            continue;
        }
        shots.mod_shots[i] = picture;
    }
    return {};
}

Result<void> worldHalf(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    core::Allocator& allocator = allocatorOf(run);
    assets.world = engine::allocateWorld(allocator);
    if (!assets.world) return core::Error::OutOfMemory;
    run.release.made(ReleaseStep::world);
    engine::World& world = *assets.world;
    world.player_slot = 0;
    world.player_ship_count = 1;
    engine::resetObjectSlots(world, assets.random);
    inheritModGuns(world, in.data->definitions);
    assets.missile_tables = std::make_unique<engine::MissileTables>();
    engine::resetMissileTables(world, *assets.missile_tables);
    inheritModMissiles(world, *assets.missile_tables, in.data->definitions);
    if (in.data->stats) engine::buildGunTable(world, *assets.missile_tables, {in.data->stats->guns, in.data->stats->missiles});
    if (in.data->player_ship) world.loadout_ships[world.player_slot] = {std::int32_t(*in.data->player_ship), 1};
    assets.shots = std::make_unique<engine::ShotMeshes>();
    OBR_TRY_VOID(engine::buildShotMeshes(*assets.shots, allocator, in.data->pictures, f::shot_pictures, f::beam_tubes));
    const Result<void> mod_shots = modShotPictures(in, assets);
    if (!mod_shots) {
        engine::releaseShotMeshes(*assets.shots, allocator);
        return mod_shots.error();
    }
    world.shot_meshes = assets.shots.get();
    world.every_shot_light = in.options->shot_lights ? 1 : 0;
    return {};
}

// ---- 24

Result<void> explosionsAndParticles(engine::RunContext& run, const AssetPhaseInputs& in, EffectRecords& fx) {
    engine::MaterialManager& pictures = in.data->pictures;
    core::Allocator& allocator = allocatorOf(run);
    std::size_t at = 0;
    for (std::string_view name : f::bang_frames) {
        OBR_TRY(fx.explosion_pictures[at++], engine::requireMaterialImage(pictures, name));
    }
    for (std::string_view name : f::explosion_pictures) {
        OBR_TRY(fx.explosion_pictures[at++], engine::requireMaterialImage(pictures, name));
    }
    const engine::TextureImage* ring3 = fx.explosion_pictures[18];
    const engine::TextureImage* shield = fx.explosion_pictures[19];
    run.release.made(ReleaseStep::explosions);
    for (std::size_t level = 0; level < 2; ++level) {
        OBR_TRY(fx.explosion_meshes[level][0], engine::buildDomeMesh(allocator, engine::explosion_domes[level], ring3));
        const auto bubble = engine::explosion_bubbles[level];
        OBR_TRY(fx.explosion_meshes[level][1], engine::buildSphereMesh(allocator, bubble[0], bubble[1], shield));
    }
    const bool plain = look(in, OriginalLook::plain_explosions);
    run.release.made(ReleaseStep::particle_pools_1);
    for (std::size_t pool = 0; pool < 6; ++pool) {
        const engine::ParticleSpec& spec = engine::particle_specs[pool < 3 ? 0 : pool < 5 ? 1 : 2];
        OBR_TRY(engine::ParticlePool made, engine::buildParticlePool(allocator, pictures, spec, plain ? 0 : 1));
        fx.particle_pools.push_back(std::move(made));
    }
    run.release.made(ReleaseStep::shock_rings);
    for (std::size_t k = 0; k < f::shock_rings.size(); ++k) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, f::shock_rings[k]));
        OBR_TRY(fx.shock_rings[k], engine::buildShockRing(allocator, plain ? 8 : 32, picture));
    }
    return {};
}

Result<void> trailsAndJump(engine::RunContext& run, const AssetPhaseInputs& in, EffectRecords& fx) {
    engine::MaterialManager& pictures = in.data->pictures;
    core::Allocator& allocator = allocatorOf(run);
    for (std::string_view name : {f::missile_trail, f::shield_picture, f::explosion_pictures[4]}) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, name));
        fx.pictures.push_back(picture);
    }
    for (int i = 0; i < 3; ++i) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, f::beam_picture));
        fx.pictures.push_back(picture);
    }
    OBR_TRY(const engine::TextureImage* trail, engine::requireMaterialImage(pictures, f::jump_trail));
    OBR_TRY(const engine::TextureImage* flare, engine::requireMaterialImage(pictures, f::jump_flare));
    OBR_TRY(const engine::TextureImage* tunnel, engine::requireMaterialImage(pictures, f::shield_picture));
    for (std::string_view name : f::jump_lights) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, name));
        fx.pictures.push_back(picture);
    }
    run.release.made(ReleaseStep::jump_effect);
    OBR_TRY(fx.jump_meshes[0], engine::buildJumpFlare(allocator, flare));
    OBR_TRY(fx.jump_meshes[1], engine::buildTrailMesh(allocator, trail, 0));
    OBR_TRY(fx.jump_meshes[2], engine::buildTrailMesh(allocator, trail, 1));
    OBR_TRY(fx.jump_meshes[3], engine::buildJumpTunnel(allocator, tunnel));
    return {};
}

Result<void> markersBeamsShields(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets, EffectRecords& fx) {
    engine::MaterialManager& pictures = in.data->pictures;
    core::Allocator& allocator = allocatorOf(run);
    OBR_TRY(const engine::TextureImage* atmosphere, engine::requireMaterialImage(pictures, f::atmosphere));
    fx.pictures.push_back(atmosphere);
    for (std::string_view name : f::shared_pictures) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, name));
        fx.pictures.push_back(picture);
    }
    run.release.made(ReleaseStep::decoys);
    fx.library.emplace(gameFiles(in), *assets.model_loader, formats::MeshOptions{});
    fx.decoy = fx.library->mountLibraryModel(f::decoy_model);
    OBR_TRY(const engine::TextureImage* ring, engine::requireMaterialImage(pictures, f::target_ring));
    run.release.made(ReleaseStep::target_ring);
    OBR_TRY(fx.target_ring, engine::buildTargetRing(allocator, ring));
    run.release.made(ReleaseStep::bracket_box);
    OBR_TRY(fx.bracket_box, engine::buildBracketBox(allocator));
    std::array<const engine::TextureImage*, 5> chase{};
    for (std::size_t i = 0; i < f::chase_markers.size(); ++i) {
        OBR_TRY(chase[i], engine::requireMaterialImage(pictures, f::chase_markers[i]));
    }
    struct Marker {
        const engine::TextureImage* picture;
        float side, drop;
        engine::GlowColour tint;
    };
    const std::array<Marker, 5> markers{{{chase[0], 600, 0, {}},
                                         {chase[0], 600, 0, {{0.5f, 0.5f, 0.5f, 1}, true}},
                                         {chase[0], 600, 0, {{1, 1, 1, 1}, true}},
                                         {chase[2], 200, 400, {}},
                                         {chase[4], 200, 400, {}}}};
    run.release.made(ReleaseStep::chase_markers);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        OBR_TRY(fx.chase_markers[i], engine::buildGlowQuad(allocator, markers[i].side, markers[i].drop, markers[i].picture, markers[i].tint));
    }
    run.release.made(ReleaseStep::beam_slots);
    for (std::size_t k = 0; k < fx.beam_slots.size(); ++k) {
        OBR_TRY(const engine::TextureImage* picture,
                engine::requireMaterialImage(pictures, f::beam_slot_pictures[k == 0 ? 0 : 1]));
        OBR_TRY_VOID(engine::buildBeamSlot(fx.beam_slots[k], allocator, k, picture));
    }
    OBR_TRY(const engine::TextureImage* shield, engine::requireMaterialImage(pictures, f::shield_picture));
    OBR_TRY(const engine::TextureImage* field, engine::requireMaterialImage(pictures, f::force_field));
    fx.pictures.push_back(field);
    run.release.made(ReleaseStep::shields);
    for (std::size_t i = 0; i < engine::shield_spheres.size(); ++i) {
        OBR_TRY(fx.shield_spheres[i], engine::buildSphereMesh(allocator, engine::shield_spheres[i][0], engine::shield_spheres[i][1], shield));
    }
    fx.shield_distances = engine::shieldDistances(in.data->device.geometry_detail);
    return {};
}

Result<void> asteroidsAndWarps(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets, EffectRecords& fx) {
    engine::MaterialManager& pictures = in.data->pictures;
    core::Allocator& allocator = allocatorOf(run);
    OBR_TRY(const engine::TextureImage* rock, engine::requireMaterialImage(pictures, f::far_asteroid));
    run.release.made(ReleaseStep::warp_effects);
    OBR_TRY(fx.far_asteroid, engine::buildFarAsteroidMesh(allocator, rock));
    fx.far_asteroids = engine::scatterFarAsteroids(assets.random, engine::farAsteroidCount(in.data->device.geometry_detail));
    OBR_TRY(const engine::TextureImage* bang, engine::requireMaterialImage(pictures, f::planet_bang));
    const std::array<float, 10> sizes = engine::planetBangSizes(assets.random);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        OBR_TRY(fx.planet_bangs[i], engine::buildQuadMesh(allocator, false, sizes[i], sizes[i]));
        fx.planet_bangs[i].material_runs[0] = {{bang, 2}, {}, 2, engine::drawingSettings(0x10000, 1, 1), 0};
    }
    for (std::string_view name : f::warp_pictures) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, name));
        fx.pictures.push_back(picture);
    }
    fx.tunnel_counts = engine::tunnelCounts(in.data->device.geometry_detail);
    run.release.made(ReleaseStep::library_models);
    for (std::string_view name : f::library_model_pictures) {
        OBR_TRY(const engine::TextureImage* picture, engine::requireMaterialImage(pictures, name));
        fx.pictures.push_back(picture);
    }
    return {};
}

Result<PhaseOutcome> effects(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    OBR_TRY_VOID(showLoading(run, in, assets, std::nullopt));
    EffectRecords& fx = assets.effects;
    OBR_TRY_VOID(explosionsAndParticles(run, in, fx));
    OBR_TRY_VOID(trailsAndJump(run, in, fx));
    OBR_TRY_VOID(markersBeamsShields(run, in, assets, fx));
    OBR_TRY_VOID(asteroidsAndWarps(run, in, assets, fx));
    return PhaseOutcome::go_on;
}

void freeMeshes(std::span<engine::Mesh> meshes, core::Allocator& allocator) { engine::releaseGunMeshes(meshes, allocator); }

void installReleases(engine::RunContext& run, AssetRun& assets) {
    auto& r = run.release;
    core::Allocator** allocator = &run.records.allocator;
    const auto a = [allocator]() -> core::Allocator& { return *allocator ? **allocator : core::heapAllocator(); };
    EffectRecords& fx = assets.effects;
    r.setRelease(ReleaseStep::library_models, [&fx] { fx.pictures.clear(); });
    r.setRelease(ReleaseStep::warp_effects, [&fx, a] {
        engine::deinitMesh(fx.far_asteroid, a());
        fx.far_asteroid = {};
        fx.far_asteroids.clear();
        freeMeshes(fx.planet_bangs, a());
    });
    r.setRelease(ReleaseStep::shields, [&fx, a] { freeMeshes(fx.shield_spheres, a()); });
    r.setRelease(ReleaseStep::beam_slots, [&fx, a] {
        for (engine::BeamSlot& slot : fx.beam_slots) engine::releaseBeamSlot(slot, a());
    });
    r.setRelease(ReleaseStep::chase_markers, [&fx, a] {
        for (engine::GlowQuad& marker : fx.chase_markers) {
            engine::deinitMesh(marker.mesh, a());
            marker = {};
        }
    });
    r.setRelease(ReleaseStep::bracket_box, [&fx, a] {
        engine::deinitMesh(fx.bracket_box, a());
        fx.bracket_box = {};
    });
    r.setRelease(ReleaseStep::target_ring, [&fx, a] {
        engine::deinitMesh(fx.target_ring, a());
        fx.target_ring = {};
    });
    r.setRelease(ReleaseStep::decoys, [&fx] {
        fx.decoy = {};
        fx.library.reset();
    });
    r.setRelease(ReleaseStep::jump_effect, [&fx, a] { freeMeshes(fx.jump_meshes, a()); });
    r.setRelease(ReleaseStep::shock_rings, [&fx, a] { freeMeshes(fx.shock_rings, a()); });
    r.setRelease(ReleaseStep::particle_pools_1, [&fx] {
        engine::releaseParticlePools(fx.particle_pools);
        fx.particle_pools.clear();
    });
    r.setRelease(ReleaseStep::explosions, [&fx, a] {
        for (auto& level : fx.explosion_meshes) freeMeshes(level, a());
    });
    r.setRelease(ReleaseStep::world, [&assets, a] {
        if (assets.world) engine::freeGameWorld(assets.world);
        assets.world = nullptr;
        assets.missile_tables.reset();
        if (assets.shots) engine::releaseShotMeshes(*assets.shots, a());
        assets.shots.reset();
    });
    r.setRelease(ReleaseStep::model_library, [&assets, a] {
        assets.model_loader.reset();
        assets.hud_sprites.reset();
        assets.hud_palette.reset();
        engine::deinitMesh(assets.radar_quad, a());
        assets.radar_quad = {};
        assets.model_flares = {};
        engine::releaseGunFlashes(assets.gun_flashes, a());
        if (assets.glow_flares_made) freeMeshes(assets.glow_flares, a());
        assets.glow_flares_made = false;
    });
    r.setRelease(ReleaseStep::model_arena, [&assets, a] {
        if (assets.sky) engine::releaseSkyBackdrop(*assets.sky, a());
        assets.sky.reset();
        if (assets.scene) engine::releaseStarField(*assets.scene, a());
        assets.scene.reset();
    });
    r.setRelease(ReleaseStep::loading_screen, [&assets] { assets.loading_picture = {}; });
    r.setRelease(ReleaseStep::outline_fonts, [&assets] {
        for (auto& font : assets.interface_fonts) font.reset();
        assets.outline_fonts.reset();
    });
    r.setRelease(ReleaseStep::outline_font_library, [&assets] { assets.rasterizer.reset(); });
}

}  // namespace

Result<void> redrawLoadingScreen(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets) {
    return showLoading(run, in, assets, std::nullopt);
}

AssetRun::AssetRun() = default;
AssetRun::~AssetRun() = default;

void installAssetPhases(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets,
                        SoundPhaseInputs& sound_inputs) {
    sound_inputs.input_state = [&in, &assets](engine::RunContext&) { return inputState(in, assets); };
    slot(run, RunPhase::intro_and_fonts) = [&in, &assets](engine::RunContext& r) { return introAndFonts(r, in, assets); };
    slot(run, RunPhase::loading_screen) = [&in, &assets](engine::RunContext& r) {
        return loadingScreenAndStars(r, in, assets);
    };
    slot(run, RunPhase::backdrop_and_models) = [&in, &assets](engine::RunContext& r) {
        return backdropAndModels(r, in, assets);
    };
    // The controller, radio and sound banks' half of the phase runs after the World's, when it is there.
    engine::RunPhaseFn other = std::move(slot(run, RunPhase::world_and_controller));
    slot(run, RunPhase::world_and_controller) = [&in, &assets, other = std::move(other)](engine::RunContext& r) -> Result<PhaseOutcome> {
        OBR_TRY_VOID(worldHalf(r, in, assets));
        if (other) return other(r);
        return PhaseOutcome::go_on;
    };
    slot(run, RunPhase::effects) = [&in, &assets](engine::RunContext& r) { return effects(r, in, assets); };
    installReleases(run, assets);
}

}  // namespace startup
