// shp gltf: a model as a glTF 2.0 document and its buffer file for modelling tools. Each part
// becomes a node with its attachments and jump points as child nodes, named as the model builder
// reads them back, and a mesh of one level of detail with a primitive per material. Positions
// and normals are turned half a turn about Z, from the model's Y down to glTF's Y up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "core/file_io.h"
#include "formats/palette_picture.h"
#include "formats/png.h"
#include "formats/shp.h"
#include "formats/texture_cache.h"
#include "tool/context.h"
#include "tool/gltf_document.h"
#include "tool/io.h"
#include "tool/listing.h"
#include "tool/shp_gltf.h"
#include "tool/texture_pictures.h"

namespace tool {
namespace {

using formats::ModelPart;
using Vec3 = std::array<float, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr std::uint32_t float_component = 5126;
constexpr std::uint32_t array_buffer = 34962;

Vec3 yUp(Vec3 v) { return {-v[0], -v[1], v[2]}; }
Vec3 vec(const formats::ShpVec3& v) { return {v.x, v.y, v.z}; }

// The first number that is not finite, with what it was for.
struct NumberCheck {
    std::optional<std::string> found;
    void check(float v, std::string_view what) {
        if (!found && !std::isfinite(v)) found = fmt::format("{} is {}", what, std::isnan(v) ? "not a number" : "infinite");
    }
    void check(const Vec3& v, std::string_view what) {
        for (const float f : v) check(f, what);
    }
};

std::string attachmentNodeName(const formats::ShpAttachment& a) {
    switch (a.kind()) {
    case 0: return fmt::format("missile:{}", a.slot());
    case 1: return fmt::format("gun:{}", a.slot());
    case 2: return fmt::format("engine_glow:{}", a.slot());
    case 3: return fmt::format("gun_muzzle:{}", a.gunType());
    case 4: return fmt::format("light:{}", a.slot());
    case 5: return fmt::format("pod:{}", a.slot());
    case 6: return "eject_point";
    case 7: return "case_ejector";
    case 8: return "launch_point";
    case 9: return "dock_point";
    default: return fmt::format("attachment:{}", a.kind());
    }
}

}  // namespace

std::optional<std::array<float, 4>> attachmentRotation(const std::array<std::array<float, 3>, 3>& axes) {
    const Mat3& a = axes;
    bool identity = true;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) identity = identity && a[r][c] == (r == c ? 1.0f : 0.0f);
    }
    if (identity) return std::nullopt;
    Mat3 m = a;
    m[0][2] = -m[0][2], m[1][2] = -m[1][2], m[2][0] = -m[2][0], m[2][1] = -m[2][1];
    auto dot = [](const Vec3& x, const Vec3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    for (int r = 0; r < 3; ++r) {
        if (!(std::fabs(dot(m[r], m[r]) - 1) <= 0.001f)) return std::nullopt;
    }
    if (!(std::fabs(dot(m[0], m[1])) <= 0.001f && std::fabs(dot(m[1], m[2])) <= 0.001f && std::fabs(dot(m[0], m[2])) <= 0.001f))
        return std::nullopt;
    auto d = [&](int r, int c) { return static_cast<double>(m[r][c]); };
    const double det = d(0, 0) * (d(1, 1) * d(2, 2) - d(1, 2) * d(2, 1)) - d(0, 1) * (d(1, 0) * d(2, 2) - d(1, 2) * d(2, 0)) +
                       d(0, 2) * (d(1, 0) * d(2, 1) - d(1, 1) * d(2, 0));
    if (!(std::fabs(det - 1) <= 0.001)) return std::nullopt;
    float x, y, z, w;
    const float t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0) {
        const float s = 2 * std::sqrt(t + 1);
        w = s / 4, x = (m[2][1] - m[1][2]) / s, y = (m[0][2] - m[2][0]) / s, z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        x = s / 4, y = (m[0][1] + m[1][0]) / s, z = (m[0][2] + m[2][0]) / s, w = (m[2][1] - m[1][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        const float s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        y = s / 4, x = (m[0][1] + m[1][0]) / s, z = (m[1][2] + m[2][1]) / s, w = (m[0][2] - m[2][0]) / s;
    } else {
        const float s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        z = s / 4, x = (m[0][2] + m[2][0]) / s, y = (m[1][2] + m[2][1]) / s, w = (m[1][0] - m[0][1]) / s;
    }
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return std::array<float, 4>{x / length, y / length, z / length, w / length};
}

namespace {

class ShpGltfExport {
public:
    ShpGltfExport(const formats::ShpModel& model, GltfDocument& doc) : model_(model), doc_(doc) {
        parents_.reserve(model.parts.size());
        for (const ModelPart& part : model.parts) {
            const std::int32_t parent = part.record.parent();
            parents_.push_back(parent < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(parent)));
        }
        // A material is two-sided when any face anywhere that names the same texture is.
        for (const ModelPart& part : model.parts) {
            for (const formats::ModelLod& lod : part.lods) {
                for (const formats::ShpFace& face : lod.faces) {
                    if ((face.u32(8) & 2) && face.material() < lod.materials.size())
                        two_sided_.emplace(std::string(lod.materials[face.material()].textureName()), true);
                }
            }
        }
    }

    // The part's parent when its chain of parents ends at a part without one.
    std::optional<std::uint64_t> soundParent(std::uint64_t i) const {
        if (!parents_[i]) return std::nullopt;
        std::uint64_t at = *parents_[i], steps = parents_.size();
        while (true) {
            if (at >= parents_.size() || at == i) return std::nullopt;
            if (!parents_[at]) return *parents_[i];
            if (steps-- == 0) return std::nullopt;
            at = *parents_[at];
        }
    }

    // Part i's node, with its attachment and jump point nodes appended to `children`.
    Result<GltfNode> exportPart(std::size_t i, std::uint32_t lod_number, std::vector<std::uint32_t>& children) {
        const ModelPart& part = model_.parts[i];
        NumberCheck numbers;
        for (const formats::ShpAttachment& a : part.attachments) {
            GltfNode node;
            node.name = attachmentNodeName(a);
            const Vec3 position = vec(a.vec3(4));
            numbers.check(position, "an attachment's position");
            node.translation = yUp(position);
            Mat3 axes;
            for (std::size_t r = 0; r < 3; ++r) axes[r] = vec(a.vec3(16 + 12 * r));
            numbers.check(axes[0], "an attachment's axis"), numbers.check(axes[1], "an attachment's axis"),
                numbers.check(axes[2], "an attachment's axis");
            node.rotation = attachmentRotation(axes);
            children.push_back(appendNode(std::move(node)));
        }
        for (const formats::PointList& list : part.point_lists) {
            if (list.kind != 7 && list.kind != 8) continue;
            for (const formats::ShpPoint& p : list.points) {
                GltfNode node;
                node.name = list.kind == 7 ? "jump_trail" : "jump_light";
                numbers.check(vec(p.position()), "a jump point's position");
                node.translation = yUp(vec(p.position()));
                children.push_back(appendNode(std::move(node)));
            }
        }
        GltfNode node;
        node.name = std::string(part.record.name());
        const Vec3 offset = vec(part.record.position());
        numbers.check(offset, "the part's offset");
        Vec3 parent_offset{};
        if (const auto parent = soundParent(i)) parent_offset = vec(model_.parts[*parent].record.position());
        const Vec3 from_parent{offset[0] - parent_offset[0], offset[1] - parent_offset[1], offset[2] - parent_offset[2]};
        // Two large finite offsets can differ by more than a float holds; JSON has no infinity.
        numbers.check(from_parent, "the part's offset from its parent");
        node.translation = yUp(from_parent);
        if (!part.lods.empty()) {
            const formats::ModelLod& lod = part.lods[std::min<std::size_t>(lod_number, part.lods.size() - 1)];
            node.mesh = exportMesh(lod, node.name, numbers);
        }
        if (numbers.found) {
            bad_number_ = fmt::format("part {} ({}): {}", i, node.name, *numbers.found);
            return Error::NotANumber;
        }
        const std::uint32_t flags = part.record.flags();
        const std::string_view class_name = formats::partClassName(part.record.partClass());
        node.extras = GltfNodeExtras{class_name.empty() ? fmt::format("class {}", part.record.partClass()) : std::string(class_name),
                                     (flags & 2) != 0, (flags & 0x1000) != 0, part.record.hitPoints()};
        return node;
    }

    const std::string& badNumber() const { return bad_number_; }

private:
    std::uint32_t appendNode(GltfNode node) {
        doc_.nodes.push_back(std::move(node));
        return static_cast<std::uint32_t>(doc_.nodes.size() - 1);
    }

    std::uint32_t appendAccessor(std::uint64_t count, std::string_view type, const std::vector<float>& values,
                                 std::optional<Vec3> min = {}, std::optional<Vec3> max = {}) {
        doc_.buffer.resize((doc_.buffer.size() + 3) / 4 * 4, 0);
        const std::size_t bytes = values.size() * sizeof(float);
        doc_.buffer_views.push_back({0, doc_.buffer.size(), bytes, array_buffer});
        const std::size_t at = doc_.buffer.size();
        doc_.buffer.resize(at + bytes);
        if (bytes != 0) std::memcpy(doc_.buffer.data() + at, values.data(), bytes);
        doc_.accessors.push_back({static_cast<std::uint32_t>(doc_.buffer_views.size() - 1), float_component, count, std::string(type), min, max});
        return static_cast<std::uint32_t>(doc_.accessors.size() - 1);
    }

    std::uint32_t materialFor(std::string_view texture_name) {
        const std::string name = texture_name.empty() ? "none" : std::string(texture_name);
        if (const auto found = materials_.find(name); found != materials_.end()) return found->second;
        doc_.images.push_back(formats::withPngExtension(name));
        doc_.textures.push_back(static_cast<std::uint32_t>(doc_.images.size() - 1));
        GltfMaterial material;
        material.name = name;
        material.base_colour_texture = static_cast<std::uint32_t>(doc_.textures.size() - 1);
        material.double_sided = two_sided_.contains(std::string(texture_name));
        doc_.materials.push_back(std::move(material));
        const auto index = static_cast<std::uint32_t>(doc_.materials.size() - 1);
        materials_.emplace(name, index);
        return index;
    }

    std::optional<std::uint32_t> exportMesh(const formats::ModelLod& lod, const std::string& name, NumberCheck& numbers) {
        auto left_out = [](const formats::ShpFace& f) { return f.kind() == 1 || (f.u32(8) & 1) != 0; };
        std::vector<std::uint32_t> order;  // material indices by first face
        for (const formats::ShpFace& face : lod.faces) {
            if (!left_out(face) && std::find(order.begin(), order.end(), face.material()) == order.end()) order.push_back(face.material());
        }
        if (order.empty()) return std::nullopt;
        GltfMesh mesh;
        mesh.name = name;
        for (const std::uint32_t material_index : order) {
            const std::string_view texture_name =
                material_index < lod.materials.size() ? lod.materials[material_index].textureName() : std::string_view();
            const std::uint32_t material = materialFor(texture_name);
            std::vector<float> positions, normals, uvs;
            Vec3 low{}, high{};
            std::uint64_t corners = 0;
            for (const formats::ShpFace& face : lod.faces) {
                if (left_out(face) || face.material() != material_index) continue;
                static constexpr int orders[2][3] = {{0, 1, 2}, {0, 2, 1}};
                const int* take = orders[face.u32(72) == 3 ? 1 : 0];
                std::array<Vec3, 3> at{};
                std::array<Vec3, 3> normal{};
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t v = face.corner(take[k]);
                    if (v < lod.vertices.size()) {
                        at[k] = vec(lod.vertices[v].position());
                        normal[k] = vec(lod.vertices[v].normal());
                    }
                }
                const Vec3 e1 = {at[1][0] - at[0][0], at[1][1] - at[0][1], at[1][2] - at[0][2]};
                const Vec3 e2 = {at[2][0] - at[0][0], at[2][1] - at[0][1], at[2][2] - at[0][2]};
                const Vec3 cross = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                for (int k = 0; k < 3; ++k) {
                    numbers.check(at[k], "a vertex position");
                    numbers.check(normal[k], "a vertex normal");
                    const Vec3 p = yUp(at[k]);
                    for (std::size_t c = 0; c < 3; ++c) {
                        low[c] = corners == 0 ? p[c] : std::min(low[c], p[c]);
                        high[c] = corners == 0 ? p[c] : std::max(high[c], p[c]);
                    }
                    positions.insert(positions.end(), p.begin(), p.end());
                    const Vec3 n = yUp(unitOr(normal[k], unitOr(cross, {0, -1, 0})));
                    normals.insert(normals.end(), n.begin(), n.end());
                    const float u = face.f32(24 + 4 * static_cast<std::size_t>(take[k]));
                    const float v = face.f32(36 + 4 * static_cast<std::size_t>(take[k]));
                    numbers.check(u, "a texture coordinate"), numbers.check(v, "a texture coordinate");
                    uvs.push_back(u), uvs.push_back(v);
                    ++corners;
                }
            }
            GltfPrimitive primitive;
            primitive.position = appendAccessor(corners, "VEC3", positions, low, high);
            primitive.normal = appendAccessor(corners, "VEC3", normals);
            primitive.texcoord_0 = appendAccessor(corners, "VEC2", uvs);
            primitive.material = material;
            mesh.primitives.push_back(primitive);
        }
        doc_.meshes.push_back(std::move(mesh));
        return static_cast<std::uint32_t>(doc_.meshes.size() - 1);
    }

    static Vec3 unitOr(const Vec3& v, const Vec3& otherwise) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!(length > 0.000001f)) return otherwise;
        return {v[0] / length, v[1] / length, v[2] / length};
    }

    const formats::ShpModel& model_;
    GltfDocument& doc_;
    std::vector<std::optional<std::uint64_t>> parents_;
    std::unordered_map<std::string, bool> two_sided_;
    std::unordered_map<std::string, std::uint32_t> materials_;
    std::string bad_number_;
};

