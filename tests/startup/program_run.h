// Runs the built program in a child process, as the end-to-end tests do.
#pragma once
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace program_run {

// Runs the built program with its standard streams in files.
struct Outcome {
    int status = -1;
    std::string out, err;
};
// `closed_stream` (1 or 2), when given, is a pipe whose reader has gone, with SIGPIPE at its default.
// With a `display` the program gets it in place of SDL's dummy video driver, and no sound device.
inline Outcome runProgram(const std::filesystem::path& cwd, std::vector<std::string> args, int closed_stream = 0,
                   const char* display = nullptr) {
    const std::filesystem::path out = cwd / ".out", err = cwd / ".err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(120);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (closed_stream != 0) {
            int fds[2];
            if (::pipe(fds) != 0) ::_exit(122);
            ::close(fds[0]);
            ::dup2(fds[1], closed_stream);
            ::signal(SIGPIPE, SIG_DFL);
        }
        std::vector<char*> argv{const_cast<char*>(OBRYNTH_PROGRAM)};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        char no_color[] = "NO_COLOR=1";
        char dummy_video[] = "SDL_VIDEODRIVER=dummy";  // no display: the window phase ends the run
        char dummy_audio[] = "SDL_AUDIODRIVER=dummy";
        std::vector<char*> env{no_color, dummy_audio};
        if (display) {
            // The display's own settings (its address, its authority, the Vulkan drivers) go through.
            for (char** e = environ; *e != nullptr; ++e) {
                const std::string_view entry(*e);
                if (!entry.starts_with("SDL_") && !entry.starts_with("NO_COLOR=")) env.push_back(*e);
            }
        } else {
            env.push_back(dummy_video);
        }
        env.push_back(nullptr);
        ::execve(OBRYNTH_PROGRAM, argv.data(), env.data());
        ::_exit(121);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::readText(out), test_support::readText(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}

}  // namespace program_run
