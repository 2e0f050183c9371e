#include "formats/shp.h"

#include <algorithm>
#include <limits>
#include <new>

namespace formats {

using core::ByteSpan;
using core::Bytes;

std::string_view shpChunkKindName(std::uint16_t kind) {
    static constexpr std::string_view names[shp_known_kinds] = {
        "header",   "part",           "lod",        "face",           "vertex",   "",
        "material", "tree_node",      "node_face_list", "attachment", "animation_clip", "keyframe",
        "clip_event", "point_list",   "point",      "trigger_polygon", "firing_arc"};
    return kind < shp_known_kinds ? names[kind] : std::string_view();
}

std::size_t shpRecordSize(std::uint16_t kind) {
    static constexpr std::size_t sizes[shp_known_kinds] = {88, 312, 4, 80, 32, 0, 64, 72, 4, 124, 24, 28, 12, 4, 20, 16, 76};
    return kind < shp_known_kinds ? sizes[kind] : 0;
}

std::string_view partClassName(std::uint32_t part_class) {
    static constexpr std::string_view names[23] = {
        "", "hull", "cockpit", "turret", "", "engine", "shield_generator", "comms_transmitter", "gravity_drive",
        "laser_turret", "missile_turret", "power_core", "satellite_dish", "service_door", "shaft",
        "surface_building", "twin_power_cores", "vent_hatch", "ion_cannon", "armored_plate", "cap_gun",
        "warp_projector", "fuel_pod"};
    return part_class < 23 ? names[part_class] : std::string_view();
}

namespace {

struct Chunk {
    ByteSpan payload;  // what the data holds of record_size times record_count bytes
    std::uint16_t kind = 0;
    std::uint16_t record_size = 0;
    std::uint16_t record_count = 0;
};

std::uint16_t le16(ByteSpan d, std::uint64_t at) { return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8); }

class ShpReader {
public:
    explicit ShpReader(ByteSpan data) : data_(data) {
        const std::uint64_t len = data.size();
        budget_ = len >= (std::uint64_t{1} << 60) ? std::numeric_limits<std::uint64_t>::max() : 16 * len + 0x100000;
        std::uint64_t at = 0;
        while (len - at >= 6) {
            const std::uint16_t kind = le16(data, at);
            if (kind == shp_end_kind) break;
            if (kind < shp_known_kinds) index_[kind].push_back(at);
            at = std::min(len, at + 6 + std::uint64_t{le16(data, at + 2)} * le16(data, at + 4));
        }
    }

    std::optional<Chunk> lookupSortedRow(std::uint16_t kind) {
        const auto& offsets = index_[kind];
        const auto it = std::lower_bound(offsets.begin(), offsets.end(), cursor_);
        if (it == offsets.end()) return std::nullopt;
        const std::uint64_t o = *it;
        Chunk c;
        c.kind = kind;
        c.record_size = le16(data_, o + 2);
        c.record_count = le16(data_, o + 4);
        const std::uint64_t stored = std::uint64_t{c.record_size} * c.record_count;
        const std::uint64_t start = o + 6;
        c.payload = data_.subspan(start, std::min<std::uint64_t>(stored, data_.size() - start));
        cursor_ = start + stored;
        return c;
    }

    Result<void> charge(std::uint64_t bytes) {
        if (bytes > budget_) return Error::TooManyRecords;
        budget_ -= bytes;
        return {};
    }

    // The next chunk of `kind` as records of the system's size; empty when there is none.
    template <typename Record>
    Result<std::vector<Record>> readList(ShpKind kind, std::optional<Chunk>* chunk_out = nullptr) {
        auto chunk = lookupSortedRow(static_cast<std::uint16_t>(kind));
        if (chunk_out) *chunk_out = chunk;
        std::vector<Record> out;
        if (!chunk) return out;
        const std::size_t charged = std::max<std::size_t>(Record::size, kind == ShpKind::attachment ? chunk->record_size : 0);
        OBR_TRY_VOID(charge(std::uint64_t{chunk->record_count} * charged));
        out.resize(chunk->record_count);
        const std::size_t take = std::min<std::size_t>(chunk->record_size, Record::size);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::size_t from = i * chunk->record_size;
            if (from >= chunk->payload.size()) break;
            const std::size_t n = std::min(take, chunk->payload.size() - from);
            std::memcpy(out[i].bytes.data(), chunk->payload.data() + from, n);
        }
        return out;
    }

    Result<std::vector<std::uint32_t>> readWords(ShpKind kind) {
        OBR_TRY(auto records, readList<ShpRecord<4>>(kind));
        std::vector<std::uint32_t> out(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) out[i] = records[i].u32(0);
        return out;
    }

