// shp from-gltf: a glTF 2.0 document (JSON text or a GLB container) built into an SHP model for a
// mod, with each material's pictures written beside it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"
#include "tool/gltf_access.h"
#include "tool/model_builder.h"

namespace tool {

struct ToolContext;

// What the files beside the input may add up to over one import: buffers, pictures and data:
// payloads together. Past it a file counts as one that can't be read.
inline constexpr std::uint64_t gltf_nearby_cap = 1ull << 30;

// Reads files beside the glTF input: only relative paths that stay in the input's folder.
struct NearbyFiles {
    std::string folder;
    std::uint64_t budget = gltf_nearby_cap;
};
// The file's bytes, or nothing when it can't be read or the path would leave the folder.
Result<std::optional<core::Bytes>> readNearbyFile(NearbyFiles& files, std::string_view uri);

// One material of the document as its pictures are made.
struct ImportedMaterial {
    std::string name;
    TextureImage colour, metal_roughness, normal, occlusion, emissive;
    std::array<float, 4> base_colour{1, 1, 1, 1};
    float metallic = 1;
    float roughness = 1;
    std::array<float, 3> emissive_factor{0, 0, 0};  // with its strength applied
    bool double_sided = false;
};

// The document's text and the GLB buffer chunk: NotGltf for a GLB that is too short or has a
// chunk past its end.
struct GltfContainer {
    std::string_view text;
    std::optional<core::ByteSpan> binary;
};
Result<GltfContainer> openGltfContainer(core::ByteSpan input);

// NotGltf, Unsupported (a required extension it doesn't know), BadIndex, MissingBuffer, the
// builder's and writers' errors. Nothing is written before the model; a picture that fails
// later leaves the model in place.
Result<void> buildShpModelFromGltf(const ToolContext& ctx, std::string_view input_path, core::ByteSpan input,
                                   std::string_view out_path, const ModelBuildOptions& options, float scale);

// PictureTooLarge when a PNG picture a material names is wider or taller than the engine keeps a
// texture (formats::max_picture_side); read from the pictures' headers, before anything is written.
Result<void> checkMaterialPictureSizes(const std::vector<ImportedMaterial>& materials);

// Writes the material's pictures into `folder` as <stem>.png, <stem>_orm.png and, when it has
// them, <stem>_normal.png and <stem>_emissive.png, reporting each on the tool's output.
Result<void> writeMaterialPictures(const ToolContext& ctx, const std::string& folder, const ImportedMaterial& material,
                                   std::string_view stem);

}  // namespace tool
