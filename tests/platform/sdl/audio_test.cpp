#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include <SDL.h>

#include "platform/audio.h"
#include "platform/sdl.h"
#include "platform/timer.h"
#include "support/bounded_wait.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// Starts SDL's audio on a named driver: "dummy" plays into nothing at the device's pace,
// "disk" writes what it plays to a file.
class Audio : public ::testing::Test {
protected:
    void start(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_audio));
        started = true;
    }
    void TearDown() override {
        if (started) platform::quitSubSystem(platform::subsystem_audio);
    }
    bool started = false;
};

// Counts its calls and puts a rising count of float samples, whatever the device asks for.
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<bool> bad_amounts{false};
    float next = 0.0f;
    static void callback(void* self, platform::AudioStream& stream, int additional, int total) {
        auto& c = *static_cast<Counter*>(self);
        if (additional < 0 || additional > total) c.bad_amounts = true;
        std::vector<float> samples(static_cast<std::size_t>(additional) / sizeof(float));
        for (float& s : samples) s = c.next++;
        (void)stream.put(samples.data(), static_cast<int>(samples.size() * sizeof(float)));
        ++c.calls;
    }
};

TEST_F(Audio, PutAndGetKeepTheBytesInOrderAcrossTheRing) {
    start("dummy");
    auto stream = platform::openAudioDeviceStream(platform::audio_device_default_playback,
                                                  {platform::AudioFormat::s16, 1, 8000}, nullptr,
                                                  nullptr);
    ASSERT_TRUE(stream) << stream.failure().message();
    platform::AudioStream& s = **stream;
    EXPECT_EQ(platform::audioFrameSize(s.spec()), 2);
    std::vector<std::uint8_t> out(64);
    std::uint8_t value = 0;
    std::uint8_t expected = 0;
    int put_total = 0;
    int got_total = 0;
    // Uneven puts and gets walk the ring's ends past each other and make it grow.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> in(static_cast<std::size_t>(7 + round * 3));
        for (auto& b : in) b = value++;
        ASSERT_TRUE(s.put(in.data(), static_cast<int>(in.size())));
        put_total += static_cast<int>(in.size());
        const int got = s.get(out.data(), 5 + round * 2);
        got_total += got;
        for (int i = 0; i < got; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], expected++);
    }
    const int held = s.available();
    EXPECT_EQ(held, put_total - got_total);
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(held) + 10);
    EXPECT_EQ(s.get(rest.data(), static_cast<int>(rest.size())), held);
    for (int i = 0; i < held; ++i) ASSERT_EQ(rest[static_cast<std::size_t>(i)], expected++);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(s.available(), 0);

    ASSERT_TRUE(s.put(out.data(), 10));
    s.clear();
    EXPECT_EQ(s.available(), 0);
    EXPECT_FALSE(s.put(nullptr, 4));
    EXPECT_FALSE(s.put(out.data(), -1));
}

TEST_F(Audio, HoldingTheLockKeepsTheCallbackOut) {
    start("dummy");
    Counter counter;
    auto stream = platform::openAudioDeviceStream(platform::audio_device_default_playback,
                                                  {platform::AudioFormat::f32, 2, 44100},
                                                  &Counter::callback, &counter);
    ASSERT_TRUE(stream) << stream.failure().message();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(counter.calls.load(), 0) << "a device stream opens paused";
    ASSERT_TRUE((*stream)->resumeDevice());
    ASSERT_TRUE(test_support::eventually([&] { return counter.calls.load() >= 2; }))
        << "the resumed device never called back twice";
    {
        std::lock_guard hold(**stream);
        const int calls = counter.calls.load();
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(counter.calls.load(), calls);
    }
    const int after_lock = counter.calls.load();
    EXPECT_TRUE(test_support::eventually([&] { return counter.calls.load() > after_lock; }))
        << "the device never called back once the lock was let go";
    stream->reset();
    const int after_destroy = counter.calls.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(counter.calls.load(), after_destroy) << "no callback after the stream is destroyed";
    EXPECT_FALSE(counter.bad_amounts.load());
}

struct LogCapture {
    std::mutex mutex;
    std::vector<std::pair<platform::LogPriority, std::string>> lines;
    static void output(void* self, int, platform::LogPriority priority, const char* message) {
        auto& c = *static_cast<LogCapture*>(self);
        std::lock_guard hold(c.mutex);
        c.lines.emplace_back(priority, message);
    }
};

