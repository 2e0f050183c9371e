#include "tool/hxb.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

#include "formats/hog.h"
#include "formats/mission_file.h"
#include "tool/io.h"

namespace tool {

using formats::fieldU32;

namespace {
constexpr std::size_t header_size = 20;
constexpr std::size_t record_size = 20;
// The most one stored byte of RefPack commands expands to: a 4-byte copy gives at most 1,028.
constexpr std::uint64_t max_expansion = 257;
}  // namespace

HxbMember HxbArchive::member(std::size_t index) const {
    const core::ByteSpan r = core::ByteSpan(bytes).subspan(header_size + index * record_size, record_size);
    return {fieldU32(r, 0), fieldU32(r, 4), fieldU32(r, 8), fieldU32(r, 12), fieldU32(r, 16)};
}

std::uint32_t hxbChecksum(core::ByteSpan bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (!bytes.empty()) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
        bytes = bytes.subspan(n);
    }
    return ~static_cast<std::uint32_t>(crc);
}

Result<HxbArchive> openHxbArchive(core::Bytes bytes) {
    static constexpr std::string_view magic = "WART3.00";
    if (bytes.size() < header_size || !std::equal(magic.begin(), magic.end(), bytes.begin())) return Error::NotAnArchive;
    HxbArchive a;
    a.member_count = fieldU32(bytes, 8);
    a.names_offset = fieldU32(bytes, 12);
    a.names_size = fieldU32(bytes, 16);
    if (static_cast<std::uint64_t>(a.member_count) * record_size > bytes.size() - header_size) return Error::Truncated;
    if (static_cast<std::uint64_t>(a.names_offset) + a.names_size > bytes.size()) return Error::Truncated;
    a.bytes = std::move(bytes);
    return a;
}

Result<HxbArchive> openHxbArchive(const std::string& path) {
    OBR_TRY(core::Bytes bytes, readInputFile(path));
    return openHxbArchive(std::move(bytes));
}

Result<std::string_view> hxbMemberName(const HxbArchive& archive, const HxbMember& member) {
    const core::ByteSpan names = archive.names();
    if (member.name_offset >= names.size()) return Error::Truncated;
    const std::string_view rest = core::asText(names.subspan(member.name_offset));
    const std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return Error::Truncated;
    const std::string_view name = rest.substr(0, nul);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos) return Error::BadName;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return name;
}

Result<core::Bytes> readHxbMember(const HxbArchive& archive, const HxbMember& m) try {
    const core::ByteSpan file(archive.bytes);
    if (m.stored_size == 0) {
        if (static_cast<std::uint64_t>(m.data_offset) + m.size > file.size()) return Error::Truncated;
        core::Bytes out(file.begin() + m.data_offset, file.begin() + m.data_offset + m.size);
        if (hxbChecksum(out) != m.checksum) return Error::BadChecksum;
        return out;
    }
    if (static_cast<std::uint64_t>(m.data_offset) + m.stored_size > file.size()) return Error::Truncated;
    // A size the stored bytes could never expand to is refused before the buffer is sized for it.
    if (m.size > m.stored_size * max_expansion) return Error::Truncated;
    const core::ByteSpan stored = file.subspan(m.data_offset, m.stored_size);
    core::Bytes out(m.size);
    std::size_t consumed = 0, produced = 0;
    // Each block is checked while it is still in the cache.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (produced < m.size) {
        if (stored.size() - consumed < 4) return Error::Truncated;
        const std::uint32_t length = fieldU32(stored, consumed);
        consumed += 4;
        if (stored.size() - consumed < length) return Error::Truncated;
        const std::size_t want = std::min<std::size_t>(m.size - produced, hxb_block_size);
        OBR_TRY(std::size_t got, formats::decodeRefPack(std::span(out).subspan(produced, want), stored.subspan(consumed, length)));
        if (got != want) return Error::BadChunk;
        crc = crc32(crc, out.data() + produced, static_cast<uInt>(want));
        consumed += length;
        produced += want;
    }
    if (consumed != stored.size()) return Error::BadChunk;
    if (~static_cast<std::uint32_t>(crc) != m.checksum) return Error::BadChecksum;
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<HxbNameIndex> indexHxbArchive(const HxbArchive& archive) try {
    HxbNameIndex index;
    index.members.reserve(archive.member_count);
    for (std::size_t i = 0; i < archive.member_count; ++i) {
        const HxbMember m = archive.member(i);
        OBR_TRY(std::string_view name, hxbMemberName(archive, m));
        index.members.try_emplace(name, m);
    }
    return index;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

std::optional<HxbMember> findHxbMember(const HxbNameIndex& index, std::string_view name) {
    auto it = index.members.find(name);
    if (it == index.members.end()) return std::nullopt;
    return it->second;
}

Result<std::optional<core::Bytes>> readHxbMemberByName(const HxbArchive& archive, const HxbNameIndex& index,
                                                       std::string_view name) {
    const std::optional<HxbMember> m = findHxbMember(index, name);
    if (!m) return std::optional<core::Bytes>();
    OBR_TRY(core::Bytes bytes, readHxbMember(archive, *m));
    return std::optional<core::Bytes>(std::move(bytes));
}

}  // namespace tool
