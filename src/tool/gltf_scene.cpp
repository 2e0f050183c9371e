// Reading a glTF scene's nodes and meshes into the model builder's source lists.
#include "tool/gltf_scene.h"

#include <algorithm>
#include <cmath>

namespace tool {
namespace {

float at(const Mat4& m, int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += at(a, row, k) * at(b, k, c);
            r[static_cast<std::size_t>(c * 4 + row)] = sum;
        }
    }
    return r;
}

// T·R·S from the node's translation, rotation (not normalised) and scale.
Mat4 localMatrix(const Json& node) {
    if (const Json* matrix = getJsonMember(node, "matrix")) {
        Mat4 m = identity_matrix;
        if (!matrix->is_array() || matrix->size() != 16) return identity_matrix;
        for (std::size_t i = 0; i < 16; ++i) {
            const std::optional<float> v = jsonNumber((*matrix)[i]);
            if (!v) return identity_matrix;
            m[i] = *v;
        }
        return m;
    }
    const auto t = readJsonVec3(node, "translation", {0, 0, 0});
    const auto q = readJsonVec4(node, "rotation", {0, 0, 0, 1});
    const auto s = readJsonVec3(node, "scale", {1, 1, 1});
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    Mat4 m = identity_matrix;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) m[static_cast<std::size_t>(c * 4 + row)] = r[row][c] * s[static_cast<std::size_t>(c)];
    }
    m[12] = t[0], m[13] = t[1], m[14] = t[2];
    return m;
}

void addVertex(ModelSource& source, const Vec3& position, const Vec3& normal, const std::array<float, 2>& uv) {
    source.positions.push_back(position);
    source.normals.push_back(normal);
    source.texcoords.push_back(uv);
}

// Three corners spanning the node's cube from −1 to 1 on its own axes, so that the object's box
// is the cube's.
void addPointObject(GltfImport& import, const Mat4& w, std::string_view name) {
    Vec3 t{at(w, 0, 3), at(w, 1, 3), at(w, 2, 3)}, e{};
    for (int i = 0; i < 3; ++i) {
        e[static_cast<std::size_t>(i)] = std::fabs(at(w, i, 0)) + std::fabs(at(w, i, 1)) + std::fabs(at(w, i, 2));
    }
    const float k = import.scale;
    const std::uint32_t base = static_cast<std::uint32_t>(import.source.positions.size());
    addVertex(import.source, {(t[0] - e[0]) * k, (t[1] - e[1]) * k, (t[2] - e[2]) * k}, {0, 0, 0}, {0, 0});
    addVertex(import.source, {(t[0] + e[0]) * k, (t[1] + e[1]) * k, (t[2] - e[2]) * k}, {0, 0, 0}, {0, 0});
    addVertex(import.source, {(t[0] - e[0]) * k, (t[1] + e[1]) * k, (t[2] + e[2]) * k}, {0, 0, 0}, {0, 0});
    SourceObject object;
    object.name = std::string(name);
    object.point = true;
    SourceFace face;
    for (std::uint32_t c = 0; c < 3; ++c) face.corners[c].position = base + c;
    object.faces.push_back(face);
    import.source.objects.push_back(std::move(object));
}

struct NormalMatrix {
    float m[3][3];
    bool mirrored;
};

// The inverse transpose of W's 3×3 block, or the block itself when it can't be inverted; a
// negative (or NaN) determinant turns the triangles' winding.
NormalMatrix normalMatrix(const Mat4& w) {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a[r][c] = at(w, r, c);
    }
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    NormalMatrix n{};
    n.mirrored = !(det >= 0);
    bool usable = det != 0 && std::isfinite(det);
    if (usable) {
        // The inverse transpose is the cofactor matrix over the determinant.
        for (int r = 0; r < 3 && usable; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                const double cofactor = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
                const float v = static_cast<float>(cofactor / det);
                if (!std::isfinite(v)) {
                    usable = false;
                    break;
                }
                n.m[r][c] = v;
            }
        }
    }
    if (!usable) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) n.m[r][c] = static_cast<float>(a[r][c]);
        }
    }
    return n;
}

