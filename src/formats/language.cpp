#include "formats/language.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "formats/game_files.h"

namespace formats {

using core::ByteSpan;

std::uint8_t toGameChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    switch (c) {
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D: return static_cast<std::uint8_t>(c);
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return '?';
    }
}

namespace {

// Decodes one code point at `s[i]`; gives its length, 0 when the sequence is not valid UTF-8.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
    const std::uint8_t b0 = b(0);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t n;
    char32_t c, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; c = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; c = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; c = b0 & 0x07; min = 0x10000; }
    else return 0;
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return n;
}

}  // namespace

std::span<std::uint8_t> utf8ToGameText(std::span<std::uint8_t> dest, std::string_view src) {
    char32_t c;
    for (std::size_t i = 0; i < src.size();) {
        // Plain ASCII runs need no decoding.
        while (src.size() - i >= 16) {
            std::uint64_t a, b;
            std::memcpy(&a, src.data() + i, 8);
            std::memcpy(&b, src.data() + i + 8, 8);
            if (((a | b) & 0x8080808080808080ull) != 0) break;
            i += 16;
        }
        if (i == src.size()) break;
        const std::size_t n = decodeUtf8(src, i, c);
        if (n == 0) return dest.first(0);
        i += n;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < src.size() && k < dest.size(); ++k) {
        i += decodeUtf8(src, i, c);
        dest[k] = toGameChar(c);
    }
    return dest.first(k);
}

std::string_view languageString(const LanguageStrings& strings, std::uint32_t id) {
    if (id == 0 || id > strings.size()) return {};
    return strings[id - 1];
}

namespace {

constexpr std::uint32_t max_string = 998;

struct Section {
    std::uint32_t virtual_size, virtual_address, raw_size, raw_pointer;
};

// Walks the resource tree of a checked image. Every offset is checked; a failure makes the
// string concerned missing, never an error.
class ResourceTree {
public:
    ResourceTree(ByteSpan file, std::vector<Section> sections, std::optional<std::uint32_t> base)
        : file_(file), sections_(std::move(sections)), base_(base) {}

    std::optional<std::uint32_t> mapAddress(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            const std::uint64_t extent = std::max(s.virtual_size, s.raw_size);
            if (rva < s.virtual_address || rva >= std::uint64_t{s.virtual_address} + extent) continue;
            const std::uint32_t into = rva - s.virtual_address;
            if (into >= s.raw_size) return std::nullopt;
            const std::uint64_t offset = std::uint64_t{s.raw_pointer} + into;
            if (offset > 0xFFFFFFFFu || offset >= file_.size()) return std::nullopt;
            return static_cast<std::uint32_t>(offset);
        }
        return std::nullopt;
    }

    struct Entry {
        std::uint32_t name;
        std::uint32_t offset;
    };

    // The entries of the directory at `offset` from the resource base, when it lies in the file.
    std::optional<std::vector<Entry>> directory(std::uint32_t offset) const {
        if (!base_) return std::nullopt;
        const std::uint64_t at = std::uint64_t{*base_} + offset;
        if (at + 16 > 0xFFFFFFFFu || at + 16 > file_.size()) return std::nullopt;
        const std::size_t count = std::size_t{u16(at + 12)} + u16(at + 14);
        const std::uint64_t end = at + 16 + 8 * std::uint64_t{count};
        if (end > 0xFFFFFFFFu || end > file_.size()) return std::nullopt;
        std::vector<Entry> out(count);
        for (std::size_t i = 0; i < count; ++i) out[i] = {u32(at + 16 + 8 * i), u32(at + 20 + 8 * i)};
        return out;
    }

    // The first entry of the directory at `offset`, when the whole directory lies in the file and
    // has an entry; reading only it spares copying a directory of up to 131,070 entries.
    std::optional<Entry> firstEntry(std::uint32_t offset) const {
        if (!base_) return std::nullopt;
        const std::uint64_t at = std::uint64_t{*base_} + offset;
        if (at + 16 > 0xFFFFFFFFu || at + 16 > file_.size()) return std::nullopt;
        const std::size_t count = std::size_t{u16(at + 12)} + u16(at + 14);
        const std::uint64_t end = at + 16 + 8 * std::uint64_t{count};
        if (count == 0 || end > 0xFFFFFFFFu || end > file_.size()) return std::nullopt;
        return Entry{u32(at + 16), u32(at + 20)};
    }

    // The data of a data entry at `offset` from the resource base.
    std::optional<ByteSpan> data(std::uint32_t offset) const {
        const std::uint64_t at = std::uint64_t{*base_} + offset;
        if (at + 16 > file_.size()) return std::nullopt;
        auto where = mapAddress(u32(at));
        if (!where) return std::nullopt;
        const std::uint32_t size = u32(at + 4);
        if (std::uint64_t{*where} + size > file_.size()) return std::nullopt;
        return file_.subspan(*where, size);
    }

private:
    std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(file_[at] | file_[at + 1] << 8); }
    std::uint32_t u32(std::uint64_t at) const {
        return std::uint32_t{file_[at]} | std::uint32_t{file_[at + 1]} << 8 | std::uint32_t{file_[at + 2]} << 16 |
               std::uint32_t{file_[at + 3]} << 24;
    }
    ByteSpan file_;
    std::vector<Section> sections_;
    std::optional<std::uint32_t> base_;
};

