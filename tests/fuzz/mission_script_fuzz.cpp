// Reads any bytes as a script section holding one routine block at its start: the walk, the
// constants and the statement decoder, with every instruction decoded on its own as well.
#include <cstddef>
#include <cstdint>

#include "formats/script_analysis.h"
#include "formats/script_statements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan script(data, size);
    for (std::uint64_t offset = 0; offset < size; ++offset) (void)formats::decodeInstruction(script, size, offset);
    const formats::RoutineWalk walk = formats::walkScriptBlocks(script, 0).valueOr(formats::RoutineWalk{});
    (void)formats::routineConstants(script, 0, size);
    if (!walk.present) return 0;
    formats::StatementDecoder decoder = formats::statementDecoder(script, 0, walk.instructions);
    (void)formats::decodeStatements(decoder, UINT64_MAX);
    return 0;
}
