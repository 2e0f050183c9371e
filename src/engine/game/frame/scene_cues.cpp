#include "engine/game/frame/scene_cues.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "core/log.h"
#include "engine/kelvane/kvtexture/material_manager.h"

namespace engine {

namespace {

constexpr float two_pi = 6.2831853f;
constexpr float tiny = 7.5231638e-37f;  // 2^-120

struct TrailLook {
    std::uint32_t flags;
    std::uint32_t strip_segments;
    std::array<float, 3> strip_colour;
    std::int32_t flare_segments;
    std::array<float, 3> flare_colour;
    std::int32_t flare_count;
    std::array<float, 3> third_colour;
};
constexpr std::array<TrailLook, 11> trail_looks{{
    {41, 25, {0.3f, 0.3f, 0.6f}, 0, {1, 1, 1}, 0, {1, 1, 1}},
    {5, 5, {0.7f, 0.9f, 1.0f}, 5, {0.3f, 0.7f, 0.8f}, 3, {1, 1, 1}},
    {3, 35, {0.8f, 0.6f, 1.0f}, 0, {1, 1, 1}, 0, {0.5f, 0.5f, 0.5f}},
    {9, 60, {0.5f, 0.5f, 0.5f}, 0, {1, 1, 1}, 4, {1, 1, 1}},
    {37, 35, {0.2f, 0.1f, 0.5f}, 10, {0.5f, 0.5f, 0.5f}, 3, {1, 1, 1}},
    {49, 40, {1, 1, 1}, 0, {1, 1, 1}, 0, {1, 1, 1}},
    {41, 45, {0, 0, 1}, 0, {1, 1, 1}, 0, {1, 1, 1}},
    {3, 30, {0.2f, 0, 0.5f}, 0, {1, 1, 1}, 0, {0, 0, 1}},
    {35, 40, {0.5f, 0.5f, 0.5f}, 0, {1, 1, 1}, 0, {0.5f, 0.5f, 0.5f}},
    {41, 70, {1, 1, 1}, 25, {1, 1, 1}, 3, {1, 1, 1}},
    {0, 0, {0, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, 0}},
}};

std::string text(std::string_view a) { return std::string(a); }

// A SceneMesh over `mesh` in a block of its own, with one colour per vertex.
Result<SceneMesh*> sceneMeshOf(core::Allocator& allocator, Mesh&& mesh, VertexColour colour, std::uint32_t flags,
                               const void* texture, std::uint8_t mode) {
    const std::uint64_t vertices = mesh.positions.count;
    SceneMesh* scene = makeSceneMesh(allocator, std::move(mesh));
    if (!scene) return Error::OutOfMemory;
    if (vertices && !allocateSlice(allocator, scene->colours, vertices)) {
        deinitMesh(scene->mesh, allocator);
        core::releaseArray(allocator, scene, 1);
        return Error::OutOfMemory;
    }
    for (VertexColour& c : scene->colours) c = colour;
    scene->drawing_flags = flags;
    if (scene->mesh.material_runs.count) {
        scene->mesh.material_runs[0].material = {texture, 2};
        scene->mesh.material_runs[0].settings.bytes[0] = mode;
    }
    return scene;
}

void freeSceneMesh(core::Allocator& allocator, SceneMesh*& mesh) {
    if (!mesh) return;
    freeSlice(allocator, mesh->colours);
    deinitMesh(mesh->mesh, allocator);
    core::releaseArray(allocator, mesh, 1);
    mesh = nullptr;
}

// Each vertex's normal: the unit sum of its triangles' face normals.
void vertexNormalsFromFaces(Mesh& mesh) {
    computeFaceNormals(mesh);
    for (Vec3& n : mesh.normals) n = {};
    for (std::uint64_t p = 0; p < mesh.polygons.count; ++p) {
        const Polygon& polygon = mesh.polygons[p];
        for (std::uint16_t k = 0; k < polygon.vertex_count; ++k) {
            Vec3& n = mesh.normals[mesh.indices[polygon.first_index + k]];
            n = n + mesh.face_planes[p].normal;
        }
    }
    for (Vec3& n : mesh.normals) {
        const float length = std::sqrt(dot(n, n));
        n = length > 0 ? n * (1.0f / length) : vec3(0, 0, tiny);
    }
}

Result<Mesh> triangleMesh(core::Allocator& allocator, std::uint64_t vertices, std::uint64_t triangles) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {triangles, vertices, triangles * 3, 1}));
    if (!allocateSlice(allocator, mesh.uvs, triangles * 3)) {
        deinitMesh(mesh, allocator);
        return Error::OutOfMemory;
    }
    for (std::uint64_t t = 0; t < triangles; ++t) mesh.polygons[t] = {static_cast<std::uint32_t>(t * 3), 0, 0, 3};
    mesh.material_runs[0].polygon_count = static_cast<std::uint32_t>(triangles);
    return mesh;
}

