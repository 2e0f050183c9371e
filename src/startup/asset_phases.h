// The start-up's pictures, fonts and meshes between the sound output and the force-feedback
// effects: the input state's key names and default.txt; the intro movies, the outline font library
// and the interface's two fonts; the loading screen and the sky's stars and dust; the space
// backdrop, the glow flares and gun flashes, the radar quad and the HUD sprite set; the World with
// the gun table and the shots' meshes; and the effects' records. Each phase fills its slot, marks
// what it made on the run's release list and lets go of what it made when it fails.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/controls/key_names.h"
#include "engine/draw2d/glyph_rasterizer.h"
#include "engine/draw2d/outline_font.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/kelvane/scene/effect_meshes.h"
#include "engine/kelvane/scene/gun_meshes.h"
#include "engine/kelvane/scene/space_backdrop.h"
#include "engine/kelvane/scene/space_effects.h"
#include "engine/kelvane/scene/space_scene.h"
#include "formats/font.h"
#include "formats/loading_screen.h"
#include "formats/model_library.h"
#include "formats/sprite.h"
#include "mods/mod_list.h"

namespace engine {
struct RunContext;
struct World;
struct MissileTables;
class GameModelLoader;
}  // namespace engine

namespace startup {

struct Options;
struct GameData;
struct SoundPhaseInputs;

// Plays one intro movie; gives whether the run goes on (false: the window closed during it).
using MoviePlayer = std::function<Result<bool>(std::string_view movie)>;

// The effects' records, made by the last of these phases.
struct EffectRecords {
    std::array<const engine::TextureImage*, 21> explosion_pictures{};  // the 16 frames, then five more
    std::array<std::array<engine::Mesh, 2>, 2> explosion_meshes;      // level 0, 1: dome, bubble
    std::vector<engine::ParticlePool> particle_pools;
    std::array<engine::Mesh, 5> shock_rings;
    std::array<engine::Mesh, 4> jump_meshes;  // flare, narrow trail, wide trail, tunnel
    std::array<float, 3> jump_hue{1, 1, 1};
    engine::Mesh target_ring;
    engine::Mesh bracket_box;
    std::array<engine::GlowQuad, 5> chase_markers;
    std::array<engine::BeamSlot, 5> beam_slots;
    std::array<engine::Mesh, 7> shield_spheres;
    std::array<float, 6> shield_distances{};
    std::optional<formats::ModelLibrary> library;  // the library models' context
    formats::LibraryEntry decoy;
    engine::Mesh far_asteroid;
    std::vector<engine::FarAsteroid> far_asteroids;
    std::array<engine::Mesh, 10> planet_bangs;
    std::array<std::uint64_t, 2> tunnel_counts{};
    std::vector<const engine::TextureImage*> pictures;  // every further picture the records hold
};

// What these phases hold for the rest of the run.
struct AssetRun {
    AssetRun();
    AssetRun(const AssetRun&) = delete;
    AssetRun& operator=(const AssetRun&) = delete;
    ~AssetRun();

    engine::KeyNameTable key_names{};
    std::optional<core::Bytes> default_text;
    std::optional<engine::GlyphRasterizer> rasterizer;
    std::unique_ptr<engine::OutlineFontCache> outline_fonts;
    std::array<std::optional<formats::Font>, 2> interface_fonts;
    formats::LoadingScreenPicture loading_picture;
    std::uint64_t scripts_previous_frame_ns = 0;
    engine::RandomState random{engine::run_random_start};  // the run's first random state
    std::unique_ptr<engine::SpaceScene> scene;
    std::unique_ptr<engine::SkyBackdrop> sky;
    std::array<engine::Mesh, engine::glow_kind_count> glow_flares;
    bool glow_flares_made = false;
    engine::GunFlashes gun_flashes;
    engine::ModelFlareSet model_flares;  // both of them, for the ship types' models
    engine::Mesh radar_quad;
    std::optional<formats::SpriteSet> hud_sprites;
    std::optional<std::array<std::uint8_t, 768>> hud_palette;
    std::array<const engine::TextureImage*, 2> library_lights{};  // newflare, newlight
    std::unique_ptr<engine::GameModelLoader> model_loader;
    engine::World* world = nullptr;
    std::unique_ptr<engine::MissileTables> missile_tables;  // the World's missile tables look into it
    std::unique_ptr<engine::ShotMeshes> shots;
    EffectRecords effects;
};

struct AssetPhaseInputs {
    const Options* options = nullptr;
    GameData* data = nullptr;
    const std::optional<mods::ModList>* mod_list = nullptr;
    std::filesystem::path game_folder_path;
    MoviePlayer play_movie;                         // none: the movies are passed over
    engine::KeyNameSource key_name_source = nullptr;  // none: the keyboard layout's
};

// Fills the phases intro_and_fonts to effects, the World's half of world_and_controller (before
// whatever the slot already holds), the input state's half of the sound phase, and the releases
// of what they make. `in` and `assets` outlive the run.
void installAssetPhases(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets,
                        SoundPhaseInputs& sound_inputs);

// Draws the loading screen again, without a caption: the later phases' redraws between steps.
Result<void> redrawLoadingScreen(engine::RunContext& run, const AssetPhaseInputs& in, AssetRun& assets);

}  // namespace startup
