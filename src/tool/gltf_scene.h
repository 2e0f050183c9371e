// The glTF scene reader: walks a scene's nodes, composing their transforms, into the model
// builder's ModelSource. A node with a mesh gives one named object of its primitives' triangles;
// a named node without a mesh and without children gives a point object that marks its place.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/shp.h"
#include "tool/gltf_access.h"
#include "tool/model_builder.h"

namespace tool {

using Mat4 = std::array<float, 16>;  // by column, as glTF stores it
inline constexpr Mat4 identity_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct GltfImport {
    GltfView view;
    std::vector<std::string> stems;  // one texture stem per material, the faces' material names
    ModelSource source;              // positions, texture coordinates and normals grow together
    float scale = 1.0f;
    std::vector<bool> nodes_seen;    // by node index, sized on the first node read
    std::uint64_t faces_read = 0;
};

// Nodes deeper than this (roots are at 0) are refused.
inline constexpr std::uint32_t gltf_max_depth = 64;
// A built part holds at most formats::shp_max_records faces and vertices of a level, so a mesh
// of more faces is refused as TooManyRecords as soon as it is met, and so is a scene of more than
// a body's and a cockpit's worth and as much again for the attachments' and points' boxes: many
// nodes may name one mesh, and each names a copy of it.
inline constexpr std::uint64_t gltf_max_faces = 4 * formats::shp_max_records;
inline constexpr std::uint64_t gltf_max_vertices = 3 * gltf_max_faces;

// A node and its children under the parent's world matrix. BadIndex for ill-typed or missing
// nodes, meshes and primitives and for a node reached a second time (a node has one parent, and
// a reused one would multiply the scene), and the accessors' errors.
Result<void> readGltfNode(GltfImport& import, std::uint64_t node, const Mat4& parent, std::uint32_t depth);
// A mesh's primitives under the node's world matrix, as at most one object named `name`.
Result<void> readGltfMesh(GltfImport& import, std::uint64_t mesh, const Mat4& world, std::string_view name);

}  // namespace tool
