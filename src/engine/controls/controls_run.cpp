#include "engine/controls/controls_run.h"

#include "core/log.h"
#include "engine/controls/controller_choice.h"
#include "formats/files.h"
#include "platform/gamepad.h"
#include "platform/sdl.h"

namespace engine {

void startControls(ControlsRun& run, const ControlsStart& start) {
    rebuildKeyNames(run.key_names, start.key_name_source);
    if (start.read) run.default_text = readDefaultControlsFile(*start.read);
    if (run.default_text) run.controls.defaults_text = core::asText(*run.default_text);

    if (const auto started = platform::initSubSystem(platform::subsystem_gamepad); started) {
        run.gamepad_started = true;
        if (auto folder = formats::Folder::open(start.game_folder.string())) {
            if (auto db = formats::findPathIgnoringCase(*folder, "gamecontrollerdb.txt"))
                (void)platform::addGamepadMappingsFromFile((start.game_folder / *db).string());
        }
        run.controller.reset();
        if (!start.screenshot) pickController(run.controls, run.controller, start.settings_text);
    } else {
        core::logMessage(core::LogLevel::error, "sdl", started.failure().message());
    }
    if (!run.controller) readControlsConfig(run.controls, start.settings_text);
    if (start.read) run.effects = loadForceEffects(*start.read);
}

void stopControls(ControlsRun& run) {
    resetControllerPart(run.controls);
    run.controller.reset();
    if (run.gamepad_started) platform::quitSubSystem(platform::subsystem_gamepad);
    run.gamepad_started = false;
}

}  // namespace engine
