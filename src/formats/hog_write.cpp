#include "formats/hog_write.h"

#include <algorithm>
#include <new>

#include "formats/hog.h"
#include "formats/refpack_pack.h"

namespace formats {

Result<PackedMember> packHogMember(MatchFinder& finder, bool store, core::ByteSpan bytes) try {
    const bool looks_packed = isRefPack(bytes);
    if (store && !looks_packed) return PackedMember{core::Bytes(bytes.begin(), bytes.end()), false};
    auto stream = refpackCompress(finder, bytes, hog_slack_limit);
    if (stream) {
        if (looks_packed || stream->size() < bytes.size()) return PackedMember{std::move(*stream), true};
        return PackedMember{core::Bytes(bytes.begin(), bytes.end()), false};
    }
    if (stream.error() == Error::TooLarge || stream.error() == Error::NotInPlace) {
        if (looks_packed) return Error::Unloadable;
        return PackedMember{core::Bytes(bytes.begin(), bytes.end()), false};
    }
    return Error::OutOfMemory;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

bool isLoadableRefPack(core::ByteSpan f) {
    if (!isRefPack(f) || f.size() < 5) return false;
    const std::int64_t size = static_cast<std::int64_t>(f.size());
    const std::int64_t declared = std::int64_t{f[2]} << 16 | std::int64_t{f[3]} << 8 | f[4];
    std::int64_t pos = 5, produced = 0, slack = size - declared;
    for (;;) {
        auto c = decodeRefPackCommand(f.subspan(static_cast<std::size_t>(pos)));
        if (!c) return false;
        pos += c->command_size;
        if (c->literal_count > static_cast<std::uint64_t>(size - pos)) return false;
        pos += static_cast<std::int64_t>(c->literal_count);
        produced += static_cast<std::int64_t>(c->literal_count);
        if (c->is_stop) return produced == declared && std::max(slack, size - pos) <= hog_slack_limit;
        if (c->copy_distance > static_cast<std::uint64_t>(produced)) return false;
        produced += static_cast<std::int64_t>(c->copy_length);
        slack = std::max(slack, (size - pos) - (declared - produced));
    }
}

bool isHogMemberName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 32 && c <= 126 && c != '/' && c != '\\' && c != ':';
    });
}

Result<core::Bytes> buildHogArchive(std::span<const HogMemberToWrite> members) try {
    if (members.empty()) return Error::EmptyArchive;
    std::uint64_t dir_size = 0, data_size = 0;
    for (const HogMemberToWrite& m : members) {
        dir_size += 9 + m.name.size();
        data_size += m.stored.size();
    }
    const std::uint64_t first = 16 + dir_size;
    const std::uint64_t total = first + data_size;
    if (total > 0xFFFFFFFFu) return Error::TooLarge;
    core::Bytes out;
    out.reserve(static_cast<std::size_t>(total));
    auto be32 = [&out](std::uint64_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    out.insert(out.end(), {'B', 'I', 'G', 'F'});
    be32(total);
    be32(members.size());
    be32(first);
    std::uint64_t offset = first;
    for (const HogMemberToWrite& m : members) {
        be32(offset);
        be32(m.stored.size());
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.push_back(0);
        offset += m.stored.size();
    }
    for (const HogMemberToWrite& m : members) out.insert(out.end(), m.stored.begin(), m.stored.end());
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace formats
