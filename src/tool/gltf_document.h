// glTF documents as the model exports build them, and their one JSON text: members in a fixed
// order, absent ones left out, one space of indentation per level, and every number in the same
// form on every machine.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace tool {

struct GltfNodeExtras {
    std::string class_name;
    bool component = false;
    bool targetable = false;
    std::int32_t component_armor = 0;
};

// A JSON value of a node's or material's extras: text, a number, an integer, an array or an
// object whose members keep their order.
struct GltfJson {
    enum class Kind : std::uint8_t { text, number, integer, array, object };
    Kind kind = Kind::object;
    std::string text;
    double number = 0;
    std::int64_t integer = 0;
    std::vector<GltfJson> items;           // an array's elements, an object's values
    std::vector<std::string> keys;         // an object's keys, one per value

    static GltfJson ofText(std::string_view s) { GltfJson j; j.kind = Kind::text; j.text = s; return j; }
    static GltfJson ofNumber(double v) { GltfJson j; j.kind = Kind::number; j.number = v; return j; }
    static GltfJson ofInteger(std::int64_t v) { GltfJson j; j.kind = Kind::integer; j.integer = v; return j; }
    static GltfJson array() { GltfJson j; j.kind = Kind::array; return j; }
    void add(std::string_view key, GltfJson value) {
        keys.emplace_back(key);
        items.push_back(std::move(value));
    }
};

struct GltfNode {
    std::string name;
    std::optional<std::array<float, 3>> translation;
    std::optional<std::array<float, 4>> rotation;  // x, y, z, w
    std::optional<std::array<float, 3>> scale;
    std::optional<std::array<float, 16>> matrix;   // column-major
    std::optional<std::uint32_t> mesh;
    std::optional<std::vector<std::uint32_t>> children;
    std::optional<GltfNodeExtras> extras;
    std::optional<GltfJson> json_extras;  // written as "extras" when `extras` is absent
};

struct GltfPrimitive {
    std::uint32_t position = 0;
    std::optional<std::uint32_t> normal, texcoord_0, texcoord_1, colour;
    std::optional<std::uint32_t> indices, material;
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfMaterial {
    std::string name;
    std::optional<std::uint32_t> base_colour_texture;
    std::optional<std::array<float, 4>> base_colour_factor;
    float metallic = 0;
    float roughness = 1;
    std::optional<std::uint32_t> emissive_texture;
    std::optional<std::array<float, 3>> emissive_factor;
    std::optional<std::string> alpha_mode;
    bool double_sided = false;
    std::optional<GltfJson> extras;
};

struct GltfAccessor {
    std::uint32_t buffer_view = 0;
    std::uint32_t component_type = 0;
    std::uint64_t count = 0;
    std::string type;  // SCALAR, VEC2, VEC3, VEC4
    std::optional<std::array<float, 3>> min, max;
};

struct GltfBufferView {
    std::uint32_t buffer = 0;
    std::uint64_t byte_offset = 0;
    std::uint64_t byte_length = 0;
    std::optional<std::uint32_t> target;
};

struct GltfDocument {
    std::string generator;
    std::vector<std::uint32_t> scene_nodes;
    std::vector<GltfNode> nodes;
    std::vector<GltfMesh> meshes;
    std::vector<GltfMaterial> materials;
    std::vector<std::uint32_t> textures;  // each texture's image
    std::vector<std::string> images;      // each image's URI
    std::vector<GltfAccessor> accessors;
    std::vector<GltfBufferView> buffer_views;
    std::string buffer_uri;
    core::Bytes buffer;  // the buffer's bytes; the document gives its length
};

// The document's JSON text, with nothing after its closing brace.
std::string writeGltfDocument(const GltfDocument& document);

// A number as the document writes it: the f32 widened to double, in the fewest plain decimal
// digits that read back as that double (0.1f gives 0.10000000149011612, -0.0f gives -0).
std::string gltfNumber(float value);

}  // namespace tool
