// SHP models: a stream of chunks (a 6-byte header of kind, record size and record count, then
// the records) that the reader copies into parts, levels of detail, tree nodes, attachments,
// animation clips and point lists. It interprets nothing inside the records, and keeps what a
// writer needs to give back the same bytes: the record size used per kind, the chunks it does
// not read, and the bytes after the end. A budget of 16 times the file's size plus 1 MiB bounds
// what a damaged file can make it allocate.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace formats {

struct ShpVec3 {
    float x = 0, y = 0, z = 0;
};

// One record as stored, zero-filled or cut to the size the system reads.
template <std::size_t N>
struct ShpRecord {
    static constexpr std::size_t size = N;
    std::array<std::uint8_t, N> bytes{};

    std::uint8_t u8(std::size_t at) const { return bytes[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    float f32(std::size_t at) const {
        const std::uint32_t v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    ShpVec3 vec3(std::size_t at) const { return {f32(at), f32(at + 4), f32(at + 8)}; }
    // A NUL-padded text field; a full field has no NUL.
    std::string_view text(std::size_t at, std::size_t length) const {
        const char* p = reinterpret_cast<const char*>(bytes.data() + at);
        std::size_t n = 0;
        while (n < length && p[n] != 0) ++n;
        return {p, n};
    }
};

enum class ShpKind : std::uint16_t {
    header = 0, part = 1, lod = 2, face = 3, vertex = 4, material = 6, tree_node = 7, node_face_list = 8,
    attachment = 9, animation_clip = 10, keyframe = 11, clip_event = 12, point_list = 13, point = 14,
    trigger_polygon = 15, firing_arc = 16,
};
constexpr std::uint16_t shp_end_kind = 0xFFFF;
// A chunk counts its records in 16 bits: no part holds more vertices of a level, faces of a
// level or tree nodes than this.
constexpr std::size_t shp_max_records = 0xFFFF;
constexpr std::size_t shp_known_kinds = 17;

// The name the system prints for a chunk kind; empty for kind 5 and unknown kinds.
std::string_view shpChunkKindName(std::uint16_t kind);
// The size the system reads records of a known kind at; 0 for kind 5 and unknown kinds.
std::size_t shpRecordSize(std::uint16_t kind);
// The component name of a part class (1 "hull" ... 22 "fuel_pod"); empty for 0, 4 and above 22.
std::string_view partClassName(std::uint32_t part_class);

struct ShpHeader : ShpRecord<88> {
    std::uint32_t version() const { return u32(0); }
    std::uint32_t flags() const { return u32(20); }  // bit 0 components, bit 1 cloak
};
struct ShpPartRecord : ShpRecord<312> {
    std::string_view name() const { return text(0, 64); }
    std::uint32_t partClass() const { return u32(64); }
    ShpVec3 position() const { return vec3(68); }
    // The mass terms about the part's origin: second moments Σm·x², Σm·y², Σm·z², then the
    // products Σm·xy, Σm·yz, Σm·xz, the first moment, the mass and its factor.
    std::array<float, 6> secondMoments() const {
        std::array<float, 6> terms{};
        for (std::size_t i = 0; i < 6; ++i) terms[i] = f32(104 + 4 * i);
        return terms;
    }
    ShpVec3 firstMoment() const { return vec3(128); }
    float mass() const { return f32(140); }
    float massFactor() const { return f32(144); }
    std::int32_t parent() const { return i32(148); }
    ShpVec3 pivot() const { return vec3(152); }
    float baseFrame(int row, int column) const { return f32(164 + 4 * static_cast<std::size_t>(3 * row + column)); }
    ShpVec3 aimAxisMask() const { return vec3(200); }
    std::int32_t componentId() const { return i32(212); }
    ShpVec3 vectorA() const { return vec3(216); }  // a turret's lower angle limits, degrees
    ShpVec3 vectorB() const { return vec3(228); }  // its upper limits
    std::uint32_t flags() const { return u32(240); }  // bit 2 massless, 0x40 lit
    std::int32_t componentGroup() const { return i32(252); }
    std::int32_t hitPoints() const { return i32(260); }
    std::int32_t link() const { return i32(212); }
    float yawFrom() const { return f32(216); }
    float pitchFrom() const { return f32(220); }
    float yawTo() const { return f32(228); }
    float pitchTo() const { return f32(232); }
    std::uint32_t turretKind() const { return u32(244); }
    std::int32_t turretSlot() const { return i32(248); }
};
struct ShpVertex : ShpRecord<32> {
    ShpVec3 position() const { return vec3(0); }
    ShpVec3 normal() const { return vec3(12); }
    std::int32_t geomorphTarget() const { return i32(28); }
};
struct ShpFace : ShpRecord<80> {
    std::uint32_t material() const { return u32(0); }
    std::uint32_t kind() const { return u32(4) & 0xF; }
    std::uint8_t flags() const { return u8(8); }  // bit 0 hidden, bit 1 textured
    std::uint32_t corner(int i) const { return u32(12 + 4 * static_cast<std::size_t>(i)); }
    ShpVec3 normal() const { return vec3(48); }
    bool beginsPolygon() const { return u32(72) == 1; }
    std::uint32_t polygonFollowers() const { return u32(76); }
};
struct ShpMaterial : ShpRecord<64> {
    std::string_view textureName() const { return text(0, 64); }
};
struct ShpTreeNode : ShpRecord<72> {
    float axis(int row, int column) const { return f32(4 + 4 * static_cast<std::size_t>(3 * row + column)); }
    ShpVec3 halfExtents() const { return vec3(40); }
    ShpVec3 centre() const { return vec3(52); }
    std::int32_t child(int i) const { return i32(64 + 4 * static_cast<std::size_t>(i)); }
};
struct ShpAttachment : ShpRecord<124> {
    std::uint32_t kind() const { return u32(0); }
    ShpVec3 position() const { return vec3(4); }
    float frame(int row, int column) const { return f32(16 + 4 * static_cast<std::size_t>(3 * row + column)); }
    std::uint32_t slot() const { return u32(52); }
    std::int32_t index() const { return i32(52); }  // a light's colour, a glow's class, a carried model's number
    // A light's: its flare's size and value (the first two of the size's three numbers), its two
    // explicit-light words (the blink's on and off times: both 0 for a steady light), reach
    // (its range) and strength (its brightness).
    float lightSize() const { return f32(72); }
    float flareValue() const { return f32(76); }
    std::uint32_t lightWord(int i) const { return u32(84 + 4 * static_cast<std::size_t>(i)); }
    std::int32_t blinkFrom() const { return i32(92); }
    float reach() const { return f32(116); }
    float strength() const { return f32(120); }
    // An engine glow's size: width, height and length.
    float glowWidth() const { return f32(72); }
    float glowHeight() const { return f32(76); }
    float glowLength() const { return f32(80); }
    std::uint16_t variantMissile(int i) const { return static_cast<std::uint16_t>(u32(56 + 4 * static_cast<std::size_t>(i))); }
    std::uint32_t gunType() const { return u32(100); }
};
struct ShpClipRecord : ShpRecord<24> {
    std::uint32_t length() const { return u32(0); }
    std::uint16_t mode() const { return u16(4); }
    std::string_view name() const { return text(6, 18); }
};
struct ShpKeyframe : ShpRecord<28> {
    std::int32_t time() const { return i32(0); }
    ShpVec3 offset() const { return vec3(4); }
    ShpVec3 angles() const { return vec3(16); }
};
struct ShpClipEvent : ShpRecord<12> {};
struct ShpPoint : ShpRecord<20> {
    std::uint32_t emitterTemplate() const { return u32(4); }
    ShpVec3 position() const { return vec3(8); }
};
struct ShpTriggerPolygon : ShpRecord<16> {
    std::int32_t index(int i) const { return i32(4 * static_cast<std::size_t>(i)); }
    bool isTriangle() const { return index(3) < 0; }
};
struct ShpFiringArc : ShpRecord<76> {};

enum class AttachmentKind : std::uint32_t {
    missile = 0, gun = 1, engine_glow = 2, gun_muzzle = 3, light = 4, pod = 5, eject_point = 6,
    case_ejector = 7, launch_point = 8, dock_point = 9,
};

struct ModelLod {
    std::vector<ShpVertex> vertices;
    std::vector<ShpFace> faces;
    std::vector<ShpMaterial> materials;
    float distance = 0;
};

struct AnimationClip {
    std::vector<ShpKeyframe> keyframes;
    std::vector<ShpClipEvent> events;
    ShpClipRecord clip;
};

struct PointList {
    std::vector<ShpPoint> points;
    std::uint32_t kind = 0;  // 1 segments of emitters on a named part, 3 one emitter per point
};

struct ModelPart {
    std::vector<ModelLod> lods;
    std::vector<ShpAttachment> attachments;
    std::vector<core::Bytes> attachment_extras;  // stored bytes beyond 124, one per attachment, when any
    std::vector<AnimationClip> animation_clips;
    std::vector<ShpTreeNode> tree_nodes;
    std::vector<std::vector<std::uint32_t>> node_face_lists;  // one per tree node
    std::vector<PointList> point_lists;
    std::vector<ShpTriggerPolygon> trigger_polygons;
    ShpPartRecord record;
};

struct ExtraChunk {
    std::uint64_t position = 0;  // chunks of known kinds before it
    core::Bytes payload;         // record_size times record_count, zero where the data ended
    std::uint16_t kind = 0;
    std::uint16_t record_size = 0;
    std::uint16_t record_count = 0;
};

struct ShpModel {
    std::vector<ModelPart> parts;
    std::vector<ShpFiringArc> firing_arcs;
    std::uint64_t trailing_bytes = 0;
    std::vector<ExtraChunk> extra_chunks;
    ShpHeader header;
    // Per known kind (kind 5 never set): the largest record size among its chunks.
    std::array<std::optional<std::uint16_t>, shp_known_kinds> record_sizes;
};

// Reads a whole SHP file held in memory: NotAModel, TooManyRecords, OutOfMemory.
Result<ShpModel> readShpModel(core::ByteSpan data);

// Whether the chunk stream reaches its end marker with every chunk's records whole. The reader
// takes a cut stream (missing records read as zero); the tool's listings and exports refuse one.
bool shpStreamIsWhole(core::ByteSpan data);

}  // namespace formats
