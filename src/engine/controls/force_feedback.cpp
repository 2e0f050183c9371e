#include "engine/controls/force_feedback.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <new>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/controls/controls_config.h"
#include "formats/game_files.h"

namespace engine {
namespace {

using formats::ForceEffectNode;
using formats::ForceNodeKind;
using formats::WaveShape;

// The envelope at p percent of the duration.
float envelopeAt(const formats::ForceEnvelope& e, float p) {
    const float attack = static_cast<float>(e.attack_time);
    const float sustain = static_cast<float>(e.sustain_time);
    const float fade = static_cast<float>(e.fade_time);
    const float attack_level = static_cast<float>(e.attack_level);
    const float sustain_level = static_cast<float>(e.sustain_level);
    const float fade_level = static_cast<float>(e.fade_level);
    if (p < attack) return attack_level + (sustain_level - attack_level) * p / attack;
    if (p < attack + sustain) return sustain_level;
    if (p < attack + sustain + fade) return sustain_level + (fade_level - sustain_level) * (p - attack - sustain) / fade;
    return fade_level;
}

float waveValue(const ForceEffectNode& node, float t, float d) {
    const float a = static_cast<float>(node.level_a) / 100.0f;
    const float b = static_cast<float>(node.level_b) / 100.0f;
    float phase = t / 1000.0f * static_cast<float>(node.frequency);
    phase -= std::floor(phase);
    const float u = t / d;
    const float tri = 1.0f - std::fabs(2.0f * phase - 1.0f);
    const float turn = 2.0f * std::numbers::pi_v<float> * phase;
    switch (static_cast<WaveShape>(node.shape_or_order)) {
    case WaveShape::constant: return a;
    case WaveShape::sine: return (a + b) / 2.0f + (a - b) / 2.0f * std::sin(turn);
    case WaveShape::cosine: return (a + b) / 2.0f + (a - b) / 2.0f * std::cos(turn);
    case WaveShape::square_low: return phase < 0.5f ? b : a;
    case WaveShape::square_high: return phase < 0.5f ? a : b;
    case WaveShape::ramp_up: return b + (a - b) * u;
    case WaveShape::ramp_down: return a + (b - a) * u;
    case WaveShape::triangle_up: return b + (a - b) * tri;
    case WaveShape::triangle_down: return a + (b - a) * tri;
    case WaveShape::sawtooth_up: return b + (a - b) * phase;
    case WaveShape::sawtooth_down: return a + (b - a) * phase;
    }
    return 0.0f;
}

std::size_t depthSlot(int depth) { return static_cast<std::size_t>(std::clamp(depth, 0, force_group_depth)); }

// The node's place in the effect's plan; none for a node that is not the effect's own.
std::optional<std::size_t> planIndex(const ForceEffect& effect, const ForceEffectNode& node) {
    const auto* first = effect.nodes.data();
    if (&node < first || &node >= first + effect.nodes.size()) return std::nullopt;
    const auto index = static_cast<std::size_t>(&node - first);
    if (index >= effect.plan.size()) return std::nullopt;
    return index;
}

// One evaluation's walk over the nodes: it takes at most the effect's step cap, and remembers
// the levels of shared nodes so that one met again at the same time and depth costs one step.
class LevelWalk {
public:
    explicit LevelWalk(const ForceEffect& effect) : effect_(effect), left_(effect.step_cap) {}

    std::size_t taken() const { return effect_.step_cap - left_; }

    // A node evaluated costs a step, and so does each child a group looks at; a shared node met
    // again costs only the step of the group that looked at it.
    MotorLevels level(std::size_t index, float t, int depth) {
        const ForceNodePlan& plan = effect_.plan[index];
        if (!plan.shared) return step() ? evaluate(index, t, depth) : MotorLevels{};
        const Key key{static_cast<std::uint32_t>(index), depth, std::bit_cast<std::uint32_t>(t)};
        if (const auto known = known_.find(key); known != known_.end()) return known->second;
        if (!step()) return {};
        const MotorLevels level = evaluate(index, t, depth);
        known_.emplace(key, level);
        return level;
    }

private:
    struct Key {
        std::uint32_t index;
        int depth;
        std::uint32_t t_bits;
        bool operator<(const Key& o) const { return std::tie(index, depth, t_bits) < std::tie(o.index, o.depth, o.t_bits); }
    };

    bool step() {
        if (left_ == 0) return false;
        --left_;
        return true;
    }

