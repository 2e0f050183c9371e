// The controls' share of the game run's start and end: the gamepad subsystem with the game
// folder's mapping database, the first controller choice, the key names with default.txt, and
// the force-feedback effects; at the end the controller closed and the subsystem stopped.
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "engine/controls/controller.h"
#include "engine/controls/controls_config.h"
#include "engine/controls/force_feedback.h"
#include "engine/controls/key_names.h"
#include "platform/sdl_result.h"

namespace engine {

struct ControlsRun {
    ControlsConfig controls;
    std::unique_ptr<ControllerDevice> controller;
    KeyNameTable key_names;
    std::optional<core::Bytes> default_text;  // default.txt, which the controls borrow
    ForceEffects effects;
    bool gamepad_started = false;
};

struct ControlsStart {
    std::filesystem::path game_folder;
    const GameFolderReader* read = nullptr;  // the run's game-folder reader
    std::string_view settings_text;
    bool screenshot = false;  // a screenshot run picks no controller
    KeyNameSource key_name_source = nullptr;  // null: the layout's names (the video subsystem runs)
};

// Never fails: without the gamepad subsystem the game has no controller, and files that can't
// be read are logged and left out. The three steps below, one after another.
void startControls(ControlsRun& run, const ControlsStart& start);
// The key names and default.txt.
void startKeyNames(ControlsRun& run, const ControlsStart& start);
// The gamepad subsystem with the game folder's mappings, then (unless in a screenshot run) the
// controller choice; the controls' settings are read either way. A subsystem that doesn't start
// is the SDL failure, with no controller.
platform::SdlResult<void> startGamepad(ControlsRun& run, const ControlsStart& start);
// The force-feedback effects.
void loadRunForceEffects(ControlsRun& run, const ControlsStart& start);
// Closes the controller and stops the gamepad subsystem.
void stopControls(ControlsRun& run);
// The two halves of stopControls: the controller closed; the subsystem stopped when it started.
void closeController(ControlsRun& run);
void stopGamepad(ControlsRun& run);

}  // namespace engine
