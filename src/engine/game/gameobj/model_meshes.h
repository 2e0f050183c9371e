// Model meshes: the one builder that turns an SHP model into what the renderer draws. Every part
// gets one Mesh per level of detail with its surfaces and their textures, vertex light colours
// baked from the model's steady lights and, for a model that can cloak, the two mesh sets drawn
// while it cloaks. The textures its materials name are imported into the run's MaterialManager
// first, their pictures prepared on worker threads. A failed build frees all it made; textures
// already stored stay with the manager, which shares them with every model naming them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "formats/shp.h"

namespace engine {

struct ModelBuildOptions {
    std::uint8_t extras = 0;           // bit 0: light maps, the shading of face kinds 6 and 7 and the flag of kinds 7 and 8
    std::int8_t texture_variant = 0;   // 0 plain names; -2 the red copies ('r'); 1 the green ones ('g')
    std::uint16_t caller_word = 0;     // the callers' own; not read here
    bool whole_model_lights = false;   // a light is baked only where it reaches all of its lighting group
};

// Builds the model's meshes; `manager` null builds them without textures. Errors: OutOfMemory,
// CornerOutOfRange, TooManySurfaces, ImageMissing, TooLarge for a level of more than 65,536
// vertices (its vertex numbers are 16-bit), and those of the mods' texture import.
Result<std::unique_ptr<ModelRenderData>> buildModelMeshes(core::Allocator& allocator, MaterialManager* manager,
                                                          const formats::ShpModel& model, const ModelBuildOptions& options);

// The texture of a material under the build's variant; logs "Could not find image <name>" (the
// variant's letter before the name) and gives ImageMissing when it is found nowhere.
Result<TextureImage*> findMaterialTexture(std::int8_t variant, MaterialManager& manager, std::string_view name);

// Puts `texture` into the manager's map under `key` (and its list of new textures when it keeps one).
Result<TextureImage*> storeTexture(MaterialManager& manager, std::string key, TextureImage texture);

}  // namespace engine
