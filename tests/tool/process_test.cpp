// The tool as a process: exit statuses and what reaches the two streams through real pipes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.h"

extern char** environ;

namespace {

struct ProcessRun {
    int status = -1;
    std::string out;
};

// Runs a shell line; gives its exit status and standard output.
ProcessRun shell(const std::string& line) {
    ProcessRun r;
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

const std::string qvtool = QVTOOL_PATH;

}  // namespace

TEST(ToolProcess, ExitStatusesAndStreams) {
    EXPECT_EQ(shell(qvtool + " --version").out, "qvtool " OBR_VERSION "\n");
    EXPECT_EQ(shell(qvtool + " 2>/dev/null").status, 2);
    EXPECT_EQ(shell(qvtool + " 2>&1 >/dev/null | head -c 7").out, "qvtool ");
    auto missing = shell(qvtool + " tim info /nonexistent/qvtool-test.tim 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "error: FileNotFound\n");
}

TEST(ToolProcess, AReaderThatGoesAwayEndsSilentlyWithStatus0) {
    for (const char* group : {"help", "--version"}) {
        SCOPED_TRACE(group);
        int out_pipe[2], err_pipe[2];
        ASSERT_EQ(::pipe(out_pipe), 0);
        ASSERT_EQ(::pipe(err_pipe), 0);
        ::close(out_pipe[0]);  // the reader is gone before the tool writes
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
        std::string path = qvtool;
        char* argv[] = {path.data(), const_cast<char*>(group), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        std::string err;
        char buf[256];
        ssize_t n;
        while ((n = ::read(err_pipe[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
        ::close(err_pipe[0]);
        int st = 0;
        ::waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        EXPECT_EQ(err, "");
    }
}

TEST(ToolProcess, MemoryThatRunsOutEndsTheCommandWithOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#endif
#endif
    // A first-version sound bank of 200 MiB whose header counts every entry the file can hold:
    // the file fits in the limit, its 13 million entries do not.
    test_support::TempFolder dir;
    const std::string bank = dir / "big.fat";
    {
        std::ofstream file(bank, std::ios::binary);
        const std::uint32_t count = ((200u << 20) - 8) / 16;
        file << "1.00";
        for (int s = 0; s < 32; s += 8) file.put(static_cast<char>(count >> s));
    }
    std::filesystem::resize_file(bank, 200u << 20);  // sparse: zeros that take no disc space
    auto r = shell("ulimit -v 409600 && " + qvtool + " fat ls " + bank + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "error: OutOfMemory\n");
}
