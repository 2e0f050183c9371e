#include "formats/force_effect.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace formats {
namespace {

constexpr std::size_t header_part = 104;
constexpr std::size_t envelope_part = 32;
constexpr std::size_t least_node = 136;
constexpr std::size_t least_group = 148;
constexpr std::size_t least_wave = 156;

bool isId(core::ByteSpan at, const char (&id)[5]) { return std::memcmp(at.data(), id, 4) == 0; }

// Reads fields at offsets the caller has already checked against the chunk's size.
std::uint32_t u32At(core::ByteSpan data, std::size_t offset) { return *core::readU32le(data, offset); }
std::int32_t i32At(core::ByteSpan data, std::size_t offset) {
    return static_cast<std::int32_t>(u32At(data, offset));
}

Result<ForceEffectNode> readNode(core::ByteSpan data, std::uint32_t id) {
    if (data.size() < least_node) return Error::NotAnEffectFile;
    if (u32At(data, 0) != header_part || u32At(data, 104) != envelope_part) return Error::NotAnEffectFile;
    const std::uint32_t kind = u32At(data, 68);
    if (kind < 1 || kind > 3) return Error::NotAnEffectFile;

    ForceEffectNode node;
    const core::ByteSpan name = data.subspan(4, 64);
    node.name.assign(reinterpret_cast<const char*>(name.data()),
                     static_cast<std::size_t>(std::find(name.begin(), name.end(), 0) - name.begin()));
    node.id = id;
    node.kind = static_cast<ForceNodeKind>(kind);
    node.shape_or_order = u32At(data, 72);
    node.kept = u32At(data, 80);
    node.duration_ms = u32At(data, 88);
    node.gain = u32At(data, 92);
    node.envelope = {u32At(data, 112), u32At(data, 116), u32At(data, 120),
                     i32At(data, 124), i32At(data, 128), i32At(data, 132)};

    if (node.kind == ForceNodeKind::group) {
        if (data.size() < least_group) return Error::NotAnEffectFile;
        if (node.shape_or_order != group_in_sequence && node.shape_or_order != group_together)
            return Error::NotAnEffectFile;
        const std::uint32_t count = u32At(data, 140);
        if ((data.size() - least_group) / 4 < count) return Error::NotAnEffectFile;
        node.children.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) node.children.push_back(u32At(data, least_group + 4 * std::size_t{i}));
    } else if (node.kind == ForceNodeKind::wave) {
        if (data.size() < least_wave) return Error::NotAnEffectFile;
        if (!waveShapeName(node.shape_or_order)) return Error::NotAnEffectFile;
        node.frequency = u32At(data, 140);
        node.level_a = i32At(data, 148);
        node.level_b = i32At(data, 152);
    } else {
        node.shape_or_order = 0;
    }
    return node;
}

}  // namespace

Result<std::vector<ForceEffectNode>> parseForceEffect(core::ByteSpan file) {
    if (file.size() < 12 || !isId(file, "RIFF") || !isId(file.subspan(8), "FORC")) return Error::NotAnEffectFile;
    const std::uint32_t riff_size = u32At(file, 4);
    const std::size_t declared = riff_size < 4 ? 0 : std::size_t{riff_size} - 4;
    const core::ByteSpan body = file.subspan(12, std::min(file.size() - 12, declared));

    std::vector<ForceEffectNode> nodes;
    std::uint32_t pending_id = 0;
    bool id_pending = false;
    std::size_t pos = 0;
    while (pos < body.size()) {
        if (body.size() - pos < 8) return Error::NotAnEffectFile;
        const core::ByteSpan header = body.subspan(pos, 8);
        const std::size_t size = u32At(header, 4);
        const std::size_t start = pos + 8;
        if (size > body.size() - start) return Error::NotAnEffectFile;
        const core::ByteSpan data = body.subspan(start, size);
        if (isId(header, "LIST")) {
            // The list's own chunks follow in the same stream.
            if (size < 4) return Error::NotAnEffectFile;
            pos = start + 4;
            continue;
        }
        if (isId(header, "id  ")) {
            if (size < 4) return Error::NotAnEffectFile;
            pending_id = u32At(data, 0);
            id_pending = true;
        } else if (isId(header, "data")) {
            // An id names every node that follows it, until the next id.
            if (!id_pending) return Error::NotAnEffectFile;
            OBR_TRY(ForceEffectNode node, readNode(data, pending_id));
            if (nodes.size() == nodes.capacity()) nodes.reserve(nodes.size() + nodes.size() / 2 + 1);
            nodes.push_back(std::move(node));
        }
        pos = start + std::min(size + (size & 1), body.size() - start);
    }
    nodes.shrink_to_fit();
    return nodes;
}

std::optional<std::string_view> waveShapeName(std::uint32_t shape) {
    static constexpr std::array<std::string_view, 11> names = {
        "constant", "sine", "cosine", "square_low", "square_high", "ramp_up",
        "ramp_down", "triangle_up", "triangle_down", "sawtooth_up", "sawtooth_down"};
    if (shape < 101 || shape > 111) return std::nullopt;
    return names[shape - 101];
}

}  // namespace formats