struct Primitive {
    AccessorView positions;
    std::optional<AccessorView> normals, texcoords, indices;
    std::uint64_t mode = 4;
    std::string_view material;
};

// The primitive's accessors, or none for a mode that isn't triangles, a strip or a fan.
Result<std::optional<Primitive>> readPrimitive(const GltfImport& import, const Json& entry) {
    if (!entry.is_object()) return Error::BadIndex;
    Primitive p;
    if (const std::optional<std::uint64_t> mode = getJsonIndex(entry, "mode")) {
        if (*mode < 4 || *mode > 6) return std::optional<Primitive>();
        p.mode = *mode;
    }
    const Json* attributes = getJsonMember(entry, "attributes");
    if (!attributes || !attributes->is_object()) return Error::BadIndex;
    const std::optional<std::uint64_t> position = getJsonIndex(*attributes, "POSITION");
    if (!position) return Error::BadIndex;
    OBR_TRY(p.positions, readGltfAccessor(import.view, *position));
    // Normals and texture coordinates are read at every position's element.
    auto attribute = [&](std::string_view name, std::optional<AccessorView>& into) -> Result<void> {
        const std::optional<std::uint64_t> index = getJsonIndex(*attributes, name);
        if (!index) return {};
        OBR_TRY(into, readGltfAccessor(import.view, *index));
        if (into->count < p.positions.count) return Error::BadIndex;
        return {};
    };
    OBR_TRY_VOID(attribute("NORMAL", p.normals));
    OBR_TRY_VOID(attribute("TEXCOORD_0", p.texcoords));
    if (const std::optional<std::uint64_t> indices = getJsonIndex(entry, "indices")) {
        OBR_TRY(p.indices, readGltfAccessor(import.view, *indices));
        const std::uint32_t type = p.indices->component_type;
        if (type != 5121 && type != 5123 && type != 5125) return Error::BadIndex;
    }
    if (const std::optional<std::uint64_t> material = getJsonIndex(entry, "material")) {
        if (*material >= import.stems.size()) return Error::BadIndex;
        p.material = import.stems[static_cast<std::size_t>(*material)];
    }
    return std::optional<Primitive>(std::move(p));
}

Result<void> addPrimitive(GltfImport& import, const Primitive& p, const Mat4& w, const NormalMatrix& n,
                          std::vector<SourceFace>& faces) {
    ModelSource& source = import.source;
    const std::uint64_t base = source.positions.size();
    if (p.positions.count > gltf_max_vertices - std::min(base, gltf_max_vertices)) return Error::TooManyRecords;
    const float k = import.scale;
    for (std::uint64_t i = 0; i < p.positions.count; ++i) {
        const Vec3 v = readAccessorVec3(p.positions, i);
        Vec3 position{};
        for (int r = 0; r < 3; ++r) {
            position[static_cast<std::size_t>(r)] =
                (at(w, r, 0) * v[0] + at(w, r, 1) * v[1] + at(w, r, 2) * v[2] + at(w, r, 3)) * k;
        }
        Vec3 normal{0, 0, 0};
        if (p.normals) {
            const Vec3 m = readAccessorVec3(*p.normals, i);
            for (int r = 0; r < 3; ++r) normal[static_cast<std::size_t>(r)] = n.m[r][0] * m[0] + n.m[r][1] * m[1] + n.m[r][2] * m[2];
            const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            if (length != 0) {
                for (float& c : normal) c /= length;
            }
        }
        std::array<float, 2> uv{0, 1};
        if (p.texcoords) {
            const std::array<float, 2> t = readAccessorVec2(*p.texcoords, i);
            uv = {t[0], 1 - t[1]};
        }
        addVertex(source, position, normal, uv);
    }

    const std::uint64_t count = p.indices ? p.indices->count : p.positions.count;
    auto value = [&](std::uint64_t i) -> std::uint64_t { return p.indices ? readAccessorIndex(*p.indices, i) : i; };
    const std::uint64_t triangles = count < 3 ? 0 : p.mode == 4 ? count / 3 : count - 2;
    if (triangles > gltf_max_faces - std::min(import.faces_read, gltf_max_faces)) return Error::TooManyRecords;
    if (triangles > formats::shp_max_records - std::min(faces.size(), formats::shp_max_records)) return Error::TooManyRecords;
    import.faces_read += triangles;
    if (p.indices) {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (value(i) >= p.positions.count) return Error::BadIndex;
        }
    }
    auto corner = [&](std::uint64_t i) {
        SourceCorner c;
        c.position = c.normal = c.texcoord = static_cast<std::uint32_t>(base + value(i));
        c.has_normal = p.normals.has_value();
        c.has_texcoord = p.texcoords.has_value();
        return c;
    };
    for (std::uint64_t k3 = 0; k3 + 3 <= count;) {
        std::array<std::uint64_t, 3> t{};
        if (p.mode == 4) t = {k3, k3 + 1, k3 + 2};
        else if (p.mode == 5) t = k3 % 2 == 0 ? std::array<std::uint64_t, 3>{k3, k3 + 1, k3 + 2}
                                              : std::array<std::uint64_t, 3>{k3 + 1, k3, k3 + 2};
        else t = {0, k3 + 1, k3 + 2};
        if (n.mirrored) std::swap(t[1], t[2]);
        faces.push_back({p.material, {corner(t[0]), corner(t[1]), corner(t[2])}});
        k3 += p.mode == 4 ? 3 : 1;
    }
    return {};
}

}  // namespace

