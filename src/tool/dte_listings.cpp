#include "tool/dte_listings.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "formats/script_listing.h"
#include "formats/script_opcodes.h"
#include "formats/shp.h"
#include "tool/context.h"
#include "tool/listing.h"
#include "tool/mounted_models.h"
#include "tool/ship_type_models.h"

namespace tool {
namespace {

using formats::MissionFile;
using formats::MissionSection;
using formats::ScriptInstruction;
using formats::ScriptOpcode;
using formats::SectionRecords;
namespace record_size = formats::record_size;

constexpr std::size_t sectionIndex(MissionSection s) { return static_cast<std::size_t>(s); }

// The records of a section the listing reads when the directory reaches it; empty otherwise.
Result<SectionRecords> recordsIfListed(const MissionFile& mission, MissionSection section, std::size_t size) {
    if (mission.directory_count <= sectionIndex(section)) return SectionRecords{{}, 0, 0, size};
    return formats::sectionRecords(mission, sectionIndex(section), size);
}

bool is(const ScriptInstruction& in, ScriptOpcode op) { return in.opcode == static_cast<std::uint8_t>(op); }

}  // namespace

Result<InputFolder> listInputFolder(std::string_view input_path) {
    namespace fs = std::filesystem;
    InputFolder folder;
    const std::size_t cut = input_path.find_last_of('/');
    folder.path = cut == std::string_view::npos ? "." : std::string(input_path.substr(0, cut == 0 ? 1 : cut));
    std::error_code ec;
    fs::directory_iterator it(folder.path, ec);
    if (ec) return Error::FileNotFound;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return Error::ReadFailed;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec) || it->is_symlink(kind_ec)) continue;
        std::string name = it->path().filename().string();
        std::string lower = name;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        folder.names[lower] = std::move(name);
    }
    if (ec) return Error::ReadFailed;
    return folder;
}

void describeComponent(const ComponentNaming& naming, OutputWriter& out, core::ByteSpan ship_record, std::uint8_t component) {
    const std::optional<std::string_view> model_file = naming.ship_types.modelFile(formats::fieldU16(ship_record, 24));
    if (!model_file) return;
    const Result<const formats::ShpModel*> model = loadMountedModel(naming.folder, *model_file);
    if (!model || !*model) return;
    const Result<std::vector<ModelComponent>> components = collectModelComponents(**model, *model_file, naming.folder);
    if (!components) return;
    if (component >= components->size()) {
        out.print(" out of range: {} lists {}", *model_file, components->size());
        return;
    }
    const ModelComponent& c = (*components)[component];
    std::string_view name = c.part->name();
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    out.print(" \"{}\"", name);
    if (c.depth > 0) out.print(" on {}", c.model_name);
}

void writeSectionName(OutputWriter& out, std::uint8_t section, std::uint8_t flag) {
    if (flag & 1) {
        const std::optional<std::string_view> name = formats::missionSectionName(section);
        out.put(", Orvessa's ");
        out.put(name ? std::string(*name) : fmt::format("{}", section));
    }
    out.put("\n");
}

void writeSectionNumber(OutputWriter& out, std::uint8_t section) { out.print("section {}", section); }

Result<void> listMissionParts(OutputWriter& out, const MissionFile& mission) {
    core::ByteSpan script;
    SectionRecords parts;
    if (mission.directory_count >= 7) {
        OBR_TRY(SectionRecords s, formats::sectionRecords(mission, sectionIndex(MissionSection::script), 2));
        script = s.bytes;
    }
    if (mission.directory_count >= 9) {
        OBR_TRY(parts, formats::sectionRecords(mission, sectionIndex(MissionSection::parts), record_size::part));
    }
    out.print("{} over {} of script\n\n", countNoun(parts.count, "part", "parts"), countNoun(script.size(), "byte", "bytes"));
    out.put("  #  offset  bytes  args  block  name\n");
    std::uint64_t clean = 0, blocks = 0;
    for (std::size_t i = 0; i < parts.count; ++i) {
        const core::ByteSpan r = parts.record(i);
        const std::uint16_t start = formats::fieldU16(r, 10);
        out.print("{:>3}  ", i);
        if (start == 0xFFFF) {
            out.print("{:>6}  {:>5}  {:>4}  {:>5}  ", "-", "-", "-", "-");
        } else {
            const std::uint64_t at = std::uint64_t{start} * 2;
            OBR_TRY(const std::optional<formats::ScriptAnalysis> analysis, formats::analyseMissionScript(script, at));
            const std::optional<formats::BlockBody> body = formats::blockBody(script, at);
            const std::uint64_t block = body ? formats::fieldU16(script, at) : 0;
            out.print("{:>6}  {:>5}  {:>4}  {:>5}  ", at, std::uint64_t{formats::fieldU16(r, 16)} * 2, formats::fieldU8(r, 13), block);
            ++blocks;
            if (analysis && !analysis->undecodable && analysis->unreached_bytes == 0) ++clean;
        }
        out.put(formats::missionText(mission, formats::fieldU16(r, 0)));
        if (formats::fieldU8(r, 12) & 1) out.put("  (runs at start)");
        out.put("\n");
        OBR_TRY_VOID(out.status());
    }
    out.print("\n{} of {} entry blocks decode cleanly\n", clean, blocks);
    return out.status();
}

