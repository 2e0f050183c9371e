#include "formats/script_analysis.h"

#include <algorithm>
#include <new>

#include "formats/script_opcodes.h"

namespace formats {
namespace {

std::uint64_t be16(core::ByteSpan b, std::size_t at) { return (std::uint64_t{b[at]} << 8) | b[at + 1]; }

}  // namespace

std::optional<std::uint64_t> nextRandomTarget(RandomTargets& t) {
    if (t.operands.size() < 3) return std::nullopt;
    const std::uint64_t arms = t.operands[0];
    if (t.next > arms) return std::nullopt;
    if (t.next == 0) {
        t.next = 1;
        return t.origin + be16(t.operands, 1);
    }
    if (t.operands.size() - 3 < 4 * arms) return std::nullopt;
    const std::uint64_t target = t.origin + be16(t.operands, 4 * t.next - 1);
    ++t.next;
    return target;
}

std::optional<ScriptInstruction> decodeInstruction(core::ByteSpan bytes, std::uint64_t limit, std::uint64_t offset) {
    limit = std::min<std::uint64_t>(limit, bytes.size());
    if (offset >= limit) return std::nullopt;
    const std::uint8_t opcode = bytes[offset];
    const ScriptOpcodeInfo* row = opcodeInfo(opcode);
    if (!row) return std::nullopt;
    const std::uint64_t first = offset + 1;
    std::uint64_t length = row->operand_bytes;
    if (row->operand_form == OperandForm::text) {
        if (first >= limit) return std::nullopt;
        length = bytes[first] == 0 ? 1 : bytes[first];
    } else if (opcode == static_cast<std::uint8_t>(ScriptOpcode::random_branch)) {
        if (limit - first < 3) return std::nullopt;
        length = 3 + 4 * std::uint64_t{bytes[first]};
    }
    if (length > limit - first) return std::nullopt;

    ScriptInstruction in;
    in.offset = offset;
    in.operands = bytes.subspan(first, length);
    in.opcode = opcode;
    switch (row->operand_form) {
    case OperandForm::plain: in.flow.kind = InstructionFlow::Kind::plain; break;
    case OperandForm::text:
        in.flow.kind = InstructionFlow::Kind::text;
        in.flow.text = in.operands.subspan(1);
        break;
    case OperandForm::branch:
        in.flow.kind = InstructionFlow::Kind::branch;
        in.flow.target = first + be16(in.operands, 0);
        in.flow.conditional = (row->goes_on & 1) != 0;
        break;
    case OperandForm::control:
        switch (static_cast<ScriptOpcode>(opcode)) {
        case ScriptOpcode::call_part:
        case ScriptOpcode::call_part_b: in.flow.kind = InstructionFlow::Kind::call; break;
        case ScriptOpcode::random_branch:
            in.flow.kind = InstructionFlow::Kind::random;
            in.flow.random = RandomTargets{offset, in.operands, 0};
            break;
        default: in.flow.kind = InstructionFlow::Kind::end; break;
        }
        break;
    }
    return in;
}

std::optional<BlockBody> blockBody(core::ByteSpan script, std::uint64_t start) {
    if (start >= script.size() || script.size() - start < 2) return std::nullopt;
    const std::uint64_t size = *core::readU16le(script, start);
    if (size < 3) return std::nullopt;
    const std::uint64_t body_start = start + 2;
    return BlockBody{body_start, body_start + std::min<std::uint64_t>(size - 2, script.size() - body_start)};
}

Result<std::optional<ScriptAnalysis>> analyseMissionScript(core::ByteSpan script, std::uint64_t start) try {
    const std::optional<BlockBody> body = blockBody(script, start);
    if (!body) return std::optional<ScriptAnalysis>{};
    ScriptAnalysis result;
    std::vector<std::uint8_t> reached(body->end - body->start, 0);
    std::vector<std::uint64_t> worklist{body->start};
    // Targets outside the body or already decoded would be dropped when taken; leaving them off
    // keeps the worklist small even for crafted code full of random_branch arms.
    auto visit = [&](std::uint64_t target) {
        if (target >= body->start && target < body->end && !reached[target - body->start]) worklist.push_back(target);
    };
    while (!worklist.empty()) {
        std::uint64_t at = worklist.back();
        worklist.pop_back();
        // Fall-through goes straight on; only branch targets pass through the worklist.
        while (at >= body->start && at < body->end && !reached[at - body->start]) {
            std::optional<ScriptInstruction> in = decodeInstruction(script, body->end, at);
            if (!in) {
                result.undecodable = true;
                break;
            }
            reached[at - body->start] = 1;
            const InstructionFlow& flow = in->flow;
            const std::uint64_t next = in->end();
            result.instructions.push_back(*in);
            if (flow.kind == InstructionFlow::Kind::branch) {
                visit(flow.target);
                if (!flow.conditional) break;
            } else if (flow.kind == InstructionFlow::Kind::random) {
                RandomTargets targets = flow.random;
                while (std::optional<std::uint64_t> t = nextRandomTarget(targets)) visit(*t);
                break;
            } else if (flow.kind == InstructionFlow::Kind::end) {
                break;
            }
            at = next;
        }
    }
    std::sort(result.instructions.begin(), result.instructions.end(),
              [](const ScriptInstruction& a, const ScriptInstruction& b) { return a.offset < b.offset; });
    std::uint64_t covered = 0;
    bool overlapping = false;
    for (std::size_t i = 0; i < result.instructions.size(); ++i) {
        covered += 1 + result.instructions[i].operands.size();
        if (i > 0 && result.instructions[i].offset < result.instructions[i - 1].end()) overlapping = true;
    }
    const std::uint64_t length = body->end - body->start;
    if (covered > length) result.unreached_bytes = covered - length;
    else if (length - covered >= 4) result.unreached_bytes = length - covered;
    // A branch into another instruction's operands never leaves a clean routine, whatever the
    // byte count says.
    if (overlapping && result.unreached_bytes == 0) result.unreached_bytes = std::max<std::uint64_t>(length - std::min(covered, length), 1);
    return std::optional<ScriptAnalysis>{std::move(result)};
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<RoutineWalk> walkScriptBlocks(core::ByteSpan bytes, std::uint64_t block_offset) {
    RoutineWalk walk;
    OBR_TRY(std::optional<ScriptAnalysis> analysis, analyseMissionScript(bytes, block_offset));
    if (!analysis) return walk;
    walk.instructions = std::move(analysis->instructions);
    walk.unreached_bytes = analysis->unreached_bytes;
    walk.bad_code = analysis->undecodable;
    walk.present = true;
    return walk;
}

std::vector<std::uint32_t> routineConstants(core::ByteSpan bytes, std::uint64_t block_offset, std::uint64_t extent) {
    std::vector<std::uint32_t> constants;
    const std::optional<BlockBody> body = blockBody(bytes, block_offset);
    if (!body) return constants;
    const std::uint64_t extent_end = extent >= bytes.size() - block_offset ? bytes.size() : block_offset + extent;
    if (extent_end <= body->end || extent_end - body->end < 4) return constants;
    const std::uint64_t count = (extent_end - body->end) / 4;
    constants.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) constants.push_back(*core::readU32le(bytes, body->end + 4 * i));
    return constants;
}

}  // namespace formats