// ---- the cues

void missionStarted(const SceneCueContext& c) {
    if (c.trails) releaseEffectSlots(*c.trails, *c.trails->allocator);
    if (c.planets) {
        for (std::uint64_t i = 0; i < c.planets->count; ++i) {
            freeSceneMesh(*c.planets->allocator, c.planets->entries[i].band);
            freeSceneMesh(*c.planets->allocator, c.planets->entries[i].ring);
        }
        c.planets->count = 0;
    }
    if (c.marker_counter) *c.marker_counter = 0;
    if (c.flashes)
        for (FlashQuad& quad : c.flashes->quads) {
            quad.colours.fill({0, 0, 0, 1});
            quad.counter = 0;
            quad.state = 0;
        }
}

std::optional<std::size_t> trailLookOf(std::int16_t type, std::span<const std::int16_t> mod_bases) {
    std::int32_t look = type;
    if (type >= 11) {
        if (static_cast<std::size_t>(type - 11) >= mod_bases.size()) return std::nullopt;
        look = mod_bases[static_cast<std::size_t>(type - 11)];
        if (look < 0) return std::nullopt;
    }
    if (look >= static_cast<std::int32_t>(trail_looks.size())) return std::nullopt;
    return static_cast<std::size_t>(look);
}

Result<void> buildTrailMeshes(TrailTable& table, TrailSlot& slot, std::size_t look_type, Vec3 position) {
    core::Allocator& allocator = *table.allocator;
    const TrailLook& look = trail_looks[look_type];
    if (look_type == 1 || look_type == 4) {
        const std::int32_t count = std::clamp(look.flare_count, 1, 4);
        for (std::int32_t i = 0; i < count; ++i) {
            OBR_TRY(slot.flares[static_cast<std::size_t>(i)],
                    buildTrailStrip(allocator, static_cast<std::uint32_t>(look.flare_segments), table.strip_texture,
                                    position, 1.0f));
        }
    }
    if (look.flags & 1) {
        OBR_TRY(slot.strip, buildTrailStrip(allocator, look.strip_segments, table.strip_texture, position, 0.0f));
    }
    if (look_type == 0 || look_type == 3 || look_type == 6 || look_type == 9) {
        slot.glow = core::allocateArray<TrailGlow>(allocator, 1);
        if (!slot.glow) return Error::OutOfMemory;
        slot.glow->colour = {look.strip_colour[0], look.strip_colour[1], look.strip_colour[2], 1};
        slot.glow->size = 1;
    }
    if (look_type == 2 || look_type == 7 || look_type == 8) {
        OBR_TRY(slot.tube, buildTrailTube(allocator, table.tube_texture));
    }
    return {};
}

