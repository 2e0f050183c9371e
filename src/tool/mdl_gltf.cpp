#include "tool/mdl_gltf.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/block_text.h"
#include "tool/context.h"
#include "tool/hxb.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {

using formats::fieldU32;

namespace {

constexpr std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr std::uint32_t array_buffer = 34962, element_array_buffer = 34963;
constexpr std::uint32_t float_component = 5126, u16_component = 5123;

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only the characters of plain decimal notation, so that inf, nan and hexadecimal never parse.
bool isDecimalText(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
}

std::string_view withoutPlus(std::string_view t) {
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    return t;
}

std::optional<double> parseMdlDouble(std::string_view text) {
    if (!isDecimalText(text)) return std::nullopt;
    text = withoutPlus(text);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

float negate(float v) { return 0.0f - v; }

// A matrix read in file order, mirrored on X: the numbers with exactly one index 0 negated.
std::array<float, 16> mirrored(std::array<float, 16> m) {
    for (int i : {1, 2, 3, 4, 8, 12}) m[i] = negate(m[i]);
    return m;
}

// --- the model's objects

Result<std::vector<float>> numbers(const TextCall& call, std::size_t count) {
    if (call.args.size() < count) return Error::NotAModel;
    std::vector<float> out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<float> v = parseMdlFloat(call.args[i]);
        if (!v) return Error::NotAModel;
        out.push_back(*v);
    }
    return out;
}

const TextCall* firstCall(const TextBlock& block, std::string_view key) {
    for (const TextCall& c : block.calls) {
        if (c.key == key) return &c;
    }
    return nullptr;
}

std::string_view firstArgument(const TextCall* call) { return call && !call->args.empty() ? call->args[0] : std::string_view(); }

Result<MdlModel> readObjects(const TextBlock& top) {
    if (top.name != "model") return Error::NotAModel;
    MdlModel model;
    for (const TextBlock& block : top.children) {
        if (block.name != "model") return Error::NotAModel;
        MdlObject o;
        o.parent = firstArgument(firstCall(block, "parent"));
        const TextCall* name = firstCall(block, "name");
        if (!name || name->args.empty()) return Error::NotAModel;
        o.name = name->args[0];
        if (const TextCall* m = firstCall(block, "matrix")) {
            OBR_TRY(std::vector<float> v, numbers(*m, 16));
            std::copy(v.begin(), v.end(), o.matrix.begin());
        }
        if (const TextCall* p = firstCall(block, "pivot")) {
            OBR_TRY(std::vector<float> v, numbers(*p, 3));
            o.pivot = std::array<float, 3>{v[0], v[1], v[2]};
        }
        o.mesh_name = firstArgument(firstCall(block, "meshname"));
        model.objects.push_back(o);
    }
    for (std::string_view c : top.comments) {
        if (c.size() >= 11 && c.starts_with("Maya scene ")) {
            model.scene = c.substr(11);
            break;
        }
    }
    return model;
}

// --- the level

enum class AttributeKind : std::uint8_t { number, string, vector };

struct LevelAttribute {
    std::string_view name;
    AttributeKind kind = AttributeKind::number;
    std::vector<std::string_view> values;
};

Result<std::vector<LevelAttribute>> readLevel(const TextBlock& top) {
    if (top.name != "level") return Error::NotALevel;
    std::vector<LevelAttribute> attributes;
    for (const TextCall& c : top.calls) {
        if (c.key != "attribute") continue;
        if (c.args.size() < 3) return Error::NotALevel;
        LevelAttribute a;
        a.name = c.args[0];
        if (c.args[2] == "number") a.kind = AttributeKind::number;
        else if (c.args[2] == "string") a.kind = AttributeKind::string;
        else if (c.args[2] == "vector") a.kind = AttributeKind::vector;
        else return Error::NotALevel;
        a.values.assign(c.args.begin() + 3, c.args.end());
        attributes.push_back(std::move(a));
    }
    return attributes;
}

GltfJson attributesToJson(const std::vector<const LevelAttribute*>& attributes) {
    GltfJson object;
    for (const LevelAttribute* a : attributes) {
        GltfJson value;
        const std::string_view first = a->values.empty() ? std::string_view() : a->values[0];
        switch (a->kind) {
        case AttributeKind::number: {
            const std::optional<float> v = a->values.empty() ? std::nullopt : parseMdlFloat(first);
            value = v ? GltfJson::ofNumber(static_cast<double>(*v)) : GltfJson::ofText(first);
            break;
        }
        case AttributeKind::string: value = GltfJson::ofText(first); break;
        case AttributeKind::vector:
            value = GltfJson::array();
            for (std::string_view t : a->values) {
                const std::optional<double> d = parseMdlDouble(t);
                value.items.push_back(d ? GltfJson::ofNumber(*d) : GltfJson::ofText(t));
            }
            break;
        }
        auto at = std::find(object.keys.begin(), object.keys.end(), a->name);
        if (at == object.keys.end()) object.add(a->name, std::move(value));
        else object.items[static_cast<std::size_t>(at - object.keys.begin())] = std::move(value);
    }
    return object;
}

bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::array<float, 3>> firstThree(const LevelAttribute& a) {
    if (a.kind != AttributeKind::vector || a.values.size() < 3) return std::nullopt;
    std::array<float, 3> v{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<float> f = parseMdlFloat(a.values[i]);
        if (!f) return std::nullopt;
        v[i] = *f;
    }
    return v;
}

Result<void> addAttachments(MdlGltfBuilder& b, const std::vector<LevelAttribute>& attributes, std::vector<std::uint32_t>& children) {
    for (const LevelAttribute& a : attributes) {
        const std::optional<std::array<float, 3>> at = firstThree(a);
        if (!at || a.name.size() < 3) continue;
        const char* node_name = nullptr;
        bool jet = false;
        if (a.name.starts_with("Gun") && isDigits(a.name.substr(3))) {
            node_name = "gun_muzzle";
        } else if (a.name.starts_with("Jet") && isDigits(a.name.substr(3))) {
            node_name = "engine_glow:1";
            jet = true;
        } else if (a.name.starts_with("VapourTrail") && isDigits(a.name.substr(11))) {
            node_name = "vapour_trail";
        } else if (a.name == "CockpitOffset") {
            node_name = "cockpit_view";
        } else {
            continue;
        }
        std::optional<float> size;
        if (jet) {
            const std::string size_name = std::string(a.name) + "Size";
            for (const LevelAttribute& s : attributes) {
                if (s.name != size_name) continue;
                if (s.kind == AttributeKind::number && !s.values.empty()) size = parseMdlFloat(s.values[0]);
                break;
            }
        }
        GltfNode node;
        node.name = node_name;
        node.translation = std::array<float, 3>{negate((*at)[0]), (*at)[1], (*at)[2]};
        GltfJson extras;
        extras.add("attribute", GltfJson::ofText(a.name));
        if (size) {
            node.scale = std::array<float, 3>{2 * *size, 2 * *size, 8 * *size};
            extras.add("size", GltfJson::ofNumber(static_cast<double>(*size)));
        }
        node.json_extras = std::move(extras);
        OBR_TRY(std::uint32_t index, b.appendNode(std::move(node)));
        children.push_back(index);
    }
    return {};
}

std::string hardpointNodeName(std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {"SECONDARY", "missile"},        {"SUBSECONDARY", "subsecondary"}, {"TURRET", "turret"},
        {"PLAYERTURRET", "player_turret"}, {"LAUNCHTUBE", "launch_point"},  {"SUBOBJECT", "subobject"},
        {"LEECHPOINT", "leech_point"},   {"LEECHBEAM", "leech_beam"},
    };
    for (const auto& [word, name] : kinds) {
        if (word == type) return std::string(name);
    }
    return lowerAscii(type);
}

