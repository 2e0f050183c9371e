#include "engine/game/effects/emitters.h"

#include <algorithm>
#include <cmath>

#include "engine/game/effects/effects.h"
#include "engine/game/effects/segment_effects.h"
#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/kelvane/scene/effect_meshes.h"

namespace engine {

namespace {

// Writes one particle at the set's cursor (the set is a ring).
void writeParticle(ParticlePool& set, Vec3 position, Vec3 velocity, const ParticleKind& kind, std::int32_t tick,
                   float size, float strength, RandomState& random) {
    if (!set.particles.present()) return;
    FlareParticle& p = set.particles[set.cursor % set.particles.count];
    set.cursor = static_cast<std::uint32_t>((set.cursor + 1) % set.particles.count);
    p.words[particle_x] = position.x;
    p.words[particle_y] = position.y;
    p.words[particle_z] = position.z;
    p.words[particle_vx] = velocity.x;
    p.words[particle_vy] = velocity.y;
    p.words[particle_vz] = velocity.z;
    p.words[particle_start] = float(tick);
    p.words[particle_life] = float(kind.life);
    p.words[particle_size] = size;
    p.words[particle_image] = float(kind.first_image + nextRandom(random) % std::max(1u, kind.image_count));
    p.words[particle_strength] = strength;
    p.words[particle_live] = 1;
}

Vec3 jitter(RandomState& random, float reach) {
    return vec3((randomUnit(random) * 2 - 1) * reach, (randomUnit(random) * 2 - 1) * reach,
                (randomUnit(random) * 2 - 1) * reach);
}

}  // namespace

ParticleEmitter makeEmitter(Vec3 position, Vec3 velocity, const ParticleKind& kind, std::int32_t tick,
                            RandomState& random, bool camera_valid) {
    ParticleEmitter emitter;
    if (!camera_valid) {
        emitter.frame.axes = Mat3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
        emitter.size_factor = 0;
        emitter.pair = {0, 0};
        emitter.spread_share = 0;
        return emitter;
    }
    emitter.frame.position = position;
    emitter.velocity = velocity;
    emitter.kind = &kind;
    emitter.time = tick;
    emitter.texture_cell = static_cast<std::uint32_t>(nextRandom(random) % std::max(1u, kind.image_count));
    emitter.random.s = {nextRandom(random), nextRandom(random), nextRandom(random), nextRandom(random) | 1};
    return emitter;
}

std::uint32_t emitParticles(ParticlePool& set, ParticleEmitter& emitter, const Pose& frame, float count, const EmitStep& step) {
    if (!emitter.kind || !step.effects || !step.effects->enabled || !set.particles.present()) return 0;
    const Vec3 here = frameToWorld(frame, emitter.local);
    const Vec3 from = emitter.has_last ? emitter.last_position : here;
    const float wanted = std::max(0.0f, count * emitter.pair[0]) + emitter.carry;
    const auto n = static_cast<std::uint32_t>(std::min<double>(std::floor(wanted), double(set.particles.count)));
    emitter.carry = wanted - std::floor(wanted);
    RandomState& random = step.random ? *step.random : emitter.random;
    const ParticleKind& kind = *emitter.kind;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float t = n > 1 ? float(i) / float(n - 1) : 1.0f;
        const Vec3 at = from + (here - from) * t;
        const Vec3 v = emitter.velocity + jitter(random, kind.spread * (1 + emitter.spread_share));
        writeParticle(set, at, v, kind, step.tick, kind.size * emitter.size_factor, 1, random);
    }
    emitter.last_position = here;
    emitter.has_last = 1;
    emitter.frame = frame;
    return n;
}

bool updateTimedEmitter(ParticlePool& set, TimedEmitter& emitter, Vec3 position, const SimContext& context) {
    const std::int32_t tick = worldTick(context);
    const std::int32_t age = tick - emitter.start_tick;
    if (age >= emitter.duration) return false;
    if (age < 0 || !emitter.kind || !context.random) return true;
    if (context.effects && !context.effects->enabled) return true;
    const float strength = 1 - float(age) / float(std::max(1, emitter.duration));
    const ParticleKind& kind = *emitter.kind;
    const float wanted = kind.rate * emitter.pair[0] * strength;
    // Whole particles each tick; a fraction is drawn as a chance so that weak emitters still emit.
    auto n = static_cast<std::uint32_t>(wanted);
    if (randomUnit(*context.random) < wanted - float(n)) ++n;
    const Vec3 at = position + emitter.offset;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Vec3 v = emitter.velocity + vec3(emitter.spread.x * (randomUnit(*context.random) * 2 - 1),
                                               emitter.spread.y * (randomUnit(*context.random) * 2 - 1),
                                               emitter.spread.z * (randomUnit(*context.random) * 2 - 1));
        writeParticle(set, at, v, kind, tick, kind.size * emitter.pair[1], strength, *context.random);
    }
    emitter.first = emitter.second;
    emitter.second.position = at;
    return true;
}

const TimedEmitter* gunTrailEmitter(std::uint8_t gun_type) {
    if (gun_type == 14) return &gun_trail_emitters[0];
    if (gun_type == 15) return &gun_trail_emitters[1];
    return nullptr;
}

