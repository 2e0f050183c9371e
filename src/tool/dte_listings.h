// The listings of a mission file that the dte commands print, and that the sibling games'
// mission commands share: parts, triggers and the disassembled script, plus the small writers of
// section names. Each checks the sections it reads before its first line (Truncated), writes
// plain text to the output writer and stops at the writer's first failure.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {
struct MissionFile;
struct ScriptAnalysis;
struct ScriptInstruction;
struct ShpModel;
}  // namespace formats

namespace tool {

class OutputWriter;
class ShipTypeModels;

// The folder that holds an input file, with its regular files' names by lower-cased name (two
// names differing only in case: the one listed last wins), and the models read from it by
// lower-cased name (null: the folder has no such file), which loadMountedModel fills.
struct InputFolder {
    std::string path;
    std::unordered_map<std::string, std::string> names;
    std::unordered_map<std::string, std::shared_ptr<const formats::ShpModel>> models;
};
Result<InputFolder> listInputFolder(std::string_view input_path);

// What naming a ship's component takes: the mission's folder, where the ships' models are read
// and kept, and the ship types' model files.
struct ComponentNaming {
    InputFolder& folder;
    const ShipTypeModels& ship_types;
};

// The component `component` of the ship whose 76-byte record is given, as its model names it:
// ` "name"`, with ` on <model file>` for a part of a mounted model, or ` out of range: <model
// file> lists <count>`. Nothing when the ship's type has no model, the folder has no such file
// or the model does not read.
void describeComponent(const ComponentNaming& naming, OutputWriter& out, core::ByteSpan ship_record, std::uint8_t component);

Result<void> listMissionParts(OutputWriter& out, const formats::MissionFile& mission);
Result<void> listMissionTriggers(OutputWriter& out, const formats::MissionFile& mission, const ComponentNaming* naming);

// The operand text of a plain or call instruction that carries a number: the number, the name of
// the global, part or ship it names, or a ship and its component.
void writeNumericOperand(OutputWriter& out, const formats::MissionFile& mission, const formats::ScriptInstruction& in,
                         const ComponentNaming* components);

// How command bytes are named: the game's catalogue, a sibling game's list, or not at all.
struct CommandNaming {
    enum class Kind : std::uint8_t { catalogue, list, none };
    Kind kind = Kind::catalogue;
    std::span<const std::string_view> names;  // list
};

Result<void> listMissionScript(OutputWriter& out, const formats::MissionFile& mission, const ComponentNaming* components,
                               const CommandNaming& naming);
// One line per reached instruction of an analysed routine, with gap lines between them.
Result<void> disassembleScript(OutputWriter& out, const formats::MissionFile& mission, const formats::ScriptAnalysis& analysis,
                               std::span<const std::uint32_t> constants, const CommandNaming& naming,
                               const ComponentNaming* components);

// With bit 0 of `flag`: ", Orvessa's " and the section's name; then a newline.
void writeSectionName(OutputWriter& out, std::uint8_t section, std::uint8_t flag);
// "section " and the index.
void writeSectionNumber(OutputWriter& out, std::uint8_t section);

}  // namespace tool
