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
    std::uint64_t nodes_read = 0;
    std::uint64_t faces_read = 0;
};

// Nodes deeper than this (roots are at 0) are refused, which also ends a cycle.
inline constexpr std::uint32_t gltf_max_depth = 64;
// A node listed twice as a child is read twice, so a small document could ask for 2^64 nodes:
// past this many node reads the scene is refused as BadIndex. A built part holds at most 65,535
// vertices and faces, so a scene of far more than that is refused early, as TooManyRecords.
inline constexpr std::uint64_t gltf_max_nodes_read = 1u << 20;
inline constexpr std::uint64_t gltf_max_vertices = 1u << 22;
inline constexpr std::uint64_t gltf_max_faces = 1u << 22;

// A node and its children under the parent's world matrix. BadIndex for ill-typed or missing
// nodes, meshes and primitives, and the accessors' errors.
Result<void> readGltfNode(GltfImport& import, std::uint64_t node, const Mat4& parent, std::uint32_t depth);
// A mesh's primitives under the node's world matrix, as at most one object named `name`.
Result<void> readGltfMesh(GltfImport& import, std::uint64_t mesh, const Mat4& world, std::string_view name);

}  // namespace tool
