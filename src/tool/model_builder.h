// Building SHP models for mods from a modelling tool's scene: the OBJ and glTF readers reduce the
// scene to one ModelSource (shared positions, texture coordinates and normals, and named objects
// of triangles), and buildShpModel decides from each object's name what it becomes (the cockpit,
// an attachment of the hull, a jump point, or the body) and builds each part's geometry: shared
// vertices, faces, materials, the box's mass terms and the tree of boxes.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "formats/shp.h"
#include "tool/command_line.h"

namespace tool {

using ModelBuildOptions = ShpBuildOptions;
using Vec3 = std::array<float, 3>;

struct SourceCorner {
    std::uint32_t position = 0;
    std::uint32_t texcoord = 0;
    std::uint32_t normal = 0;
    bool has_texcoord = false;
    bool has_normal = false;
};

struct SourceFace {
    std::string_view material;  // empty: the face has none; the text outlives the build
    std::array<SourceCorner, 3> corners{};
};

struct SourceObject {
    std::string name;
    std::vector<SourceFace> faces;
    bool point = false;  // a named glTF node without a mesh: only its box counts
};

// In the modelling tool's space (Y up). Every corner's indices are within these lists.
struct ModelSource {
    std::vector<Vec3> positions;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<Vec3> normals;
    std::vector<SourceObject> objects;
};

// The model of one or two parts (Cockpit, then Body) with every record size set: NoBody when no
// object gives the body a face, BadAttachment for an attachment number that is no u32.
Result<formats::ShpModel> buildShpModel(const ModelSource& source, const ModelBuildOptions& options);

// One part's only level of detail, part record and tree of boxes from its faces; each point of
// `point_lists` gets the index of its nearest vertex. Attachments are copied as given.
formats::ModelPart buildModelPart(const ModelSource& source, std::string_view name, std::uint32_t part_type,
                                  std::span<const SourceFace> faces, std::vector<formats::ShpAttachment> attachments,
                                  std::vector<formats::PointList> point_lists, float density, bool two_sided);

// The index of the material named `name` (cut to 63 bytes, compared ignoring ASCII case), after
// appending it when the list has none.
std::uint32_t findOrAddMaterial(std::vector<formats::ShpMaterial>& materials, std::string_view name);

// The tree of boxes over `faces` (indices into `lod`'s faces, reordered in place): leaves of at
// most 8 faces, inner nodes split at the middle along their longest side. Gives the root's index.
std::int32_t buildBoxTree(std::span<std::uint32_t> faces, const formats::ModelLod& lod,
                          std::vector<formats::ShpTreeNode>& nodes, std::vector<std::vector<std::uint32_t>>& node_faces);

// Wavefront OBJ text as a ModelSource: BadNumber for a bad v, vt or vn line, BadFace for a bad f
// line. Material names point into `text`, which must outlive the source.
Result<ModelSource> readObjModel(std::string_view text);

}  // namespace tool