void trailStarted(const SceneCueContext& c, const TrailStartedCue& cue) {
    if (!c.trails || cue.trail_kind < 0) return;
    const std::optional<std::size_t> look = trailLookOf(cue.trail_kind, c.mod_missile_bases);
    if (!look) return;
    TrailTable& table = *c.trails;
    std::size_t index = 0;
    while (index < table.slots.size() && table.slots[index].present == 1) ++index;
    if (index == table.slots.size()) return;
    TrailSlot& slot = table.slots[index];
    slot = {};
    slot.start_tick = cue.start_tick;
    slot.trail_id = cue.trail;
    slot.missile_type = cue.trail_kind;
    slot.missile_slot = cue.slot;
    slot.counters = {1, 1};
    slot.present = 1;
    slot.next = table.head;
    if (table.head != 0xFFFF) table.slots[table.head].prev = static_cast<std::uint16_t>(index);
    table.head = static_cast<std::uint16_t>(index);
    ++table.in_use;
    if (!cue.start) return;
    const Vec3 position = vec3((*cue.start)[0], (*cue.start)[1], (*cue.start)[2]);
    if (Result<void> built = buildTrailMeshes(table, slot, *look, position); !built) {
        releaseTrailSlot(table, static_cast<std::uint16_t>(index));
        core::logMessage(core::LogLevel::warning, "cues", "a trail is left out: " + text(errorName(built.error())));
    }
}

void trailLeft(const SceneCueContext& c, const TrailLeftCue& cue) {
    if (!c.trails) return;
    TrailTable& table = *c.trails;
    for (std::uint16_t i = table.head; i != 0xFFFF && i < table.slots.size() && table.slots[i].present;
         i = table.slots[i].next) {
        if (table.slots[i].trail_id == cue.trail) {
            table.slots[i].missile_slot = 0;
            table.slots[i].state = 2;
            return;
        }
    }
}

std::uint32_t baseShipType(std::uint32_t type, std::span<const std::uint32_t> mod_bases) {
    if (type >= 256 && type - 256 < mod_bases.size()) return mod_bases[type - 256];
    return type;
}

const PlanetRecord* findPlanet(std::span<const PlanetRecord> records, std::uint32_t type) {
    for (const PlanetRecord& r : records)
        if (r.type == type) return &r;
    return nullptr;
}

Mat3 leanOf(float tilt, float toward) {
    Mat3 m;
    if (tilt == 0) return m;
    const float st = std::sin(tilt), ct = std::cos(tilt), sw = std::sin(toward), cw = std::cos(toward);
    m.m[0][0] = cw * cw + sw * sw * ct, m.m[0][1] = -st * sw, m.m[0][2] = sw * cw * (ct - 1);
    m.m[1][0] = st * sw, m.m[1][1] = ct, m.m[1][2] = st * cw;
    m.m[2][0] = sw * cw * (ct - 1), m.m[2][1] = -st * cw, m.m[2][2] = sw * sw + cw * cw * ct;
    return m;
}

