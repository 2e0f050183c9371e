// Duskfleet archives for the tests, built from the format alone: members stored plain or packed
// in 128 KiB blocks of bare RefPack commands with our compressor, names in one names area.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "formats/refpack_pack.h"
#include "tool/hxb.h"

namespace tool_test {

struct HxbEntry {
    HxbEntry(std::string name_, core::Bytes data_, bool packed_ = false, std::optional<std::size_t> same_name_as_ = std::nullopt,
             std::optional<std::uint32_t> checksum_ = std::nullopt)
        : name(std::move(name_)), data(std::move(data_)), packed(packed_), same_name_as(same_name_as_), checksum(checksum_) {}
    std::string name;
    core::Bytes data;
    bool packed = false;
    std::optional<std::size_t> same_name_as;  // shares the name offset of an earlier entry
    std::optional<std::uint32_t> checksum;    // the true one when absent
};

// The stored bytes of a packed member: each block's length and its commands.
inline core::Bytes packHxbBlocks(core::ByteSpan data) {
    auto finder = *formats::makeMatchFinder();
    core::ByteWriter w;
    for (std::size_t at = 0; at < data.size(); at += tool::hxb_block_size) {
        const core::ByteSpan block = data.subspan(at, std::min(tool::hxb_block_size, data.size() - at));
        const core::Bytes stream = *formats::refpackCompress(finder, block, formats::refpack_no_slack_limit);
        w.u32(static_cast<std::uint32_t>(stream.size() - 5));
        w.bytes(core::ByteSpan(stream).subspan(5));
    }
    return w.take();
}

inline core::Bytes buildHxb(const std::vector<HxbEntry>& entries, core::Bytes extra_stored = {}) {
    core::Bytes names;
    std::vector<std::uint32_t> name_offsets;
    for (const HxbEntry& e : entries) {
        if (e.same_name_as) {
            name_offsets.push_back(name_offsets[*e.same_name_as]);
            continue;
        }
        name_offsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), e.name.begin(), e.name.end());
        names.push_back(0);
    }
    std::vector<core::Bytes> stored;
    for (const HxbEntry& e : entries) stored.push_back(e.packed ? packHxbBlocks(e.data) : e.data);
    if (!entries.empty() && entries.back().packed) stored.back().insert(stored.back().end(), extra_stored.begin(), extra_stored.end());
    const std::uint32_t names_offset = static_cast<std::uint32_t>(20 + 20 * entries.size());
    std::uint32_t data_at = names_offset + static_cast<std::uint32_t>(names.size());
    core::ByteWriter w;
    w.text("WART3.00");
    w.u32(static_cast<std::uint32_t>(entries.size()));
    w.u32(names_offset);
    w.u32(static_cast<std::uint32_t>(names.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HxbEntry& e = entries[i];
        w.u32(data_at);
        w.u32(e.packed ? static_cast<std::uint32_t>(stored[i].size()) : 0);
        w.u32(static_cast<std::uint32_t>(e.data.size()));
        w.u32(e.checksum ? *e.checksum : tool::hxbChecksum(e.data));
        w.u32(name_offsets[i]);
        data_at += static_cast<std::uint32_t>(stored[i].size());
    }
    w.bytes(names);
    for (const core::Bytes& s : stored) w.bytes(s);
    return w.take();
}

inline core::Bytes textBytes(std::string_view s) { return core::Bytes(s.begin(), s.end()); }

}  // namespace tool_test
