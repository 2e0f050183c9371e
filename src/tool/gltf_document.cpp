#include "tool/gltf_document.h"

#include <span>

#include <fmt/format.h>

#include "tool/float_text.h"

namespace tool {
namespace {

bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        std::size_t n = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, code = c & 0x07;
        } else {
            return false;
        }
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<std::uint8_t>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 2 && code < 0x800) || (n == 3 && code < 0x10000) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name) {
        place();
        quoted(name);
        out_ += ": ";
        after_key_ = true;
    }
    void integer(std::int64_t v) {
        place();
        out_ += std::to_string(v);
    }
    void unsignedInteger(std::uint64_t v) {
        place();
        out_ += std::to_string(v);
    }
    void number(float v) {
        place();
        out_ += gltfNumber(v);
    }
    void boolean(bool v) {
        place();
        out_ += v ? "true" : "false";
    }
    void text(std::string_view s) {
        if (isUtf8(s)) {
            place();
            quoted(s);
            return;
        }
        beginArray();
        for (const char c : s) unsignedInteger(static_cast<std::uint8_t>(c));
        endArray();
    }
    void json(const GltfJson& v) {
        switch (v.kind) {
        case GltfJson::Kind::text: text(v.text); break;
        case GltfJson::Kind::number: place(), out_ += shortestDouble(v.number); break;
        case GltfJson::Kind::integer: integer(v.integer); break;
        case GltfJson::Kind::array:
            beginArray();
            for (const GltfJson& item : v.items) json(item);
            endArray();
            break;
        case GltfJson::Kind::object:
            beginObject();
            for (std::size_t i = 0; i < v.items.size(); ++i) key(v.keys[i]), json(v.items[i]);
            endObject();
            break;
        }
    }
    void floats(std::span<const float> values) {
        beginArray();
        for (const float v : values) number(v);
        endArray();
    }
    void integers(std::span<const std::uint32_t> values) {
        beginArray();
        for (const std::uint32_t v : values) unsignedInteger(v);
        endArray();
    }

    // Members of an object: the key, then the value.
    void member(std::string_view name, std::string_view value) { key(name), text(value); }
    void memberUnsigned(std::string_view name, std::uint64_t value) { key(name), unsignedInteger(value); }
    void memberNumber(std::string_view name, float value) { key(name), number(value); }
    void memberBool(std::string_view name, bool value) { key(name), boolean(value); }
    template <typename T>
    void memberOptional(std::string_view name, const std::optional<T>& value) {
        if (value) memberUnsigned(name, *value);
    }
    template <std::size_t N>
    void memberFloats(std::string_view name, const std::optional<std::array<float, N>>& value) {
        if (value) key(name), floats(*value);
    }

private:
    void place() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (depth_ > 0) {
            if (!first_) out_ += ',';
            out_ += '\n';
            out_.append(depth_, ' ');
        }
        first_ = false;
    }
    void open(char c) {
        place();
        out_ += c;
        ++depth_;
        first_ = true;
    }
    void close(char c) {
        --depth_;
        if (!first_) {
            out_ += '\n';
            out_.append(depth_, ' ');
        }
        out_ += c;
        first_ = false;
    }
    void quoted(std::string_view s) {
        out_ += '"';
        for (const char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                if (static_cast<std::uint8_t>(c) < 0x20) out_ += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                else out_ += c;
            }
        }
        out_ += '"';
    }

    std::string& out_;
    std::size_t depth_ = 0;
    bool first_ = true;
    bool after_key_ = false;
};

void writeNodes(JsonWriter& w, const std::vector<GltfNode>& nodes) {
    w.beginArray();
    for (const GltfNode& n : nodes) {
        w.beginObject();
        w.member("name", n.name);
        w.memberFloats("translation", n.translation);
        w.memberFloats("rotation", n.rotation);
        w.memberFloats("scale", n.scale);
        w.memberFloats("matrix", n.matrix);
        w.memberOptional("mesh", n.mesh);
        if (n.children) w.key("children"), w.integers(*n.children);
        if (n.extras) {
            w.key("extras");
            w.beginObject();
            w.member("class", n.extras->class_name);
            w.memberBool("component", n.extras->component);
            w.memberBool("targetable", n.extras->targetable);
            w.key("component_armor"), w.integer(n.extras->component_armor);
            w.endObject();
        } else if (n.json_extras) {
            w.key("extras"), w.json(*n.json_extras);
        }
        w.endObject();
    }
    w.endArray();
}