// Each routine knows the data it was set with; a route that changes while another thread logs
// must never call one routine with the other's data, nor with none.
struct Tagged {
    char tag;
    std::atomic<int> calls{0};
    std::atomic<int> mismatched{0};
};
Tagged route_a{'a'};
Tagged route_b{'b'};
void outputA(void* self, int, platform::LogPriority, const char*) {
    auto* t = static_cast<Tagged*>(self);
    if (t != &route_a) ++route_a.mismatched; else ++t->calls;
}
void outputB(void* self, int, platform::LogPriority, const char*) {
    auto* t = static_cast<Tagged*>(self);
    if (t != &route_b) ++route_b.mismatched; else ++t->calls;
}

TEST(SdlLog, ARouteChangedWhileAnotherThreadLogsKeepsItsRoutineAndDataTogether) {
    std::atomic<bool> stop{false};
    platform::setLogOutputFunction(&outputA, &route_a);
    // The route's lock and SDL's own are taken by both threads, and a change waits for a call in
    // progress: a deadlock between them would hang the changes or the join.
    test_support::Watchdog watch("the route changes while another thread logs");
    std::thread logger([&] {
        while (!stop.load()) SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "x");
    });
    for (int i = 0; i < 400000; ++i) {
        if (i % 2) platform::setLogOutputFunction(&outputA, &route_a);
        else platform::setLogOutputFunction(&outputB, &route_b);
        if (i % 500 == 0) platform::setLogOutputFunction(nullptr, nullptr);
    }
    stop = true;
    logger.join();
    platform::setLogOutputFunction(nullptr, nullptr);
    EXPECT_EQ(route_a.mismatched.load(), 0);
    EXPECT_EQ(route_b.mismatched.load(), 0);
}

TEST_F(Audio, TheDevicePlaysWhatTheCallbackPutsInOrder) {
    // The disk driver announces itself at SDL's critical priority; the engine's routine gets it.
    LogCapture log;
    platform::setLogOutputFunction(&LogCapture::output, &log);
    const test_support::TempFolder dir;
    const std::filesystem::path file = dir.path() / "played.raw";
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    start("disk");
    Counter counter;
    auto stream = platform::openAudioDeviceStream(platform::audio_device_default_playback,
                                                  {platform::AudioFormat::f32, 2, 8000},
                                                  &Counter::callback, &counter);
    ASSERT_TRUE(stream) << stream.failure().message();
    ASSERT_TRUE((*stream)->resumeDevice());
    ASSERT_TRUE(test_support::eventually([&] { return counter.calls.load() >= 4; }))
        << "the disk device never called back four times";
    stream->reset();
    platform::setLogOutputFunction(nullptr, nullptr);
    {
        std::lock_guard hold(log.mutex);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0].first, platform::LogPriority::critical);
        EXPECT_NE(log.lines[0].second.find("disk"), std::string::npos);
    }

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t samples = bytes.size() / sizeof(float);
    ASSERT_GE(samples, 4u * 512u * 2u);
    // A loaded machine can make the device run short, which plays silence (zeros) in between;
    // what the callback put must still come out whole and in order.
    float next = 1.0f;
    for (std::size_t i = 1; i < samples; ++i) {
        float sample = 0.0f;
        std::memcpy(&sample, bytes.data() + i * sizeof(float), sizeof sample);
        if (sample == 0.0f) continue;
        ASSERT_EQ(sample, next) << "sample " << i;
        next += 1.0f;
    }
    EXPECT_GT(next, 1.0f);
    EXPECT_FALSE(counter.bad_amounts.load());
}

TEST_F(Audio, FailuresNameTheOperation) {
    // Without the audio subsystem nothing opens.
    auto closed = platform::openAudioDeviceStream(platform::audio_device_default_playback, {},
                                                  nullptr, nullptr);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), Error::Sdl);
    EXPECT_EQ(closed.failure().function, "SDL_OpenAudioDeviceStream");
    EXPECT_FALSE(closed.failure().reason.empty());
    EXPECT_EQ(closed.failure().message().rfind("SDL_OpenAudioDeviceStream: ", 0), 0u);

    start("dummy");
    auto other_device = platform::openAudioDeviceStream(7, {}, nullptr, nullptr);
    ASSERT_FALSE(other_device);
    EXPECT_EQ(other_device.failure().function, "SDL_OpenAudioDeviceStream");
    auto no_channels = platform::openAudioDeviceStream(
        platform::audio_device_default_playback, {platform::AudioFormat::f32, 0, 44100}, nullptr, nullptr);
    EXPECT_FALSE(no_channels);
}

}  // namespace