Result<void> readGltfMesh(GltfImport& import, std::uint64_t mesh, const Mat4& world, std::string_view name) {
    const Json* meshes = getJsonMember(*import.view.root, "meshes");
    if (!meshes || !meshes->is_array() || mesh >= meshes->size()) return Error::BadIndex;
    const Json& entry = (*meshes)[static_cast<std::size_t>(mesh)];
    if (!entry.is_object()) return Error::BadIndex;
    const Json* primitives = getJsonMember(entry, "primitives");
    if (!primitives) return {};
    if (!primitives->is_array()) return Error::BadIndex;
    const NormalMatrix n = normalMatrix(world);
    std::vector<SourceFace> faces;
    for (const Json& primitive : *primitives) {
        OBR_TRY(const std::optional<Primitive> p, readPrimitive(import, primitive));
        if (p) OBR_TRY_VOID(addPrimitive(import, *p, world, n, faces));
    }
    if (!faces.empty()) import.source.objects.push_back({std::string(name), std::move(faces), false});
    return {};
}

Result<void> readGltfNode(GltfImport& import, std::uint64_t node, const Mat4& parent, std::uint32_t depth) {
    if (depth > gltf_max_depth) return Error::BadIndex;
    const Json* nodes = getJsonMember(*import.view.root, "nodes");
    if (!nodes || !nodes->is_array() || node >= nodes->size()) return Error::BadIndex;
    if (import.nodes_seen.size() != nodes->size()) import.nodes_seen.assign(nodes->size(), false);
    if (import.nodes_seen[static_cast<std::size_t>(node)]) return Error::BadIndex;
    import.nodes_seen[static_cast<std::size_t>(node)] = true;
    const Json& entry = (*nodes)[static_cast<std::size_t>(node)];
    if (!entry.is_object()) return Error::BadIndex;
    const Mat4 world = multiply(parent, localMatrix(entry));
    const Json* name_member = getJsonMember(entry, "name");
    const std::string_view name =
        name_member && name_member->is_string() ? std::string_view(name_member->get_ref<const std::string&>()) : "";
    const Json* children = getJsonMember(entry, "children");
    const bool has_child_list = children && children->is_array();
    if (const std::optional<std::uint64_t> mesh = getJsonIndex(entry, "mesh")) {
        OBR_TRY_VOID(readGltfMesh(import, *mesh, world, name));
    } else if (!name.empty() && !children) {
        addPointObject(import, world, name);
        return {};
    }
    if (!has_child_list) return {};
    for (const Json& child : *children) {
        const std::optional<std::uint64_t> index = jsonIndex(child);
        if (!index) return Error::BadIndex;
        OBR_TRY_VOID(readGltfNode(import, *index, world, depth + 1));
    }
    return {};
}

}  // namespace tool
