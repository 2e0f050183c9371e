// The meshes the guns draw for a whole run, made at start-up: the flare meshes (a head-on square
// with three fins) of the models' glows and the guns' muzzle flashes, the shots' bodies with
// their far meshes, and the 18 shot types' slots with the two beam tubes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/scene/node_draw_record.h"
#include "formats/model_library.h"

namespace engine {

struct TextureImage;
struct MaterialManager;

struct FlareSize {
    float x = 1, y = 1, z = 1;
};
// A head-on square (±x, ±y, 0) of `head`, then three fins 60 degrees apart around the depth axis,
// 2 units wide scaled by the size, from depth 0 to z, of `fin`.
Result<Mesh> buildFlareMesh(core::Allocator& allocator, const FlareSize& size, const MaterialSettings& settings,
                            const TextureImage* head, const TextureImage* fin);
// Every mesh of a block of flares; twice frees nothing twice.
void releaseGunMeshes(std::span<Mesh> flares, core::Allocator& allocator);

// ---- the models' glows and the guns' flashes

inline constexpr std::size_t glow_kind_count = 7;
// Glow kind k + 1 from head-on picture k and fin picture k: flares of size 1 with corner texture
// coordinates, drawn 10 units nearer than their depth. On an error none is left.
Result<void> buildGlowFlares(std::span<Mesh, glow_kind_count> flares, core::Allocator& allocator,
                             MaterialManager& manager, std::span<const std::string_view, glow_kind_count> heads,
                             std::span<const std::string_view, glow_kind_count> fins);

// One gun of a mod: the flash picture it names, if any, and what sizes the flash.
struct GunFlashRequest {
    std::string_view gun;  // its name for the log
    std::optional<std::string_view> picture;
    std::uint8_t base = 0;  // the game gun's index it is built on
    std::optional<float> flash_size;
};
struct GunFlash {
    Mesh mesh;
    std::array<float, 3> hue{1, 1, 1};
    float length = 0;
    bool built = false;
};
struct GunFlashes {
    std::array<Mesh, 3> built_in;
    std::vector<GunFlash> mods;  // one a mod gun, in the mods' gun order
    std::array<std::array<float, 3>, 3> hues{};
    std::array<std::uint8_t, 2> look{};  // the game's own look; the second sizes every mod flash small
};
// The flash's size: small (60, 60, 600) in the game's own look or for most guns, large
// (400, 400, 1200) on the big guns 11 to 14; a flash size scales it to that length.
FlareSize gunFlashSize(std::uint8_t base, std::optional<float> flash_size, bool small_only);
// The mods' flashes (a missing picture is left out with a warning), then the three built-in
// ones. ImageMissing for a built-in picture, the loader's errors, OutOfMemory; on an error
// every flash made is freed.
struct GunFlashPictures {
    std::span<const std::string_view, glow_kind_count> heads;  // flash 0 takes kind 3's, flash 2 kind 7's
    std::span<const std::string_view, glow_kind_count> fins;
    std::string_view sheet;  // flash 1's, loaded twice
};
Result<void> buildGunFlashes(GunFlashes& flashes, core::Allocator& allocator, MaterialManager& manager,
                             std::span<const GunFlashRequest> mod_guns, const GunFlashPictures& names,
                             bool original_look);
void releaseGunFlashes(GunFlashes& flashes, core::Allocator& allocator);

// The glow flares and gun flashes the run made, handed to the ship types' models; neither is
// owned here.
struct ModelFlareSet final : formats::ModelFlares {
    const std::array<Mesh, glow_kind_count>* glow_flares = nullptr;
    const GunFlashes* gun_flashes = nullptr;
};

// One shot type's meshes and levels of detail; `lod_count` meshes are owned.
struct ShotSlot {
    std::array<Mesh, 2> meshes;
    std::array<LodLevel, 2> lods{};
    std::uint8_t lod_count = 0;
};
struct ShotShape {
    float half_width = 0, half_height = 0, length = 0;
    float near_distance = 0, far_distance = 0;
    std::uint16_t flag = 0;
};
// The body (two crossed quads along the depth axis; style 1 adds two diamonds across it at
// start × length and 0.85 × length) up to the near distance, then its upright quad alone up to
// the far distance.
Result<void> buildShotMesh(ShotSlot& slot, core::Allocator& allocator, const TextureImage* picture,
                           const ShotShape& shape, float start_factor, std::uint8_t style);
// The slot's meshes, as many as its levels say; twice frees nothing twice.
void releaseShotSlot(ShotSlot& slot, core::Allocator& allocator);

// A beam's pair of meshes; twice frees nothing twice.
void releaseMeshPair(std::array<Mesh, 2>& pair, core::Allocator& allocator);

inline constexpr std::size_t shot_type_count = 18;
inline constexpr std::size_t shot_picture_count = 8;

// The shots' meshes the World draws from for the whole run.
struct ShotMeshes {
    std::array<ShotSlot, shot_type_count> slots;
    std::array<Mesh, 2> beam_tubes;  // the ion cannon's, then the laser's
    std::array<const TextureImage*, shot_picture_count> pictures{};
    std::array<std::uint64_t, 3> reserved{};
    std::vector<const TextureImage*> mod_shots;  // one a mod gun; null when it has none
};

// Loads the eight shot pictures and the two tubes' pictures (by the names given) and builds every
// slot and the tubes. ImageMissing, the loader's errors, OutOfMemory; on an error everything
// built so far is freed.
Result<void> buildShotMeshes(ShotMeshes& shots, core::Allocator& allocator, MaterialManager& manager,
                             std::span<const std::string_view, shot_picture_count> pictures,
                             std::span<const std::string_view, 2> tube_pictures);
void releaseShotMeshes(ShotMeshes& shots, core::Allocator& allocator);

}  // namespace engine
