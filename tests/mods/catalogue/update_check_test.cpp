#include "mods/catalogue/update_check.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/bounded_wait.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace mods {
namespace {

using test_support::HttpReply;
using test_support::HttpTestServer;
using namespace std::chrono_literals;

Result<ReleaseInfo> tagOf(std::string_view json) {
    return readReleaseTag(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

TEST(ReleaseTag, OnlyALowerCaseVAndAFullVersionIsATag) {
    EXPECT_EQ(tagOf(R"({"name":"x","tag_name":"v1.0.3","assets":[{"tag_name":1}]})")->text(), "1.0.3");
    EXPECT_EQ(tagOf(R"({"tag_name":"v1.0.3-rc.1"})")->text(), "1.0.3-rc.1");
    const std::string longest = "1.0.3-" + std::string(26, 'a');
    EXPECT_EQ(tagOf(R"({"tag_name":"v)" + longest + "\"}")->text(), longest);
    struct Case { std::string json; Error expected; };
    const Case refused[] = {
        {R"({"tag_name":"V1.0.3"})", Error::BadTag},
        {R"({"tag_name":"1.0.3"})", Error::BadTag},
        {R"({"tag_name":"v1.0"})", Error::BadTag},
        {R"({"tag_name":"v1.0.3+build"})", Error::BadTag},
        {R"({"tag_name":"v)" + longest + "a\"}", Error::BadTag},  // 33 characters
        {R"({"tag_name":"v"})", Error::BadTag},
        {R"({"tag_name":"v1.0.3 "})", Error::BadTag},
        {R"({"tag_name":null})", Error::JsonUnexpectedType},
        {R"({"tag_name":103})", Error::JsonUnexpectedType},
        {R"({"tag_name":{"v":1}})", Error::JsonUnexpectedType},
        {R"({"tag_name":"v1.0.3","tag_name":"v1.0.4"})", Error::JsonDuplicateField},
        {R"({"name":"v1.0.3"})", Error::JsonMissingField},
        {R"(["tag_name","v1.0.3"])", Error::JsonNotAnObject},
        {R"("v1.0.3")", Error::JsonNotAnObject},
        {R"({"tag_name":"v1.0.3")", Error::JsonSyntax},
        {"", Error::JsonSyntax},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.json);
        auto read = tagOf(c.json);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(ReleaseTag, ThePageLinkFitsItsBufferWithTheLongestTag) {
    ReleaseInfo release = *tagOf(R"({"tag_name":"v1.0.3-)" + std::string(26, 'b') + "\"}");
    std::array<char, 90> buffer;
    const std::string_view link = formatReleasePageLink(release, buffer);
    EXPECT_EQ(link, "https://github.com/Obrynth/obrynth/releases/tag/v1.0.3-" + std::string(26, 'b'));
    EXPECT_EQ(buffer[link.size()], '\0');
}

// A clock that jumps a whole slice per wait, so that five seconds pass at once.
class FastTime final : public WaitClock, public WordWait {
public:
    std::chrono::nanoseconds now() override { return time.load(); }
    void waitFor(CompletionWord& word, std::uint32_t expected, std::chrono::nanoseconds timeout) override {
        std::this_thread::sleep_for(1ms);
        if (word.load() == expected) time = time.load() + timeout;
    }
    void wakeAll(CompletionWord&) override {}
    std::atomic<std::chrono::nanoseconds> time{0ns};
};

class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheckSetup setup(std::string_view path) {
        UpdateCheckSetup made = releaseCheckSetup();
        made.request.link = server.link(path);
        made.request.allow_local = true;
        return made;
    }
    // Collects once a frame until the result has been handled.
    void runFrames() {
        const bool handled = test_support::eventually([&] {
            collectUpdateCheck(notice);
            if (!notice.job) return true;
            std::this_thread::sleep_for(5ms);
            return false;
        });
        ASSERT_TRUE(handled) << "the check's result never came to be collected";
    }
    void reply(std::string tag) { server.route("/latest", HttpReply::text(R"({"tag_name":")" + tag + "\"}")); }

    HttpTestServer server;
    core::IniFile settings;
    UpdateNotice freshNotice() {
        UpdateNotice made;
        made.settings = &settings;
        return made;
    }
    UpdateNotice notice = freshNotice();
    test_support::LogCapture log;
};

