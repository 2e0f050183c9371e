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
// be read are logged and left out.
void startControls(ControlsRun& run, const ControlsStart& start);
// Closes the controller and stops the gamepad subsystem.
void stopControls(ControlsRun& run);

}  // namespace engine
