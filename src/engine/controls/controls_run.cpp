#include "engine/controls/controls_run.h"

#include "core/log.h"
#include "engine/controls/controller_choice.h"
#include "formats/files.h"
#include "platform/gamepad.h"
#include "platform/sdl.h"

namespace engine {

void startKeyNames(ControlsRun& run, const ControlsStart& start) {
    rebuildKeyNames(run.key_names, start.key_name_source);
    if (start.read) run.default_text = readDefaultControlsFile(*start.read);
    if (run.default_text) run.controls.defaults_text = core::asText(*run.default_text);
}

platform::SdlResult<void> startGamepad(ControlsRun& run, const ControlsStart& start) {
    auto started = platform::initSubSystem(platform::subsystem_gamepad);
    if (started) {
        run.gamepad_started = true;
        if (auto folder = formats::Folder::open(start.game_folder.string())) {
            if (auto db = formats::findPathIgnoringCase(*folder, "gamecontrollerdb.txt"))
                (void)platform::addGamepadMappingsFromFile((start.game_folder / *db).string());
        }
        run.controller.reset();
        if (!start.screenshot) pickController(run.controls, run.controller, start.settings_text);
    }
    if (!run.controller) readControlsConfig(run.controls, start.settings_text);
    return started;
}

void loadRunForceEffects(ControlsRun& run, const ControlsStart& start) {
    if (start.read) run.effects = loadForceEffects(*start.read);
}

void startControls(ControlsRun& run, const ControlsStart& start) {
    startKeyNames(run, start);
    if (const auto started = startGamepad(run, start); !started)
        core::logMessage(core::LogLevel::error, "sdl", started.failure().message());
    loadRunForceEffects(run, start);
}

void closeController(ControlsRun& run) {
    resetControllerPart(run.controls);
    run.controller.reset();
}

void stopGamepad(ControlsRun& run) {
    if (run.gamepad_started) platform::quitSubSystem(platform::subsystem_gamepad);
    run.gamepad_started = false;
}

void stopControls(ControlsRun& run) {
    closeController(run);
    stopGamepad(run);
}

}  // namespace engine
