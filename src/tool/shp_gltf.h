// shp gltf: a model as a glTF 2.0 document, its buffer file and, when asked, its pictures.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "tool/gltf_document.h"

namespace formats {
struct ShpModel;
}

namespace tool {

struct ToolContext;

// The rotation of an attachment whose rows are its three axes in model space, as a glTF
// quaternion (x, y, z, w) in glTF's axes; none for the identity, a mirror or a skew.
std::optional<std::array<float, 4>> attachmentRotation(const std::array<std::array<float, 3>, 3>& axes);

// The document of one level of detail of every part (a part without it takes its last one).
// NotANumber when a number it would write is not finite; `bad_number` then names the part and
// what the number was for.
Result<GltfDocument> buildShpGltf(const formats::ShpModel& model, std::uint32_t lod, std::string_view buffer_uri,
                                  std::string* bad_number = nullptr);

// Writes <out.gltf> and <stem>.bin beside it (neither replaced unless both are written), reports
// them, and with `textures` (cache, palette) writes each material's picture as <material>.png.
Result<void> writeShpGltf(const formats::ShpModel& model, std::string_view out_path, std::uint32_t lod,
                          std::optional<std::pair<std::string_view, std::string_view>> textures, const ToolContext& ctx);

}  // namespace tool