Result<void> addHardpoints(MdlGltfBuilder& b, const std::vector<LevelAttribute>& attributes, std::uint32_t depth,
                           std::vector<std::uint32_t>& children) {
    for (const LevelAttribute& a : attributes) {
        if (!a.name.ends_with("_type") || a.kind != AttributeKind::string || a.values.empty()) continue;
        const std::string_view prefix = a.name.substr(0, a.name.size() - 5);
        const std::string head = std::string(prefix) + "_";
        std::vector<const LevelAttribute*> members;
        std::array<float, 16> t = identity;
        std::optional<std::string_view> object;
        bool object_seen = false;
        for (const LevelAttribute& m : attributes) {
            if (m.name.size() <= head.size() || !m.name.starts_with(head)) continue;
            members.push_back(&m);
            const std::string_view rest = m.name.substr(head.size());
            if (rest.size() == 6 && rest.starts_with("xform") && rest[5] >= '0' && rest[5] <= '3') {
                if (const auto row = firstThree(m)) std::copy(row->begin(), row->end(), t.begin() + 4 * (rest[5] - '0'));
            } else if (rest == "object" && !object_seen) {
                object_seen = true;
                if (m.kind == AttributeKind::string && !m.values.empty()) object = m.values[0];
            }
        }
        GltfNode node;
        if (depth < max_hardpoint_depth && object) {
            auto root = readMdlModel(b, *object, depth + 1);
            if (root) {
                node.children = std::vector<std::uint32_t>{*root};
            } else if (root.error() == Error::MissingModel) {
                b.missing_files.push_back("models/" + std::string(*object) + "/");
            } else {
                return root.error();
            }
        }
        node.name = hardpointNodeName(a.values[0]);
        if (t != identity) node.matrix = mirrored(t);
        GltfJson extras;
        extras.add("hardpoint", GltfJson::ofText(prefix));
        extras.add("attributes", attributesToJson(members));
        node.json_extras = std::move(extras);
        OBR_TRY(std::uint32_t index, b.appendNode(std::move(node)));
        children.push_back(index);
    }
    return {};
}

