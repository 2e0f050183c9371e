// SHP models made in memory field by field and written with the SHP writer: the inputs of the
// shp commands' tests.
#pragma once
#include <cstring>
#include <string_view>

#include "core/bytes.h"
#include "formats/shp.h"
#include "formats/shp_write.h"

namespace shp_fixture {

template <typename Record>
void putF32(Record& r, std::size_t at, float v) { std::memcpy(r.bytes.data() + at, &v, 4); }
template <typename Record>
void putU32(Record& r, std::size_t at, std::uint32_t v) { std::memcpy(r.bytes.data() + at, &v, 4); }
template <typename Record>
void putText(Record& r, std::size_t at, std::string_view text) { std::memcpy(r.bytes.data() + at, text.data(), text.size()); }

// A model with every known kind present, so that any records it is given are written.
inline formats::ShpModel emptyModel() {
    formats::ShpModel m;
    for (std::uint16_t k = 0; k < formats::shp_known_kinds; ++k) {
        if (k != 5) m.record_sizes[k] = static_cast<std::uint16_t>(formats::shpRecordSize(k));
    }
    return m;
}

inline formats::ShpVertex vertex(float x, float y, float z, std::int32_t geomorph = -1) {
    formats::ShpVertex v;
    putF32(v, 0, x), putF32(v, 4, y), putF32(v, 8, z);
    putU32(v, 28, static_cast<std::uint32_t>(geomorph));
    return v;
}

inline formats::ShpFace face(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t material = 0) {
    formats::ShpFace f;
    putU32(f, 0, material);
    putU32(f, 12, a), putU32(f, 16, b), putU32(f, 20, c);
    return f;
}

inline formats::ShpMaterial material(std::string_view name) {
    formats::ShpMaterial m;
    putText(m, 0, name);
    return m;
}

// A part named `name` without a parent.
inline formats::ModelPart part(std::string_view name) {
    formats::ModelPart p;
    putText(p.record, 0, name);
    putU32(p.record, 148, static_cast<std::uint32_t>(-1));
    return p;
}

// An axis-aligned tree node without faces whose children are both 0.
inline formats::ShpTreeNode unitNode() {
    formats::ShpTreeNode n;
    putF32(n, 4, 1), putF32(n, 20, 1), putF32(n, 36, 1);
    return n;
}

inline core::Bytes fileOf(const formats::ShpModel& model) {
    formats::ShpMemorySink sink;
    if (!formats::writeShpModel(model, sink)) return {};
    return std::move(sink.bytes);
}

}  // namespace shp_fixture
