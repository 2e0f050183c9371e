// Force feedback: the game's 21 effect files, loaded at start-up, played as the ticks start them.
// Each frame the playing effects are evaluated and mixed into two motor levels (low and high
// frequency), which go to the controller's rumble; there is no other output.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "formats/force_effect.h"

namespace formats {
class ModFileMap;
}

namespace engine {

struct ControlsConfig;

constexpr std::size_t force_effect_count = 21;
extern const std::array<std::string_view, force_effect_count> force_effect_files;

// Groups below this depth are evaluated; deeper ones contribute nothing.
constexpr int force_group_depth = 4;

// What the frames need of one node, worked out once when its file is read, so that a frame never
// walks a group's tree to learn a length.
struct ForceNodePlan {
    std::vector<std::uint32_t> children;  // indices of the nodes the child ids name; unnamed ids dropped
    std::array<float, force_group_depth + 1> duration{};  // milliseconds, when met at depth 0..4
    bool root = true;     // no group lists its id
    bool shared = false;  // listed more than once, so an evaluation may meet it again at the same time
};

struct ForceEffect {
    std::vector<formats::ForceEffectNode> nodes;
    bool loaded = false;  // the file was read and accepted
    std::vector<ForceNodePlan> plan;  // one per node, in the nodes' order
    float length_ms = 0.0f;  // the longest root's duration
    // Node visits and child steps one evaluation may take: a tree never needs more, but groups that
    // share children can multiply the paths, which a frame must not pay for.
    std::size_t step_cap = 0;
};
// The loaded effect of these nodes, with its plan. Throws bad_alloc.
ForceEffect makeForceEffect(std::vector<formats::ForceEffectNode> nodes);
using ForceEffects = std::array<ForceEffect, force_effect_count>;

// Reads a game-folder file by its path ("forces\lc.frc"): the latest mod's copy, else the game
// folder's; nothing when neither has it.
using GameFolderReader = std::function<Result<std::optional<core::Bytes>>(std::string_view path)>;
// The run's reader: through the mods, else the game folder, capped at 256 MiB.
GameFolderReader gameFolderReader(const formats::ModFileMap* mods, std::filesystem::path game_folder);

// The 21 effects; a missing, unreadable or bad file is logged and plays nothing.
ForceEffects loadForceEffects(const GameFolderReader& read);

struct MotorLevels {
    float low = 0.0f;
    float high = 0.0f;
};

// `node` is one of `effect.nodes`. The level's evaluation stops at the effect's step cap; `steps`,
// when given, receives the steps it took.
float forceEffectDuration(const ForceEffect& effect, const formats::ForceEffectNode& node, int depth);
MotorLevels forceEffectLevel(const ForceEffect& effect, const formats::ForceEffectNode& node, float t_ms, int depth,
                             std::size_t* steps = nullptr);
// The effect's length: the longest of its roots (the nodes no group lists as a child).
float forceEffectRootsDuration(const ForceEffect& effect);

struct ShakeSlot {
    std::uint32_t start = 0;
    float strength = 0.0f;
    bool active = false;
};

// Lives while a mission flies; the ticks record the starts (ticks of 10 ms).
struct ForceFeedbackState {
    const ForceEffects* effects = nullptr;
    std::array<std::optional<std::uint32_t>, force_effect_count> starts{};
    std::array<ShakeSlot, 9> shakes{};
};

// The frame's levels of the playing effects and shakes, clamped to 0..1; effects and shakes that
// have ended are cleared.
MotorLevels mixForceFeedback(ForceFeedbackState& state, std::uint32_t now);
// Mixes and sends the levels to an attached controller that has rumble.
void updateForceFeedback(ForceFeedbackState& state, ControlsConfig& controls, std::uint32_t now);

}  // namespace engine