std::optional<std::size_t> freeEmitterSlot(const EmitterTable& table) {
    for (std::size_t i = 0; i < table.slots.size(); ++i)
        if (!table.slots[i].live) return i;
    return std::nullopt;
}

std::uint32_t startNodeEmitters(EffectSystem& effects, std::int32_t tick, const EmitterNode& node,
                                std::span<const formats::ShpAttachment> attachments, bool long_life,
                                const ParticleKind& kind) {
    if (!effects.emitters) return 0;
    std::uint32_t started = 0;
    for (const formats::ShpAttachment& attachment : attachments) {
        if (attachment.kind() != emitter_attachment_kind) continue;
        const auto free_slot = freeEmitterSlot(*effects.emitters);
        if (!free_slot) break;
        NodeEmitter& emitter = effects.emitters->slots[*free_slot];
        const formats::ShpVec3 p = attachment.position();
        emitter = {};
        emitter.instance = node.instance;
        emitter.node = node.node;
        emitter.owner = node.owner;
        emitter.offset = vec3(p.x, p.y, p.z);
        emitter.kind = &kind;
        emitter.start_tick = tick;
        emitter.end_tick = tick + (long_life ? node_emitter_long_life : node_emitter_life);
        emitter.emitter.kind = &kind;
        emitter.emitter.local = emitter.offset;
        emitter.emitter.time = tick;
        emitter.live = 1;
        ++started;
    }
    if (started) effects.emitters_present = 1;
    return started;
}

void updateNodeEmitters(EffectSystem& effects, ParticlePool* set, const SimContext& context) {
    if (!effects.emitters) return;
    const std::int32_t tick = worldTick(context);
    bool any = false;
    for (NodeEmitter& emitter : effects.emitters->slots) {
        if (!emitter.live) continue;
        if (tick >= emitter.end_tick || !emitter.instance || emitter.node >= emitter.instance->nodes.count ||
            emitter.instance->nodes[emitter.node].destroyed) {
            emitter = {};
            continue;
        }
        any = true;
        if (!set) continue;
        const ModelNode& node = emitter.instance->nodes[emitter.node];
        const Pose frame{node.world_position, node.world_axes};
        emitParticles(*set, emitter.emitter, frame, emitter.kind->rate, {{}, tick, context.random, &effects});
    }
    effects.emitters_present = any;
}

std::uint32_t emitterOnNamedPart(const SimContext& context, std::uint16_t slot, std::string_view part,
                                 const NamedPartOptions& options) {
    if (!context.world || slot >= context.world->objects.size()) return 0;
    GameObject& object = context.world->objects[slot];
    if (!object.has_instance) return 0;
    const auto found = findModelNode(object.instance, part);
    if (!found || !found->instance->model || found->node >= found->instance->model->parts.size()) return 0;
    const formats::ModelPart& model_part = found->instance->model->parts[found->node];
    std::uint32_t added = 0;
    if (context.segment_effects) {
        const auto list = std::find_if(model_part.point_lists.begin(), model_part.point_lists.end(),
                                       [](const formats::PointList& l) { return l.kind == 1; });
        if (list != model_part.point_lists.end()) {
            const SegmentTemplate burning{5000, 0.2f, 260.0f,
                                          std::uint32_t(options.a ? segment_flicker : 0) |
                                              std::uint32_t(options.b ? segment_fade_while_dark : 0),
                                          1};
            for (std::size_t i = 0; i + 1 < list->points.size(); i += 2) {
                const formats::ShpVec3 a = list->points[i].position(), b = list->points[i + 1].position();
                auto entry = addSegmentEffect(*context.segment_effects, burning, vec3(a.x, a.y, a.z), vec3(b.x, b.y, b.z));
                if (!entry) break;
                (*entry)->instance = found->instance;
                (*entry)->node = found->node;
                (*entry)->owner = slot;
                (*entry)->has_owner = 1;
                (*entry)->kind = segment_kind_on_node;
                ++added;
            }
        }
    }
    if (options.c && context.effects && context.effects->enabled)
        startNodeEmitters(*context.effects, worldTick(context), {found->instance, found->node, slot},
                          model_part.attachments, false, fire_particles);
    return added;
}

std::uint32_t startWreckEmitters(const SimContext& context, std::uint16_t slot) {
    if (!context.world || !context.effects || slot >= context.world->objects.size()) return 0;
    GameObject& object = context.world->objects[slot];
    const std::uint32_t type = object.ship_type;
    if (type != 114 && type != 115 && type != 117 && type != 118 && type != 119) return 0;
    if (!object.has_instance || !object.instance.model) return 0;
    std::uint32_t started = 0;
    ModelInstance& instance = object.instance;
    for (std::uint64_t k = 0; k < instance.nodes.count && k < instance.model->parts.size(); ++k) {
        const auto& attachments = instance.model->parts[k].attachments;
        const bool burns = std::any_of(attachments.begin(), attachments.end(), [](const formats::ShpAttachment& a) {
            return a.kind() == emitter_attachment_kind;
        });
        if (!burns) continue;
        started += startNodeEmitters(*context.effects, worldTick(context), {&instance, k, slot}, attachments, true,
                                     fire_particles);
    }
    return started;
}

}  // namespace engine
