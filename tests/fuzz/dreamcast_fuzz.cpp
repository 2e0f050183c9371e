// Reads any bytes as the console edition's text table and as its texture cache, as `dreamcast
// text` and `dreamcast textures` list them; each input is written to one temporary file first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/file_io.h"
#include "tool/command_line.h"
#include "tool/commands.h"
#include "tool/context.h"

namespace {

const std::string& inputPath() {
    static const std::string path = [] {
        std::string p = "/tmp/obr_dreamcast_fuzz_" + std::to_string(::getpid()) + ".dat";
        std::atexit([] { std::remove(inputPath().c_str()); });
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = inputPath();
    if (!core::writeFileAtomically(path, core::ByteSpan(data, size))) __builtin_trap();
    std::string out_text, err_text;
    tool::OutputWriter out = tool::OutputWriter::toString(&out_text);
    tool::OutputWriter err = tool::OutputWriter::toString(&err_text);
    const tool::ToolContext ctx{out, err};
    tool::DreamcastCommand text;
    text.sub = tool::DreamcastCommand::Sub::text;
    text.table = path;
    (void)tool::runDreamcastCommand(text, ctx);
    out_text.clear();
    tool::DreamcastCommand textures;
    textures.sub = tool::DreamcastCommand::Sub::textures;
    textures.cache = path;
    (void)tool::runDreamcastCommand(textures, ctx);
    return 0;
}
