#include "formats/shp_write.h"

#include <algorithm>
#include <array>
#include <span>

#include "formats/shp.h"

namespace formats {

using core::ByteSpan;

Result<void> ShpSink::zeros(std::size_t count) {
    static constexpr std::array<std::uint8_t, 4096> zero{};
    while (count != 0) {
        const std::size_t n = std::min(count, zero.size());
        OBR_TRY_VOID(write(ByteSpan(zero.data(), n)));
        count -= n;
    }
    return {};
}

Result<void> ShpMemorySink::write(ByteSpan b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return {};
}

Result<void> ShpMemorySink::zeros(std::size_t count) {
    bytes.resize(bytes.size() + count, 0);
    return {};
}

namespace {

constexpr std::size_t max_chunk_records = 0xFFFF;

class ShpWriter {
public:
    ShpWriter(const ShpModel& model, ShpSink& sink) : model_(model), sink_(sink) {}

    Result<void> write() {
        if (!model_.record_sizes[0]) return Error::LeftOut;
        OBR_TRY_VOID(chunk(ShpKind::header, std::span(&model_.header, 1)));
        std::vector<const ShpPartRecord*> part_records;
        part_records.reserve(model_.parts.size());
        for (const ModelPart& part : model_.parts) part_records.push_back(&part.record);
        OBR_TRY_VOID(chunk(ShpKind::part, std::span(part_records)));
        for (const ModelPart& part : model_.parts) OBR_TRY_VOID(writePart(part));
        OBR_TRY_VOID(chunk(ShpKind::firing_arc, std::span(model_.firing_arcs)));
        OBR_TRY_VOID(flushExtraChunks(true));
        static constexpr std::array<std::uint8_t, 6> end_marker = {0xFF, 0xFF, 0, 0, 0, 0};
        return sink_.write(end_marker);
    }

private:
    Result<void> writePart(const ModelPart& part) {
        if (part.node_face_lists.size() != part.tree_nodes.size()) return Error::UnevenNodeFaces;
        std::vector<ShpRecord<4>> words;
        words.reserve(part.lods.size());
        for (const ModelLod& lod : part.lods) words.push_back(word(lod.distance));
        OBR_TRY_VOID(chunk(ShpKind::lod, std::span(words)));
        OBR_TRY_VOID(chunk(ShpKind::tree_node, std::span(part.tree_nodes)));
        OBR_TRY_VOID(attachments(part));
        std::vector<const ShpClipRecord*> clips;
        clips.reserve(part.animation_clips.size());
        for (const AnimationClip& clip : part.animation_clips) clips.push_back(&clip.clip);
        OBR_TRY_VOID(chunk(ShpKind::animation_clip, std::span(clips)));
        words.clear();
        for (const PointList& list : part.point_lists) words.push_back(word(list.kind));
        OBR_TRY_VOID(chunk(ShpKind::point_list, std::span(words)));
        OBR_TRY_VOID(chunk(ShpKind::trigger_polygon, std::span(part.trigger_polygons)));
        for (const ModelLod& lod : part.lods) {
            OBR_TRY_VOID(chunk(ShpKind::vertex, std::span(lod.vertices)));
            OBR_TRY_VOID(chunk(ShpKind::face, std::span(lod.faces)));
            OBR_TRY_VOID(chunk(ShpKind::material, std::span(lod.materials)));
        }
        for (const auto& faces : part.node_face_lists) {
            words.clear();
            for (const std::uint32_t f : faces) words.push_back(word(f));
            OBR_TRY_VOID(chunk(ShpKind::node_face_list, std::span(words)));
        }
        for (const AnimationClip& clip : part.animation_clips) {
            OBR_TRY_VOID(chunk(ShpKind::keyframe, std::span(clip.keyframes)));
            OBR_TRY_VOID(chunk(ShpKind::clip_event, std::span(clip.events)));
        }
        for (const PointList& list : part.point_lists) OBR_TRY_VOID(chunk(ShpKind::point, std::span(list.points)));
        return {};
    }

    template <typename T>
    static ShpRecord<4> word(T value) {
        ShpRecord<4> r;
        std::memcpy(r.bytes.data(), &value, 4);
        return r;
    }

    template <typename Record>
    static const Record& deref(const Record& r) { return r; }
    template <typename Record>
    static const Record& deref(const Record* r) { return *r; }