namespace {

constexpr std::string_view objectKindName(std::uint8_t kind) {
    switch (kind) {
    case 0: return "ship";
    case 1: return "flight_group";
    case 2: return "squad";
    default: return {};
    }
}

// One event value of a trigger row as "label=value"; Truncated when a flight-group or squad
// section it reaches runs past the image.
Result<std::string> eventValueText(const MissionFile& mission, const SectionRecords& ships, const formats::CommandParameter& p,
                                   std::uint32_t v) {
    std::string text = fmt::format("{}=", p.label);
    const std::uint32_t kind = p.kind & 0xFFFFFFFF;
    const std::uint32_t n = v & 0xFFFF;
    if (kind & formats::parameter_kind::number) return text + fmt::format("{}", v);
    if ((kind & formats::parameter_kind::ship) && (v & 0x2000)) return text + "any ship";
    switch ((v >> 16) & 0xFF) {
    case 0:
        if (n < ships.count) {
            const core::ByteSpan ship = ships.record(n);
            return text + fmt::format("ship {} {}", formats::fieldU32(ship, 0), formats::missionText(mission, formats::fieldU16(ship, 4)));
        }
        return text + fmt::format("ship #{}, out of range", n);
    case 1: {
        OBR_TRY(SectionRecords groups, recordsIfListed(mission, MissionSection::flight_groups, record_size::flight_group));
        if (n < groups.count) return text + fmt::format("flight_group {}", formats::fieldU16(groups.record(n), 0));
        return text + fmt::format("flight group #{}, out of range", n);
    }
    case 22: {
        OBR_TRY(SectionRecords squads, recordsIfListed(mission, MissionSection::squads, record_size::squad));
        if (n < squads.count) return text + fmt::format("squad {}", formats::fieldU16(squads.record(n), 0));
        return text + fmt::format("squad #{}, out of range", n);
    }
    default: return text + fmt::format("0x{:08X}", v);
    }
}

}  // namespace

Result<void> listMissionTriggers(OutputWriter& out, const MissionFile& mission, const ComponentNaming* naming) {
    OBR_TRY(std::vector<formats::TriggerOwner> owners, formats::bindTriggers(mission));
    OBR_TRY(SectionRecords objects, recordsIfListed(mission, MissionSection::objects, record_size::object));
    OBR_TRY(SectionRecords ships, recordsIfListed(mission, MissionSection::ships, record_size::ship));
    OBR_TRY(SectionRecords triggers, recordsIfListed(mission, MissionSection::triggers, record_size::trigger));
    out.put("index  condition                   component  repeat   start  block  subject\n");
    static constexpr std::string_view repeats[] = {"once", "always", "counted"};
    for (std::size_t i = 0; i < triggers.count; ++i) {
        const core::ByteSpan t = triggers.record(i);
        const std::uint8_t condition = formats::fieldU8(t, 0);
        const std::uint8_t component = formats::fieldU8(t, 21);
        const std::uint8_t repeat = formats::fieldU8(t, 1);
        const std::uint16_t block = formats::fieldU16(t, 2);
        const formats::ConditionInfo* info = formats::conditionInfo(condition);
        out.print("{:>5}  {:<26}  {:>9}  {:<7}  {:<5}  {:>5}  ", i, info ? std::string(info->name) : fmt::format("{}", condition),
                  component == 255 ? std::string("-") : fmt::format("{}", component),
                  repeat < 3 ? std::string(repeats[repeat]) : fmt::format("{}", repeat),
                  formats::fieldU8(t, 22) == 0 ? "now" : "later",
                  block == 0xFFFF ? std::string("-") : fmt::format("{}", std::uint32_t{block} * 2));
        if (i >= owners.size() || !owners[i].owned) {
            out.put("none, so it never fires\n");
            OBR_TRY_VOID(out.status());
            continue;
        }
        const std::uint16_t o = owners[i].object;
        const std::uint8_t kind = formats::fieldU8(objects.record(o), 0);
        const std::string_view kind_name = objectKindName(kind);
        out.print("{} {}", kind_name.empty() ? fmt::format("{}", kind) : std::string(kind_name), o);
        if (kind == 0) {
            for (std::size_t s = 0; s < ships.count; ++s) {
                const core::ByteSpan ship = ships.record(s);
                if (formats::fieldU32(ship, 0) != o) continue;
                out.print("  {}", formats::missionText(mission, formats::fieldU16(ship, 4)));
                if (component != 255) {
                    out.put(", component");
                    if (naming) describeComponent(*naming, out, ship, component);
                }
                break;
            }
        }
        if (info) {
            bool first = true;
            for (std::size_t j = 0; j < info->event_values.size() && j < 5; ++j) {
                const std::uint32_t v = formats::fieldU32(t, 28 + 4 * j);
                if ((v & 0xFFFF) == 0xFFFF) continue;
                out.put(first ? "  " : ", ");
                first = false;
                OBR_TRY(std::string text, eventValueText(mission, ships, info->event_values[j], v));
                out.put(text);
            }
        }
        out.put("\n");
        OBR_TRY_VOID(out.status());
    }
    return out.status();
}

