// Reads any bytes as a disc image, as `cd info`, `cd ls` and `varn ls` read one: the image is a
// file to them, so each input is written to one temporary file first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/file_io.h"
#include "tool/command_line.h"
#include "tool/commands.h"
#include "tool/context.h"

namespace {

const std::string& imagePath() {
    static const std::string path = [] {
        std::string p = "/tmp/obr_disc_image_fuzz_" + std::to_string(::getpid()) + ".img";
        std::atexit([] { std::remove(imagePath().c_str()); });
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = imagePath();
    if (!core::writeFileAtomically(path, core::ByteSpan(data, size))) __builtin_trap();
    std::string out_text, err_text;
    tool::OutputWriter out = tool::OutputWriter::toString(&out_text);
    tool::OutputWriter err = tool::OutputWriter::toString(&err_text);
    const tool::ToolContext ctx{out, err};
    for (const auto sub : {tool::CdCommand::Sub::info, tool::CdCommand::Sub::ls}) {
        tool::CdCommand c;
        c.sub = sub;
        c.image = path;
        (void)tool::runCdCommand(c, ctx);
        out_text.clear();
    }
    (void)tool::runVarnCommand(ctx, path, std::nullopt);
    return 0;
}
