#include "engine/game/gameobj/model_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_transforms.h"
#include "formats/names.h"

namespace engine {

ModelRenderData::~ModelRenderData() {
    for (PartRenderData& part : parts) {
        // The cloak sets own only their surfaces.
        for (std::vector<Mesh>* set : {&part.blended_meshes, &part.cloak_meshes})
            for (Mesh& mesh : *set) freeSlice(*allocator, mesh.material_runs);
        for (Mesh& mesh : part.meshes) deinitMesh(mesh, *allocator);
    }
}

namespace {

using formats::AttachmentKind;
using formats::ModelPart;
using formats::ShpAttachment;

Vec3 fromShp(formats::ShpVec3 v) { return vec3(v.x, v.y, v.z); }

constexpr std::uint32_t part_flag_massless = 0x4;
constexpr std::uint32_t part_flag_lit = 0x40;
constexpr std::uint32_t draw_flag_lit = 1u << 18;

const PartRenderData no_render_data{};

const PartRenderData& renderPart(const ModelRenderData& data, std::size_t part) {
    return part < data.parts.size() ? data.parts[part] : no_render_data;
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (formats::equalsIgnoringAsciiCase(text.substr(at, word.size()), word)) return true;
    return false;
}

// An animation's name: at most 15 characters, NUL-terminated in a 16-byte field.
std::string_view animationName(const formats::AnimationClip& clip) {
    std::string_view name = clip.clip.name();
    return name.substr(0, std::min<std::size_t>(name.size(), 15));
}

// The part's parent when it names another part of the model; otherwise the part is a root.
std::optional<std::uint64_t> parentOf(const formats::ShpModel& model, std::size_t part) {
    const std::int32_t parent = model.parts[part].record.parent();
    if (parent < 0 || static_cast<std::size_t>(parent) == part || static_cast<std::size_t>(parent) >= model.parts.size())
        return std::nullopt;
    return static_cast<std::uint64_t>(parent);
}

// The number of the part's ancestors; a chain longer than the part count (a cycle) gives 0.
std::uint64_t depthOf(const formats::ShpModel& model, std::size_t part) {
    std::uint64_t depth = 0;
    std::size_t at = part;
    while (auto parent = parentOf(model, at)) {
        if (++depth > model.parts.size()) return 0;
        at = static_cast<std::size_t>(*parent);
    }
    return depth;
}

std::array<float, 3> colourA(std::uint32_t index) {
    static constexpr std::array<std::array<float, 3>, 6> table{{{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1}}};
    return index < table.size() ? table[index] : std::array<float, 3>{};
}

std::array<float, 3> colourB(std::uint32_t index) {
    static constexpr std::array<std::array<float, 3>, 6> table{
        {{0.2f, 0.5f, 1}, {0.5f, 1, 0.5f}, {1, 1, 0.5f}, {1, 0.5f, 0.2f}, {0.5f, 1, 1}, {1, 1, 1}}};
    return index < table.size() ? table[index] : std::array<float, 3>{};
}

SceneLight pointLight(float strength, std::array<float, 3> colour, float reach) {
    SceneLight light;
    light.kind = SceneLightKind::point;
    light.intensity = strength;
    light.colour = colour;
    light.reach = reach;
    return light;
}

bool anyChannel(const std::array<float, 3>& colour) { return colour[0] > 0 || colour[1] > 0 || colour[2] > 0; }

// Whether some vertex of the parts that share the light's part's massless bit lies at least
// `distance` from `place`.
bool vertexReachesBeyond(const formats::ShpModel& model, const ModelRenderData& data, std::size_t light_part,
                         Vec3 place, float distance) {
    const std::uint32_t bit = model.parts[light_part].record.flags() & part_flag_massless;
    for (std::size_t p = 0; p < model.parts.size(); ++p) {
        if ((model.parts[p].record.flags() & part_flag_massless) != bit) continue;
        for (const Mesh& mesh : renderPart(data, p).meshes)
            for (const Vec3& v : mesh.positions) {
                const Vec3 d = v - place;
                if (std::sqrt(dot(d, d)) >= distance) return true;
            }
    }
    return false;
}

void fillNode(ModelNode& node, const formats::ShpModel& model, const PartRenderData& render, std::size_t part) {
    const ModelPart& source = model.parts[part];
    const formats::ShpPartRecord& record = source.record;
    node.world_position = fromShp(record.position());
    node.meshes = std::span<const Mesh>(render.meshes);
    node.draw_flags = render.draw_flags;
    node.draw.lods = {render.lods.data(), render.lods.size()};
    node.draw.flags = render.draw_flags;
    node.draw.polygon_mask = 0xFF;
    for (const Mesh& mesh : render.meshes) node.draw.radius = std::max(node.draw.radius, mesh.radius);
    node.second_draw = node.draw;
    for (float distance : render.lod_distances) node.far_distance = std::max(node.far_distance, distance);
    node.draw_mode = (model.header.flags() & 1) ? 24 : 3;
    node.buffers.name = record.name();
    node.buffers.materials = render.materials;
    node.buffers.mesh_materials = render.mesh_materials;
    node.base_position = fromShp(record.position());
    node.pivot = fromShp(record.pivot());
    node.part_vector_a = fromShp(record.vectorA());
    node.part_vector_b = fromShp(record.vectorB());
    node.animations = source.animation_clips;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) node.base_frame.m[r][c] = record.baseFrame(r, c);
    const formats::ShpVec3 mask = record.aimAxisMask();
    node.aim_axes = {static_cast<std::uint8_t>(mask.x != 0), static_cast<std::uint8_t>(mask.y != 0),
                     static_cast<std::uint8_t>(mask.z != 0)};
    node.attachments = source.attachments;
    node.part_flags = record.flags();
    node.full_hit_points = record.hitPoints();
    node.hit_points = static_cast<float>(record.hitPoints());
    node.component_id = record.componentId();
    node.component_group = record.componentGroup();
    node.part_values = {static_cast<std::int32_t>(record.partClass()), static_cast<std::int32_t>(record.turretKind()),
                        record.turretSlot()};
    node.massless = (record.flags() & part_flag_massless) ? 1 : 0;
    node.forcefield = containsIgnoringCase(record.name(), "FORCEFIELD") ? 1 : 0;
    for (std::size_t i = 0; i < source.animation_clips.size(); ++i) {
        const std::string_view name = animationName(source.animation_clips[i]);
        if (name.empty()) continue;
        const NamedAnimation found{i, 1};
        if (formats::equalsIgnoringAsciiCase(name, "startup")) node.startup_animation = found;
        if (formats::equalsIgnoringAsciiCase(name, "fire")) node.fire_animation = found;
        if (formats::equalsIgnoringAsciiCase(name, "deploy")) node.deploy_animation = found;
    }
    if (auto parent = parentOf(model, part)) {
        node.parent = *parent;
        node.has_parent = 1;
    }
}

bool allocateNodeBuffers(core::Allocator& allocator, ModelNode& node, const PartRenderData& render) {
    std::uint64_t largest = 0;
    for (const Mesh& mesh : render.meshes) largest = std::max(largest, mesh.positions.count);
    if (!allocateSlice(allocator, node.buffers.mesh_vertices, render.meshes.size())) return false;
    for (std::size_t i = 0; i < render.meshes.size(); ++i)
        if (!allocateSlice(allocator, node.buffers.mesh_vertices[i], render.meshes[i].positions.count)) return false;
    if (!allocateSlice(allocator, node.buffers.large, largest)) return false;
    if (!allocateSlice(allocator, node.buffers.small, largest)) return false;
    node.has_buffers = 1;
    node.buffers.owns_buffers = 1;
    return true;
}

void fillLight(LightAttachment& light, const ShpAttachment& a, std::size_t part, const formats::ShpModel& model,
               const ModelRenderData& data, const InstanceBuildOptions& options) {
    light.position = fromShp(a.position());
    light.part_index = part;
    light.light_words = {a.lightWord(0), a.lightWord(1), 0};
    const std::uint32_t index = static_cast<std::uint32_t>(a.index());
    if (a.lightSize() > 0) {
        light.has_flare = 1;
        light.flare.colour_a = colourA(index);
        light.flare.colour_b = colourB(index);
        light.flare.flare_value = a.flareValue();
        const void* pictures[2] = {options.glow_picture_a, options.glow_picture_b};
        for (std::size_t s = 0; s < 2; ++s) {
            FlareSprite& sprite = light.flare.sprites[s];
            sprite.picture = {pictures[s], static_cast<std::uint8_t>(pictures[s] ? 2 : 0)};
            sprite.size = a.lightSize() * (9 * -0.25f);
            sprite.factors = {1, 1, 1};
            sprite.texture_range = {0, 1, 0, 1};
            sprite.no_picture = pictures[s] ? 0 : 1;
        }
        light.flare.drawing_value = 64;
    }
    if (a.lightWord(0) != 0 || a.lightWord(1) != 0) {
        if (a.strength() > 0) {
            light.light = pointLight(a.strength(), colourA(index), a.reach());
            light.has_light = 1;
        }
        return;
    }
    // An implicit light shines only where it reaches past the model's own hull.
    const std::array<float, 3> colour = index < 4 ? colourA(index) : std::array<float, 3>{};
    if (data.light_test != 1 || !anyChannel(colour)) return;
    const Vec3 place = light.position + fromShp(model.parts[part].record.position());
    if (vertexReachesBeyond(model, data, part, place, a.strength() * a.reach()) && a.strength() > 0) {
        light.light = pointLight(a.strength(), colour, a.reach());
        light.has_light = 1;
    }
}

void fillGlow(EngineGlow& glow, const ShpAttachment& a, std::size_t part, std::string_view part_name,
              const InstanceBuildOptions& options) {
    glow.position = fromShp(a.position());
    glow.width = a.glowWidth();
    glow.height = a.glowHeight();
    glow.length = a.glowLength();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) glow.frame.m[r][c] = a.frame(r, c);
    glow.part_index = part;
    const std::uint32_t index = static_cast<std::uint32_t>(a.index());
    const std::uint32_t glow_class = index == 0 ? 1 : std::min<std::uint32_t>(index, 7);
    glow.material = options.engine_glow_materials[glow_class - 1];
    glow.backward = glow.frame.m[2][2] * glow.length > 0 ? 1 : 0;
    glow.afterburner = index == 7 ? 1 : 0;
    glow.draw.material = glow.material;
    glow.draw.radius = std::max({std::fabs(glow.width), std::fabs(glow.height), std::fabs(glow.length)});
    glow.draw.reach = std::numeric_limits<float>::infinity();
    glow.draw.draw_flags = 6144;
    if (part_name == "Ripper l thrust" || part_name == "Ripper r thrust") glow.ripper = 1;
    if (part_name == "Ripper Back pincer 2" || part_name == "Ripper Back pincer 03" ||
        part_name == "Ripper Back pincer 04" || part_name == "Ripper Back pincer 05")
        glow.ripper = glow.ripper_pincer = 1;
}