namespace {

// Every push but push_array can feed a command's parameter.
bool isArgumentPush(std::uint8_t opcode) {
    return (opcode >= 39 && opcode <= 50) || opcode == 68 || opcode == 71 || opcode == 72 || opcode == 73 || opcode == 75 ||
           opcode == 76 || opcode == 82 || opcode == 84 || opcode == 85;
}

// Names the order that the push at position i feeds to a command's "AI Mode" parameter.
void writeOrderAnnotation(OutputWriter& out, std::span<const ScriptInstruction> list, std::size_t i,
                          std::span<const std::uint32_t> constants) {
    if (!isArgumentPush(list[i].opcode)) return;
    std::size_t j = i + 1;
    while (j < list.size() && isArgumentPush(list[j].opcode) && list[j].offset == list[j - 1].end()) ++j;
    if (j >= list.size()) return;
    const ScriptInstruction& command = list[j];
    if (!is(command, ScriptOpcode::command) || command.offset != list[j - 1].end() || command.operands.empty()) return;
    const formats::MissionCommandInfo* info = formats::commandInfo(command.operands[0]);
    if (!info) return;
    const std::size_t n = info->parameter_count;
    if (j - i > n || j < n) return;
    const std::size_t first = j - n;
    for (std::size_t k = first; k <= i; ++k) {
        if (!isArgumentPush(list[k].opcode) || list[k].end() != list[k + 1].offset) return;
    }
    const std::size_t argument = i - first;
    if (argument >= info->parameters.size()) return;
    const formats::CommandParameter& p = info->parameters[argument];
    if ((p.kind & 0x284000) != 0x80000 || p.label != "AI Mode") return;
    const ScriptInstruction& push = list[i];
    std::uint64_t value = 0;
    if (is(push, ScriptOpcode::push_constant) || is(push, ScriptOpcode::push_constant_wide)) {
        const std::size_t index = push.operands.size() == 2 ? (std::size_t{push.operands[0]} << 8) | push.operands[1]
                                                            : (push.operands.empty() ? constants.size() : push.operands[0]);
        if (index >= constants.size()) return;
        value = constants[index];
    } else if ((is(push, ScriptOpcode::push_byte) || is(push, ScriptOpcode::push_byte_alt)) && push.operands.size() == 1) {
        value = push.operands[0];
    } else {
        return;
    }
    if (value >= 0x8000) return;
    const std::optional<formats::OrderDisplay> display = formats::orderDisplayName(static_cast<std::uint16_t>(value));
    if (!display) return;
    if (display->name.empty()) {
        std::string text;
        formats::writeOrderNameAfter(text, static_cast<std::uint16_t>(value));
        out.put(text);
        return;
    }
    out.print("  {}", display->name);
}

}  // namespace

void writeNumericOperand(OutputWriter& out, const MissionFile& mission, const ScriptInstruction& in, const ComponentNaming* components) {
    std::string text;
    const std::optional<core::ByteSpan> ship = formats::appendNumericOperand(text, mission, in, formats::PartNaming::listing);
    out.put(text);
    if (ship && components) describeComponent(*components, out, *ship, in.operands[1]);
}

