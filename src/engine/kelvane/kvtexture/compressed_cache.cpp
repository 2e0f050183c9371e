#include "engine/kelvane/kvtexture/compressed_cache.h"

#include <openssl/evp.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/log.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"
#include "formats/files.h"

namespace engine {
namespace {

constexpr std::array<std::uint8_t, 4> magic = {'O', 'B', 'T', 'X'};
constexpr std::size_t header_size = 32;

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putU64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The payload as pieces: count fields and level headers in a small table, pixels by reference.
struct Pieces {
    std::vector<std::array<std::uint8_t, 12>> fields;  // a list's count (first 4 bytes) or a level header
    std::vector<std::span<const std::uint8_t>> spans;

    explicit Pieces(const TextureImage& texture) {
        const TextureLevels* lists[4] = {&texture.levels, &texture.normal_maps, &texture.material_maps,
                                         &texture.emissive_maps};
        std::size_t count = 4;
        for (const TextureLevels* list : lists) count += list->size();
        fields.reserve(count);  // spans point into fields, which must not move
        for (const TextureLevels* list : lists) {
            auto& field = fields.emplace_back();
            putU32(field.data(), static_cast<std::uint32_t>(list->size()));
            spans.emplace_back(field.data(), 4);
            for (const TextureLevel& level : *list) {
                auto& header = fields.emplace_back();
                putU32(header.data(), level.width);
                putU32(header.data() + 4, level.height);
                putU32(header.data() + 8, static_cast<std::uint32_t>(level.format));
                spans.emplace_back(header.data(), 12);
                spans.emplace_back(level.pixels.data(), level.pixels.size());
            }
        }
    }

    std::array<std::uint8_t, header_size> header(std::uint64_t source_hash) const {
        XXH3_state_t* state = XXH3_createState();
        std::uint64_t length = 0, hash = 0;
        if (state && XXH3_64bits_reset(state) == XXH_OK) {
            for (auto span : spans) {
                XXH3_64bits_update(state, span.data(), span.size());
                length += span.size();
            }
            hash = XXH3_64bits_digest(state);
        }
        XXH3_freeState(state);
        std::array<std::uint8_t, header_size> out{};
        std::copy(magic.begin(), magic.end(), out.begin());
        putU32(out.data() + 4, texture_cache_version);
        putU64(out.data() + 8, source_hash);
        putU64(out.data() + 16, hash);
        putU64(out.data() + 24, length);
        return out;
    }
};

// Reads one level list; false when the list is refused.
bool readList(core::ByteReader& reader, std::uint8_t compressed_formats, TextureLevels& list) {
    auto count = reader.u32();
    if (!count || *count > texture_cache_max_levels) return false;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto width = reader.u32();
        auto height = reader.u32();
        auto format_number = reader.u32();
        if (!width || !height || !format_number) return false;
        if (*format_number >= texture_format_count) return false;
        const auto format = static_cast<TextureFormat>(*format_number);
        if (isBlockFormat(format) && !(compressed_formats & (1u << *format_number))) return false;
        if (*width == 0 || *height == 0) return false;
        if (*width > texture_cache_max_side || *height > texture_cache_max_side) return false;
        const std::uint64_t size = textureLevelSize(*width, *height, format);
        if (size > reader.remaining()) return false;
        auto data = reader.bytes(static_cast<std::size_t>(size));
        if (!data) return false;
        TextureLevel level;
        level.width = *width;
        level.height = *height;
        level.format = format;
        level.pixels.assign(data->begin(), data->end());
        list.push_back(std::move(level));
    }
    return true;
}

// Writes the header and the pieces whole or not at all, making the folders "cache/textures" first.
Result<void> keepFile(int folder, const std::string& path, const std::array<std::uint8_t, header_size>& header,
                      const Pieces& pieces) {
    OBR_TRY_VOID(core::createFolders(folder, "cache/textures"));
    OBR_TRY(core::AtomicFile file, core::AtomicFile::create(folder, path));
    OBR_TRY_VOID(file.write(header));
    for (const auto span : pieces.spans) OBR_TRY_VOID(file.write(span));
    return file.commit();
}

}  // namespace

std::string textureCachePath(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    if (EVP_Digest(lowered.data(), lowered.size(), digest, &digest_length, EVP_sha256(), nullptr) != 1)
        digest_length = 0;  // only out of memory; the path then names no file that was kept
    std::string path = "cache/textures/";
    for (unsigned int i = 0; i < digest_length; ++i) path += fmt::format("{:02x}", digest[i]);
    return path + ".bin";
}

std::string textureCacheFileBytes(std::uint64_t source_hash, const TextureImage& texture) {
    const Pieces pieces(texture);
    const auto header = pieces.header(source_hash);
    std::string bytes(header.begin(), header.end());
    for (auto span : pieces.spans) bytes.append(reinterpret_cast<const char*>(span.data()), span.size());
    return bytes;
}

Result<std::optional<TextureImage>> readCachedTexture(const CompressionContext& context, std::string_view name,
                                                      std::uint64_t source_hash) {
    if (!context.enabled || !context.folder) return std::optional<TextureImage>{};
    auto file = formats::readWholeFile(*context.folder, textureCachePath(name), texture_cache_file_cap + 1);
    if (!file) {
        if (file.error() == Error::OutOfMemory) return Error::OutOfMemory;
        return std::optional<TextureImage>{};
    }
    const std::vector<std::uint8_t>& bytes = *file;
    if (bytes.size() < header_size) return std::optional<TextureImage>{};
    core::ByteReader header(std::span<const std::uint8_t>(bytes.data(), header_size));
    auto file_magic = header.bytes(4);
    auto version = header.u32();
    auto stored_source = header.u64();
    auto payload_hash = header.u64();
    auto payload_length = header.u64();
    if (!file_magic || !version || !stored_source || !payload_hash || !payload_length) return std::optional<TextureImage>{};
    if (!std::equal(magic.begin(), magic.end(), file_magic->begin())) return std::optional<TextureImage>{};
    if (*version != texture_cache_version) return std::optional<TextureImage>{};
    if (*stored_source != source_hash || *payload_length != bytes.size() - header_size) return std::optional<TextureImage>{};
    const std::span<const std::uint8_t> payload(bytes.data() + header_size, bytes.size() - header_size);
    if (XXH3_64bits(payload.data(), payload.size()) != *payload_hash) return std::optional<TextureImage>{};

    TextureImage texture;
    core::ByteReader reader(payload);
    try {
        for (TextureLevels* list : {&texture.levels, &texture.normal_maps, &texture.material_maps, &texture.emissive_maps}) {
            if (!readList(reader, context.compressed_formats, *list)) return std::optional<TextureImage>{};
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (reader.remaining() != 0 || texture.levels.empty()) return std::optional<TextureImage>{};
    return std::optional<TextureImage>(std::move(texture));
}

void keepCompressedTexture(const CompressionContext& context, std::string_view name, std::uint64_t source_hash,
                           const TextureImage& texture) {
    if (!context.enabled || !context.folder) return;
    const Pieces pieces(texture);
    const Result<void> kept = keepFile(context.folder->handle(), textureCachePath(name), pieces.header(source_hash), pieces);
    if (!kept) {
        core::logMessage(core::LogLevel::warning, "textures",
                         fmt::format("can't keep the compressed texture {} in cache/textures: {}", name,
                                     core::errorName(kept.error())));
    }
}

}  // namespace engine