void writeMeshes(JsonWriter& w, const std::vector<GltfMesh>& meshes) {
    w.beginArray();
    for (const GltfMesh& m : meshes) {
        w.beginObject();
        w.member("name", m.name);
        w.key("primitives");
        w.beginArray();
        for (const GltfPrimitive& p : m.primitives) {
            w.beginObject();
            w.key("attributes");
            w.beginObject();
            w.memberUnsigned("POSITION", p.position);
            w.memberOptional("NORMAL", p.normal);
            w.memberOptional("TEXCOORD_0", p.texcoord_0);
            w.memberOptional("TEXCOORD_1", p.texcoord_1);
            w.memberOptional("_COLOR", p.colour);
            w.endObject();
            w.memberOptional("indices", p.indices);
            w.memberOptional("material", p.material);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();
}

void textureRef(JsonWriter& w, std::string_view name, const std::optional<std::uint32_t>& index) {
    if (!index) return;
    w.key(name);
    w.beginObject();
    w.memberUnsigned("index", *index);
    w.endObject();
}

void writeMaterials(JsonWriter& w, const std::vector<GltfMaterial>& materials) {
    w.beginArray();
    for (const GltfMaterial& m : materials) {
        w.beginObject();
        w.member("name", m.name);
        w.key("pbrMetallicRoughness");
        w.beginObject();
        textureRef(w, "baseColorTexture", m.base_colour_texture);
        w.memberFloats("baseColorFactor", m.base_colour_factor);
        w.memberNumber("metallicFactor", m.metallic);
        w.memberNumber("roughnessFactor", m.roughness);
        w.endObject();
        textureRef(w, "emissiveTexture", m.emissive_texture);
        w.memberFloats("emissiveFactor", m.emissive_factor);
        if (m.alpha_mode) w.member("alphaMode", *m.alpha_mode);
        w.memberBool("doubleSided", m.double_sided);
        if (m.extras) w.key("extras"), w.json(*m.extras);
        w.endObject();
    }
    w.endArray();
}

// The member `key`: an array of one object per item, whose members `members` writes.
template <typename List, typename Members>
void objectArray(JsonWriter& w, std::string_view key, const List& list, Members members) {
    w.key(key);
    w.beginArray();
    for (const auto& item : list) {
        w.beginObject();
        members(item);
        w.endObject();
    }
    w.endArray();
}

}  // namespace

std::string gltfNumber(float value) { return shortestDouble(static_cast<double>(value)); }

std::string writeGltfDocument(const GltfDocument& d) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("asset");
    w.beginObject();
    w.member("version", "2.0");
    w.member("generator", d.generator);
    w.endObject();
    w.memberUnsigned("scene", 0);
    w.key("scenes");
    w.beginArray();
    w.beginObject();
    w.key("nodes"), w.integers(d.scene_nodes);
    w.endObject();
    w.endArray();
    w.key("nodes"), writeNodes(w, d.nodes);
    w.key("meshes"), writeMeshes(w, d.meshes);
    w.key("materials"), writeMaterials(w, d.materials);
    objectArray(w, "textures", d.textures, [&](std::uint32_t source) { w.memberUnsigned("source", source); });
    objectArray(w, "images", d.images, [&](const std::string& uri) { w.member("uri", uri); });
    objectArray(w, "accessors", d.accessors, [&](const GltfAccessor& a) {
        w.memberUnsigned("bufferView", a.buffer_view);
        w.memberUnsigned("componentType", a.component_type);
        w.memberUnsigned("count", a.count);
        w.member("type", a.type);
        w.memberFloats("min", a.min);
        w.memberFloats("max", a.max);
    });
    objectArray(w, "bufferViews", d.buffer_views, [&](const GltfBufferView& v) {
        w.memberUnsigned("buffer", v.buffer);
        w.memberUnsigned("byteOffset", v.byte_offset);
        w.memberUnsigned("byteLength", v.byte_length);
        w.memberOptional("target", v.target);
    });
    w.key("buffers");
    w.beginArray();
    w.beginObject();
    w.member("uri", d.buffer_uri);
    w.memberUnsigned("byteLength", d.buffer.size());
    w.endObject();
    w.endArray();
    w.endObject();
    return out;
}

}  // namespace tool
