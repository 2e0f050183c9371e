// The model loader of the world: a ship's SHP model read through the game files (a mod's copy
// first) and its parts' levels of detail built into meshes. It is the ShipModelLoader that the
// model library and the ship types' assets load through, and the sub-model loader that model
// instances find the models of their gun and pod points with. Its meshes come from the one model
// builder, buildModelMeshes.
#pragma once
#include <optional>
#include <string_view>

#include "core/allocator.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/model_meshes.h"
#include "formats/model_library.h"

namespace engine {

// What a mod's own missile and gun numbers stand for in the run: the number a mod's model gives
// a hardpoint or a muzzle, turned into the run's missile type or gun type; none leaves it as it is.
struct ModNumbers {
    std::optional<std::uint32_t> (*missile)(const void* context, std::string_view mod, std::uint32_t number) = nullptr;
    std::optional<std::uint32_t> (*gun)(const void* context, std::string_view mod, std::uint32_t number) = nullptr;
    const void* context = nullptr;
};

// Gives the numbers of every hardpoint (its missile number and its four variants' low 16 bits)
// and every muzzle (its gun number) of a model read from `mod` their meaning in the run.
void translateModNumbers(formats::ShpModel& model, std::string_view mod, const ModNumbers& numbers);

class GameModelLoader final : public formats::ShipModelLoader {
public:
    // Without a material manager the meshes are built without their textures.
    explicit GameModelLoader(core::Allocator& allocator = core::heapAllocator(), const ModNumbers* numbers = nullptr,
                             MaterialManager* materials = nullptr, ModelBuildOptions options = {})
        : allocator_(&allocator), numbers_(numbers), materials_(materials), options_(options) {}
    // A model that a mod's files give has its mod's numbers translated.
    Result<formats::LoadedShipModel> loadShipModel(const formats::GameFiles& files, std::string_view name,
                                                   formats::MeshOptions options) override;

private:
    core::Allocator* allocator_;
    const ModNumbers* numbers_;
    MaterialManager* materials_;
    ModelBuildOptions options_;
};

// Finds carried models in a model library, so they are read once and shared.
class LibrarySubModels final : public SubModelLoader {
public:
    explicit LibrarySubModels(formats::ModelLibrary& library) : library_(&library) {}
    std::optional<LoadedModel> loadSubModel(std::string_view file_name) override;

private:
    formats::ModelLibrary* library_;
};

}  // namespace engine