    MotorLevels evaluate(std::size_t index, float t, int depth) {
        const ForceEffectNode& node = effect_.nodes[index];
        const ForceNodePlan& plan = effect_.plan[index];
        const float d = plan.duration[depthSlot(depth)];
        if (!(t >= 0.0f && t < d)) return {};
        const float factor = static_cast<float>(node.gain) * (envelopeAt(node.envelope, t / d * 100.0f) / 100.0f) / 100.0f;
        switch (node.kind) {
        case ForceNodeKind::pause: return {};
        case ForceNodeKind::wave:
            if (node.frequency < 10) return {std::fabs(waveValue(node, t, d)) * factor, 0.0f};
            return {0.0f, std::max(std::fabs(static_cast<float>(node.level_a)), std::fabs(static_cast<float>(node.level_b))) /
                              100.0f * factor};
        case ForceNodeKind::group: break;
        }
        if (depth >= force_group_depth) return {};
        const bool in_sequence = node.shape_or_order == formats::group_in_sequence;
        MotorLevels sum;
        float before = 0.0f;
        for (const std::uint32_t child : plan.children) {
            if (!step()) break;
            const float child_duration = effect_.plan[child].duration[depthSlot(depth + 1)];
            const float child_t = in_sequence ? t - before : t;
            if (in_sequence) before += child_duration;
            // A child outside its window is silent; in a sequence that is all but one.
            if (!(child_t >= 0.0f && child_t < child_duration)) continue;
            const MotorLevels level = this->level(child, child_t, depth + 1);
            sum.low += level.low;
            sum.high += level.high;
        }
        return {sum.low * factor, sum.high * factor};
    }

