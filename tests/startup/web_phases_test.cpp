#include "startup/web_phases.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/run/game_run.h"
#include "startup/options.h"
#include "support/bounded_wait.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace startup {
namespace {

using namespace std::chrono_literals;
using test_support::HttpReply;

// Every run in this test program asks for its release information on this computer, where it is
// refused before anything is sent: the tests never reach the release service.
mods::UpdateCheckSetup offlineSetup() {
    mods::UpdateCheckSetup setup = mods::releaseCheckSetup();
    setup.request.link = "http://127.0.0.1:9/latest";
    return setup;
}
class OfflineChecks : public ::testing::Environment {
    void SetUp() override { defaultWebPhaseHooks().update_check_setup = offlineSetup; }
};
[[maybe_unused]] const auto* offline = ::testing::AddGlobalTestEnvironment(new OfflineChecks);

int connectTo(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(s);
    return connected;
}

class WebPhasesTest : public ::testing::Test {
protected:
    Result<engine::PhaseOutcome> phase(engine::RunPhase which) {
        return run.phases[static_cast<std::size_t>(which)](run);
    }
    void install() { installWebPhases(run, web, options, settings, hooks); }

    test_support::LogCapture log;
    core::IniFile settings;
    Options options;
    WebPhaseHooks hooks;
    WebPhases web;
    engine::RunContext run;
};

TEST_F(WebPhasesTest, TheEditorLinkListensOnAPickedPortAndStopsOnRelease) {
    options.editor_link = true;
    options.editor_link_port = 0;
    options.update_check = false;
    install();
    EXPECT_EQ(phase(engine::RunPhase::editor_link).value(), engine::PhaseOutcome::go_on);
    EXPECT_TRUE(log.hasLine("info: the editor link listens at 127.0.0.1:0")) << log.text();
    ASSERT_TRUE(web.editor_link);
    const std::uint16_t port = web.link->bound_port;
    EXPECT_NE(port, 0);
    EXPECT_EQ(connectTo(port), 0);
    {
        test_support::Watchdog watch("the editor link's stop");
        run.release.run();  // the server task ends on its stop flag, woken by the stop's own connection
    }
    EXPECT_FALSE(web.editor_link);
    EXPECT_FALSE(web.link);
    EXPECT_NE(connectTo(port), 0);
}

TEST_F(WebPhasesTest, APortInUseLeavesTheLinkOffAndTheRunGoesOn) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    options.editor_link = true;
    options.editor_link_port = ntohs(address.sin_port);
    install();
    EXPECT_EQ(phase(engine::RunPhase::editor_link).value(), engine::PhaseOutcome::go_on);
    EXPECT_TRUE(log.hasLine("warning: the editor link can't listen at port " + std::to_string(options.editor_link_port) +
                            ", so it's off: AddressInUse"))
        << log.text();
    EXPECT_FALSE(web.editor_link);
    run.release.run();
    ::close(holder);
}

TEST_F(WebPhasesTest, WithoutTheOptionThereIsNoLink) {
    install();
    EXPECT_EQ(phase(engine::RunPhase::editor_link).value(), engine::PhaseOutcome::go_on);
    EXPECT_FALSE(web.editor_link);
}

class UpdateCheckPhase : public WebPhasesTest {
protected:
    UpdateCheckPhase() {
        server.route("/latest", HttpReply::text(R"({"tag_name":"v1.0.3"})"));
        HttpReply slow = HttpReply::text(R"({"tag_name":"v1.0.3"})");
        slow.pause = 10s;
        server.route("/slow", slow);
        link = server.link("/latest");
        hooks.update_check_setup = [] {
            mods::UpdateCheckSetup setup = mods::releaseCheckSetup();
            setup.request.link = link;
            setup.request.allow_local = true;
            return setup;
        };
    }
    inline static std::string link;
    test_support::HttpTestServer server;
};

TEST_F(UpdateCheckPhase, TheCheckStartsAndTheMainLoopCollectsIt) {
    install();
    ASSERT_TRUE(phase(engine::RunPhase::update_check));
    ASSERT_NE(web.update_notice.job, nullptr);
    auto& step = run.frame_steps[static_cast<std::size_t>(engine::FrameStep::update_notice)];
    const bool collected = test_support::eventually([&] {
        EXPECT_EQ(step(run).value(), engine::FrameFlow::go_on);
        if (!web.update_notice.job) return true;
        std::this_thread::sleep_for(5ms);
        return false;
    });
    EXPECT_TRUE(collected) << "the main loop never collected the update check";
    EXPECT_TRUE(web.update_notice.newer);
    EXPECT_TRUE(log.contains("info(updates): Obrynth 1.0.3 is out, and this is 1.0.2: ")) << log.text();
    run.release.run();
}

TEST_F(UpdateCheckPhase, NoCheckWithAScreenshotOrWhenTurnedOff) {
    options.screenshot_path = "shot.png";
    install();
    ASSERT_TRUE(phase(engine::RunPhase::update_check));
    EXPECT_EQ(web.update_notice.job, nullptr);
    options.screenshot_path.reset();
    options.update_check = false;
    ASSERT_TRUE(phase(engine::RunPhase::update_check));
    EXPECT_EQ(web.update_notice.job, nullptr);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(UpdateCheckPhase, ARunEndingWhileTheCheckWaitsLetsGoAtOnce) {
    link = server.link("/slow");
    install();
    ASSERT_TRUE(phase(engine::RunPhase::update_check));
    ASSERT_NE(web.update_notice.job, nullptr);
    const auto start = std::chrono::steady_clock::now();
    run.release.run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(web.update_notice.job, nullptr);
    std::this_thread::sleep_for(300ms);  // the thread frees its job within a slice
    EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace startup