const MuzzleFlashSet no_flash_set{};

void fillMuzzle(MuzzleFlash& muzzle, const ShpAttachment& a, std::size_t part, const InstanceBuildOptions& options) {
    static constexpr std::array<std::int32_t, 15> flash_values{50, 50, 30, 20, 50, 50, 50, 50, 50, 50, 0, 0, 0, 0, 0};
    const MuzzleFlashSet& set = options.muzzle_flashes ? *options.muzzle_flashes : no_flash_set;
    const std::uint32_t gun_type = a.gunType();
    std::uint32_t gun_class;
    if (gun_type >= 16 && gun_type - 16 < options.mod_gun_bases.size()) {
        gun_class = options.mod_gun_bases[gun_type - 16] & 0xF;
    } else {
        const std::uint32_t held = gun_type == 0 ? 1 : std::min<std::uint32_t>(gun_type, 15);
        gun_class = held - 1;
    }
    std::uint8_t kind = 0;
    if (gun_class >= 11 && gun_class <= 14 && !set.no_large_flash)
        kind = 2;
    else if (gun_class == 8)
        kind = 1;
    muzzle.part_index = part;
    muzzle.attachment = &a;
    muzzle.flash_set = &set;
    muzzle.flash_kind = kind;
    muzzle.flash_value = kind == 2 ? 50 : gun_class < flash_values.size() ? flash_values[gun_class] : 0;
    muzzle.material = set.materials[kind];
    muzzle.draw_flags = 0x200800 | (kind == 2 ? 0x80000u : 0u);
    // One sixty-fourth in from each edge.
    static constexpr std::array<Uv, 4> corners{{{0.984375f, 0.984375f}, {0.984375f, 0.015625f},
                                                {0.015625f, 0.015625f}, {0.015625f, 0.984375f}}};
    for (std::size_t i = 0; i < 16; ++i) muzzle.uvs[i] = corners[i % 4];
    if (!set.no_lights) {
        muzzle.light = pointLight(0, set.light_colours[kind], kind == 2 ? 3000.0f : 1500.0f);
        muzzle.has_light = 1;
    }
}