Result<void> disassembleScript(OutputWriter& out, const MissionFile& mission, const formats::ScriptAnalysis& analysis,
                               std::span<const std::uint32_t> constants, const CommandNaming& naming,
                               const ComponentNaming* components) {
    const std::span<const ScriptInstruction> list = analysis.instructions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ScriptInstruction& in = list[i];
        if (i > 0 && in.offset > list[i - 1].end()) {
            out.print("  {:>6}  ... {} bytes not reached\n", list[i - 1].end(), in.offset - list[i - 1].end());
        }
        std::string line = fmt::format("  {:>6}  {} ", in.offset, formats::instructionByteColumn(in));
        const std::optional<std::string_view> name = formats::opcodeName(in.opcode);
        line += name ? std::string(*name) : fmt::format("{}", in.opcode);
        switch (in.flow.kind) {
        case formats::InstructionFlow::Kind::text: formats::appendTextOperand(line, in.flow.text); break;
        case formats::InstructionFlow::Kind::branch:
        case formats::InstructionFlow::Kind::random: formats::appendTargets(line, in); break;
        case formats::InstructionFlow::Kind::end: break;
        case formats::InstructionFlow::Kind::call:
        case formats::InstructionFlow::Kind::plain:
            if (is(in, ScriptOpcode::push_constant) || is(in, ScriptOpcode::push_constant_wide)) {
                const std::size_t index = in.operands.size() == 2 ? (std::size_t{in.operands[0]} << 8) | in.operands[1] : in.operands[0];
                line += index < constants.size() ? fmt::format("   = {}", constants[index]) : std::string("   (past the constants)");
            } else if (is(in, ScriptOpcode::command)) {
                const std::uint8_t c = in.operands[0];
                if (naming.kind == CommandNaming::Kind::catalogue) {
                    if (std::optional<std::string_view> command = formats::commandName(c)) line += fmt::format("   {}", *command);
                } else if (naming.kind == CommandNaming::Kind::list && c < naming.names.size()) {
                    line += fmt::format("   {}", naming.names[c]);
                } else {
                    line += fmt::format("   0x{:02X}", c);
                }
            } else {
                out.put(line);
                line.clear();
                writeNumericOperand(out, mission, in, components);
            }
            break;
        }
        out.put(line);
        if (naming.kind == CommandNaming::Kind::catalogue) writeOrderAnnotation(out, list, i, constants);
        out.put("\n");
        OBR_TRY_VOID(out.status());
    }
    if (analysis.undecodable) out.put("  a reached byte is not an opcode\n");
    return out.status();
}

Result<void> listMissionScript(OutputWriter& out, const MissionFile& mission, const ComponentNaming* components,
                               const CommandNaming& naming) {
    core::ByteSpan script;
    if (mission.directory_count >= 7) {
        OBR_TRY(SectionRecords s, formats::sectionRecords(mission, sectionIndex(MissionSection::script), 2));
        script = s.bytes;
    }
    if (mission.directory_count >= 9) {
        OBR_TRY_VOID(formats::sectionRecords(mission, sectionIndex(MissionSection::parts), record_size::part));
    }
    OBR_TRY(std::vector<formats::ScriptRoutine> routines, formats::indexMissionSections(mission));
    out.print("{} of script in {}\n", countNoun(script.size(), "byte", "bytes"), countNoun(routines.size(), "routine", "routines"));
    for (const formats::ScriptRoutine& routine : routines) {
        out.print("\n{} to {}: ", routine.start, routine.start + routine.length);
        if (routine.owner == formats::ScriptRoutine::Owner::part) {
            out.print("part {}", routine.part);
            OBR_TRY(SectionRecords parts, recordsIfListed(mission, MissionSection::parts, record_size::part));
            if (routine.part < parts.count) {
                const std::string_view name = formats::missionText(mission, formats::fieldU16(parts.record(routine.part), 0));
                if (!name.empty()) out.print(", {}", name);
            }
        } else {
            out.put(routine.triggers.size() == 1 ? "trigger" : "triggers");
            for (std::size_t k = 0; k < routine.triggers.size(); ++k) out.print("{}{}", k == 0 ? " " : ", ", routine.triggers[k]);
        }
        out.put("\n");
        OBR_TRY(const std::optional<formats::ScriptAnalysis> analysis, formats::analyseMissionScript(script, routine.start));
        if (!analysis) {
            out.put("  no block here\n");
            OBR_TRY_VOID(out.status());
            continue;
        }
        const std::vector<std::uint32_t> constants = formats::routineConstants(script, routine.start, routine.length);
        OBR_TRY_VOID(disassembleScript(out, mission, *analysis, constants, naming, components));
        if (!constants.empty()) {
            out.put("  constants:");
            for (std::uint32_t c : constants) out.print(" {}", c);
            out.put("\n");
        }
        OBR_TRY_VOID(out.status());
    }
    return out.status();
}

}  // namespace tool