// --- meshes

struct Submesh {
    core::ByteSpan material;
    std::array<std::string_view, 4> names;
    core::ByteSpan indices, positions, normals, colours, uv0, uv1;
    std::uint32_t vertices = 0, index_count = 0;
};

std::string_view pieceName(core::ByteSpan piece) {
    const std::string_view s = core::asText(piece);
    return s.substr(0, s.find('\0'));
}

Result<std::vector<Submesh>> checkMesh(const ChunkFile& file) {
    if (fieldU32(file.lead_in, 4) != 4 || fieldU32(file.lead_in, 8) != 0xABA9717Eu) return Error::NotAMesh;
    if (file.chunks.empty()) return Error::NotAMesh;
    const std::vector<core::ByteSpan>& head = file.chunks[0];
    if (head.size() < 2 || head[0].size() < 56) return Error::NotAMesh;
    const std::uint64_t w = fieldU32(head[0], 0);
    if (head[1].size() != 184 * w || head.size() != 5 * w + 2) return Error::NotAMesh;
    if (file.chunks.size() <= w || file.chunks.size() > w + 2) return Error::NotAMesh;
    std::vector<Submesh> submeshes;
    for (std::size_t i = 0; i < w; ++i) {
        Submesh s;
        s.material = head[2 + 5 * i];
        if (s.material.size() < 100) return Error::NotAMesh;
        for (std::size_t k = 0; k < 4; ++k) s.names[k] = pieceName(head[3 + 5 * i + k]);
        const std::vector<core::ByteSpan>& g = file.chunks[file.chunks.size() - w + i];
        if (g.size() != 11 || g[0].size() < 76) return Error::NotAMesh;
        s.vertices = fieldU32(g[0], 12);
        s.index_count = fieldU32(g[0], 52);
        const std::uint64_t v = s.vertices, n = s.index_count;
        if (g[1].size() < 2 * n || n % 3 != 0) return Error::BadSubmesh;
        s.indices = g[1].first(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            if (formats::fieldU16(s.indices, 2 * k) >= v) return Error::BadSubmesh;
        }
        s.positions = g[2], s.normals = g[3], s.colours = g[4], s.uv0 = g[5], s.uv1 = g[6];
        if (s.positions.size() != 12 * v) return Error::BadSubmesh;
        if (!s.normals.empty() && s.normals.size() != 12 * v) return Error::BadSubmesh;
        if (!s.colours.empty() && s.colours.size() != 16 * v) return Error::BadSubmesh;
        if (!s.uv0.empty() && s.uv0.size() != 8 * v) return Error::BadSubmesh;
        if (!s.uv1.empty() && s.uv1.size() != 8 * v) return Error::BadSubmesh;
        submeshes.push_back(s);
    }
    return submeshes;
}

// The stem of a texture name's last component ("\" or "/" separate them).
std::string_view textureStem(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    return nameStem(name);
}