void releaseHungInstance(ModelInstance*& instance, core::Allocator& allocator) {
    if (!instance) return;
    releaseModelInstance(*instance, allocator);
    core::releaseArray(allocator, instance, 1);
    instance = nullptr;
}

bool appendSubModel(core::Allocator& allocator, ModelInstance& instance, const SubModel& sub) {
    if (instance.sub_models.count == instance.sub_model_capacity) {
        const std::uint64_t capacity = instance.sub_model_capacity + instance.sub_model_capacity / 2 + 1;
        SubModel* grown = core::allocateArray<SubModel>(allocator, capacity);
        if (!grown) return false;
        std::copy(instance.sub_models.begin(), instance.sub_models.end(), grown);
        core::releaseArray(allocator, instance.sub_models.items, instance.sub_model_capacity);
        instance.sub_models.items = grown;
        instance.sub_model_capacity = capacity;
    }
    instance.sub_models.items[instance.sub_models.count++] = sub;
    return true;
}

// Builds, poses at rest and re-centres the model carried at a gun or pod point; false only when
// memory ran out (a model the loader can't find is left out).
bool buildSubModel(core::Allocator& allocator, ModelInstance& instance, const ShpAttachment& a, std::size_t part,
                   std::size_t attachment_index, const InstanceBuildOptions& options, std::uint64_t depth) {
    const AttachmentModelFiles* files = attachmentModel(static_cast<AttachmentKind>(a.kind()), a.slot());
    if (!files || !files->model_file || !options.loader) return true;
    const std::optional<LoadedModel> loaded = options.loader->loadSubModel(files->model_file);
    if (!loaded || !loaded->model || !loaded->render_data) return true;
    ModelInstance* sub = core::allocateArray<ModelInstance>(allocator, 1);
    if (!sub) return false;
    auto built = buildModelInstance(allocator, *loaded->model, *loaded->render_data, options, depth + 1);
    if (!built) {
        core::releaseArray(allocator, sub, 1);
        return false;
    }
    *sub = *built;
    poseModelAtRest(*sub);
    recentreModelInstance(*sub, *loaded->model);
    SubModel entry;
    entry.position = fromShp(a.position());
    entry.instance = sub;
    entry.part_index = part;
    entry.attachment_index = attachment_index;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) entry.frame.m[r][c] = a.frame(r, c);
    if (!appendSubModel(allocator, instance, entry)) {
        releaseHungInstance(sub, allocator);
        return false;
    }
    return true;
}

