#include "formats/model_library.h"

#include <fmt/format.h>

#include <new>

#include "core/log.h"
#include "core/wyhash.h"

namespace formats {

using core::LogLevel;
using core::logMessage;

std::size_t ModelLibrary::NameHash::operator()(const std::string& s) const {
    return static_cast<std::size_t>(core::wyhash(std::string_view(s)));
}

std::string formatModelNotMounted(std::string_view name, Error error) {
    return fmt::format("the model {} is not mounted: {}", name, errorName(error));
}

LibraryEntry ModelLibrary::mountLibraryModel(std::string_view name) {
    auto entryOf = [](const std::unique_ptr<LoadedShipModel>& m) {
        return m ? LibraryEntry{&m->model, m->meshes.get(), true} : LibraryEntry{};
    };
    try {
        const std::string key(name);
        if (auto it = map_.find(key); it != map_.end()) return entryOf(it->second);
        std::unique_ptr<LoadedShipModel> loaded;
        auto result = loader_->loadShipModel(files_, name, options_);
        if (result) {
            loaded = std::make_unique<LoadedShipModel>(std::move(*result));
        } else {
            logMessage(LogLevel::warning, "library", formatModelNotMounted(name, result.error()));
        }
        return entryOf(map_.emplace(key, std::move(loaded)).first->second);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::optional<ShipTypeFiles> ShipTypeAssetCache::filesOf(std::uint32_t type) const {
    if (type < first_mod_ship_type) return catalog_->gameShipType(type);
    if (type - first_mod_ship_type >= catalog_->modShipTypeCount()) return std::nullopt;
    const ModShipTypeFiles& mod = catalog_->modShipType(type - first_mod_ship_type);
    ShipTypeFiles files{mod.model, {}};
    if (!mod.schematic.empty() && findFileByName(files_, mod.schematic)) {
        files.schematic = mod.schematic;
    } else if (mod.base_type < first_mod_ship_type) {
        files.schematic = catalog_->gameShipType(mod.base_type).schematic;
    }
    return files;
}

std::optional<ShapePictures> ShipTypeAssetCache::loadSchematic(ShipTypeAssets& assets, const std::string& name) {
    auto leftOut = [&](Error e) {
        logMessage(LogLevel::warning, "library", fmt::format("the schematic {} is left out: {}", name, errorName(e)));
        return std::nullopt;
    };
    auto bytes = readGameFile(files_, name);
    if (!bytes) return leftOut(bytes.error());
    auto set = openSpriteSet(std::move(*bytes));
    if (!set) return leftOut(set.error());
    checkSpriteShapes(*set, name);
    assets.schematic_set = std::move(*set);
    std::optional<core::ByteSpan> palette;
    if (shared_.palette) palette = core::ByteSpan(*shared_.palette);
    auto pictures = initShapePictures(*assets.schematic_set, palette, ShapeReplacementSource{files_.mods, name, 0, false});
    if (!pictures) return leftOut(pictures.error());
    return std::move(*pictures);
}

ShipTypeAssets* ShipTypeAssetCache::shipTypeAssets(std::uint32_t type) {
    // Only the types with a slot are ever made; anything else is no ship type of this run.
    if (type >= ship_type_slots) return nullptr;
    if (slots_[type]) return slots_[type].get();
    if (failed_[type]) return nullptr;
    const auto names = filesOf(type);
    if (!names || names->model.empty()) {
        failed_[type] = true;
        return nullptr;
    }
    auto fail = [&](Error e) -> ShipTypeAssets* {
        logMessage(LogLevel::warning, "library", fmt::format("ship type {} has no model: {}", type, errorName(e)));
        failed_[type] = true;
        return nullptr;
    };
    try {
        auto assets = std::make_unique<ShipTypeAssets>(files_, *loader_, options_);
        auto loaded = loader_->loadShipModel(files_, names->model, options_);
        if (!loaded) return fail(loaded.error());
        assets->loaded = std::move(*loaded);
        assets->model = LibraryEntry{&assets->loaded.model, assets->loaded.meshes.get(), true};
        assets->flare = shared_.flare;
        assets->light = shared_.light;
        assets->flares = shared_.flares;
        if (!names->schematic.empty()) assets->schematic = loadSchematic(*assets, names->schematic);
        if (type >= first_mod_ship_type && shared_.mods_pictures && shared_.sprite_set) {
            const ModShipTypeFiles& mod = catalog_->modShipType(type - first_mod_ship_type);
            const ShipTypePictureInfo info = catalog_->shipTypeModelInfo(type);
            std::optional<core::ByteSpan> palette;
            if (shared_.palette) palette = core::ByteSpan(*shared_.palette);
            for (std::size_t k = 0; k < 2; ++k) {
                if (mod.pictures[k].empty() || !info.named[k]) continue;
                auto pictures = initShapePictures(*shared_.sprite_set, palette,
                                                  ShapeReplacementSource{files_.mods, mod.pictures[k], info.number[k], false});
                if (!pictures) return fail(pictures.error());
                assets->pictures[k] = std::move(*pictures);
            }
        }
        slots_[type] = std::move(assets);
        return slots_[type].get();
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

void ShipTypeAssetCache::release() {
    for (auto& slot : slots_) slot.reset();
}

void releaseBeamEffects(BeamEffectList& list, MeshReleaser& releaser) {
    for (auto& effect : list.effects) releaser.deferMeshRelease(std::move(effect));
    list.effects.clear();
    list.effects.shrink_to_fit();
    list.counter = 0;
}

}  // namespace formats
