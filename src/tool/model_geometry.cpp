// One part of a built model: shared vertices with smooth normals, face records, materials, the
// box with its mass terms, jump points' nearest vertices and the tree of boxes the game uses for
// collisions and hits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/names.h"
#include "tool/model_builder.h"
#include "tool/model_records.h"

namespace tool {
namespace {

// An open-addressing map from 64-bit keys to slots, for the per-corner lookups of a big part:
// one probe sequence in one flat array, no node per entry.
class SlotMap {
public:
    explicit SlotMap(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        keys_.assign(capacity, empty_key);
        slots_.resize(capacity);
    }
    // The slot of `key`, or `fresh` stored as its slot when the key is new; `added` tells which.
    std::uint32_t findOrAdd(std::uint64_t key, std::uint32_t fresh, bool& added) {
        if ((count_ + 1) * 2 > keys_.size()) grow();
        std::size_t i = mix(key) & (keys_.size() - 1);
        while (keys_[i] != empty_key) {
            if (keys_[i] == key) {
                added = false;
                return slots_[i];
            }
            i = (i + 1) & (keys_.size() - 1);
        }
        keys_[i] = key;
        slots_[i] = fresh;
        ++count_;
        added = true;
        return fresh;
    }

private:
    static constexpr std::uint64_t empty_key = std::numeric_limits<std::uint64_t>::max();
    static std::size_t mix(std::uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return static_cast<std::size_t>(k);
    }
    void grow() {
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<std::uint32_t> slots = std::move(slots_);
        keys_.assign(keys.size() * 2, empty_key);
        slots_.assign(keys.size() * 2, 0);
        count_ = 0;
        bool added = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != empty_key) findOrAdd(keys[i], slots[i], added);
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float squaredLength(const Vec3& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
// The unit vector along `v`; (0, 0, 1) for a zero vector.
Vec3 unitOr001(const Vec3& v) {
    const float length = std::sqrt(squaredLength(v));
    if (!(length > 0)) return {0, 0, 1};
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vec3 faceCross(const ModelSource& source, const SourceFace& face) {
    const Vec3 p0 = toModelSpace(source.positions[face.corners[0].position]);
    const Vec3 p1 = toModelSpace(source.positions[face.corners[1].position]);
    const Vec3 p2 = toModelSpace(source.positions[face.corners[2].position]);
    return cross(sub(p1, p0), sub(p2, p0));
}

struct Box {
    Vec3 min{}, max{};
    bool empty = true;
    void add(const Vec3& p) {
        if (empty) {
            min = max = p;
            empty = false;
            return;
        }
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }
};

// The box taken as a solid: ∫x² dV ..., ∫xy dV ..., ∫x dV ..., and the volume.
void putBoxIntegrals(formats::ShpPartRecord& record, const Box& box) {
    if (box.empty) return;
    double lo[3], hi[3], d[3], first[3], second[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = box.min[i], hi[i] = box.max[i], d[i] = hi[i] - lo[i];
        first[i] = (hi[i] * hi[i] - lo[i] * lo[i]) / 2;
        second[i] = (hi[i] * hi[i] * hi[i] - lo[i] * lo[i] * lo[i]) / 3;
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        putF32(record, 104 + 4 * i, static_cast<float>(second[i] * d[j] * d[k]));
        putF32(record, 116 + 4 * i, static_cast<float>(first[i] * first[j] * d[k]));
        putF32(record, 128 + 4 * i, static_cast<float>(first[i] * d[j] * d[k]));
    }
    putF32(record, 140, static_cast<float>(d[0] * d[1] * d[2]));
}

void putPartRecord(formats::ShpPartRecord& record, std::string_view name, std::uint32_t part_type, const Box& box,
                   float density) {
    putText(record, 0, name.substr(0, 64));
    putU32(record, 64, part_type);
    putVec3(record, 80, box.min);
    putVec3(record, 92, box.max);
    putBoxIntegrals(record, box);
    putF32(record, 144, density);
    putI32(record, 148, -1);
    for (int i = 0; i < 3; ++i) putF32(record, 164 + 16 * i, 1.0f);
    putI32(record, 248, -1);
}

Vec3 vertexPosition(const formats::ShpVertex& v) { return {v.f32(0), v.f32(4), v.f32(8)}; }

}  // namespace

std::uint32_t findOrAddMaterial(std::vector<formats::ShpMaterial>& materials, std::string_view name) {
    name = name.substr(0, 63);
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (formats::equalsIgnoringAsciiCase(materials[i].textureName(), name)) return static_cast<std::uint32_t>(i);
    }
    formats::ShpMaterial material;
    putText(material, 0, name);
    materials.push_back(material);
    return static_cast<std::uint32_t>(materials.size() - 1);
}

namespace {

// Per face: the sums of its corner coordinates per axis (the sort's key, taken in corner order
// as the order is defined) and its box, so that the tree never goes back to the vertices.
struct FaceKey {
    Vec3 sum, min, max;
};
using FaceKeys = std::vector<FaceKey>;

std::int32_t buildTree(std::span<std::uint32_t> run, const FaceKeys& keys, std::vector<formats::ShpTreeNode>& nodes,
                       std::vector<std::vector<std::uint32_t>>& node_faces) {
    Box box;
    for (const std::uint32_t f : run) {
        box.add(keys[f].min);
        box.add(keys[f].max);
    }
    Vec3 half{}, centre{};
    for (int i = 0; i < 3; ++i) {
        half[i] = (box.max[i] - box.min[i]) / 2;
        centre[i] = (box.max[i] + box.min[i]) / 2;
    }
    const std::int32_t index = static_cast<std::int32_t>(nodes.size());
    formats::ShpTreeNode node;
    for (int i = 0; i < 3; ++i) putF32(node, 4 + 16 * i, 1.0f);
    putVec3(node, 40, half);
    putVec3(node, 52, centre);
    putI32(node, 64, -1);
    putI32(node, 68, -1);
    nodes.push_back(node);
    node_faces.emplace_back();
    if (run.size() <= 8) {
        node_faces[static_cast<std::size_t>(index)].assign(run.begin(), run.end());
        return index;
    }
    const int axis = half[0] >= half[1] && half[0] >= half[2] ? 0 : half[1] >= half[2] ? 1 : 2;
    std::stable_sort(run.begin(), run.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a].sum[axis] < keys[b].sum[axis]; });
    const std::size_t middle = run.size() / 2;
    const std::int32_t first = buildTree(run.first(middle), keys, nodes, node_faces);
    const std::int32_t second = buildTree(run.subspan(middle), keys, nodes, node_faces);
    putI32(nodes[static_cast<std::size_t>(index)], 64, first);
    putI32(nodes[static_cast<std::size_t>(index)], 68, second);
    return index;
}

FaceKeys faceKeys(const formats::ModelLod& lod) {
    FaceKeys keys(lod.faces.size());
    for (std::size_t f = 0; f < lod.faces.size(); ++f) {
        Box box;
        Vec3 sum{};
        for (int c = 0; c < 3; ++c) {
            const Vec3 p = vertexPosition(lod.vertices[lod.faces[f].corner(c)]);
            for (int i = 0; i < 3; ++i) sum[i] += p[i];
            box.add(p);
        }
        keys[f] = {sum, box.min, box.max};
    }
    return keys;
}

}  // namespace

std::int32_t buildBoxTree(std::span<std::uint32_t> faces, const formats::ModelLod& lod,
                          std::vector<formats::ShpTreeNode>& nodes, std::vector<std::vector<std::uint32_t>>& node_faces) {
    return buildTree(faces, faceKeys(lod), nodes, node_faces);
}

formats::ModelPart buildModelPart(const ModelSource& source, std::string_view name, std::uint32_t part_type,
                                  std::span<const SourceFace> faces, std::vector<formats::ShpAttachment> attachments,
                                  std::vector<formats::PointList> point_lists, float density, bool two_sided) {
    // Smooth normals: area-weighted sums of the face normals per position.
    SlotMap position_slots(faces.size());
    std::vector<Vec3> sums;
    for (const SourceFace& face : faces) {
        const Vec3 n = faceCross(source, face);
        for (const SourceCorner& corner : face.corners) {
            bool added = false;
            const std::uint32_t slot =
                position_slots.findOrAdd(corner.position, static_cast<std::uint32_t>(sums.size()), added);
            if (added) sums.push_back({0, 0, 0});
            for (int i = 0; i < 3; ++i) sums[slot][i] += n[i];
        }
    }
    for (Vec3& sum : sums) sum = unitOr001(sum);

    formats::ModelPart part;
    part.lods.resize(1);
    formats::ModelLod& lod = part.lods[0];
    lod.faces.reserve(faces.size());
    lod.vertices.reserve(faces.size());
    SlotMap vertex_slots(faces.size());
    Box box;
    for (const SourceFace& face : faces) {
        formats::ShpFace record;
        for (std::size_t c = 0; c < 3; ++c) {
            const SourceCorner& corner = face.corners[c];
            const std::uint32_t normal_key = corner.has_normal ? corner.normal : 0xFFFFFFFFu;
            const std::uint64_t key = std::uint64_t{normal_key} << 32 | corner.position;
            bool added = false;
            const std::uint32_t vertex =
                vertex_slots.findOrAdd(key, static_cast<std::uint32_t>(lod.vertices.size()), added);
            const Vec3 position = toModelSpace(source.positions[corner.position]);
            box.add(position);
            if (added) {
                formats::ShpVertex v;
                putVec3(v, 0, position);
                bool unused = false;
                putVec3(v, 12, corner.has_normal ? toModelSpace(source.normals[corner.normal])
                                                 : sums[position_slots.findOrAdd(corner.position, 0, unused)]);
                putU32(v, 28, 0xFFFFFFFFu);
                lod.vertices.push_back(v);
            }
            putU32(record, 12 + 4 * c, vertex);
            const std::array<float, 2> uv =
                corner.has_texcoord ? source.texcoords[corner.texcoord] : std::array<float, 2>{0, 0};
            putF32(record, 24 + 4 * c, uv[0]);
            putF32(record, 36 + 4 * c, 1 - uv[1]);
        }
        const bool named = !face.material.empty();
        putU32(record, 0, findOrAddMaterial(lod.materials, named ? face.material : "none"));
        putU32(record, 4, named ? 6 : 0);
        putU32(record, 8, two_sided ? 2 : 0);
        putVec3(record, 48, unitOr001(faceCross(source, face)));
        lod.faces.push_back(record);
    }

    // Jump points: the nearest vertex, the first of equally near ones.
    for (formats::PointList& list : point_lists) {
        for (formats::ShpPoint& point : list.points) {
            const Vec3 p{point.f32(8), point.f32(12), point.f32(16)};
            std::uint32_t nearest = 0;
            float best = std::numeric_limits<float>::infinity();
            for (std::size_t v = 0; v < lod.vertices.size(); ++v) {
                const float d = squaredLength(sub(vertexPosition(lod.vertices[v]), p));
                if (d < best) best = d, nearest = static_cast<std::uint32_t>(v);
            }
            putU32(point, 4, nearest);
        }
    }

    putPartRecord(part.record, name, part_type, box, density);
    part.attachments = std::move(attachments);
    part.point_lists = std::move(point_lists);
    std::vector<std::uint32_t> order(lod.faces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    buildBoxTree(order, lod, part.tree_nodes, part.node_face_lists);
    return part;
}

}  // namespace tool