Result<std::uint32_t> material(MdlGltfBuilder& b, const Submesh& s) {
    std::string key;
    for (std::size_t i = 0; i < 100; ++i) key += fmt::format("{:02x}", s.material[i]);
    for (std::string_view n : s.names) key += ":", key += n;
    if (auto it = b.material_index.find(key); it != b.material_index.end()) return it->second;
    const std::uint32_t kind = fieldU32(s.material, 0), blend = fieldU32(s.material, 44);
    std::optional<TextureRef> texture;
    const std::string_view stem = textureStem(s.names[0]);
    if (!s.names[0].empty()) {
        const std::string path = "models/textures/" + lowerAscii(stem) + ".btga";
        if (auto it = b.texture_refs.find(path); it != b.texture_refs.end()) {
            texture = it->second;
        } else {
            OBR_TRY(std::optional<core::ByteSpan> bytes, b.member(path));
            TextureRef ref;
            std::string png = lowerAscii(stem) + ".png";
            std::replace(png.begin(), png.end(), ' ', '_');
            // A picture whose name can't be a file name here is reported as missing.
            if (!bytes || !core::isPlainFileName(png)) {
                b.missing_files.push_back(path);
            } else {
                OBR_TRY(BtgaTexture t, readBtgaTexture(*bytes));
                ref.found = true;
                ref.texture = static_cast<std::uint32_t>(b.doc.textures.size());
                ref.has_alpha = t.format == BtgaFormat::bgra32 ||
                                (t.format == BtgaFormat::indexed8 &&
                                 std::any_of(t.palette.begin(), t.palette.end(), [](std::uint32_t e) { return (e >> 24) != 0; }));
                b.doc.textures.push_back(static_cast<std::uint32_t>(b.doc.images.size()));
                b.doc.images.push_back(png);
                b.pending_pngs.push_back({png, std::move(t)});
            }
            b.texture_refs.emplace(path, ref);
            texture = ref;
        }
    }
    GltfMaterial m;
    m.name = s.names[0].empty() ? std::string("untextured") : std::string(stem);
    if (blend == 1) m.name += "_additive";
    else if (blend == 5) m.name += "_blended";
    else if (blend != 0) m.name += fmt::format("_blend{}", blend);
    GltfJson extras;
    extras.add("kind", GltfJson::ofInteger(kind));
    extras.add("blend", GltfJson::ofInteger(blend));
    GltfJson names = GltfJson::array();
    for (std::string_view n : s.names) names.items.push_back(GltfJson::ofText(n));
    extras.add("textures", std::move(names));
    m.extras = std::move(extras);
    if (texture && texture->found) {
        m.base_colour_texture = texture->texture;
        if (blend == 1) {
            m.base_colour_factor = std::array<float, 4>{0, 0, 0, 1};
            m.emissive_texture = texture->texture;
            m.emissive_factor = std::array<float, 3>{1, 1, 1};
        } else if (blend == 5) {
            m.alpha_mode = "BLEND";
        } else if (texture->has_alpha) {
            m.alpha_mode = "MASK";
        }
    }
    const std::uint32_t index = static_cast<std::uint32_t>(b.doc.materials.size());
    b.doc.materials.push_back(std::move(m));
    b.material_index.emplace(std::move(key), index);
    return index;
}

float f32At(core::ByteSpan bytes, std::size_t at) { return formats::fieldF32(bytes, at); }

void putF32(core::Bytes& out, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
}