bool buildParts(core::Allocator& allocator, ModelInstance& instance, const formats::ShpModel& model,
                const ModelRenderData& data, const InstanceBuildOptions& options, std::uint64_t depth) {
    const std::size_t part_count = model.parts.size();
    if (!allocateSlice(allocator, instance.nodes, part_count)) return false;
    for (std::size_t p = 0; p < part_count; ++p) {
        ModelNode& node = instance.nodes[p];
        const PartRenderData& render = renderPart(data, p);
        fillNode(node, model, render, p);
        if (render.has_buffers && !allocateNodeBuffers(allocator, node, render)) return false;
    }

    if (!allocateSlice(allocator, instance.node_order, part_count)) return false;
    std::uint64_t deepest = 0;
    for (std::size_t p = 0; p < part_count; ++p) deepest = std::max(deepest, depthOf(model, p));
    std::uint64_t placed = 0;
    for (std::uint64_t d = 0; d <= deepest && part_count; ++d)
        for (std::size_t p = 0; p < part_count; ++p)
            if (depthOf(model, p) == d) instance.node_order[placed++] = p;

    std::uint64_t counts[3] = {0, 0, 0};
    for (const ModelPart& part : model.parts)
        for (const ShpAttachment& a : part.attachments) {
            const auto kind = static_cast<AttachmentKind>(a.kind());
            counts[0] += kind == AttachmentKind::light;
            counts[1] += kind == AttachmentKind::engine_glow;
            counts[2] += kind == AttachmentKind::gun_muzzle;
        }
    if (!allocateSlice(allocator, instance.lights, counts[0])) return false;
    if (!allocateSlice(allocator, instance.engine_glows, counts[1])) return false;
    if (!allocateSlice(allocator, instance.muzzles, counts[2])) return false;
    std::uint64_t lights = 0, glows = 0, muzzles = 0;
    for (std::size_t p = 0; p < part_count; ++p)
        for (const ShpAttachment& a : model.parts[p].attachments) {
            const auto kind = static_cast<AttachmentKind>(a.kind());
            if (kind == AttachmentKind::light) fillLight(instance.lights[lights++], a, p, model, data, options);
            if (kind == AttachmentKind::engine_glow)
                fillGlow(instance.engine_glows[glows++], a, p, model.parts[p].record.name(), options);
            if (kind == AttachmentKind::gun_muzzle) fillMuzzle(instance.muzzles[muzzles++], a, p, options);
        }

    if (depth < sub_model_depth_limit && options.build_sub_models) {
        for (std::size_t p = 0; p < part_count; ++p) {
            const auto& attachments = model.parts[p].attachments;
            for (std::size_t i = 0; i < attachments.size(); ++i) {
                const auto kind = static_cast<AttachmentKind>(attachments[i].kind());
                if (kind != AttachmentKind::gun && kind != AttachmentKind::pod) continue;
                if (!buildSubModel(allocator, instance, attachments[i], p, i, options, depth)) return false;
            }
        }
    }
    return true;
}

}  // namespace