TEST_F(UpdateCheck, ANewerReleaseIsLoggedAndShownOnce) {
    reply("v1.0.3");
    startUpdateCheck(notice, true, false, setup("/latest"));
    runFrames();
    EXPECT_TRUE(log.hasLine("info(updates): Obrynth 1.0.3 is out, and this is 1.0.2: "
                            "https://github.com/Obrynth/obrynth/releases/tag/v1.0.3"))
        << log.text();
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/latest");
    EXPECT_EQ(request.header("accept"), "application/vnd.github+json");
    ASSERT_EQ(newestUnseenRelease(notice), "1.0.3");
    std::string opened;
    notice.open_page = [&](std::string_view link) { opened = link; };
    updateNoticeHooks().show_update_notice(notice, false);
    EXPECT_EQ(core::iniValue(settings.text, "Obrynth", "UpdateSeen"), "1.0.3");
    EXPECT_FALSE(newestUnseenRelease(notice));
    EXPECT_TRUE(opened.empty());
    showUpdateNotice(notice, true);
    EXPECT_EQ(opened, "https://github.com/Obrynth/obrynth/releases/tag/v1.0.3");
}

TEST_F(UpdateCheck, UpdateSeenHidesTheNoticeOnlyForAVersionAtLeastAsNew) {
    reply("v1.0.3");
    for (const auto& [seen, hidden] : {std::pair{"1.0.4", true}, {"1.0.3", true}, {"", false}, {"1.0.2", false}}) {
        SCOPED_TRACE(seen);
        settings.text = std::string("[Obrynth]\nUpdateSeen=") + seen + "\n";
        notice = freshNotice();
        startUpdateCheck(notice, true, false, setup("/latest"));
        runFrames();
        EXPECT_TRUE(notice.newer);
        EXPECT_EQ(newestUnseenRelease(notice).has_value(), !hidden);
    }
}

TEST_F(UpdateCheck, NoNewerReleaseLogsNothing) {
    for (const char* tag : {"v1.0.2", "v1.0.1", "v1.0.2-rc.1"}) {
        reply(tag);
        notice = freshNotice();
        startUpdateCheck(notice, true, false, setup("/latest"));
        runFrames();
        EXPECT_FALSE(notice.newer);
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(UpdateCheck, NoCheckWhenOffOrWithAScreenshot) {
    reply("v1.0.3");
    startUpdateCheck(notice, false, false, setup("/latest"));
    EXPECT_EQ(notice.job, nullptr);
    startUpdateCheck(notice, true, true, setup("/latest"));
    EXPECT_EQ(notice.job, nullptr);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(UpdateCheck, FailuresAreOneInfoLine) {
    server.route("/large", HttpReply::text("{\"tag_name\":\"v1.0.3\",\"pad\":\"" + std::string(1 << 20, ' ') + "\"}"));
    server.route("/bad", HttpReply::text(R"({"tag_name":"1.0.3"})"));
    for (const auto& [path, line] : {std::pair{"/missing", "NotFound"}, {"/large", "StreamTooLong"}, {"/bad", "BadTag"}}) {
        notice = freshNotice();
        startUpdateCheck(notice, true, false, setup(path));
        runFrames();
        EXPECT_TRUE(log.hasLine(std::string("info(updates): can't check for a newer Obrynth: ") + line)) << log.text();
    }
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(UpdateCheck, AnAnswerLaterThanTheLimitIsATimeOutLoggedOnce) {
    HttpReply slow = HttpReply::text(R"({"tag_name":"v1.0.3"})");
    slow.pause = 10s;
    server.route("/slow", slow);
    FastTime time;
    UpdateCheckSetup made = setup("/slow");
    made.clock = &time;
    made.wait = &time;
    startUpdateCheck(notice, true, false, made);
    runFrames();
    collectUpdateCheck(notice);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "info(updates): can't check for a newer Obrynth: GitHub didn't answer within 5 seconds"});
    EXPECT_FALSE(notice.newer);
}

TEST_F(UpdateCheck, ACancelledCheckLogsNothingAndFreesItself) {
    HttpReply slow = HttpReply::text(R"({"tag_name":"v1.0.3"})");
    slow.pause = 10s;
    server.route("/slow", slow);
    startUpdateCheck(notice, true, false, setup("/slow"));
    ASSERT_NE(notice.job, nullptr);
    cancelUpdateCheck(notice);
    EXPECT_EQ(notice.job, nullptr);
    collectUpdateCheck(notice);
    // The thread ends within a slice of the cancel; give it time to free the job before the log goes.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace mods