constexpr std::uint32_t subdirectory_bit = 0x80000000u;

// The string-table block of id entry `block_id` (ids 16(b-1) ...), or none.
std::optional<ByteSpan> findBlock(const ResourceTree& tree, const std::vector<ResourceTree::Entry>& types,
                                  std::uint16_t block_id) {
    for (const auto& e : types) {
        if (e.name & subdirectory_bit) continue;
        if (static_cast<std::uint16_t>(e.name) != block_id) continue;
        if (!(e.offset & subdirectory_bit)) return std::nullopt;
        const auto first = tree.firstEntry(e.offset & ~subdirectory_bit);
        if (!first || (first->offset & subdirectory_bit)) return std::nullopt;
        auto block = tree.data(first->offset);
        if (!block || block->size() < 2) return std::nullopt;
        return block;
    }
    return std::nullopt;
}

// String `index` (0 to 15) of a block, as its UTF-16 code units' bytes.
std::optional<ByteSpan> findString(ByteSpan block, std::uint32_t index) {
    std::size_t p = 0;
    for (std::uint32_t k = 0;; ++k) {
        if (block.size() - p < 2) return std::nullopt;
        const std::size_t n = block[p] | block[p + 1] << 8;
        if (2 * n > block.size() - p - 2) return std::nullopt;
        if (k == index) return block.subspan(p + 2, 2 * n);
        p += 2 + 2 * n;
        if (block.size() - p <= 1) return std::nullopt;
    }
}

}  // namespace

Result<LanguageStrings> parseLanguageStrings(ByteSpan file) try {
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return Error::NotPe;
    const std::uint64_t pe = *core::readU32le(file, 60);
    if (pe + 24 > file.size()) return Error::Truncated;
    if (std::memcmp(&file[pe], "PE\0\0", 4) != 0) return Error::NotPe;
    const std::uint16_t section_count = *core::readU16le(file, pe + 6);
    const std::uint16_t optional_size = *core::readU16le(file, pe + 20);
    if (optional_size < 96) return Error::UnsupportedFormat;
    const std::uint64_t optional_end = pe + 24 + optional_size;
    if (optional_end > file.size()) return Error::Truncated;
    if (*core::readU16le(file, pe + 24) != 0x10B) return Error::UnsupportedFormat;
    const std::uint32_t directory_count = *core::readU32le(file, pe + 24 + 92);
    const std::uint64_t directories = std::min<std::uint32_t>(directory_count, 16);
    if (pe + 120 + 8 * directories > file.size()) return Error::Truncated;
    if (optional_end + 40 * std::uint64_t{section_count} > file.size()) return Error::Truncated;

    std::vector<Section> sections(section_count);
    for (std::size_t i = 0; i < section_count; ++i) {
        const std::uint64_t s = optional_end + 40 * i;
        sections[i] = {*core::readU32le(file, s + 8), *core::readU32le(file, s + 12), *core::readU32le(file, s + 16),
                       *core::readU32le(file, s + 20)};
    }
    const std::uint32_t resource_rva = directories >= 3 ? *core::readU32le(file, pe + 120 + 16) : 0;
    std::optional<std::uint32_t> base;
    ResourceTree probe(file, sections, std::nullopt);
    if (resource_rva != 0 && section_count > 0) base = probe.mapAddress(resource_rva);
    const ResourceTree tree(file, std::move(sections), base);

    // The string-table type's subdirectory is the same for every id, so it is found once.
    std::optional<std::vector<ResourceTree::Entry>> types;
    if (auto root = tree.directory(0)) {
        for (const auto& e : *root) {
            if ((e.name & subdirectory_bit) || static_cast<std::uint16_t>(e.name) != 6) continue;
            if (e.offset & subdirectory_bit) types = tree.directory(e.offset & ~subdirectory_bit);
            break;
        }
    }

    LanguageStrings strings;
    if (!types) return strings;
    std::optional<ByteSpan> block;
    std::uint32_t block_of = 0xFFFFFFFFu;
    for (std::uint32_t id = 1; id <= 65535; ++id) {
        if (id >> 4 != block_of) {
            block_of = id >> 4;
            block = findBlock(tree, *types, static_cast<std::uint16_t>(block_of + 1));
        }
        if (!block) break;
        auto units = findString(*block, id & 15);
        if (!units || units->empty()) break;
        const std::size_t n = std::min<std::size_t>(units->size() / 2, max_string);
        std::string text(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            text[i] = static_cast<char>(toGameChar(static_cast<char32_t>((*units)[2 * i] | (*units)[2 * i + 1] << 8)));
        strings.push_back(std::move(text));
    }
    strings.shrink_to_fit();
    return strings;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<LanguageStrings> readLanguageStrings(const ModFileMap* mods, const std::filesystem::path& game_folder,
                                            std::string_view file_name) {
    auto bytes = readGameFolderFile(mods, game_folder, file_name, game_data_cap);
    if (!bytes) return bytes.error();
    if (!bytes->has_value()) return Error::FileNotFound;
    return parseLanguageStrings(**bytes);
}

}  // namespace formats
