// dkf gltf: a Duskfleet model read from its archive (its .mdl text, the level text that places
// its attachment points and hardpoints, its .bmsh meshes and .btga textures) and written as a
// glTF 2.0 file with its .bin buffer and PNG textures beside it. Everything is mirrored on X.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "tool/btga.h"
#include "tool/gltf_document.h"

namespace tool {

class OutputWriter;
struct ToolContext;
struct HxbArchive;
struct HxbNameIndex;

// Hardpoints read their models again at every depth, so nodes grow as their count to the fourth;
// an export past this many nodes is refused with TooManyRecords.
inline constexpr std::size_t max_gltf_nodes = 65536;
inline constexpr std::uint32_t max_hardpoint_depth = 4;

// "1.5", "-2", "3e4": plain decimal texts that are finite as f32.
std::optional<float> parseMdlFloat(std::string_view text);

struct MdlObject {
    std::string_view name, parent, mesh_name;
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::optional<std::array<float, 3>> pivot;
};

struct MdlModel {
    std::vector<MdlObject> objects;
    std::optional<std::string_view> scene;
};

struct TextureRef {
    std::uint32_t texture = 0;
    bool has_alpha = false;
    bool found = false;
};

struct PendingTexturePng {
    std::string name;
    BtgaTexture texture;
};

// The member reader: the bytes of a member, nothing when the archive has none, or OutOfMemory.
using MemberReader = std::function<Result<std::optional<core::Bytes>>(std::string_view path)>;

struct MdlGltfBuilder {
    GltfDocument doc;
    MemberReader read_member;
    std::uint8_t lod = 1;
    std::map<std::string, std::uint32_t> material_index;
    std::map<std::string, TextureRef> texture_refs;
    std::vector<PendingTexturePng> pending_pngs;
    std::vector<std::string> missing_files;
    // Members read so far; the textures waiting to be written point into them.
    std::vector<std::unique_ptr<core::Bytes>> members;
    std::map<std::string, std::size_t, std::less<>> member_index;  // path to its place in `members`

    // Reads a member and keeps its bytes for the builder's life.
    Result<std::optional<core::ByteSpan>> member(std::string_view path);
    // TooManyRecords past max_gltf_nodes.
    Result<std::uint32_t> appendNode(GltfNode node);
    std::uint32_t appendAccessor(core::ByteSpan data, std::uint32_t target, GltfAccessor accessor);
};

// Adds the model, its level's attachment points and hardpoints (their models read in turn) and
// its root node, whose index it gives. MissingModel, NotAModel, NotALevel, NotText, NotAMesh,
// BadSubmesh, the chunk and texture readers' errors, TooManyRecords, OutOfMemory.
Result<std::uint32_t> readMdlModel(MdlGltfBuilder& builder, std::string_view name, std::uint32_t depth);
// The nodes and meshes of the objects of the chosen level of detail; roots go to `roots`.
Result<void> exportMdlGltf(MdlGltfBuilder& builder, const MdlModel& model, std::string_view lower_name,
                           std::vector<std::uint32_t>& roots);
void printMissingModel(OutputWriter& out, std::string_view name);

Result<void> writeDkfGltf(const ToolContext& ctx, const HxbArchive& archive, const HxbNameIndex& index, std::string_view model,
                          std::string_view out, std::uint8_t lod);

}  // namespace tool
