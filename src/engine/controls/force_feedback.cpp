#include "engine/controls/force_feedback.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/controls/controls_config.h"
#include "formats/game_files.h"

namespace engine {
namespace {

using formats::ForceEffectNode;
using formats::ForceNodeKind;
using formats::WaveShape;

const ForceEffectNode* findNode(const ForceEffect& effect, std::uint32_t id) {
    for (const ForceEffectNode& node : effect.nodes)
        if (node.id == id) return &node;
    return nullptr;
}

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

bool isChild(const ForceEffect& effect, std::uint32_t id) {
    for (const ForceEffectNode& node : effect.nodes) {
        if (node.kind != ForceNodeKind::group) continue;
        if (std::find(node.children.begin(), node.children.end(), id) != node.children.end()) return true;
    }
    return false;
}

template <typename F>
void forEachRoot(const ForceEffect& effect, F&& f) {
    for (const ForceEffectNode& node : effect.nodes)
        if (!isChild(effect, node.id)) f(node);
}

ForceEffect loadOne(const GameFolderReader& read, std::string_view path) {
    auto bytes = read(path);
    if (!bytes) {
        core::logMessage(core::LogLevel::warning, "input",
                         fmt::format("can't read {}, so its effect plays nothing: {}", path, errorName(bytes.error())));
        return {};
    }
    if (!*bytes) {
        core::logMessage(core::LogLevel::warning, "input", fmt::format("{} is missing, so its effect plays nothing", path));
        return {};
    }
    auto nodes = formats::parseForceEffect(**bytes);
    if (!nodes) {
        core::logMessage(core::LogLevel::warning, "input",
                         fmt::format("{} isn't an effect file, so its effect plays nothing: {}", path, errorName(nodes.error())));
        return {};
    }
    return {std::move(*nodes), true};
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

float forceEffectDuration(const ForceEffect& effect, const ForceEffectNode& node, int depth) {
    if (node.kind != ForceNodeKind::group) return static_cast<float>(node.duration_ms);
    if (depth >= force_group_depth) return 0.0f;
    float total = 0.0f;
    for (const std::uint32_t id : node.children) {
        const ForceEffectNode* child = findNode(effect, id);
        if (!child) continue;
        const float d = forceEffectDuration(effect, *child, depth + 1);
        total = node.shape_or_order == formats::group_in_sequence ? total + d : std::max(total, d);
    }
    return total;
}

MotorLevels forceEffectLevel(const ForceEffect& effect, const ForceEffectNode& node, float t, int depth) {
    const float d = forceEffectDuration(effect, node, depth);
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
    MotorLevels sum;
    float before = 0.0f;
    for (const std::uint32_t id : node.children) {
        const ForceEffectNode* child = findNode(effect, id);
        if (!child) continue;
        const bool in_sequence = node.shape_or_order == formats::group_in_sequence;
        const MotorLevels level = forceEffectLevel(effect, *child, in_sequence ? t - before : t, depth + 1);
        sum.low += level.low;
        sum.high += level.high;
        if (in_sequence) before += forceEffectDuration(effect, *child, depth + 1);
    }
    return {sum.low * factor, sum.high * factor};
}

float forceEffectRootsDuration(const ForceEffect& effect) {
    float longest = 0.0f;
    forEachRoot(effect, [&](const ForceEffectNode& root) { longest = std::max(longest, forceEffectDuration(effect, root, 0)); });
    return longest;
}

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
            forEachRoot(effect, [&](const ForceEffectNode& root) {
                const MotorLevels level = forceEffectLevel(effect, root, elapsed, 0);
                mix.low += level.low;
                mix.high += level.high;
            });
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
