// The glTF import's way into a document's data: JSON members with the types glTF requires,
// buffer views and accessors resolved to bytes of the loaded buffers (every range checked before
// use), vertex elements of any accepted component type read as floats, a material's texture
// followed to the picture's bytes, and the bytes a URI names: data: URIs decoded here, other URIs
// percent-decoded and handed to the import's file loader.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

using Json = nlohmann::json;

// Gives a file's bytes by a path relative to the glTF file's folder, or nothing when the file
// can't be read. With a budget, data: payloads count against it too: one past what is left is
// treated as a file that can't be read.
struct GltfFileLoader {
    void* context = nullptr;
    Result<std::optional<core::Bytes>> (*load)(void* context, std::string_view path) = nullptr;
    std::uint64_t* budget = nullptr;
};

struct GltfView {
    const Json* root = nullptr;         // the document's top-level object
    std::vector<core::Bytes> buffers;   // by buffer index
    GltfFileLoader loader;
};

// The member, or null when `object` isn't an object or has no such member.
const Json* getJsonMember(const Json& object, std::string_view name);
// An integer that isn't negative (a value written as 1.0 is no index).
std::optional<std::uint64_t> jsonIndex(const Json& value);
std::optional<std::uint64_t> getJsonIndex(const Json& object, std::string_view name);
// An integer or a float, as f32.
std::optional<float> jsonNumber(const Json& value);
// The member's numbers when it is an array of exactly three (four) numbers, else the default.
std::array<float, 3> readJsonVec3(const Json& object, std::string_view name, std::array<float, 3> fallback);
std::array<float, 4> readJsonVec4(const Json& object, std::string_view name, std::array<float, 4> fallback);

struct BufferViewBytes {
    core::ByteSpan bytes;
    std::optional<std::uint64_t> stride;  // a byteStride of 0 counts as none
};
// BadIndex for a missing view, buffer or length, or a range the buffer doesn't hold.
Result<BufferViewBytes> readGltfBufferView(const GltfView& view, std::uint64_t index);

struct AccessorView {
    core::ByteSpan data;  // from the first element to the end of its view
    std::uint64_t stride = 0;
    std::uint64_t count = 0;
    std::uint32_t components = 0;
    std::uint32_t component_type = 0;
    bool normalized = false;
};
// BadIndex for missing or ill-typed members and ranges the view doesn't hold; Unsupported for a
// sparse accessor, one without a buffer view, an INT or unknown component type or an unknown type.
Result<AccessorView> readGltfAccessor(const GltfView& view, std::uint64_t index);

// Element i (below the count) with its first two or three components as floats; missing ones 0.
std::array<float, 2> readAccessorVec2(const AccessorView& a, std::uint64_t i);
std::array<float, 3> readAccessorVec3(const AccessorView& a, std::uint64_t i);
// Element i's first component as an unsigned integer, for index accessors.
std::uint32_t readAccessorIndex(const AccessorView& a, std::uint64_t i);

struct TextureImage {
    bool present = false;
    bool is_path = false;   // the file couldn't be read: `path` names it
    core::Bytes bytes;
    std::string path;
    std::optional<std::string> mime_type;
};
// The picture a material's texture member names. BadIndex for ill-typed or missing references.
Result<TextureImage> readGltfTextureImage(const GltfView& view, const Json& holder, std::string_view member);

// A data: URI decoded (BadIndex when it is malformed), or the loader's answer for the
// percent-decoded path.
Result<std::optional<core::Bytes>> loadGltfUri(const GltfFileLoader& loader, std::string_view uri);

// %XX sequences as bytes; a per-cent sign without two hexadecimal digits after it stays.
std::string percentDecode(std::string_view text);

// Standard padded base64, strictly: a length that is a multiple of 4, the standard alphabet, '='
// only at the end and no bits past the last byte. Nothing for anything else.
std::optional<core::Bytes> decodeBase64(std::string_view text);

}  // namespace tool