void planetMade(const SceneCueContext& c, const PlanetMadeCue& cue) {
    if (!c.planets || !c.world || cue.slot >= object_slot_count) return;
    if (c.world->object_generations[cue.slot] != cue.generation) return;
    PlanetTable& table = *c.planets;
    const GameObject& object = c.world->objects[cue.slot];
    const PlanetRecord* record = findPlanet(c.planet_records, object.ship_type);
    if (!record && object.ship_type >= 256) {
        const std::uint32_t base = baseShipType(object.ship_type, c.mod_ship_bases);
        if (base != object.ship_type) record = findPlanet(c.planet_records, base);
    }
    if (!record) return;
    const std::string slot_text = std::to_string(cue.slot);
    bool ring_wanted = false;
    std::uint16_t function = 0;
    if (!record->atmosphere_surface.empty() && table.surface_functions.available && table.surface_functions.find) {
        ring_wanted = table.surface_functions.find(table.surface_functions.context, record->atmosphere_surface, function);
        if (!ring_wanted)
            core::logMessage(core::LogLevel::warning, "create",
                       "planet " + slot_text + "'s atmosphere names the surface function " +
                           text(record->atmosphere_surface) + ", which no mod registers");
    }
    if (!ring_wanted && !record->has_colour && record->spin == 0 && record->tilt == 0) return;
    if (object.has_instance != 1 || object.instance.nodes.count == 0) return;
    if (table.count >= planet_capacity) {
        core::logMessage(core::LogLevel::warning, "create",
                   "planet " + slot_text + " doesn't turn and has no atmosphere: the table already holds " +
                       std::to_string(planet_capacity) + " planets");
        return;
    }
    core::Allocator& allocator = *table.allocator;
    PlanetEntry entry;
    if (ring_wanted && object.instance.nodes[0].meshes.size() > 0) {
        Result<Mesh> band = buildScaledBand(allocator, 96, 1.0f, record->atmosphere_inner, record->atmosphere_outer);
        Result<SceneMesh*> ring = band ? sceneMeshOf(allocator, std::move(*band), {1, 1, 1, 1}, 0x4900, nullptr, 0)
                                       : Result<SceneMesh*>(band.error());
        if (ring) {
            entry.ring = *ring;
            entry.ring->drawing_mode = 127;
            entry.ring->alpha = 0x010000FF;
        } else {
            core::logMessage(core::LogLevel::warning, "create",
                       "planet " + slot_text + " has no atmosphere of its mod's: " + text(errorName(ring.error())));
        }
    }
    if (!entry.ring && record->has_colour) {
        Result<Mesh> band = buildScaledBand(allocator, table.low_detail ? 20 : 96, cue.parameter,
                                            record->atmosphere_inner, record->atmosphere_outer);
        Result<SceneMesh*> made = band ? sceneMeshOf(allocator, std::move(*band), {0, 0, 0, 1}, 0x84800,
                                                     table.atmosphere_texture, 2)
                                       : Result<SceneMesh*>(band.error());
        if (made) {
            entry.band = *made;
            const std::uint64_t n = entry.band->colours.count / 2;
            const auto& col = record->atmosphere_color;
            for (std::uint64_t i = 0; i < n; ++i) entry.band->colours[i] = {col[0], col[1], col[2], 1};
            entry.band->radius = cue.parameter;
        } else {
            core::logMessage(core::LogLevel::warning, "create",
                       "planet " + slot_text + " has no atmosphere: " + text(errorName(made.error())));
        }
    }
    entry.turn_step = record->spin / -100.0f;
    entry.turned = 0;
    entry.slot = cue.slot;
    entry.lean = leanOf(record->tilt, record->tilt_toward);
    table.entries[table.count++] = entry;
}

void planetGone(const SceneCueContext& c, const PlanetGoneCue& cue) {
    if (!c.planets) return;
    PlanetTable& table = *c.planets;
    for (std::uint64_t i = 0; i < table.count; ++i) {
        if (table.entries[i].slot != cue.slot) continue;
        freeSceneMesh(*table.allocator, table.entries[i].band);
        freeSceneMesh(*table.allocator, table.entries[i].ring);
        for (std::uint64_t k = i + 1; k < table.count; ++k) table.entries[k - 1] = table.entries[k];
        table.entries[--table.count] = {};
        return;
    }
}

Result<void> showNebula(const SceneCueContext& c, std::uint32_t number) {
    if (number > 6) return Error::InvalidNebula;
    const NebulaRow& row = nebula_table[number];
    for (std::size_t s = 0; s < 2; ++s) c.lighting->sets[s].nebula_colour = row.colour;
    c.backdrop->neb06_sky = number == 5 ? 1 : 0;
    const std::size_t sky = number == 5 ? 1 : 0;
    c.backdrop->sky_materials[sky].settings.bytes[0] = 2;
    OBR_TRY(TextureImage * texture, c.pictures->load(c.pictures->context, row.picture));
    if (!texture) {
        logImageNotFound(row.picture);
        return Error::ImageMissing;
    }
    c.backdrop->sky_materials[sky].material = {texture, 2};
    c.backdrop->current_nebula = number;
    return {};
}