    Result<ModelPart> readPart(const ShpPartRecord& record) {
        ModelPart part;
        part.record = record;
        OBR_TRY(auto lods, readWords(ShpKind::lod));
        OBR_TRY(part.tree_nodes, readList<ShpTreeNode>(ShpKind::tree_node));
        std::optional<Chunk> attachments;
        OBR_TRY(part.attachments, readList<ShpAttachment>(ShpKind::attachment, &attachments));
        if (attachments && attachments->record_size > ShpAttachment::size) {
            const std::size_t extra = attachments->record_size - ShpAttachment::size;
            part.attachment_extras.assign(attachments->record_count, Bytes(extra, 0));
            for (std::size_t i = 0; i < part.attachment_extras.size(); ++i) {
                const std::size_t from = i * attachments->record_size + ShpAttachment::size;
                if (from >= attachments->payload.size()) break;
                const std::size_t n = std::min(extra, attachments->payload.size() - from);
                std::memcpy(part.attachment_extras[i].data(), attachments->payload.data() + from, n);
            }
        }
        OBR_TRY(auto clips, readList<ShpClipRecord>(ShpKind::animation_clip));
        OBR_TRY(auto point_kinds, readWords(ShpKind::point_list));
        OBR_TRY(part.trigger_polygons, readList<ShpTriggerPolygon>(ShpKind::trigger_polygon));

        part.lods.resize(lods.size());
        for (std::size_t i = 0; i < lods.size(); ++i) {
            ModelLod& lod = part.lods[i];
            std::memcpy(&lod.distance, &lods[i], 4);
            OBR_TRY(lod.vertices, readList<ShpVertex>(ShpKind::vertex));
            OBR_TRY(lod.faces, readList<ShpFace>(ShpKind::face));
            OBR_TRY(lod.materials, readList<ShpMaterial>(ShpKind::material));
        }
        part.node_face_lists.resize(part.tree_nodes.size());
        for (auto& faces : part.node_face_lists) {
            OBR_TRY(faces, readWords(ShpKind::node_face_list));
        }
        part.animation_clips.resize(clips.size());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            AnimationClip& clip = part.animation_clips[i];
            clip.clip = clips[i];
            OBR_TRY(clip.keyframes, readList<ShpKeyframe>(ShpKind::keyframe));
            OBR_TRY(clip.events, readList<ShpClipEvent>(ShpKind::clip_event));
        }
        part.point_lists.resize(point_kinds.size());
        for (std::size_t i = 0; i < point_kinds.size(); ++i) {
            part.point_lists[i].kind = point_kinds[i];
            OBR_TRY(part.point_lists[i].points, readList<ShpPoint>(ShpKind::point));
        }
        return part;
    }

    Result<ShpModel> read() {
        ShpModel model;
        OBR_TRY(auto headers, readList<ShpHeader>(ShpKind::header));
        if (headers.empty()) return Error::NotAModel;
        model.header = headers.front();
        OBR_TRY(auto records, readList<ShpPartRecord>(ShpKind::part));
        model.parts.reserve(records.size());
        for (const ShpPartRecord& record : records) {
            OBR_TRY(auto part, readPart(record));
            model.parts.push_back(std::move(part));
        }
        OBR_TRY(model.firing_arcs, readList<ShpFiringArc>(ShpKind::firing_arc));
        OBR_TRY_VOID(walkStream(model));
        return model;
    }

private:
    Result<void> walkStream(ShpModel& model) {
        const std::uint64_t len = data_.size();
        std::uint64_t at = 0, known = 0;
        bool ended = false;
        while (len - at >= 6) {
            const std::uint16_t kind = le16(data_, at);
            if (kind == shp_end_kind) {
                ended = true;
                break;
            }
            const std::uint16_t size = le16(data_, at + 2), count = le16(data_, at + 4);
            const std::uint64_t stored = std::uint64_t{size} * count;
            if (kind == 5 || kind >= shp_known_kinds) {
                OBR_TRY_VOID(charge(stored));
                ExtraChunk extra{known, Bytes(stored, 0), kind, size, count};
                const std::uint64_t have = std::min(stored, len - (at + 6));
                if (have != 0) std::memcpy(extra.payload.data(), data_.data() + at + 6, have);
                model.extra_chunks.push_back(std::move(extra));
            } else {
                ++known;
                auto& kept = model.record_sizes[kind];
                kept = kept ? std::max(*kept, size) : size;
            }
            at = std::min(len, at + 6 + stored);
        }
        model.trailing_bytes = ended ? len - (at + 6) : 0;
        return {};
    }

    ByteSpan data_;
    std::array<std::vector<std::uint64_t>, shp_known_kinds> index_;
    std::uint64_t cursor_ = 0;
    std::uint64_t budget_ = 0;
};

}  // namespace

bool shpStreamIsWhole(ByteSpan data) {
    const std::uint64_t len = data.size();
    for (std::uint64_t at = 0; len - at >= 2;) {
        if (le16(data, at) == shp_end_kind) return true;
        if (len - at < 6) return false;
        at += 6 + std::uint64_t{le16(data, at + 2)} * le16(data, at + 4);
        if (at > len) return false;
    }
    return false;
}

Result<ShpModel> readShpModel(ByteSpan data) try {
    ShpReader reader(data);
    return reader.read();
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace formats
