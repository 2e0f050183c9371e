#include "tool/tool.h"

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tool/command_line.h"
#include "tool/commands.h"
#include "tool/context.h"

namespace tool {
namespace {

void reportError(OutputWriter& err, Error e, bool colour) {
    if (colour) err.print("\x1b[1;31merror\x1b[0m\x1b[1;2m: \x1b[0m{}\n", errorName(e));
    else err.print("error: {}\n", errorName(e));
}

bool stderrShowsColour(const OutputWriter& err) {
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour && *no_colour) return false;
    const char* force = std::getenv("CLICOLOR_FORCE");
    if (force && *force && std::string_view(force) != "0") return true;
    const char* term = std::getenv("TERM");
    if (term && std::string_view(term) == "dumb") return false;
    return err.isTerminal();
}

}  // namespace

std::uint8_t toolMain(std::span<const std::string_view> words, OutputWriter& out, OutputWriter& err, bool colour) {
    auto command = parseToolCommand(words);
    if (!command) {
        err.put(usageText());
        (void)err.flush();
        return 2;
    }
    // Commands turn the allocations they size from a file into OutOfMemory themselves; one that
    // fails anywhere else ends the command the same way rather than aborting the tool.
    Result<void> ran;
    try {
        ran = runCommand(*command, ToolContext{out, err});
    } catch (const std::bad_alloc&) {
        ran = Error::OutOfMemory;
    }
    Result<void> flushed = out.flush();
    std::uint8_t status = 0;
    if (!ran || !flushed) {
        Error e = !ran ? ran.error() : flushed.error();
        status = 1;
        if (e == Error::WriteFailed && out.recordedError()) {
            if (*out.recordedError() == Error::BrokenPipe) e = Error::Reported, status = 0;
            else e = *out.recordedError();
        }
        if (e != Error::Reported) reportError(err, e, colour);
    }
    (void)err.flush();
    return status;
}

int toolProcessMain(int argc, char** argv) {
    // A reader that goes away shows up as EPIPE on write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    OutputWriter out = OutputWriter::toDescriptor(1, 4096);
    OutputWriter err = OutputWriter::toDescriptor(2, 4096);
    bool colour = stderrShowsColour(err);
    return toolMain(words, out, err, colour);
}

}  // namespace tool