void nebulaAsked(const SceneCueContext& c, const NebulaAskedCue& cue) {
    if (!c.backdrop || !c.lighting || !c.pictures || !c.pictures->load || cue.nebula == c.backdrop->current_nebula)
        return;
    if (Result<void> shown = showNebula(c, cue.nebula); !shown)
        core::logMessage(core::LogLevel::warning, "cues",
                   "nebula " + std::to_string(cue.nebula) + " is left out: " + text(errorName(shown.error())));
}

void backdropPlaced(const SceneCueContext& c, const BackdropPlacedCue& cue) {
    if (!c.backdrop || !c.lighting) return;
    SceneLighting& lighting = *c.lighting;
    lighting.sun = vec3(0.8804509f, -0.44022545f, 0.17609018f);
    if (!c.world) return;
    const std::uint64_t n =
        std::min<std::uint64_t>(std::max<std::uint64_t>(cue.ship_record, c.world->object_count), object_slot_count);
    for (std::uint64_t i = 0; i < n; ++i) {
        const GameObject& object = c.world->objects[i];
        const std::uint32_t type = baseShipType(object.ship_type, c.mod_ship_bases);
        const Mat3& m = object.drawn.axes;
        if (type == 988) {
            const Vec3 v = m.column(2) * -1.0f;
            for (LightSet& set : lighting.sets) set.sun_direction = v, set.sun_set = 1;
            Mat3 r0;
            const float rows[3][3] = {{-0.19611609f, 0, 0.98058069f},
                                      {-0.43167660f, -0.89788729f, -0.08633530f},
                                      {-0.88045096f, 0.44022548f, -0.17609015f}};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) r0.m[r][k] = rows[r][k];
            c.backdrop->rotation = composeRotations(m, r0);
            lighting.sun = v * 1000.0f;
            for (Vec3* copy : lighting.sun_copies)
                if (copy) *copy = lighting.sun;
        } else if (type == 989) {
            for (std::size_t s = 0; s < 2; ++s) {
                lighting.sets[s].nebula_direction = m.column(2);
                lighting.sets[s].nebula_set = 1;
            }
            c.backdrop->sky_frames[c.backdrop->neb06_sky & 1] = m;
        }
    }
}

void cockpitEmergency(const SceneCueContext& c) {
    if (!c.cockpit) return;
    for (ModelNode& node : c.cockpit->nodes) {
        node.draw_mode = 1;
        node.draw.fade = 1.0f;
    }
}

}  // namespace

std::span<const PlanetRecord> gamePlanetRecords() {
    static const std::array<PlanetRecord, 22> records = [] {
        std::array<PlanetRecord, 22> r{};
        for (std::uint32_t i = 0; i < 11; ++i) {
            for (std::uint32_t form = 0; form < 2; ++form) {
                PlanetRecord& p = r[i * 2 + form];
                p.type = (form ? 201 : 95) + i;
                const std::uint32_t hi = 95 + i;
                auto colour = [&](float a, float b, float cc, float outer) {
                    p.spin = -0.07f;
                    p.has_colour = true;
                    p.atmosphere_color = {a, b, cc};
                    p.atmosphere_outer = outer;
                };
                if (hi == 95) colour(0.1f, 0.15f, 0.2f, 0.95f);
                if (hi == 97) colour(0.15f, 0.2f, 0.2f, 0.95f);
                if (hi == 100) colour(0.2f, 0.2f, 0.15f, 1.005f);
                if (hi == 105) colour(0.2f, 0.2f, 0.15f, 1.005f);
            }
        }
        return r;
    }();
    return records;
}

