// glTF documents' data: typed JSON members, buffer views, accessors, texture references and URIs.
#include "tool/gltf_access.h"

#include <cstring>
#include <limits>

namespace tool {

const Json* getJsonMember(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> jsonIndex(const Json& value) {
    if (value.is_number_unsigned()) {
        // Numbers past a signed 64-bit integer are no indices.
        const std::uint64_t v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return v;
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> getJsonIndex(const Json& object, std::string_view name) {
    const Json* member = getJsonMember(object, name);
    return member ? jsonIndex(*member) : std::nullopt;
}

std::optional<float> jsonNumber(const Json& value) {
    if (value.is_number_unsigned()) return static_cast<float>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<float>(value.get<std::int64_t>());
    if (value.is_number_float()) return static_cast<float>(value.get<double>());
    return std::nullopt;
}

namespace {

template <std::size_t N>
std::array<float, N> readJsonFloats(const Json& object, std::string_view name, std::array<float, N> fallback) {
    const Json* member = getJsonMember(object, name);
    if (!member || !member->is_array() || member->size() != N) return fallback;
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<float> v = jsonNumber((*member)[i]);
        if (!v) return fallback;
        values[i] = *v;
    }
    return values;
}

// The object at `index` of the top-level array `name`, or null.
const Json* topLevelEntry(const GltfView& view, std::string_view name, std::uint64_t index) {
    const Json* list = getJsonMember(*view.root, name);
    if (!list || !list->is_array() || index >= list->size()) return nullptr;
    const Json& entry = (*list)[static_cast<std::size_t>(index)];
    return entry.is_object() ? &entry : nullptr;
}

std::uint32_t componentSize(std::uint32_t type) {
    switch (type) {
    case 5120:
    case 5121: return 1;
    case 5122:
    case 5123: return 2;
    case 5125:
    case 5126: return 4;
    default: return 0;
    }
}

std::uint32_t typeComponents(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    return 0;
}

std::uint32_t readLe(const std::uint8_t* p, std::uint32_t size) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < size; ++i) v |= std::uint32_t{p[i]} << (8 * i);
    return v;
}

float readComponent(const AccessorView& a, const std::uint8_t* p) {
    const bool n = a.normalized;
    switch (a.component_type) {
    case 5120: {
        const float v = static_cast<std::int8_t>(p[0]);
        return n ? std::max(v / 127.0f, -1.0f) : v;
    }
    case 5121: return n ? p[0] / 255.0f : p[0];
    case 5122: {
        const float v = static_cast<std::int16_t>(readLe(p, 2));
        return n ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case 5123: {
        const float v = static_cast<float>(readLe(p, 2));
        return n ? v / 65535.0f : v;
    }
    case 5125: return static_cast<float>(readLe(p, 4));
    default: {
        const std::uint32_t bits = readLe(p, 4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    }
}

template <std::size_t N>
std::array<float, N> readElement(const AccessorView& a, std::uint64_t i) {
    std::array<float, N> values{};
    const std::uint8_t* start = a.data.data() + i * a.stride;
    const std::uint32_t size = componentSize(a.component_type);
    for (std::size_t j = 0; j < N && j < a.components; ++j) values[j] = readComponent(a, start + j * size);
    return values;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::array<float, 3> readJsonVec3(const Json& object, std::string_view name, std::array<float, 3> fallback) {
    return readJsonFloats<3>(object, name, fallback);
}
std::array<float, 4> readJsonVec4(const Json& object, std::string_view name, std::array<float, 4> fallback) {
    return readJsonFloats<4>(object, name, fallback);
}

Result<BufferViewBytes> readGltfBufferView(const GltfView& view, std::uint64_t index) {
    const Json* entry = topLevelEntry(view, "bufferViews", index);
    if (!entry) return Error::BadIndex;
    const std::optional<std::uint64_t> buffer = getJsonIndex(*entry, "buffer");
    if (!buffer || *buffer >= view.buffers.size()) return Error::BadIndex;
    const std::optional<std::uint64_t> offset = getJsonIndex(*entry, "byteOffset");
    const std::uint64_t start = offset.value_or(0);
    const std::optional<std::uint64_t> length = getJsonIndex(*entry, "byteLength");
    if (!length) return Error::BadIndex;
    const core::Bytes& bytes = view.buffers[static_cast<std::size_t>(*buffer)];
    if (start > bytes.size() || *length > bytes.size() - start) return Error::BadIndex;
    BufferViewBytes result;
    result.bytes = core::ByteSpan(bytes).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(*length));
    const std::optional<std::uint64_t> stride = getJsonIndex(*entry, "byteStride");
    if (stride && *stride > 0) result.stride = stride;
    return result;
}

Result<AccessorView> readGltfAccessor(const GltfView& view, std::uint64_t index) {
    const Json* entry = topLevelEntry(view, "accessors", index);
    if (!entry) return Error::BadIndex;
    if (getJsonMember(*entry, "sparse")) return Error::Unsupported;
    const std::optional<std::uint64_t> component_type = getJsonIndex(*entry, "componentType");
    if (!component_type) return Error::BadIndex;
    if (*component_type > 0xFFFF || componentSize(static_cast<std::uint32_t>(*component_type)) == 0) {
        return Error::Unsupported;
    }
    const Json* type = getJsonMember(*entry, "type");
    if (!type || !type->is_string()) return Error::BadIndex;
    const std::uint32_t components = typeComponents(type->get_ref<const std::string&>());
    if (components == 0) return Error::Unsupported;
    const std::optional<std::uint64_t> count = getJsonIndex(*entry, "count");
    if (!count) return Error::BadIndex;
    const std::optional<std::uint64_t> view_index = getJsonIndex(*entry, "bufferView");
    if (!view_index) return Error::Unsupported;
    OBR_TRY(const BufferViewBytes bytes, readGltfBufferView(view, *view_index));

    AccessorView a;
    a.component_type = static_cast<std::uint32_t>(*component_type);
    a.components = components;
    a.count = *count;
    const std::uint64_t element = std::uint64_t{componentSize(a.component_type)} * components;
    a.stride = bytes.stride.value_or(element);
    const std::uint64_t offset = getJsonIndex(*entry, "byteOffset").value_or(0);
    const std::uint64_t length = bytes.bytes.size();
    if (offset > length) return Error::BadIndex;
    if (a.count > 0) {
        // offset + element + (count - 1) * stride, refused before it could wrap.
        const std::uint64_t room = length - offset;
        if (element > room) return Error::BadIndex;
        if (a.stride > 0 && a.count - 1 > (room - element) / a.stride) return Error::BadIndex;
    }
    const Json* normalized = getJsonMember(*entry, "normalized");
    a.normalized = normalized && normalized->is_boolean() && normalized->get<bool>();
    a.data = bytes.bytes.subspan(static_cast<std::size_t>(offset));
    return a;
}

std::array<float, 2> readAccessorVec2(const AccessorView& a, std::uint64_t i) { return readElement<2>(a, i); }
std::array<float, 3> readAccessorVec3(const AccessorView& a, std::uint64_t i) { return readElement<3>(a, i); }

std::uint32_t readAccessorIndex(const AccessorView& a, std::uint64_t i) {
    return readLe(a.data.data() + i * a.stride, componentSize(a.component_type));
}

Result<TextureImage> readGltfTextureImage(const GltfView& view, const Json& holder, std::string_view member) {
    TextureImage image;
    const Json* slot = getJsonMember(holder, member);
    if (!slot) return image;
    if (!slot->is_object()) return Error::BadIndex;
    const std::optional<std::uint64_t> texture_index = getJsonIndex(*slot, "index");
    if (!texture_index) return Error::BadIndex;
    const Json* texture = topLevelEntry(view, "textures", *texture_index);
    if (!texture) return Error::BadIndex;
    const std::optional<std::uint64_t> source = getJsonIndex(*texture, "source");
    if (!source) return image;
    const Json* picture = topLevelEntry(view, "images", *source);
    if (!picture) return Error::BadIndex;
    image.present = true;
    if (const Json* mime = getJsonMember(*picture, "mimeType"); mime && mime->is_string()) {
        image.mime_type = mime->get<std::string>();
    }
    if (const Json* uri = getJsonMember(*picture, "uri")) {
        if (!uri->is_string()) return Error::BadIndex;
        const std::string& text = uri->get_ref<const std::string&>();
        OBR_TRY(std::optional<core::Bytes> bytes, loadGltfUri(view.loader, text));
        if (bytes) {
            image.bytes = std::move(*bytes);
        } else {
            image.is_path = true;
            image.path = percentDecode(text);
        }
        return image;
    }
    const std::optional<std::uint64_t> view_index = getJsonIndex(*picture, "bufferView");
    if (!view_index) return Error::BadIndex;
    OBR_TRY(const BufferViewBytes bytes, readGltfBufferView(view, *view_index));
    image.bytes.assign(bytes.bytes.begin(), bytes.bytes.end());
    return image;
}

Result<std::optional<core::Bytes>> loadGltfUri(const GltfFileLoader& loader, std::string_view uri) {
    if (uri.size() >= 5 && uri.substr(0, 5) == "data:") {
        const std::size_t comma = uri.find(',');
        if (comma == std::string_view::npos) return Error::BadIndex;
        std::optional<core::Bytes> bytes = decodeBase64(uri.substr(comma + 1));
        if (!bytes) return Error::BadIndex;
        if (loader.budget) {
            if (bytes->size() > *loader.budget) return std::optional<core::Bytes>();
            *loader.budget -= bytes->size();
        }
        return bytes;
    }
    const std::string path = percentDecode(uri);
    return loader.load(loader.context, path);
}

std::string percentDecode(std::string_view s) {
    // Filled from the end, as the decoding is defined: "%%41" gives "%A".
    std::string out(s.size(), '\0');
    std::size_t at = out.size();
    std::size_t j = s.size();
    while (j > 0) {
        if (j >= 3 && s[j - 3] == '%' && hexDigit(s[j - 2]) >= 0 && hexDigit(s[j - 1]) >= 0) {
            out[--at] = static_cast<char>(hexDigit(s[j - 2]) * 16 + hexDigit(s[j - 1]));
            j -= 3;
        } else {
            out[--at] = s[j - 1];
            j -= 1;
        }
    }
    return out.substr(at);
}

std::optional<core::Bytes> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    if (padding == 1 && text.size() >= 2 && text[text.size() - 2] == '=') return std::nullopt;
    core::Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        const bool last = i + 4 == text.size();
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d = base64Digit(c);
            if (d < 0) {
                // '=' only in the padding of the last group.
                if (c != '=' || !last || k < 4 - padding) return std::nullopt;
                d = 0;
            }
            group = group << 6 | static_cast<std::uint32_t>(d);
        }
        const std::size_t bytes = last ? 3 - padding : 3;
        // Bits past the last whole byte must be clear.
        if (last && padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0) return std::nullopt;
        for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
    }
    return out;
}

}  // namespace tool