Result<ModelInstance> buildModelInstance(core::Allocator& allocator, const formats::ShpModel& model,
                                         const ModelRenderData& render_data, const InstanceBuildOptions& options,
                                         std::uint64_t depth) {
    ModelInstance instance;
    instance.model = &model;
    instance.render_data = &render_data;
    if (!buildParts(allocator, instance, model, render_data, options, depth)) {
        releaseModelInstance(instance, allocator);
        return core::Error::OutOfMemory;
    }
    return instance;
}

void releaseModelInstance(ModelInstance& instance, core::Allocator& allocator) {
    for (SubModel& sub : instance.sub_models) releaseHungInstance(sub.instance, allocator);
    for (CarriedInstance& carried : instance.carried)
        if (carried.live) releaseHungInstance(carried.instance, allocator);
    core::releaseArray(allocator, instance.sub_models.items, instance.sub_model_capacity);
    instance.sub_models = {};
    instance.sub_model_capacity = 0;
    freeSlice(allocator, instance.carried);
    for (ModelNode& node : instance.nodes) {
        for (Slice<Vec3>& buffer : node.buffers.mesh_vertices) freeSlice(allocator, buffer);
        freeSlice(allocator, node.buffers.mesh_vertices);
        freeSlice(allocator, node.buffers.large);
        freeSlice(allocator, node.buffers.small);
        node.has_buffers = node.buffers.owns_buffers = 0;
    }
    freeSlice(allocator, instance.nodes);
    freeSlice(allocator, instance.node_order);
    freeSlice(allocator, instance.lights);
    freeSlice(allocator, instance.engine_glows);
    freeSlice(allocator, instance.muzzles);
}