void releaseTrailSlot(TrailTable& table, std::uint16_t index) {
    if (index >= table.slots.size()) return;
    TrailSlot& slot = table.slots[index];
    if (slot.prev != 0xFFFF) table.slots[slot.prev].next = slot.next;
    else if (table.head == index) table.head = slot.next;
    if (slot.next != 0xFFFF) table.slots[slot.next].prev = slot.prev;
    if (slot.present && table.in_use) --table.in_use;
    destroyMesh(slot, *table.allocator);
    slot = {};
    ++table.generations[index];
}

Result<SceneMesh*> buildTrailStrip(core::Allocator& allocator, std::uint32_t segments, const void* texture,
                                   Vec3 position, float alpha) {
    const std::uint64_t n = segments;
    if (n == 0 || 4 * n > 0xFFFF) return Error::OutOfMemory;
    OBR_TRY(Mesh mesh, initMesh(allocator, {3 * n, 4 * n, 12 * n, 1}));
    if (!allocateSlice(allocator, mesh.uvs, 12 * n)) {
        deinitMesh(mesh, allocator);
        return Error::OutOfMemory;
    }
    const Uv side[4] = {{0, 0}, {0, 0.5f}, {1, 0.5f}, {1, 0}};
    const Uv cap[4] = {{0, 0.5f}, {1, 0.5f}, {1, 1}, {0, 1}};
    for (std::uint64_t c = 0; c < n; ++c) {
        const auto v = static_cast<std::uint16_t>(4 * c);
        const auto d = static_cast<std::uint16_t>((4 * c + 4) % (4 * n));
        const std::array<std::array<std::uint16_t, 4>, 3> quads{{{v, static_cast<std::uint16_t>(v + 2),
                                                                  static_cast<std::uint16_t>(d + 2), d},
                                                                 {static_cast<std::uint16_t>(v + 1),
                                                                  static_cast<std::uint16_t>(v + 3),
                                                                  static_cast<std::uint16_t>(d + 3),
                                                                  static_cast<std::uint16_t>(d + 1)},
                                                                 {d, static_cast<std::uint16_t>(d + 1),
                                                                  static_cast<std::uint16_t>(d + 2),
                                                                  static_cast<std::uint16_t>(d + 3)}}};
        for (std::uint64_t q = 0; q < 3; ++q) {
            const std::uint64_t p = c * 3 + q;
            mesh.polygons[p] = {static_cast<std::uint32_t>(p * 4), 0, 0, 4};
            for (int k = 0; k < 4; ++k) {
                mesh.indices[p * 4 + k] = quads[q][k];
                mesh.uvs[p * 4 + k] = q == 2 ? cap[k] : side[k];
            }
        }
    }
    for (Vec3& p : mesh.positions) p = position;
    mesh.material_runs[0].polygon_count = static_cast<std::uint32_t>(3 * n);
    return sceneMeshOf(allocator, std::move(mesh), {0, 0, 0, alpha}, 0x85800, texture, 0);
}

Result<SceneMesh*> buildTrailTube(core::Allocator& allocator, const void* texture) {
    OBR_TRY(Mesh mesh, triangleMesh(allocator, 55, 90));
    const float ring_z[6] = {0, -90, -180, -270, -360, -630};
    const float ring_r[6] = {0, 85.62306f, 135.80135f, 175.62308f, 201.19017f, 210.0f};
    mesh.positions[0] = {};
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 9; ++i) {
            const float a = static_cast<float>(i) * (two_pi / 9);
            mesh.positions[static_cast<std::uint64_t>(9 * k + 1 + i)] =
                vec3(ring_r[k] * std::sin(a), ring_r[k] * std::cos(a), ring_z[k]);
        }
    std::uint64_t at = 0;
    for (int k = 0; k < 5; ++k) {
        const int a = 9 * k + 1, b = 9 * k + 10;
        for (int i = 0; i < 9; ++i) {
            const int j = (i + 1) % 9;
            const int tri[6] = {a + i, b + i, a + j, a + j, b + i, b + j};
            for (int e = 0; e < 6; ++e) mesh.indices[at++] = static_cast<std::uint16_t>(tri[e]);
        }
    }
    for (std::uint64_t k = 0; k < mesh.indices.count; ++k) {
        if (k < 3) {
            mesh.uvs[k] = {0, 0};
            continue;
        }
        const Vec3 p = mesh.positions[mesh.indices[k]];
        float v = std::atan(p.x / p.y) * 0.07957747f;
        if (std::isnan(v)) v = 0;
        mesh.uvs[k] = {p.z * 0.00066666666f, v};
    }
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return sceneMeshOf(allocator, std::move(mesh), {0, 0, 0, 0}, 0x84C00, texture, 0);
}

