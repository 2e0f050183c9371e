// The model loader of the world: a ship's SHP model read through the game files (a mod's copy
// first) and its parts' levels of detail built into meshes. It is the ShipModelLoader that the
// model library and the ship types' assets load through, and the sub-model loader that model
// instances find the models of their gun and pod points with.
#pragma once
#include <optional>
#include <string_view>

#include "core/allocator.h"
#include "engine/game/model_instance.h"
#include "formats/model_library.h"

namespace engine {

class GameModelLoader final : public formats::ShipModelLoader {
public:
    explicit GameModelLoader(core::Allocator& allocator = core::heapAllocator()) : allocator_(&allocator) {}
    Result<formats::LoadedShipModel> loadShipModel(const formats::GameFiles& files, std::string_view name,
                                                   formats::MeshOptions options) override;

private:
    core::Allocator* allocator_;
};

// Builds each part's meshes, one per level of detail: triangles over the level's vertices, runs of
// faces that share a material, face planes from the stored normals. Errors: OutOfMemory, and
// TooLarge for a level of more than 65,536 vertices.
Result<std::unique_ptr<ModelRenderData>> buildModelRenderData(core::Allocator& allocator, const formats::ShpModel& model);

// Finds carried models in a model library, so they are read once and shared.
class LibrarySubModels final : public SubModelLoader {
public:
    explicit LibrarySubModels(formats::ModelLibrary& library) : library_(&library) {}
    std::optional<LoadedModel> loadSubModel(std::string_view file_name) override;

private:
    formats::ModelLibrary* library_;
};

}  // namespace engine
