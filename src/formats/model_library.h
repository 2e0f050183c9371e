// Models read once and shared: the model library (models by file name, mounted on first
// request) and each ship type's assets (its model, schematic, pictures and own library), made
// on first request. Building a model's meshes is the world's business; it comes in through
// ShipModelLoader. The beam effects' release stands beside them.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/game_files.h"
#include "formats/mission_lookup.h"
#include "formats/shp.h"
#include "formats/sprite.h"

namespace formats {

// A model's built meshes; the mesh builder's type derives from it.
class ModelMeshes {
public:
    virtual ~ModelMeshes() = default;
};

struct LoadedShipModel {
    ShpModel model;
    std::unique_ptr<ModelMeshes> meshes;
};

// Handed unchanged to the mesh builder.
struct MeshOptions {
    std::uint32_t flags = 0;
    std::uint8_t detail = 0;
};

class ShipModelLoader {
public:
    virtual ~ShipModelLoader() = default;
    // Reads `name` with readGameFile (a mod's copy first), reads it as SHP and builds its meshes.
    virtual Result<LoadedShipModel> loadShipModel(const GameFiles& files, std::string_view name, MeshOptions options) = 0;
};

// An entry of a library; all empty for a model that failed.
struct LibraryEntry {
    const ShpModel* model = nullptr;
    const ModelMeshes* meshes = nullptr;
    bool mounted = false;
};

class ModelLibrary {
public:
    ModelLibrary(GameFiles files, ShipModelLoader& loader, MeshOptions options)
        : files_(files), loader_(&loader), options_(options) {}

    // The entry of `name` (case-sensitive), loading it on first request; a model that fails is
    // logged once and stays the empty entry.
    LibraryEntry mountLibraryModel(std::string_view name);

private:
    struct NameHash {
        std::size_t operator()(const std::string& s) const;
    };
    GameFiles files_;
    ShipModelLoader* loader_;
    MeshOptions options_;
    // The library keeps its own copy of each name; null: the model failed.
    std::unordered_map<std::string, std::unique_ptr<LoadedShipModel>, NameHash> map_;
};

std::string formatModelNotMounted(std::string_view name, Error error);

// ---- ship types

constexpr std::uint32_t ship_type_slots = 988;

struct ShipTypeFiles {
    std::string model;      // empty: no model
    std::string schematic;  // empty: none
};

// A ship type that a mod adds, numbered 256 plus its index.
struct ModShipTypeFiles {
    std::string model;
    std::string schematic;
    std::uint32_t base_type = 0;
    std::array<std::string, 2> pictures;  // the two further pictures' names, empty when not named
};

// Which further pictures a mod's type has, and the number each one's replacements count from.
struct ShipTypePictureInfo {
    std::array<bool, 2> named{};
    std::array<std::uint32_t, 2> number{278, 252};
};

// The game's ship type table and the mods' added types.
class ShipTypeCatalog {
public:
    virtual ~ShipTypeCatalog() = default;
    virtual ShipTypeFiles gameShipType(std::uint32_t type) const = 0;  // type below 256
    virtual std::size_t modShipTypeCount() const = 0;
    virtual const ModShipTypeFiles& modShipType(std::size_t index) const = 0;
    virtual ShipTypePictureInfo shipTypeModelInfo(std::uint32_t type) const = 0;
};

// The run's glow flares and gun flashes, which every type's model draws its lights' glows and its
// guns' muzzle flashes with; the renderer's record derives from it.
class ModelFlares {
public:
    virtual ~ModelFlares() = default;
};

// What the cache hands to every type's assets and uses for their sprite sets.
struct ShipTypeShared {
    const SlotTexture* flare = nullptr;  // "newflare"
    const SlotTexture* light = nullptr;  // "newlight"
    std::optional<std::array<std::uint8_t, 768>> palette;
    const SpriteSet* sprite_set = nullptr;  // the further pictures' shared set
    bool mods_pictures = true;
    const ModelFlares* flares = nullptr;  // none: the types' models draw no glows or flashes
};

struct ShipTypeAssets {
    LoadedShipModel loaded;
    LibraryEntry model;
    const SlotTexture* flare = nullptr;
    const SlotTexture* light = nullptr;
    const ModelFlares* flares = nullptr;
    ModelLibrary library;  // the models that the type's model carries
    std::optional<SpriteSet> schematic_set;
    std::optional<ShapePictures> schematic;
    std::array<std::optional<ShapePictures>, 2> pictures;

    ShipTypeAssets(GameFiles files, ShipModelLoader& loader, MeshOptions options) : library(files, loader, options) {}
};

class ShipTypeAssetCache {
public:
    ShipTypeAssetCache(GameFiles files, ShipModelLoader& loader, MeshOptions options, const ShipTypeCatalog& catalog,
                       ShipTypeShared shared)
        : files_(files), loader_(&loader), options_(options), catalog_(&catalog), shared_(std::move(shared)) {}

    // The type's assets, made on first request; null when the type has no model or failed (once,
    // with a warning). Types from 988 up have no slot and give null.
    ShipTypeAssets* shipTypeAssets(std::uint32_t type);
    // Frees every type's assets.
    void release();

private:
    std::optional<ShipTypeFiles> filesOf(std::uint32_t type) const;
    std::optional<ShapePictures> loadSchematic(ShipTypeAssets& assets, const std::string& name);

    GameFiles files_;
    ShipModelLoader* loader_;
    MeshOptions options_;
    const ShipTypeCatalog* catalog_;
    ShipTypeShared shared_;
    std::array<std::unique_ptr<ShipTypeAssets>, ship_type_slots> slots_;
    std::bitset<1024> failed_;
};

// ---- beam effects

// One beam effect with its meshes; the renderer's type derives from it.
class BeamEffect {
public:
    virtual ~BeamEffect() = default;
};

class MeshReleaser {
public:
    virtual ~MeshReleaser() = default;
    // Frees the effect once no frame draws it (or at once when that can't be arranged).
    virtual void deferMeshRelease(std::unique_ptr<BeamEffect> effect) = 0;
};

struct BeamEffectList {
    std::vector<std::unique_ptr<BeamEffect>> effects;
    std::uint32_t counter = 0;
};

void releaseBeamEffects(BeamEffectList& list, MeshReleaser& releaser);

}  // namespace formats