    // The checks every known chunk passes before anything of it is written; false when the kind
    // is left out and has nothing to write.
    Result<bool> begin(ShpKind kind, std::size_t count, std::uint16_t& size) {
        const auto& kept = model_.record_sizes[static_cast<std::size_t>(kind)];
        if (!kept) {
            if (count == 0) return false;
            return Error::LeftOut;
        }
        if (count > max_chunk_records) return Error::TooManyRecords;
        OBR_TRY_VOID(flushExtraChunks(false));
        ++known_written_;
        size = *kept;
        OBR_TRY_VOID(header(static_cast<std::uint16_t>(kind), size, static_cast<std::uint16_t>(count)));
        return true;
    }

    template <typename Element>
    Result<void> chunk(ShpKind kind, std::span<const Element> records) {
        std::uint16_t size = 0;
        OBR_TRY(const bool present, begin(kind, records.size(), size));
        if (!present || size == 0 || records.empty()) return {};
        using Record = std::remove_cvref_t<decltype(deref(records[0]))>;
        const std::size_t take = std::min<std::size_t>(size, Record::size);
        if (take == size) {
            for (const Element& r : records) OBR_TRY_VOID(sink_.write(ByteSpan(deref(r).bytes.data(), take)));
        } else {
            for (const Element& r : records) {
                OBR_TRY_VOID(sink_.write(ByteSpan(deref(r).bytes.data(), take)));
                OBR_TRY_VOID(sink_.zeros(size - take));
            }
        }
        return {};
    }
    template <typename Element>
    Result<void> chunk(ShpKind kind, std::span<Element> records) {
        return chunk(kind, std::span<const Element>(records));
    }

    Result<void> attachments(const ModelPart& part) {
        const auto& kept = model_.record_sizes[static_cast<std::size_t>(ShpKind::attachment)];
        const bool tailed = kept && *kept > ShpAttachment::size;
        if (tailed && !part.attachment_extras.empty() && part.attachment_extras.size() != part.attachments.size())
            return Error::UnevenTails;
        if (!tailed) return chunk(ShpKind::attachment, std::span(part.attachments));
        std::uint16_t size = 0;
        OBR_TRY(const bool present, begin(ShpKind::attachment, part.attachments.size(), size));
        if (!present) return {};
        const std::size_t room = size - ShpAttachment::size;
        for (std::size_t i = 0; i < part.attachments.size(); ++i) {
            OBR_TRY_VOID(sink_.write(part.attachments[i].bytes));
            std::size_t tail = 0;
            if (!part.attachment_extras.empty()) {
                const core::Bytes& extra = part.attachment_extras[i];
                tail = std::min(extra.size(), room);
                OBR_TRY_VOID(sink_.write(ByteSpan(extra.data(), tail)));
            }
            OBR_TRY_VOID(sink_.zeros(room - tail));
        }
        return {};
    }

    Result<void> header(std::uint16_t kind, std::uint16_t size, std::uint16_t count) {
        const std::array<std::uint8_t, 6> h = {
            static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8),
            static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
        return sink_.write(h);
    }

    // Writes the kept chunks whose turn has come: after exactly as many known chunks as came
    // before them in the file, or all of them before the end marker.
    Result<void> flushExtraChunks(bool final) {
        while (next_extra_ < model_.extra_chunks.size()) {
            const ExtraChunk& extra = model_.extra_chunks[next_extra_];
            if (!final && extra.position > known_written_) break;
            if (static_cast<std::uint16_t>(extra.kind + 1) < shp_known_kinds + 1 && extra.kind != 5) return Error::NamedTag;
            if (extra.payload.size() != std::size_t{extra.record_size} * extra.record_count) return Error::UnevenChunk;
            OBR_TRY_VOID(header(extra.kind, extra.record_size, extra.record_count));
            OBR_TRY_VOID(sink_.write(extra.payload));
            ++next_extra_;
        }
        return {};
    }

    const ShpModel& model_;
    ShpSink& sink_;
    std::size_t next_extra_ = 0;
    std::uint64_t known_written_ = 0;
};

}  // namespace

Result<void> writeShpModel(const ShpModel& model, ShpSink& sink) {
    ShpWriter writer(model, sink);
    return writer.write();
}

}  // namespace formats
