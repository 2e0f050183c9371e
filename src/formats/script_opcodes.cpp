#include "formats/script_opcodes.h"

#include <array>

namespace formats {
namespace {

constexpr std::array<ScriptOpcodeInfo, 71> opcode_rows = {{
    {2, "equal", 0, OperandForm::plain, 1, false},
    {3, "not_equal", 0, OperandForm::plain, 1, false},
    {4, "greater", 0, OperandForm::plain, 1, false},
    {5, "greater_equal", 0, OperandForm::plain, 1, false},
    {6, "less", 0, OperandForm::plain, 1, false},
    {7, "less_equal", 0, OperandForm::plain, 1, false},
    {20, "in_flight_group", 0, OperandForm::plain, 1, false},
    {21, "not_in_flight_group", 0, OperandForm::plain, 1, false},
    {22, "assign", 0, OperandForm::plain, 1, true},
    {23, "add_assign", 0, OperandForm::plain, 1, true},
    {24, "sub_assign", 0, OperandForm::plain, 1, true},
    {25, "mul_assign", 0, OperandForm::plain, 1, true},
    {26, "div_assign", 0, OperandForm::plain, 1, true},
    {27, "add", 0, OperandForm::plain, 1, false},
    {28, "sub", 0, OperandForm::plain, 1, false},
    {29, "mul", 0, OperandForm::plain, 1, false},
    {30, "div", 0, OperandForm::plain, 1, false},
    {31, "logical_and", 0, OperandForm::plain, 1, false},
    {32, "logical_or", 0, OperandForm::plain, 1, false},
    {33, "command", 1, OperandForm::plain, 1, true},
    {34, "call_part", 1, OperandForm::control, 1, true},
    {35, "branch_if_zero", 2, OperandForm::branch, 1, true},
    {36, "branch_if_zero_alt", 2, OperandForm::branch, 1, true},
    {37, "return_alt", 0, OperandForm::control, 1, true},
    {38, "push_array", 1, OperandForm::plain, 1, false},
    {39, "push_global", 1, OperandForm::plain, 1, false},
    {40, "push_constant", 1, OperandForm::plain, 1, false},
    {41, "push_constant_wide", 2, OperandForm::plain, 1, false},
    {42, "push_string", 1, OperandForm::text, 1, false},
    {43, "push_string_alt", 1, OperandForm::text, 1, false},
    {44, "push_ship", 1, OperandForm::plain, 1, false},
    {45, "push_flight_group", 1, OperandForm::plain, 1, false},
    {46, "push_byte_alt", 1, OperandForm::plain, 1, false},
    {47, "push_percent", 1, OperandForm::plain, 1, false},
    {48, "push_local", 1, OperandForm::plain, 1, false},
    {49, "push_argument", 1, OperandForm::plain, 1, false},
    {50, "push_byte", 1, OperandForm::plain, 1, false},
    {51, "greater_f", 0, OperandForm::plain, 1, false},
    {52, "greater_equal_f", 0, OperandForm::plain, 1, false},
    {53, "less_f", 0, OperandForm::plain, 1, false},
    {54, "less_equal_f", 0, OperandForm::plain, 1, false},
    {55, "add_assign_f", 0, OperandForm::plain, 1, true},
    {56, "sub_assign_f", 0, OperandForm::plain, 1, true},
    {57, "mul_assign_f", 0, OperandForm::plain, 1, true},
    {58, "div_assign_f", 0, OperandForm::plain, 1, true},
    {59, "add_f", 0, OperandForm::plain, 1, false},
    {60, "sub_f", 0, OperandForm::plain, 1, false},
    {61, "mul_f", 0, OperandForm::plain, 1, false},
    {62, "div_f", 0, OperandForm::plain, 1, false},
    {63, "select_array", 1, OperandForm::plain, 1, false},
    {64, "select_global", 1, OperandForm::plain, 1, false},
    {65, "select_argument", 1, OperandForm::plain, 1, false},
    {66, "jump", 2, OperandForm::branch, 0, false},
    {67, "return", 0, OperandForm::control, 1, false},
    {68, "push_squad", 1, OperandForm::plain, 1, false},
    {69, "in_squad", 0, OperandForm::plain, 1, false},
    {70, "not_in_squad", 0, OperandForm::plain, 1, false},
    {71, "push_component", 2, OperandForm::plain, 1, false},
    {72, "push_null", 0, OperandForm::plain, 1, false},
    {73, "push_curve", 1, OperandForm::plain, 1, false},
    {74, "call_part_b", 1, OperandForm::control, 0, true},
    {75, "push_event_value", 3, OperandForm::plain, 1, false},
    {76, "push_result", 0, OperandForm::plain, 1, false},
    {77, "spawn_part", 1, OperandForm::plain, 1, true},
    {78, "spawn_part_b", 1, OperandForm::plain, 1, true},
    {79, "command_b", 1, OperandForm::plain, 1, false},
    {81, "random_branch", 0, OperandForm::control, 0, false},
    {82, "push_ship_wide", 2, OperandForm::plain, 1, false},
    {83, "nop", 0, OperandForm::plain, 1, false},
    {84, "push_section_19", 1, OperandForm::plain, 1, false},
    {85, "push_component_alt", 2, OperandForm::plain, 1, false},
}};

// Operators in code order, each with its opcode.
constexpr std::array<std::uint8_t, script_operator_count> operator_opcodes = {
    2, 3, 4, 5, 6, 7, 51, 52, 53, 54, 27, 28, 29, 30, 59, 60, 61, 62, 31, 32, 20, 21, 69, 70,
};

constexpr std::array<std::string_view, 46> order_names_low = {
    "do_nothing",
    "fly_aimlessly",
    "launch_missile",
    "launch_jack_hammer",
    "warp_in",
    "warp_out",
    "fly",
    "run_away",
    "land",
    "escort",
    "find_new_target",
    "explode",
    "ripper_grabs_target_object",
    "object_attach",
    "formation_regroup",
    "patrol_route",
    "toggle_cloak",
    "ship_follow_curve",
    "slow_rotate",
    "jump_in",
    "jump_out",
    "find_scoop_up",
    "random_spin_slow",
    "random_spin_medium",
    "random_spin_fast",
    "fixed_gate_jump_in",
    "fixed_gate_jump_out",
    "formation",
    "fixed_gate_open",
    "fixed_gate_close",
    "eject",
    "fixed_gate_collapse",
    "match_speed",
    "dark_reign_shoot",
    "move_to_spawn_pos",
    "turns_object_lights_on",
    "make_boridin_section_break_away",
    "rotate_boridin_breakaway_warp_projector",
    "start_warp_projection_from_boridin",
    "make_ripper_drop_what_its_carrying",
    "jump_in_spread",
    "jump_out_spread",
    "turns_object_lights_off",
    "huuuuuuuge_explosion",
    "immediately_set_ship_to_zero_velocity_and_rotation",
    "fly_ship_backwards",
};
constexpr std::array<std::string_view, 23> order_names_high = {
    "player_control",
    "multiplayer_control",
    "avoid_target",
    "torpedo",
    "launch",
    "fight",
    "abandoned",
    "scoop_up",
    "eject_spin",
    "dock",
    "fire_ion_cannon",
    "ripper_end_drop_object",
    "ripper_attach_cargo_pod_to_mammoth",
    "eject_fighter_attack",
    "disrupted",
    "make_capship_list_left",
    "make_capship_list_right",
    "friendly_fire",
    "eject_player",
    "ship_follow_curve_backwards",
    "mill",
    "deathmatch_respawn_effect",
    "deathmatch_dark_reign_target",
};

struct OrderRecord {
    std::uint16_t order;
    std::string_view display_name;
};
constexpr std::array<OrderRecord, 70> order_table = {{
    {0, "Do Nothing"},
    {1, "Fly Aimlessly"},
    {2, "Launch Missile"},
    {3, ""},
    {4, "Warp In"},
    {5, "Warp Out"},
    {6, "Fly"},
    {7, "Run Away"},
    {8, "Land"},
    {9, "Escort"},
    {10, "Find New Target"},
    {11, "Explode"},
    {12, "Ripper grabs target object"},
    {13, "Object Attach"},
    {14, "Formation Regroup"},
    {15, "Patrol Route"},
    {16, "Toggle Cloak"},
    {17, "Ship Follow Curve"},
    {18, "Slow Rotate"},
    {19, "Jump In"},
    {20, "Jump Out"},
    {21, "Find Scoop Up"},
    {22, "Random Spin Slow"},
    {23, "Random Spin Medium"},
    {24, "Random Spin Fast"},
    {25, "Fixed Gate Jump In"},
    {26, "Fixed Gate Jump Out"},
    {27, "Formation"},
    {28, "Fixed Gate Open"},
    {29, "Fixed Gate Close"},
    {30, "Eject"},
    {31, "Fixed Gate Collapse"},
    {32, "Match Speed"},
    {33, "Dark Reign shoot"},
    {34, "Move to spawn pos"},
    {35, "Turns object lights on"},
    {36, "Make Boridin section break away"},
    {37, "Rotate Boridin breakaway warp projector"},
    {38, "Start warp projection from Boridin"},
    {39, "Make ripper drop what it's carrying"},
    {40, "Jump In"},
    {41, "Jump Out"},
    {42, "Turns object lights off"},
    {43, "Huuuuuuuge explosion"},
    {44, "Immediately set ship to zero velocity and rotation"},
    {45, "Fly ship backwards"},
    {100, "Player Control"},
    {101, "Multiplayer Control"},
    {102, "Avoid Target"},
    {103, "Torpedo"},
    {104, "Launch"},
    {105, "Fight"},
    {106, "Eject"},
    {107, "Scoop Up"},
    {108, "Eject Spin"},
    {109, "Dock"},
    {110, "Dark reign shoot"},
    {111, "Ripper end drop object"},
    {112, "Ripper attach cargo pod to Mammoth"},
    {113, "Eject fighter attack"},
    {114, "Disrupted"},
    {115, "Make capship list left"},
    {116, "Make capship list right"},
    {117, "Friendly Fire"},
    {118, "Eject Player"},
    {119, "Ship Follow Curve Backwards"},
    {120, "Mill"},
    {121, "Deathmatch Respawn Effect"},
    {122, "Deathmatch Dark Reign target"},
    {200, ""},
}};

using namespace parameter_kind;
constexpr CommandParameter set_ai_parameters[] = {
    {"Entity to be controlled", ship},
    {"AI Mode", named_value},
    {"Initialize Immediately (T/F)", number},
    {"Entity to target (can be NULL)", ship},
};
constexpr std::array<MissionCommandInfo, 95> command_table = {{
    {"PrintShipName", 2, {}},
    {"CreateTimer", 4, {}},
    {"DestroyTimer", 1, {}},
    {"CreateFlightGroup", 1, {}},
    {"DestroyFlightGroup", 1, {}},
    {"Wait", 1, {}},
    {"PlaySpeech", 1, {}},
    {"WaitForSpeech", 0, {}},
    {"PlayCommsMovie", 3, {}},
    {"WaitForMovie", 0, {}},
    {"PrintDebugMessage", 1, {}},
    {"SetAI", 4, set_ai_parameters},
    {"ClearAI", 1, {}},
    {"SetPatrolRoute", 2, {}},
    {"SetPilot", 2, {}},
    {"SetTriggerState", 3, {}},
    {"StartDirectorCam", 5, {}},
    {"StartShipAnimation", 2, {}},
    {"ShipFollowCurve", 3, {}},
    {"SetupLaunch", 3, {}},
    {"StartLaunch", 1, {}},
    {"DisplaySubTitle", 1, {}},
    {"ResetCodePriority", 1, {}},
    {"InterruptTriggerCode", 0, {}},
    {"CommsFromShip", 3, {}},
    {"CommsFromPilot", 3, {}},
    {"SetInvulnerability", 2, {}},
    {"MovingShipFollowCurve", 4, {}},
    {"DisableObject", 2, {}},
    {"PositionRelative", 2, {}},
    {"WhenPlayerLastJumped", 0, {}},
    {"StartMissileCam", 1, {}},
    {"StartChaseCam", 1, {}},
    {"SetPlayerTarget", 2, {}},
    {"SetTargetable", 2, {}},
    {"PlayMusic", 2, {}},
    {"StopDirectorCam", 0, {}},
    {"SetActionCentre", 2, {}},
    {"Dock", 3, {}},
    {"DisableTaunts", 1, {}},
    {"Fly", 3, {}},
    {"CommsFromShipOnce", 3, {}},
    {"CommsFromPilotOnce", 3, {}},
    {"DisableLights", 2, {}},
    {"SetEnvironmentFX", 2, {}},
    {"MultiPlayerSync", 0, {}},
    {"DisableGenericComms", 1, {}},
    {"DisableGuns", 2, {}},
    {"SetNavPoint", 2, {}},
    {"SetEscortPoint", 2, {}},
    {"ResetAfterBurners", 0, {}},
    {"DisableMissiles", 2, {}},
    {"DisableEngines", 2, {}},
    {"DisableEject", 2, {}},
    {"SetHostile", 2, {}},
    {"ResetToSpawnPositions", 0, {}},
    {"UpdateEnvironmentFXState", 0, {}},
    {"SetPrimaryTarget", 1, {}},
    {"WaitForJumpOrLaunch", 1, {}},
    {"DoNotDisturb", 2, {}},
    {"SetEnvironmentFXNebula", 1, {}},
    {"StartShipAnimationReverse", 2, {}},
    {"SnapToPoint", 2, {}},
    {"PlayFostersLastStand", 0, {}},
    {"OpenInstrument", 1, {}},
    {"CloseInstrument", 1, {}},
    {"DestroySubObject", 2, {}},
    {"SetObjective", 2, {}},
    {"SetRescueProbabilities", 3, {}},
    {"IsShipThisPlayer", 1, {}},
    {"SetFlybackMarker", 2, {}},
    {"ResetFlybackMarker", 0, {}},
    {"StopShipAnimation", 2, {}},
    {"SetShipAvoidance", 2, {}},
    {"MatchSpeed", 2, {}},
    {"MovingShipBackupCurve", 4, {}},
    {"WaitForKey", 1, {}},
    {"TerminateMission", 0, {}},
    {"TurretSetTarget", 2, {}},
    {"SetAnyTriggerState", 4, {}},
    {"WaitForDirectorCam", 0, {}},
    {"KillAllScriptExecutionExecptMe", 0, {}},
    {"StackDirectorCam", 5, {}},
    {"Scanner", 1, {}},
    {"ReplaceSubObject", 2, {}},
    {"Fire", 2, {}},
    {"MultiplayerScriptSync", 1, {}},
    {"FriendlyFire", 0, {}},
    {"Cloak", 2, {}},
    {"ReplenishWeapons", 1, {}},
    {"ReleaseShip", 1, {}},
    {"ShowHudIcon", 2, {}},
    {"DisableListing", 2, {}},
    {"DisableObjectAtNextJump", 2, {}},
    {"FaceShip", 2, {}},
}};

constexpr CommandParameter shot_at_values[] = {{"Attacker", ship | filterable}, {"Shield Damage", amount}, {"Hull Damage", amount}, {"Victim", ship | filterable}, {"Weapon Fired", named_value | filterable}};
constexpr CommandParameter destroyed_values[] = {{"Killer", ship | filterable}, {"Victim", ship | filterable}};
constexpr CommandParameter launched_values[] = {{"LaunchedShip", ship | filterable}};
constexpr CommandParameter ship_reached_values[] = {{"ReachedShip", ship | filterable}};
constexpr CommandParameter proximity_close_values[] = {{"ApproachingShip", ship | filterable}, {"Proximity", number}};
constexpr CommandParameter proximity_general_values[] = {{"ApproachingShip", ship | filterable}, {"Proximity", number}};
constexpr CommandParameter object_scooped_values[] = {{"ObjectScooped", ship | filterable}};
constexpr CommandParameter jumped_in_values[] = {{"JumpedInShip", ship | filterable}};
constexpr CommandParameter fixed_gate_jumped_in_values[] = {{"ShipJumpedIn", ship | filterable}};
constexpr CommandParameter ripper_grabbed_object_values[] = {{"ObjectGrabbed", ship | filterable}};
constexpr CommandParameter ripper_dropped_object_values[] = {{"ObjectDropped", ship | filterable}};
constexpr CommandParameter cloaked_values[] = {{"CloakingShip", ship | filterable}};
constexpr CommandParameter decloaked_values[] = {{"CloakingShip", ship | filterable}};
constexpr CommandParameter targetted_values[] = {{"Aggressor", ship | filterable}};
constexpr CommandParameter tractor_beam_locked_values[] = {{"TractoredShip", ship | filterable}, {"TractoringShip", ship | filterable}};
constexpr CommandParameter tractor_beam_broken_values[] = {{"TractoredShip", ship | filterable}, {"TractoringShip", ship | filterable}};
constexpr CommandParameter being_chased_values[] = {{"ChasedShip", ship | filterable}, {"Chaser", ship | filterable}};
constexpr CommandParameter call_reinforcements_values[] = {{"PlayerTargetted", ship | filterable}};
constexpr CommandParameter explosion_ship_values[] = {{"ExplosionShip", ship | filterable}};

constexpr std::array<ConditionInfo, 35> condition_table = {{
    {"shot_at", shot_at_values},
    {"destroyed", destroyed_values},
    {"launched", launched_values},
    {"camera_reached", {}},
    {"ship_reached", ship_reached_values},
    {"proximity_close", proximity_close_values},
    {"proximity_general", proximity_general_values},
    {"object_scooped", object_scooped_values},
    {"player_ready_to_jump", {}},
    {"jumped_in", jumped_in_values},
    {"fixed_gate_jumped_in", fixed_gate_jumped_in_values},
    {"player_ready_to_warp", {}},
    {"jumped_through_hoop", {}},
    {"player_wants_backup", {}},
    {"ripper_grabbed_object", ripper_grabbed_object_values},
    {"ripper_dropped_object", ripper_dropped_object_values},
    {"cloaked", cloaked_values},
    {"decloaked", decloaked_values},
    {"targetted", targetted_values},
    {"player_l1_doubletap", {}},
    {"player_l2_doubletap", {}},
    {"player_r1_doubletap", {}},
    {"player_r2_doubletap", {}},
    {"player_l1_l2_r1_r2_pressed", {}},
    {"player_l1_r1_pressed", {}},
    {"game_timer_expired", {}},
    {"tractor_beam_locked", tractor_beam_locked_values},
    {"tractor_beam_broken", tractor_beam_broken_values},
    {"inside_object", {}},
    {"outside_object", {}},
    {"docked", {}},
    {"undocked", {}},
    {"being_chased", being_chased_values},
    {"call_reinforcements", call_reinforcements_values},
    {"explosion_ship", explosion_ship_values},
}};

}  // namespace

std::span<const ScriptOpcodeInfo> scriptOpcodeTable() { return opcode_rows; }

const ScriptOpcodeInfo* opcodeInfo(std::uint8_t opcode) {
    // The rows are sorted: the scan stops at the first larger opcode.
    for (const ScriptOpcodeInfo& row : opcode_rows) {
        if (row.opcode == opcode) return &row;
        if (row.opcode > opcode) break;
    }
    return nullptr;
}

std::optional<std::string_view> opcodeName(std::uint8_t opcode) {
    const ScriptOpcodeInfo* row = opcodeInfo(opcode);
    if (!row) return std::nullopt;
    return row->name;
}

std::optional<ScriptOperator> operatorByName(std::string_view name) {
    for (std::size_t i = 0; i < operator_opcodes.size(); ++i) {
        if (opcodeInfo(operator_opcodes[i])->name == name) return static_cast<ScriptOperator>(i);
    }
    return std::nullopt;
}

std::optional<ScriptOperator> operatorOfOpcode(std::uint8_t opcode) {
    for (std::size_t i = 0; i < operator_opcodes.size(); ++i) {
        if (operator_opcodes[i] == opcode) return static_cast<ScriptOperator>(i);
    }
    return std::nullopt;
}

std::uint8_t opcodeOfOperator(ScriptOperator op) { return operator_opcodes[static_cast<std::size_t>(op)]; }

std::string_view operatorName(ScriptOperator op) { return opcodeInfo(opcodeOfOperator(op))->name; }

std::optional<std::string_view> orderName(std::uint16_t order) {
    if (order < order_names_low.size()) return order_names_low[order];
    if (order >= 100 && order - 100u < order_names_high.size()) return order_names_high[order - 100u];
    return std::nullopt;
}

std::optional<OrderDisplay> orderDisplayName(std::uint16_t order) {
    for (std::size_t i = 0; i < order_table.size(); ++i) {
        if (order_table[i].order == order) return OrderDisplay{i, order_table[i].display_name};
    }
    return std::nullopt;
}

const MissionCommandInfo* commandInfo(std::uint8_t command) {
    return command < command_table.size() ? &command_table[command] : nullptr;
}

std::optional<std::string_view> commandName(std::uint8_t command) {
    if (command >= command_table.size()) return std::nullopt;
    return command_table[command].name;
}

const ConditionInfo* conditionInfo(std::uint8_t condition) {
    return condition < condition_table.size() ? &condition_table[condition] : nullptr;
}

std::uint16_t commandOperandMask(std::uint8_t command) {
    if (command >= command_table.size()) return 0;
    // ClearAI, SetPatrolRoute, SetTriggerState, MovingShipFollowCurve, MovingShipBackupCurve and
    // SetAnyTriggerState run with the command flag set whatever their operands.
    constexpr std::uint8_t unmasked[] = {12, 13, 15, 27, 75, 79};
    for (std::uint8_t c : unmasked) {
        if (c == command) return 0;
    }
    return static_cast<std::uint16_t>((1u << command_table[command].parameter_count) - 1);
}

ConditionKeeping conditionKeeping(std::uint8_t condition) {
    switch (condition) {
    case 0: return {true, 0, 255};   // shot_at
    case 1: return {true, 1, 1};     // destroyed
    case 16:                         // cloaked
    case 17: return {false, 0, 1};   // decloaked
    default: return {};
    }
}

}  // namespace formats