    const ForceEffect& effect_;
    std::size_t left_;
    std::map<Key, MotorLevels> known_;
};

void warn(std::string text) { core::logMessage(core::LogLevel::warning, "input", std::move(text)); }

ForceEffect loadOne(const GameFolderReader& read, std::string_view path) {
    std::optional<Result<std::optional<core::Bytes>>> bytes;
    try {
        bytes.emplace(read(path));
    } catch (const std::bad_alloc&) {
        bytes.emplace(Error::OutOfMemory);
    }
    if (!*bytes) {
        warn(fmt::format("can't read {}, so its effect plays nothing: {}", path, errorName(bytes->error())));
        return {};
    }
    if (!**bytes) {
        warn(fmt::format("{} is missing, so its effect plays nothing", path));
        return {};
    }
    Error refused = Error::OutOfMemory;
    try {
        auto nodes = formats::parseForceEffect(***bytes);
        if (nodes) return makeForceEffect(std::move(*nodes));
        refused = nodes.error();
    } catch (const std::bad_alloc&) {
        refused = Error::OutOfMemory;
    }
    warn(fmt::format("{} isn't an effect file, so its effect plays nothing: {}", path, errorName(refused)));
    return {};
}

}  // namespace

const std::array<std::string_view, force_effect_count> force_effect_files = {
    "lc.frc", "pc.frc", "mb.frc", "prc.frc", "gl.frc", "tc.frc", "np.frc",
    "cg.frc", "gp.frc", "vb.frc", "nc.frc", "Missile.frc", "Shake.frc", "Shield.frc",
    "Hullshock.frc", "Hullshock1.frc", "Hullshock2.frc", "Hullshock3.frc", "Shock.frc", "landhard.frc", "Afterburn.frc"};

GameFolderReader gameFolderReader(const formats::ModFileMap* mods, std::filesystem::path game_folder) {
    return [mods, folder = std::move(game_folder)](std::string_view path) {
        return formats::readGameFolderFile(mods, folder, path, formats::game_data_cap);
    };
}

ForceEffects loadForceEffects(const GameFolderReader& read) {
    ForceEffects effects;
    for (std::size_t i = 0; i < force_effect_count; ++i) {
        effects[i] = loadOne(read, fmt::format("forces\\{}", force_effect_files[i]));
    }
    return effects;
}

ForceEffect makeForceEffect(std::vector<ForceEffectNode> nodes) {
    ForceEffect effect;
    effect.nodes = std::move(nodes);
    effect.loaded = true;
    const std::size_t count = effect.nodes.size();
    effect.plan.resize(count);
    effect.step_cap = count;

    // A child id names the first node with that id; a node is no root when any group lists its id.
    std::unordered_map<std::uint32_t, std::uint32_t> first;
    std::unordered_set<std::uint32_t> listed;
    for (std::size_t i = 0; i < count; ++i) first.emplace(effect.nodes[i].id, static_cast<std::uint32_t>(i));
    std::vector<std::uint32_t> listings(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const ForceEffectNode& node = effect.nodes[i];
        if (node.kind != ForceNodeKind::group) continue;
        effect.step_cap += node.children.size();
        ForceNodePlan& plan = effect.plan[i];
        for (const std::uint32_t id : node.children) {
            listed.insert(id);
            const auto found = first.find(id);
            if (found == first.end()) continue;
            plan.children.push_back(found->second);
            ++listings[found->second];
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        effect.plan[i].root = !listed.contains(effect.nodes[i].id);
        effect.plan[i].shared = listings[i] > 1;
    }

    // Durations from the deepest level up: a group met at the cap lasts nothing, one above it
    // lasts what its children last one level further down.
    for (int depth = force_group_depth; depth >= 0; --depth) {
        const auto slot = static_cast<std::size_t>(depth);
        for (std::size_t i = 0; i < count; ++i) {
            const ForceEffectNode& node = effect.nodes[i];
            ForceNodePlan& plan = effect.plan[i];
            if (node.kind != ForceNodeKind::group) {
                plan.duration[slot] = static_cast<float>(node.duration_ms);
                continue;
            }
            float total = 0.0f;
            if (depth < force_group_depth) {
                for (const std::uint32_t child : plan.children) {
                    const float d = effect.plan[child].duration[slot + 1];
                    total = node.shape_or_order == formats::group_in_sequence ? total + d : std::max(total, d);
                }
            }
            plan.duration[slot] = total;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        if (effect.plan[i].root) effect.length_ms = std::max(effect.length_ms, effect.plan[i].duration[0]);
    return effect;
}

float forceEffectDuration(const ForceEffect& effect, const ForceEffectNode& node, int depth) {
    const auto index = planIndex(effect, node);
    return index ? effect.plan[*index].duration[depthSlot(depth)] : 0.0f;
}

MotorLevels forceEffectLevel(const ForceEffect& effect, const ForceEffectNode& node, float t, int depth, std::size_t* steps) {
    const auto index = planIndex(effect, node);
    if (!index) return {};
    LevelWalk walk(effect);
    const MotorLevels level = walk.level(*index, t, depth);
    if (steps) *steps = walk.taken();
    return level;
}

float forceEffectRootsDuration(const ForceEffect& effect) { return effect.length_ms; }

MotorLevels mixForceFeedback(ForceFeedbackState& state, std::uint32_t now) {
    MotorLevels mix;
    if (state.effects) {
        for (std::size_t i = 0; i < force_effect_count; ++i) {
            if (!state.starts[i]) continue;
            const ForceEffect& effect = (*state.effects)[i];
            const float elapsed = static_cast<float>(now - *state.starts[i]) * 10.0f;
            if (effect.nodes.empty() || elapsed >= forceEffectRootsDuration(effect)) {
                state.starts[i].reset();
                continue;
            }
            // The roots share one walk, so the effect's step cap bounds its whole frame.
            LevelWalk walk(effect);
            for (std::size_t root = 0; root < effect.plan.size(); ++root) {
                if (!effect.plan[root].root) continue;
                const MotorLevels level = walk.level(root, elapsed, 0);
                mix.low += level.low;
                mix.high += level.high;
            }
        }
    }
    for (ShakeSlot& shake : state.shakes) {
        if (!shake.active) continue;
        const float elapsed = static_cast<float>(now - shake.start) * 10.0f;
        if (elapsed >= 1000.0f) {
            shake.active = false;
            continue;
        }
        // Four pulses a second, for one second.
        mix.low += shake.strength * std::fabs(std::sin(elapsed / 1000.0f * 2.0f * 2.0f * std::numbers::pi_v<float>));
    }
    auto clamp = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    return {clamp(mix.low), clamp(mix.high)};
}

void updateForceFeedback(ForceFeedbackState& state, ControlsConfig& controls, std::uint32_t now) {
    const MotorLevels levels = mixForceFeedback(state, now);
    const ControllerPart& pad = controls.controller;
    if (pad.controller_present && pad.rumble && pad.ops) pad.ops->rumble(pad.device, levels.low, levels.high);
}

}  // namespace engine
