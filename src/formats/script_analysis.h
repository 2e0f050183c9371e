// Decoding the mission script: one instruction at an offset, and the analysis of one routine's
// block, which follows every path the machine could take from the block's first code byte and
// gives the instructions it reaches. Texts inside instructions, random_branch arms and bytes no
// path reaches are therefore never read as code. Nothing here reads at or past the limit it is
// given; walks are bounded by one mark per code byte. Decoded instructions and analyses view the
// bytes they were handed (operands, texts, random_branch arms) rather than copy them: keep those
// bytes alive, unmoved, for as long as the result is read.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

// The targets of a random_branch, handed out one by one: the default first, then the arms.
struct RandomTargets {
    std::uint64_t origin = 0;  // the random_branch's own offset; targets count from it
    core::ByteSpan operands;   // count byte, default distance, then 4-byte arms
    std::uint64_t next = 0;
};
// The next target, or none when all were handed out or the operands are too short for them.
std::optional<std::uint64_t> nextRandomTarget(RandomTargets& targets);

// How control leaves an instruction.
struct InstructionFlow {
    enum class Kind : std::uint8_t { plain, text, branch, random, call, end };
    Kind kind = Kind::plain;
    core::ByteSpan text;          // text: the operand bytes after the length byte
    std::uint64_t target = 0;     // branch
    bool conditional = false;     // branch: may also go on with the next instruction
    RandomTargets random;         // random
};

struct ScriptInstruction {
    std::uint64_t offset = 0;  // of the opcode byte, in the bytes the decoder was handed
    core::ByteSpan operands;   // the bytes after the opcode
    InstructionFlow flow;
    std::uint8_t opcode = 0;
    std::uint64_t end() const { return offset + 1 + operands.size(); }
};

// The engine's name for a decoded instruction.
using DecodedInstruction = ScriptInstruction;

// The instruction whose opcode is at `offset`; none at or past `limit`, for a byte that is no
// opcode, or for an instruction that does not end at or before `limit`.
std::optional<ScriptInstruction> decodeInstruction(core::ByteSpan bytes, std::uint64_t limit, std::uint64_t offset);

struct ScriptAnalysis {
    std::vector<ScriptInstruction> instructions;  // ascending by offset, each offset once
    // Body bytes no reached instruction covers, 0 when below 4 (a block's padding). Overlapping
    // instructions (a branch into another's operands) leave a non-zero count, so such a routine
    // never counts as clean.
    std::uint64_t unreached_bytes = 0;
    bool undecodable = false;  // some path reached a byte that does not decode
};

// The body of the block at `start`: its first code byte and its end, cut at the end of `script`;
// none when fewer than 2 bytes remain at `start` or the size word is below 3.
struct BlockBody {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
std::optional<BlockBody> blockBody(core::ByteSpan script, std::uint64_t start);

// Analyses the block at `start` of `script` (the script section); none when there is no block.
// OutOfMemory when the working storage cannot be had. The instructions view `script`.
Result<std::optional<ScriptAnalysis>> analyseMissionScript(core::ByteSpan script, std::uint64_t start);

// The same walk with the engine's summary: `present` is false where the analysis gives none.
// The instructions view `bytes`.
struct RoutineWalk {
    std::vector<ScriptInstruction> instructions;
    std::uint64_t unreached_bytes = 0;
    bool bad_code = false;
    bool present = false;
};
Result<RoutineWalk> walkScriptBlocks(core::ByteSpan bytes, std::uint64_t block_offset);

// The routine's 32-bit constants: from the end of its block's code to the end of its extent
// (bounded by the bytes), in whole words; empty when the block has no code.
std::vector<std::uint32_t> routineConstants(core::ByteSpan bytes, std::uint64_t block_offset, std::uint64_t extent);

}  // namespace formats