Result<GltfPrimitive> primitive(MdlGltfBuilder& b, const Submesh& s) {
    GltfPrimitive p;
    const std::size_t v = s.vertices;
    core::Bytes data;
    data.reserve(12 * v);
    std::array<float, 3> lo{}, hi{};
    lo.fill(std::numeric_limits<float>::infinity());
    hi.fill(-std::numeric_limits<float>::infinity());
    for (std::size_t i = 0; i < v; ++i) {
        const std::array<float, 3> q{negate(f32At(s.positions, 12 * i)), f32At(s.positions, 12 * i + 4), f32At(s.positions, 12 * i + 8)};
        for (int k = 0; k < 3; ++k) {
            putF32(data, q[k]);
            if (std::isnan(q[k])) continue;
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    }
    // The JSON text holds finite numbers only.
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return Error::NotANumber;
    }
    GltfAccessor a{0, float_component, v, "VEC3", lo, hi};
    p.position = b.appendAccessor(data, array_buffer, a);
    if (!s.normals.empty()) {
        data.clear();
        for (std::size_t i = 0; i < v; ++i) {
            float x = negate(f32At(s.normals, 12 * i)), y = f32At(s.normals, 12 * i + 4), z = f32At(s.normals, 12 * i + 8);
            const float length = std::sqrt(x * x + y * y + z * z);
            if (length <= 1e-6f) {
                x = 0, y = 1, z = 0;
            } else {
                const float inverse = 1.0f / length;
                x *= inverse, y *= inverse, z *= inverse;
            }
            putF32(data, x), putF32(data, y), putF32(data, z);
        }
        p.normal = b.appendAccessor(data, array_buffer, {0, float_component, v, "VEC3", std::nullopt, std::nullopt});
    }
    if (!s.uv0.empty()) p.texcoord_0 = b.appendAccessor(s.uv0, array_buffer, {0, float_component, v, "VEC2", std::nullopt, std::nullopt});
    if (!s.uv1.empty()) p.texcoord_1 = b.appendAccessor(s.uv1, array_buffer, {0, float_component, v, "VEC2", std::nullopt, std::nullopt});
    if (!s.colours.empty()) p.colour = b.appendAccessor(s.colours, array_buffer, {0, float_component, v, "VEC4", std::nullopt, std::nullopt});
    data.clear();
    for (std::size_t t = 0; t < s.index_count; t += 3) {
        for (std::size_t k : {0, 2, 1}) {
            data.push_back(s.indices[2 * (t + k)]);
            data.push_back(s.indices[2 * (t + k) + 1]);
        }
    }
    p.indices = b.appendAccessor(data, element_array_buffer, {0, u16_component, s.index_count, "SCALAR", std::nullopt, std::nullopt});
    OBR_TRY(p.material, material(b, s));
    return p;
}

// Sets `index` to the object's new mesh, when its file makes one.
Result<void> mesh(MdlGltfBuilder& b, const MdlObject& o, std::string_view lower_name, std::optional<std::uint32_t>& index) {
    std::string_view mesh_name = o.mesh_name;
    if (mesh_name.ends_with(".msh")) mesh_name.remove_suffix(4);
    const std::string path = lowerAscii("models/" + std::string(lower_name) + "/" + std::string(mesh_name) + ".bmsh");
    OBR_TRY(std::optional<core::ByteSpan> bytes, b.member(path));
    if (!bytes) {
        b.missing_files.push_back(path);
        return {};
    }
    OBR_TRY(ChunkFile file, splitChunkFile(*bytes));
    OBR_TRY(std::vector<Submesh> submeshes, checkMesh(file));
    GltfMesh m;
    m.name = o.name;
    for (const Submesh& s : submeshes) {
        if (s.index_count == 0) continue;
        OBR_TRY(GltfPrimitive p, primitive(b, s));
        m.primitives.push_back(p);
    }
    if (m.primitives.empty()) return {};
    b.doc.meshes.push_back(std::move(m));
    index = static_cast<std::uint32_t>(b.doc.meshes.size() - 1);
    return {};
}

// The first level token of a name: a lower-case letter and a digit 1 to 5 between underscores.
std::optional<int> levelToken(std::string_view name) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = name.find('_', start);
        const std::string_view token = name.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
        if (token.size() == 2 && token[0] >= 'a' && token[0] <= 'z' && token[1] >= '1' && token[1] <= '5') return token[1] - '0';
        if (cut == std::string_view::npos) return std::nullopt;
        start = cut + 1;
    }
}

}  // namespace

std::optional<float> parseMdlFloat(std::string_view text) {
    if (!isDecimalText(text)) return std::nullopt;
    text = withoutPlus(text);
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float reads as its nearest one; too large does not parse.
        const std::optional<double> d = parseMdlDouble(text);
        if (!d || std::fabs(*d) >= 1) return std::nullopt;
        return static_cast<float>(*d);
    }
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

