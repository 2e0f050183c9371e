#include "formats/script_listing.h"

#include <fmt/format.h>

#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "formats/script_opcodes.h"

namespace formats {
namespace {

using Op = ScriptOpcode;

bool is(const ScriptInstruction& in, Op op) { return in.opcode == static_cast<std::uint8_t>(op); }

// Record n of a section when the section is present, lies inside the image and holds it.
std::optional<core::ByteSpan> recordOf(const MissionFile& mission, MissionSection section, std::size_t size, std::size_t n) {
    auto records = sectionRecords(mission, static_cast<std::size_t>(section), size);
    if (!records || n >= records->count) return std::nullopt;
    return records->record(n);
}

}  // namespace

std::string instructionByteColumn(const ScriptInstruction& in) {
    std::string column = fmt::format("{:02x}", in.opcode);
    for (std::uint8_t b : in.operands) {
        if (column.size() + 3 > 11) break;
        column += fmt::format(" {:02x}", b);
    }
    column.resize(11, ' ');
    return column;
}

void appendTextOperand(std::string& out, core::ByteSpan text) {
    bool printable = text.size() >= 2 && text.back() == 0;
    for (std::size_t i = 0; printable && i + 1 < text.size(); ++i) printable = text[i] >= 0x20 && text[i] <= 0x7E;
    if (printable) {
        out += "   \"";
        out += core::asText(text.first(text.size() - 1));
        out += '"';
        return;
    }
    out += "  ";
    for (std::uint8_t b : text) out += fmt::format(" {:02x}", b);
}

void appendTargets(std::string& out, const ScriptInstruction& in) {
    if (in.flow.kind == InstructionFlow::Kind::branch) {
        out += fmt::format("   -> {}", in.flow.target);
        if (in.flow.conditional) out += " if zero";
        return;
    }
    if (in.flow.kind != InstructionFlow::Kind::random) return;
    RandomTargets targets = in.flow.random;
    bool first = true;
    while (std::optional<std::uint64_t> t = nextRandomTarget(targets)) {
        out += first ? "   -> " : " | ";
        out += fmt::format("{}", *t);
        first = false;
    }
}

void writeOrderNumber(std::string& out, std::uint16_t order) { out += fmt::format("order {}", static_cast<std::int16_t>(order)); }

void writeOrderName(std::string& out, std::uint16_t order) {
    if (const std::optional<std::string_view> name = orderName(order)) out += *name;
    else writeOrderNumber(out, order);
}

void writeOrderNameAfter(std::string& out, std::uint16_t order) {
    out += "  ";
    writeOrderName(out, order);
}

std::optional<core::ByteSpan> appendNumericOperand(std::string& out, const MissionFile& mission, const ScriptInstruction& in,
                                                   PartNaming naming) {
    if (is(in, Op::push_component) || is(in, Op::push_component_alt)) {
        if (in.operands.size() != 2) return std::nullopt;
        const std::uint8_t ship = in.operands[0], component = in.operands[1];
        const std::optional<core::ByteSpan> record =
            mission.directory_count >= 4 ? recordOf(mission, MissionSection::ships, record_size::ship, ship) : std::nullopt;
        if (!record) {
            out += fmt::format("   {}, component {}", ship, component);
            return std::nullopt;
        }
        out += fmt::format("   {}  {}, component {}", ship, missionText(mission, fieldU16(*record, 4)), component);
        return record;
    }
    std::uint32_t v = 0;
    if (is(in, Op::push_ship_wide) && in.operands.size() == 2) v = (std::uint32_t{in.operands[0]} << 8) | in.operands[1];
    else if (in.operands.size() == 1) v = in.operands[0];
    else return std::nullopt;
    out += fmt::format("   {}", v);

    std::optional<core::ByteSpan> record;
    std::size_t name_at = 0;
    const bool names_part = is(in, Op::call_part) ||
                            (naming == PartNaming::debugger ? is(in, Op::spawn_part) : is(in, Op::call_part_b));
    if ((is(in, Op::push_global) || is(in, Op::select_global)) && mission.directory_count >= 3) {
        record = recordOf(mission, MissionSection::globals, record_size::global, v);
    } else if (names_part && mission.directory_count >= 9) {
        record = recordOf(mission, MissionSection::parts, record_size::part, v);
    } else if ((is(in, Op::push_ship) || is(in, Op::push_ship_wide)) && mission.directory_count >= 4) {
        record = recordOf(mission, MissionSection::ships, record_size::ship, v);
        name_at = 4;
    }
    if (record) {
        const std::string_view name = missionText(mission, fieldU16(*record, name_at));
        if (!name.empty()) out += fmt::format("  {}", name);
    }
    return std::nullopt;
}

void writeOperands(std::string& out, const MissionFile& mission, const ScriptInstruction& in) {
    (void)appendNumericOperand(out, mission, in, PartNaming::debugger);
}

void writeInstruction(std::string& out, const MissionFile& mission, const ScriptInstruction& in,
                           std::span<const std::uint32_t> constants) {
    out += fmt::format("{:>6}  {} ", in.offset, instructionByteColumn(in));
    const std::optional<std::string_view> name = opcodeName(in.opcode);
    out += name ? std::string(*name) : fmt::format("{}", in.opcode);
    switch (in.flow.kind) {
    case InstructionFlow::Kind::text:
        // The debugger shows a text of its NUL alone as an empty quoted text.
        if (in.flow.text.size() == 1 && in.flow.text[0] == 0) out += "   \"\"";
        else appendTextOperand(out, in.flow.text);
        return;
    case InstructionFlow::Kind::branch:
    case InstructionFlow::Kind::random: appendTargets(out, in); return;
    case InstructionFlow::Kind::end: return;
    case InstructionFlow::Kind::call: writeOperands(out, mission, in); return;
    case InstructionFlow::Kind::plain: break;
    }
    if (is(in, Op::push_constant) || is(in, Op::push_constant_wide)) {
        const std::size_t index = in.operands.size() == 2 ? (std::size_t{in.operands[0]} << 8) | in.operands[1]
                                                          : (in.operands.empty() ? 0 : in.operands[0]);
        if (index < constants.size()) out += fmt::format("   = {}", constants[index]);
        else out += "   (past the constants)";
        return;
    }
    if (is(in, Op::command)) {
        if (!in.operands.empty()) {
            if (std::optional<std::string_view> command = commandName(in.operands[0])) out += fmt::format("   {}", *command);
        }
        return;
    }
    writeOperands(out, mission, in);
}

}  // namespace formats