struct OutputNames {
    std::string folder, file, buffer;
};

OutputNames outputNames(std::string_view out_path) {
    OutputNames names;
    names.file = std::string(pathBaseName(out_path));
    names.folder = std::string(pathFolder(out_path));
    names.buffer = std::string(nameStem(names.file)) + ".bin";
    return names;
}

Result<void> writePictures(const GltfDocument& doc, std::string_view cache_path, std::string_view palette_path,
                           const std::string& folder, const ToolContext& ctx) {
    OBR_TRY(const core::Bytes cache, readInputFile(std::string(cache_path)));
    OBR_TRY(const formats::TextureCacheIndex index, formats::openTextureCache(cache));
    OBR_TRY(const core::Bytes tga, readInputFile(std::string(palette_path)));
    OBR_TRY(const formats::PngPalette palette, formats::readPalettePicture(tga));
    for (const GltfMaterial& material : doc.materials) {
        if (material.name == "none") continue;
        // A texture name from the model names a file of its own here only when it is a plain name.
        if (!core::isPlainFileName(material.name)) {
            writeUnsafeNameSkip(ctx.out, material.name);
            continue;
        }
        const auto texture = formats::findTextureInCache(index, material.name);
        if (!texture || texture->pixels.empty()) {
            ctx.out.print("no picture for {} in {}\n", material.name, cache_path);
            continue;
        }
        OBR_TRY_VOID(writeTexturePng(folder, material.name, *texture, palette));
    }
    return ctx.out.status();
}

}  // namespace