// ---- centre, mass, bounds and inertia

namespace {

struct MassSum {
    Vec3 weighted;
    float mass = 0;
};

void addNodeMass(MassSum& sum, const ModelNode& node, const formats::ModelPart& part) {
    const formats::ShpPartRecord& r = part.record;
    const float factor = r.massFactor();
    sum.weighted = sum.weighted + (node.world_position * r.mass() + fromShp(r.firstMoment())) * factor;
    sum.mass += factor * r.mass();
}

// Visits every node that `counts` takes, in node order, each followed by the instances hung at
// it, through every depth of hanging.
template <typename Counts, typename Add>
void walkCountedNodes(const ModelInstance& instance, const Counts& counts, const Add& add) {
    if (!instance.model) return;
    for (std::uint64_t k = 0; k < instance.nodes.count && k < instance.model->parts.size(); ++k) {
        const ModelNode& node = instance.nodes[k];
        if (!counts(node)) continue;
        add(node, instance.model->parts[k]);
        forEachHungModel(instance, [&](const HungModel& hung) {
            if (hung.node == k) walkCountedNodes(*hung.instance, counts, add);
        });
    }
}

// The mass of the nodes that have mass, with the instances hung at them.
void addInstanceMass(MassSum& sum, const ModelInstance& instance) {
    walkCountedNodes(instance, [](const ModelNode& node) { return !node.massless; },
                     [&](const ModelNode& node, const formats::ModelPart& part) { addNodeMass(sum, node, part); });
}

struct BoundsSum {
    Vec3 low;
    Vec3 high;
    float radius = 0;
    double inertia[3][3] = {};
};

void addNodeBoundsAndInertia(BoundsSum& sum, const ModelNode& node, const formats::ModelPart& part) {
    if (!node.meshes.empty()) {
        const Pose frame{node.world_position, node.world_axes};
        for (const Vec3& v : node.meshes[0].positions) {
            const Vec3 p = frameToWorld(frame, v);
            sum.low = vec3(std::min(sum.low.x, p.x), std::min(sum.low.y, p.y), std::min(sum.low.z, p.z));
            sum.high = vec3(std::max(sum.high.x, p.x), std::max(sum.high.y, p.y), std::max(sum.high.z, p.z));
            sum.radius = std::max(sum.radius, std::sqrt(dot(p, p)));
        }
    }
    if (node.massless) return;
    const formats::ShpPartRecord& r = part.record;
    const std::array<float, 6> s = r.secondMoments();
    // Σm·x², Σm·y², Σm·z², Σm·xy, Σm·yz, Σm·xz as a symmetric matrix.
    const float second[3][3] = {{s[0], s[3], s[5]}, {s[3], s[1], s[4]}, {s[5], s[4], s[2]}};
    const float p[3] = {node.world_position.x, node.world_position.y, node.world_position.z};
    const formats::ShpVec3 fm = r.firstMoment();
    const float f[3] = {fm.x, fm.y, fm.z};
    const float mass = r.mass(), factor = r.massFactor();
    float moved[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) moved[i][j] = second[i][j] + p[i] * f[j] + f[i] * p[j] + mass * p[i] * p[j];
    const float trace = moved[0][0] + moved[1][1] + moved[2][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sum.inertia[i][j] += ((i == j ? trace : 0.0f) - moved[i][j]) * factor;
}

// The bounds and inertia of the intact nodes, with the instances hung at them.
void addInstanceBoundsAndInertia(BoundsSum& sum, const ModelInstance& instance) {
    walkCountedNodes(instance, [](const ModelNode& node) { return !node.destroyed; },
                     [&](const ModelNode& node, const formats::ModelPart& part) { addNodeBoundsAndInertia(sum, node, part); });
}

}  // namespace

void recentreModelInstance(ModelInstance& instance, const formats::ShpModel& model) {
    const Mat3 identity;
    updateSceneTransforms(instance, Vec3{}, identity);
    MassSum mass;
    ModelInstance view = instance;
    view.model = &model;
    addInstanceMass(mass, view);
    instance.mass = mass.mass;
    const Vec3 centre = mass.mass > 0 ? vec3(mass.weighted.x / mass.mass, mass.weighted.y / mass.mass,
                                             mass.weighted.z / mass.mass)
                                      : mass.weighted;
    instance.centre_shift = instance.centre_shift + centre;
    for (ModelNode& node : instance.nodes) {
        if (node.has_parent) continue;
        node.pose_position = node.pose_position - centre;
        node.transform.position = node.transform.position - centre;
        node.previous_transform.position = node.previous_transform.position - centre;
    }
    updateSceneTransforms(instance, Vec3{}, identity);

    constexpr float largest = 3.4028235e38f;
    BoundsSum bounds;
    bounds.low = vec3(largest, largest, largest);
    bounds.high = vec3(-largest, -largest, -largest);
    addInstanceBoundsAndInertia(bounds, view);
    instance.bounds_min = bounds.low;
    instance.bounds_max = bounds.high;
    instance.radius = bounds.radius;
    Mat3 inertia;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inertia.m[i][j] = static_cast<float>(bounds.inertia[i][j]);
    instance.inverse_inertia = invertFrame(inertia).value_or(zeroMat3());
}

std::optional<Mat3> invertFrame(const Mat3& m) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m.m[r][c];
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    double inv[3][3];
    inv[0][0] = c00, inv[1][0] = c01, inv[2][0] = c02;
    inv[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    inv[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    inv[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    Mat3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double v = inv[r][c] / det;
            if (!std::isfinite(v)) return std::nullopt;
            out.m[r][c] = static_cast<float>(v);
            if (!std::isfinite(out.m[r][c])) return std::nullopt;
        }
    return out;
}

void setInstanceLightsFlag(ModelInstance& instance, bool lit) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        ModelNode& node = instance.nodes[k];
        if (node.destroyed) continue;
        if (node.part_flags & part_flag_lit) node.draw_flags = lit ? node.draw_flags | draw_flag_lit : node.draw_flags & ~draw_flag_lit;
        forEachHungModel(instance, [&](const HungModel& hung) {
            if (hung.node == k) setInstanceLightsFlag(*hung.instance, lit);
        });
    }
}

