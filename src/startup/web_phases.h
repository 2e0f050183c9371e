// The run's first two start-up phases: the editor link's server and the check for a newer
// release, both in the background and both optional: when either can't start, the run logs why
// and goes on without it. Their releases stop the link and let go of the check on every way out.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/result.h"
#include "mods/catalogue/update_check.h"

namespace engine {
struct RunContext;
}

namespace startup {

struct Options;

// The editor link as its start and stop see it: the listening socket and the address it is bound
// to, the state lock with the stop flag, and the server task.
struct EditorLink {
    int listener = -1;
    std::uint16_t bound_port = 0;
    std::mutex state_lock;
    bool stop = false;
    int connection = -1;  // the editor's, while one is connected
    std::optional<std::thread> task;
};

// The link's server task: accepts one editor at a time and, after every accept, ends when the stop
// flag is set. The editor link's own subsystem provides the real one.
using EditorLinkServer = void (*)(EditorLink& link);
// Stands in for it until then: accepts and closes, and ends on the stop flag.
void acceptUntilStopped(EditorLink& link);

// What the main loop's editor-link step works with; present only while the link listens.
struct EditorLinkService {
    EditorLink* link = nullptr;
    std::string_view game_title = "Orvessa";
    std::string_view game_short_name = "orvessa";
    std::string_view engine_version = "1.0.2";
};

// Listens on 127.0.0.1 at `port` (0: a port the system picks) and starts the server task.
Result<std::unique_ptr<EditorLink>> startEditorLink(std::uint16_t port, EditorLinkServer server);
// Sets the stop flag, wakes the task out of its accept by connecting once, waits for it to end and
// closes the listening socket.
void stopEditorLink(EditorLink& link);

// The phases' records, held by the run from its start to its last release.
struct WebPhases {
    std::unique_ptr<EditorLink> link;
    std::optional<EditorLinkService> editor_link;
    mods::UpdateNotice update_notice;
};

// How the phases reach outside; tests point them at loopback and doubles.
struct WebPhaseHooks {
    EditorLinkServer editor_link_server = acceptUntilStopped;
    mods::UpdateCheckSetup (*update_check_setup)() = mods::releaseCheckSetup;
};

// The hooks every run uses; a test points them away from the network for the whole process.
WebPhaseHooks& defaultWebPhaseHooks();

// Fills the editor_link and update_check phases, their releases and the main loop's update-notice
// step.
void installWebPhases(engine::RunContext& run, WebPhases& web, const Options& options, core::IniFile& settings,
                      const WebPhaseHooks& hooks = {});

}  // namespace startup