Result<GltfDocument> buildShpGltf(const formats::ShpModel& model, std::uint32_t lod, std::string_view buffer_uri, std::string* bad_number) {
    GltfDocument doc;
    doc.generator = "qvtool shp gltf";
    doc.buffer_uri = std::string(buffer_uri);
    const std::size_t count = model.parts.size();
    doc.nodes.resize(count);
    std::vector<std::vector<std::uint32_t>> children(count);
    ShpGltfExport exporter(model, doc);
    for (std::size_t i = 0; i < count; ++i) {
        auto node = exporter.exportPart(i, lod, children[i]);
        if (!node) {
            if (bad_number) *bad_number = exporter.badNumber();
            return node.error();
        }
        doc.nodes[i] = std::move(*node);
        if (const auto parent = exporter.soundParent(i)) children[*parent].push_back(static_cast<std::uint32_t>(i));
        else doc.scene_nodes.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!children[i].empty()) doc.nodes[i].children = std::move(children[i]);
    }
    return doc;
}

Result<void> writeShpGltf(const formats::ShpModel& model, std::string_view out_path, std::uint32_t lod,
                          std::optional<std::pair<std::string_view, std::string_view>> textures, const ToolContext& ctx) {
    const OutputNames names = outputNames(out_path);
    std::string bad_number;
    auto doc = buildShpGltf(model, lod, names.buffer, &bad_number);
    if (!doc) {
        if (doc.error() == Error::NotANumber) ctx.err.print("{}\n", bad_number);
        return doc.error();
    }
    const std::string json = writeGltfDocument(*doc);
    OBR_TRY_VOID(core::createFolders(names.folder));
    // Both files are written in full before either replaces what was there.
    OBR_TRY(core::AtomicFile document, core::AtomicFile::create(joinPath(names.folder, names.file)));
    OBR_TRY(core::AtomicFile buffer, core::AtomicFile::create(joinPath(names.folder, names.buffer)));
    OBR_TRY_VOID(document.write(json));
    OBR_TRY_VOID(buffer.write(doc->buffer));
    OBR_TRY_VOID(buffer.commit());
    OBR_TRY_VOID(document.commit());
    std::uint64_t pictures = 0;
    for (const GltfMaterial& m : doc->materials) pictures += m.name != "none";
    ctx.out.print("wrote {} and {}: {}, {}\n", out_path, names.buffer, countNoun(model.parts.size(), "part", "parts"),
                  countNoun(pictures, "material", "materials"));
    if (!textures) return ctx.out.status();
    return writePictures(*doc, textures->first, textures->second, names.folder, ctx);
}

}  // namespace tool
