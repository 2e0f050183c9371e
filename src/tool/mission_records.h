// The records of a compiled mission: each declaration becomes one fixed-size record of its section
// (globals, formations and their points, curves, flight groups, ships and markers, squads and their
// members, parts), triggers become trigger records, and every routine lands in the one script.
// The back end's steps fill `CompiledMission` in the driver's order.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "tool/mission_compile.h"

namespace tool {

struct CompiledMission {
    core::Bytes globals, ships, flight_groups, triggers, script, objects, parts, squads, squad_members, formations,
        formation_points, curves;
    std::vector<std::uint32_t> formation_first_points;    // by formation
    std::vector<std::optional<std::uint32_t>> part_code;  // each part's function node
    // Per trigger: its subject's object number, its condition and its code's function node.
    std::vector<std::optional<std::uint32_t>> trigger_subjects;
    std::vector<std::uint8_t> trigger_conditions;
    std::vector<std::optional<std::uint32_t>> trigger_code;
};

// A flight group counts its ships in one byte.
inline constexpr std::uint32_t flight_group_ship_limit = 255;

Result<void> compileGlobals(CompileContext& context, CompiledMission& mission);
Result<void> compileFormations(CompileContext& context, CompiledMission& mission);
Result<void> compileCurves(CompileContext& context, CompiledMission& mission);
Result<void> compileFlightGroups(CompileContext& context, CompiledMission& mission);
Result<void> compileShips(CompileContext& context, CompiledMission& mission);
// Each flight group's ship count and first ship in the ships-by-group list; more than 255 ships
// in one group are refused at its declaration.
Result<void> countFlightGroupShips(CompileContext& context, CompiledMission& mission);
Result<void> compileSquads(CompileContext& context, CompiledMission& mission);
Result<void> compileParts(CompileContext& context, CompiledMission& mission);

Result<void> compileTriggers(CompileContext& context, CompiledMission& mission);
// The triggers' routines in order of first use, then the parts' in declaration order.
Result<void> compileRoutines(CompileContext& context, CompiledMission& mission);
// Each object's run of triggers and the objects section.
Result<void> compileObjects(CompileContext& context, CompiledMission& mission);

// Every step from the globals to the file image.
Result<core::Bytes> compileMissionSource(CompileContext& context);
// The layout: the sections checked against their rooms, the command flags, the mission's own name
// and the image.
Result<core::Bytes> layOutMission(CompileContext& context, const CompiledMission& mission);

}  // namespace tool