Result<Mesh> buildBandMesh(core::Allocator& allocator, std::uint16_t segments, float radius, float height) {
    const std::uint64_t n = segments;
    if (n == 0) return Error::OutOfMemory;
    OBR_TRY(Mesh mesh, triangleMesh(allocator, 2 * n, 2 * n));
    for (std::uint64_t i = 0; i < n; ++i) {
        const float t = two_pi * static_cast<float>(i) / static_cast<float>(n);
        mesh.positions[i] = vec3(radius * std::cos(t), radius * std::sin(t), 0);
        mesh.positions[n + i] = vec3(radius * std::cos(t), radius * std::sin(t), height);
    }
    const Uv first[3] = {{0, 1}, {1, 1}, {0, 0}};
    const Uv second[3] = {{1, 1}, {1, 0}, {0, 0}};
    for (std::uint64_t j = 0; j < n; ++j) {
        const std::uint64_t k = (j + 1) % n;
        const std::uint64_t tri[6] = {j, k, n + j, k, n + k, n + j};
        for (int e = 0; e < 6; ++e) {
            mesh.indices[j * 6 + e] = static_cast<std::uint16_t>(tri[e]);
            mesh.uvs[j * 6 + e] = e < 3 ? first[e] : second[e - 3];
        }
    }
    vertexNormalsFromFaces(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildScaledBand(core::Allocator& allocator, std::uint16_t segments, float radius, float inner,
                             float outer) {
    OBR_TRY(Mesh mesh, buildBandMesh(allocator, segments, radius, 0));
    for (std::uint64_t i = 0; i < segments; ++i) {
        mesh.positions[i] = mesh.positions[i] * inner;
        mesh.positions[segments + i] = mesh.positions[segments + i] * outer;
    }
    vertexNormalsFromFaces(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

void applyDrawingCues(DrawingCueQueue& queue, const SceneCueContext& context) {
    for (std::size_t i = 0; i < queue.cues.length; ++i) {
        std::visit(
            [&](const auto& cue) {
                using T = std::decay_t<decltype(cue)>;
                if constexpr (std::is_same_v<T, MissionStartedCue>) missionStarted(context);
                else if constexpr (std::is_same_v<T, TrailStartedCue>) trailStarted(context, cue);
                else if constexpr (std::is_same_v<T, TrailLeftCue>) trailLeft(context, cue);
                else if constexpr (std::is_same_v<T, PlanetMadeCue>) planetMade(context, cue);
                else if constexpr (std::is_same_v<T, PlanetGoneCue>) planetGone(context, cue);
                else if constexpr (std::is_same_v<T, NebulaAskedCue>) nebulaAsked(context, cue);
                else if constexpr (std::is_same_v<T, BackdropPlacedCue>) backdropPlaced(context, cue);
                else cockpitEmergency(context);
            },
            queue.cues.items[i]);
    }
    // The queue keeps its memory for the next frame's cues.
    for (std::size_t i = 0; i < queue.cues.length; ++i) std::destroy_at(&queue.cues.items[i]);
    queue.cues.length = 0;
}

}  // namespace engine
