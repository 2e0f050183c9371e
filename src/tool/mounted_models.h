// Models beside an input file, and the walk of a model's destructible components through the
// turret and pod models that its gun and pod attachments mount. Models are found in the input's
// folder by lower-cased name, read once and kept in the folder's context for the whole command.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace formats {
struct ShpModel;
struct ShpPartRecord;
}  // namespace formats

namespace tool {

struct InputFolder;
// The context of one command's model walks: the folder's listing and the models read from it.
using MountedModels = InputFolder;

// A mounted model file is read whole up to this size; a longer one is StreamTooLong.
inline constexpr std::uint64_t mounted_model_cap = 256ull << 20;
// Mounted models are followed this many levels below the first model.
inline constexpr std::uint64_t max_mount_depth = 8;
// Models walked, components listed and mounts looked up, at most: a chain of models that each
// mount the next on many attachments multiplies, and must end as an error, not run for ever.
inline constexpr std::uint64_t max_component_walk = 1u << 20;

// The fixed table of turret and pod models: the file that slot `slot` (0-19) of a gun
// (attachment kind 1) or pod (kind 5) mounts. Empty for other kinds, slots past 19 and unnamed
// slots.
std::string_view mountedModelFiles(std::uint32_t attachment_kind, std::uint32_t slot);

// A part flagged as a component, in the model that holds it.
struct ModelComponent {
    std::string model_name;                        // the name the model was asked for by
    const formats::ShpPartRecord* part = nullptr;  // inside a model kept by the context
    std::uint64_t part_index = 0;                  // within its own model
    std::uint64_t depth = 0;                       // 0 the first model, 1 one mounted on it, ...
};

// The model of the folder's file named `file_name` (any letter case), read on first asking and
// kept; nullptr when the folder has no such file. Errors of reading the file and of the model
// reader; nothing is kept on an error.
Result<const formats::ShpModel*> loadMountedModel(MountedModels& models, std::string_view file_name);

// The model's components, then those of the models mounted on it, attachment by attachment;
// empty when the model's header does not ask for components. MountsTooDeep, TooManyRecords and
// the errors of reading a mounted model.
Result<std::vector<ModelComponent>> collectModelComponents(const formats::ShpModel& model, std::string_view file_name,
                                                           MountedModels& models);

// The recursive step of collectModelComponents: appends the components of `model`, found at
// `depth`, and of the models mounted on it.
Result<void> gatherModelComponents(std::vector<ModelComponent>& list, const formats::ShpModel& model, std::string_view file_name,
                                   std::uint64_t depth, MountedModels& models);

}  // namespace tool