// ---- the models carried at attachment points

namespace {

constexpr std::size_t entries_per_kind = 20;

struct AttachmentModelTable {
    std::array<AttachmentModelFiles, entries_per_kind> missile{};
    std::array<AttachmentModelFiles, entries_per_kind> gun{};
    std::array<AttachmentModelFiles, entries_per_kind> pod{};
};

AttachmentModelTable makeAttachmentModels() {
    AttachmentModelTable t;
    t.missile[0] = {"01_vovivoru_pod.shp", "01_vovivoru.shp", nullptr, 20};
    t.missile[1] = {"02_raptor_pod.shp", "02_raptor.shp", nullptr, 3};
    t.missile[2] = {"03_havoc.shp", nullptr, nullptr, 1};
    t.missile[3] = {"04_jackhammer.shp", nullptr, nullptr, 1};
    t.missile[4] = {"05_bandit.shp", nullptr, nullptr, 1};
    t.missile[5] = {"06_vagabond.shp", nullptr, nullptr, 1};
    t.missile[6] = {"07_solomon_pod.shp", "07_solomon.shp", nullptr, 4};
    t.missile[7] = {"08_imp.shp", nullptr, nullptr, 1};
    t.missile[8] = {"09_hawk_pod.shp", "09_hawk.shp", nullptr, 4};
    t.missile[10] = {"fuel_pod.shp", nullptr, nullptr, 1};
    static constexpr const char* guns[entries_per_kind] = {
        "01_lasr_can.shp",   "02_gat_laser.shp",     "03_proton.shp",    "04_pulse_las.shp", "05_tachyon_gun.shp",
        "06_neutron_gun.shp", "07_mass_ion.shp",     "08_gat_plasma.shp", "09_rus_btur.shp", "10_rus_stur.shp",
        "11_al_mtur.shp",    "12_light_gun.shp",     "13_al_stur.shp",   "14_al_stur.shp",   "al_mis_tur.shp",
        "coal_mis_tur.shp",  "allied_cap_gun.shp",   "col_cap_gun.shp",  "gun_base.shp",     "small gun_base.shp"};
    for (std::size_t i = 0; i < entries_per_kind; ++i) t.gun[i] = {guns[i], nullptr, nullptr, 1};
    t.pod[0] = {"01_cargo_pod.shp", nullptr, nullptr, 1};
    t.pod[1] = {"02_rus_pod.shp", nullptr, nullptr, 1};
    t.pod[5] = {"fuel_pod1.shp", nullptr, nullptr, 1};
    return t;
}

const AttachmentModelTable& attachmentModels() {
    static const AttachmentModelTable table = makeAttachmentModels();
    return table;
}

std::string_view viewOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace

const AttachmentModelFiles* attachmentModel(AttachmentKind kind, std::uint32_t index) {
    if (index >= entries_per_kind) return nullptr;
    const AttachmentModelTable& t = attachmentModels();
    const AttachmentModelFiles* entry = nullptr;
    if (kind == AttachmentKind::missile) entry = &t.missile[index];
    if (kind == AttachmentKind::gun) entry = &t.gun[index];
    if (kind == AttachmentKind::pod) entry = &t.pod[index];
    return entry && entry->model_file ? entry : nullptr;
}

MissileModelInfo missileTypeInfo(std::uint16_t type, std::span<const ModMissileModels> mod_missiles) {
    if (static_cast<std::int16_t>(type) < 0) return {};
    std::uint32_t row = type;
    const ModMissileModels* mod = nullptr;
    if (type >= 11) {
        if (type - 11u >= mod_missiles.size()) return {};
        mod = &mod_missiles[type - 11u];
        if (mod->base < 0) return {};
        row = static_cast<std::uint32_t>(mod->base);
    }
    const AttachmentModelFiles* entry = attachmentModel(AttachmentKind::missile, row);
    if (!entry) return {};
    MissileModelInfo info{viewOf(entry->model_file), viewOf(entry->inner_model_file), viewOf(entry->third_file),
                          entry->count, 1};
    if (mod) {
        if (entry->inner_model_file) {
            if (!mod->pod_model.empty()) info.model_file = mod->pod_model;
            if (!mod->missile_model.empty()) info.inner_model_file = mod->missile_model;
        } else if (!mod->missile_model.empty()) {
            info.model_file = mod->missile_model;
        }
    }
    return info;
}

}  // namespace engine