Result<std::optional<core::ByteSpan>> MdlGltfBuilder::member(std::string_view path) try {
    // Objects and hardpoints name the same members again and again: each is read and kept once.
    if (auto it = member_index.find(path); it != member_index.end())
        return std::optional<core::ByteSpan>(*members[it->second]);
    OBR_TRY(std::optional<core::Bytes> bytes, read_member(path));
    if (!bytes) return std::optional<core::ByteSpan>();
    members.push_back(std::make_unique<core::Bytes>(std::move(*bytes)));
    member_index.emplace(std::string(path), members.size() - 1);
    return std::optional<core::ByteSpan>(*members.back());
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::uint32_t> MdlGltfBuilder::appendNode(GltfNode node) {
    if (doc.nodes.size() >= max_gltf_nodes) return Error::TooManyRecords;
    doc.nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(doc.nodes.size() - 1);
}

std::uint32_t MdlGltfBuilder::appendAccessor(core::ByteSpan data, std::uint32_t target, GltfAccessor accessor) {
    while (doc.buffer.size() % 4 != 0) doc.buffer.push_back(0);
    if (doc.buffer.capacity() < doc.buffer.size() + data.size()) {
        const std::size_t need = doc.buffer.size() + data.size();
        doc.buffer.reserve(need + need / 2 + 128);
    }
    doc.buffer_views.push_back({0, doc.buffer.size(), data.size(), target});
    doc.buffer.insert(doc.buffer.end(), data.begin(), data.end());
    accessor.buffer_view = static_cast<std::uint32_t>(doc.buffer_views.size() - 1);
    doc.accessors.push_back(std::move(accessor));
    return static_cast<std::uint32_t>(doc.accessors.size() - 1);
}

Result<void> exportMdlGltf(MdlGltfBuilder& b, const MdlModel& model, std::string_view lower_name, std::vector<std::uint32_t>& roots) {
    std::optional<int> chosen;
    for (const MdlObject& o : model.objects) {
        const std::optional<int> level = levelToken(o.name);
        if (!level) continue;
        const int distance = std::abs(*level - b.lod), best = chosen ? std::abs(*chosen - b.lod) : 99;
        if (distance < best || (distance == best && *level < *chosen)) chosen = level;
    }
    std::vector<const MdlObject*> kept;
    for (const MdlObject& o : model.objects) {
        const std::optional<int> level = levelToken(o.name);
        if (!chosen || !level || *level == *chosen) kept.push_back(&o);
    }
    const std::size_t n = kept.size();
    if (b.doc.nodes.size() + n > max_gltf_nodes) return Error::TooManyRecords;
    // A parent is the first object of its name.
    std::unordered_map<std::string_view, std::size_t> first_of_name;
    first_of_name.reserve(n);
    for (std::size_t k = 0; k < n; ++k) first_of_name.try_emplace(kept[k]->name, k);
    std::vector<std::optional<std::size_t>> parent(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (auto it = first_of_name.find(kept[k]->parent); it != first_of_name.end()) parent[k] = it->second;
    }
    // Whether an object's parent links end at an object without a parent; a cycle at or above it
    // makes it a root. Each object is settled once, so a long chain costs its length, not its square.
    enum class Chain : std::uint8_t { unknown, walking, ends, loops };
    std::vector<Chain> chain(n, Chain::unknown);
    std::vector<std::size_t> path;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t at = k;
        while (chain[at] == Chain::unknown && parent[at]) {
            chain[at] = Chain::walking;
            path.push_back(at);
            at = *parent[at];
        }
        Chain settled = chain[at];
        if (settled == Chain::unknown) chain[at] = settled = Chain::ends;  // no parent: the walk ends here
        if (settled == Chain::walking) settled = Chain::loops;             // met this walk again
        for (const std::size_t p : path) chain[p] = settled;
        path.clear();
    }
    const std::uint32_t first = static_cast<std::uint32_t>(b.doc.nodes.size());
    b.doc.nodes.resize(b.doc.nodes.size() + n);
    std::vector<std::vector<std::uint32_t>> children(n);
    for (std::size_t k = 0; k < n; ++k) {
        const MdlObject& o = *kept[k];
        GltfNode node;
        node.name = o.name;
        if (o.pivot) {
            GltfJson extras;
            GltfJson pivot = GltfJson::array();
            pivot.items = {GltfJson::ofNumber(static_cast<double>(negate((*o.pivot)[0]))), GltfJson::ofNumber(static_cast<double>((*o.pivot)[1])),
                           GltfJson::ofNumber(static_cast<double>((*o.pivot)[2]))};
            extras.add("pivot", std::move(pivot));
            node.json_extras = std::move(extras);
        }
        if (o.matrix != identity) node.matrix = mirrored(o.matrix);
        if (!o.mesh_name.empty()) {
            OBR_TRY_VOID(mesh(b, o, lower_name, node.mesh));
        }
        b.doc.nodes[first + k] = std::move(node);
        const bool root = !parent[k] || chain[*parent[k]] == Chain::loops;
        if (root) roots.push_back(first + static_cast<std::uint32_t>(k));
        else children[*parent[k]].push_back(first + static_cast<std::uint32_t>(k));
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!children[k].empty()) b.doc.nodes[first + k].children = std::move(children[k]);
    }
    return {};
}

