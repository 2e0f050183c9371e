// Models made in memory for the world's tests: parts with their records' fields set where the
// instance reads them, and render data with a box mesh per part.
#pragma once
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/game/gameobj/model_instance.h"
#include "formats/shp.h"

namespace model_fixture {

template <std::size_t N>
void putF32(formats::ShpRecord<N>& r, std::size_t at, float v) {
    std::memcpy(r.bytes.data() + at, &v, 4);
}
template <std::size_t N>
void putU32(formats::ShpRecord<N>& r, std::size_t at, std::uint32_t v) {
    std::memcpy(r.bytes.data() + at, &v, 4);
}
template <std::size_t N>
void putVec(formats::ShpRecord<N>& r, std::size_t at, float x, float y, float z) {
    putF32(r, at, x), putF32(r, at + 4, y), putF32(r, at + 8, z);
}

struct PartSpec {
    std::string_view name = "part";
    std::int32_t parent = -1;
    float x = 0, y = 0, z = 0;
    float mass = 0;
    float half = 0.5f;  // the box's half size, for its mass terms and mesh
    std::uint32_t flags = 0;
};

inline formats::ModelPart makePart(const PartSpec& s) {
    formats::ModelPart part;
    auto& r = part.record;
    std::memcpy(r.bytes.data(), s.name.data(), std::min<std::size_t>(s.name.size(), 64));
    putVec(r, 68, s.x, s.y, s.z);
    // A solid box of side 2h centred on the part's origin: Σm·x² = m h² / 3.
    const float second = s.mass * s.half * s.half / 3;
    putVec(r, 104, second, second, second);
    putF32(r, 140, s.mass);
    putF32(r, 144, 1);
    putU32(r, 148, static_cast<std::uint32_t>(s.parent));
    // The identity base frame.
    putF32(r, 164, 1), putF32(r, 164 + 16, 1), putF32(r, 164 + 32, 1);
    putU32(r, 240, s.flags);
    return part;
}

inline formats::ShpModel makeModel(const std::vector<PartSpec>& parts) {
    formats::ShpModel model;
    for (const PartSpec& p : parts) model.parts.push_back(makePart(p));
    return model;
}

// A box mesh of 8 corners for each part; `buffers` asks for the node's vertex buffers.
inline std::unique_ptr<engine::ModelRenderData> makeRenderData(const std::vector<PartSpec>& parts, core::Allocator& allocator,
                                                                bool buffers = false) {
    auto data = std::make_unique<engine::ModelRenderData>();
    data->allocator = &allocator;
    for (const PartSpec& p : parts) {
        engine::PartRenderData part;
        auto mesh = engine::initMesh(allocator, {0, 8, 0, 0});
        for (int i = 0; i < 8; ++i)
            mesh->positions[static_cast<std::uint64_t>(i)] =
                engine::vec3(i & 1 ? p.half : -p.half, i & 2 ? p.half : -p.half, i & 4 ? p.half : -p.half);
        part.meshes.push_back(*mesh);
        part.lod_distances = {100, 400};
        part.has_buffers = buffers ? 1 : 0;
        data->parts.push_back(std::move(part));
    }
    return data;
}

inline formats::ShpAttachment attachment(formats::AttachmentKind kind, std::int32_t index, float x = 0, float y = 0, float z = 0) {
    formats::ShpAttachment a;
    putU32(a, 0, static_cast<std::uint32_t>(kind));
    putVec(a, 4, x, y, z);
    putF32(a, 16, 1), putF32(a, 32, 1), putF32(a, 48, 1);
    putU32(a, 52, static_cast<std::uint32_t>(index));
    return a;
}

// A box of a part's box tree from its two corners, with the part's own axes and its two children
// (negative: none).
inline formats::ShpTreeNode treeBox(float lx, float ly, float lz, float hx, float hy, float hz, std::int32_t first = -1,
                                    std::int32_t second = -1) {
    formats::ShpTreeNode n;
    putF32(n, 4, 1), putF32(n, 20, 1), putF32(n, 36, 1);
    putVec(n, 40, (hx - lx) / 2, (hy - ly) / 2, (hz - lz) / 2);
    putVec(n, 52, (hx + lx) / 2, (hy + ly) / 2, (hz + lz) / 2);
    putU32(n, 64, static_cast<std::uint32_t>(first));
    putU32(n, 68, static_cast<std::uint32_t>(second));
    return n;
}

inline formats::AnimationClip clip(std::string_view name, std::vector<std::tuple<std::int32_t, float, float>> keys) {
    formats::AnimationClip c;
    std::memcpy(c.clip.bytes.data() + 6, name.data(), std::min<std::size_t>(name.size(), 16));
    for (auto [time, angle, offset] : keys) {
        formats::ShpKeyframe k;
        putU32(k, 0, static_cast<std::uint32_t>(time));
        putVec(k, 4, offset, 0, 0);
        putVec(k, 16, angle, 2 * angle, 0);
        c.keyframes.push_back(k);
    }
    return c;
}

}  // namespace model_fixture
