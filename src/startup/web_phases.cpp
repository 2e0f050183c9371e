#include "startup/web_phases.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/log.h"
#include "engine/run/game_run.h"
#include "platform/sdl.h"
#include "startup/library_logs.h"
#include "startup/options.h"

namespace startup {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

Error socketError(int number) {
    switch (number) {
    case EADDRINUSE: return Error::AddressInUse;
    case EACCES:
    case EPERM: return Error::AccessDenied;
    case ENOMEM:
    case ENOBUFS: return Error::OutOfMemory;
    default: return Error::Unexpected;
    }
}

}  // namespace

void acceptUntilStopped(EditorLink& link) {
    while (true) {
        const int connection = ::accept4(link.listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(link.state_lock);
        if (connection >= 0) ::close(connection);
        if (link.stop) return;
        if (connection < 0 && errno != EINTR && errno != ECONNABORTED) return;
    }
}

Result<std::unique_ptr<EditorLink>> startEditorLink(std::uint16_t port, EditorLinkServer server) {
    auto link = std::make_unique<EditorLink>();
    // No address reuse: a port another program holds is refused, not shared.
    link->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link->listener < 0) return socketError(errno);
    sockaddr_in address = loopback(port);
    if (::bind(link->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(link->listener, 128) != 0) {
        const int number = errno;
        ::close(link->listener);
        return socketError(number);
    }
    socklen_t length = sizeof address;
    ::getsockname(link->listener, reinterpret_cast<sockaddr*>(&address), &length);
    link->bound_port = ntohs(address.sin_port);
    try {
        EditorLink* started = link.get();
        link->task.emplace([started, server] { server(*started); });
    } catch (const std::system_error&) {
        ::close(link->listener);
        return Error::ConcurrencyUnavailable;
    }
    return link;
}

void stopEditorLink(EditorLink& link) {
    {
        std::lock_guard lock(link.state_lock);
        link.stop = true;
        if (link.connection >= 0) ::shutdown(link.connection, SHUT_RDWR);
    }
    // The task blocks in accept and has no other wake-up: a connection of our own wakes it, after
    // the stop flag is set and the lock released.
    const int waker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (waker >= 0) {
        sockaddr_in address = loopback(link.bound_port);
        ::connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(waker);
    }
    if (link.task && link.task->joinable()) link.task->join();
    link.task.reset();
    if (link.listener >= 0) ::close(link.listener);
    link.listener = -1;
}

WebPhaseHooks& defaultWebPhaseHooks() {
    static WebPhaseHooks hooks;
    return hooks;
}

void installWebPhases(engine::RunContext& run, WebPhases& web, const Options& options, core::IniFile& settings,
                      const WebPhaseHooks& hooks) {
    using engine::PhaseOutcome;
    auto& editor_phase = run.phases[static_cast<std::size_t>(engine::RunPhase::editor_link)];
    editor_phase = [&web, &options, hooks](engine::RunContext& r) -> Result<PhaseOutcome> {
        if (!options.editor_link) return PhaseOutcome::go_on;
        const std::uint16_t port = options.editor_link_port;
        auto started = startEditorLink(port, hooks.editor_link_server);
        if (!started) {
            core::logMessage(core::LogLevel::warning, "default",
                             fmt::format("the editor link can't listen at port {}, so it's off: {}", port,
                                         errorName(started.error())));
            return PhaseOutcome::go_on;
        }
        web.link = std::move(*started);
        web.editor_link.emplace(EditorLinkService{web.link.get()});
        r.release.made(engine::ReleaseStep::editor_link);
        core::logMessage(core::LogLevel::info, "default", fmt::format("the editor link listens at 127.0.0.1:{}", port));
        return PhaseOutcome::go_on;
    };
    run.release.setRelease(engine::ReleaseStep::editor_link, [&web] {
        if (!web.link) return;
        web.editor_link.reset();
        stopEditorLink(*web.link);
        web.link.reset();
    });

    web.update_notice.settings = &settings;
    web.update_notice.open_page = [](std::string_view link) {
        if (!platform::openUrl(link)) logSdlError("SDL_OpenURL");
    };
    auto& check_phase = run.phases[static_cast<std::size_t>(engine::RunPhase::update_check)];
    check_phase = [&web, &options, hooks](engine::RunContext& r) -> Result<PhaseOutcome> {
        mods::startUpdateCheck(web.update_notice, options.update_check, options.screenshot_path.has_value(),
                               hooks.update_check_setup());
        if (web.update_notice.job) r.release.made(engine::ReleaseStep::update_check);
        return PhaseOutcome::go_on;
    };
    run.release.setRelease(engine::ReleaseStep::update_check, [&web] { mods::cancelUpdateCheck(web.update_notice); });
    run.frame_steps[static_cast<std::size_t>(engine::FrameStep::update_notice)] =
        [&web](engine::RunContext&) -> Result<engine::FrameFlow> {
        mods::collectUpdateCheck(web.update_notice);
        return engine::FrameFlow::go_on;
    };
}

}  // namespace startup