Result<std::uint32_t> readMdlModel(MdlGltfBuilder& b, std::string_view name, std::uint32_t depth) try {
    const std::string lower = lowerAscii(name);
    OBR_TRY(std::optional<core::ByteSpan> mdl, b.member("models/" + lower + "/" + lower + ".mdl"));
    if (!mdl) return Error::MissingModel;
    OBR_TRY(TextBlock top, parseBlockText(core::asText(*mdl)));
    OBR_TRY(MdlModel model, readObjects(top));
    OBR_TRY(std::optional<core::ByteSpan> lvl, b.member("levels/" + lower + ".lvl"));
    std::optional<std::vector<LevelAttribute>> attributes;
    if (lvl) {
        OBR_TRY(TextBlock level, parseBlockText(core::asText(*lvl)));
        OBR_TRY(attributes, readLevel(level));
    }
    std::vector<std::uint32_t> children;
    OBR_TRY_VOID(exportMdlGltf(b, model, lower, children));
    if (attributes && !attributes->empty()) {
        OBR_TRY_VOID(addAttachments(b, *attributes, children));
        OBR_TRY_VOID(addHardpoints(b, *attributes, depth, children));
    }
    GltfNode root;
    root.name = name;
    if (!children.empty()) root.children = std::move(children);
    GltfJson extras;
    if (model.scene) extras.add("scene", GltfJson::ofText(*model.scene));
    if (attributes) {
        std::vector<const LevelAttribute*> all;
        for (const LevelAttribute& a : *attributes) all.push_back(&a);
        extras.add("attributes", attributesToJson(all));
    }
    root.json_extras = std::move(extras);
    return b.appendNode(std::move(root));
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

namespace {

// Whether every number the JSON text will hold is finite: a jet's size times 8 may not be.
bool allFinite(const GltfDocument& doc) {
    auto finite = [](const auto& values) {
        if (!values) return true;
        return std::all_of(values->begin(), values->end(), [](float v) { return std::isfinite(v); });
    };
    for (const GltfNode& n : doc.nodes) {
        if (!finite(n.translation) || !finite(n.rotation) || !finite(n.scale) || !finite(n.matrix)) return false;
    }
    for (const GltfAccessor& a : doc.accessors) {
        if (!finite(a.min) || !finite(a.max)) return false;
    }
    return true;
}

}  // namespace

void printMissingModel(OutputWriter& out, std::string_view name) {
    out.print("the archive holds no model {}: it holds models/<model>/<model>.mdl files\n", name);
}

Result<void> writeDkfGltf(const ToolContext& ctx, const HxbArchive& archive, const HxbNameIndex& index, std::string_view model,
                          std::string_view out, std::uint8_t lod) {
    const std::string_view file = pathBaseName(out);
    const std::string buffer_name = std::string(nameStem(file)) + ".bin";
    MdlGltfBuilder b;
    b.lod = lod;
    b.read_member = [&](std::string_view path) { return readHxbMemberByName(archive, index, path); };
    b.doc.generator = "qvtool dkf gltf";
    b.doc.buffer_uri = buffer_name;
    auto root = readMdlModel(b, model, 0);
    if (!root) {
        if (root.error() == Error::MissingModel) printMissingModel(ctx.out, model);
        return root.error();
    }
    b.doc.scene_nodes.push_back(*root);
    if (!allFinite(b.doc)) return Error::NotANumber;
    const std::string json = writeGltfDocument(b.doc);
    const std::size_t cut = out.find_last_of("/\\");
    const std::string folder = cut == std::string_view::npos ? std::string(".") : cut == 0 ? std::string("/") : std::string(out.substr(0, cut));
    OBR_TRY_VOID(core::createFolders(folder));
    OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, file), core::asBytes(json)));
    OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, buffer_name), b.doc.buffer));
    for (const PendingTexturePng& p : b.pending_pngs) {
        OBR_TRY(core::Bytes png, encodeBtgaPng(p.texture));
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, p.name), png));
    }
    ctx.out.print("wrote {}, {} and {}\n", out, buffer_name, countNoun(b.pending_pngs.size(), "texture", "textures"));
    for (const std::string& path : b.missing_files) ctx.out.print("the archive doesn't hold {}, which the model names\n", path);
    return ctx.out.status();
}

}  // namespace tool
