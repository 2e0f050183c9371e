#include "engine/game/executor/mission_vm.h"

#include <cmath>
#include <string>

#include "core/log.h"
#include "engine/game/executor/command_ships.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"
#include "formats/script_opcodes.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;
using Op = formats::ScriptOpcode;

// A float result as the script keeps it: cut toward zero through 64 bits, 0 outside them.
std::uint32_t truncateToWord(float r) {
    if (!(std::fabs(r) < 9223372036854775808.0f)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(r)));
}

float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
std::uint32_t floatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// How an instruction left the run.
enum class Step : std::uint8_t { next, pause, ended };

struct Runner {
    MissionVm& vm;
    std::uint8_t slot;
    ScriptThread& t;
    // The image doesn't move or change size while a thread runs.
    const std::uint8_t* bytes = vm.mission->image.data();
    std::uint64_t size = vm.mission->image.size();
    Error error{};
    bool failed = false;

    Step fail(Error e) {
        error = e;
        failed = true;
        return Step::ended;
    }
    bool push(std::uint32_t v) {
        if (t.depth >= script_stack_size) return false;
        t.stack[t.depth++] = static_cast<std::int32_t>(v);
        return true;
    }
    bool pop(std::uint32_t& v) {
        if (t.depth == 0) return false;
        v = static_cast<std::uint32_t>(t.stack[--t.depth]);
        return true;
    }
    bool operandU8(std::uint8_t& v) {
        if (t.pc >= size) return false;
        v = bytes[t.pc];
        t.pc += 1;
        return true;
    }
    bool operandU16(std::uint16_t& v) {  // big-endian in the code
        if (size < 2 || t.pc > size - 2) return false;
        const std::uint8_t* p = bytes + t.pc;
        v = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
        t.pc += 2;
        return true;
    }

    Step run(std::uint32_t at, std::uint8_t opcode);
    Step command(std::uint32_t at);
    Step commandB();
    Step assign(std::uint8_t opcode);
};

std::uint32_t sectionBase(const MissionVm& vm, MissionSection s) { return image::section(vm, s).offset; }

std::uint16_t commandMask(const MissionVm& vm, std::uint8_t c) {
    const image::Section s = image::section(vm, MissionSection::command_flags);
    if (s.present()) return image::u8(vm, std::uint64_t{s.offset} + 2u * c).value_or(0);
    return formats::commandOperandMask(c);
}

Step Runner::command(std::uint32_t at) {
    std::uint8_t c;
    if (!operandU8(c)) return fail(Error::OutsideImage);
    if (c >= formats::mission_command_count) return fail(Error::OutOfRange);
    const std::uint8_t k = formats::commandInfo(c)->parameter_count;
    if (t.depth < k) return fail(Error::StackUnderflow);
    std::array<std::uint32_t, 5> operands{};
    t.depth = static_cast<std::uint8_t>(t.depth - k);
    for (std::uint8_t i = 0; i < k && i < 5; ++i) operands[i] = static_cast<std::uint32_t>(t.stack[t.depth + i]);
    vm.command_flag = (commandMask(vm, c) & 1) == 0;
    const std::uint32_t r = vmCommand(vm, slot, c, operands);
    if (r == command_result::hold) {
        t.depth = static_cast<std::uint8_t>(t.depth + k);  // the operands are still there below the top
        for (std::uint8_t i = 0; i < k && i < 5; ++i) t.stack[t.depth - k + i] = static_cast<std::int32_t>(operands[i]);
        t.pc = at;
        return Step::pause;
    }
    if (vm.debugging && vm.link_wanted && vm.link) vm.link->eventNotice(c, link_event_kind::command);
    if (t.depth < script_stack_size) t.stack[t.depth] = static_cast<std::int32_t>(r);
    t.result = static_cast<std::int32_t>(r);
    vm.component_mark_count = 0;
    return r == command_result::wait ? Step::pause : Step::next;
}

Step Runner::commandB() {
    std::uint8_t c;
    if (!operandU8(c)) return fail(Error::OutsideImage);
    if (c > 1) return fail(Error::OutOfRange);
    const std::uint8_t k = c == 0 ? 2 : 0;  // Test_AI_Function takes two
    if (t.depth < k) return fail(Error::StackUnderflow);
    t.depth = static_cast<std::uint8_t>(t.depth - k);
    const image::Section s = image::section(vm, MissionSection::command_flags_b);
    vm.command_flag = s.present() ? (image::u8(vm, std::uint64_t{s.offset} + 2u * c).value_or(0) & 1) == 0 : true;
    if (t.depth < script_stack_size) t.stack[t.depth] = 1;
    t.result = 1;
    vm.component_mark_count = 0;
    return Step::next;
}

Step Runner::assign(std::uint8_t opcode) {
    if (t.depth < 1) return fail(Error::StackUnderflow);
    const std::uint32_t v = static_cast<std::uint32_t>(t.stack[t.depth - 1]);
    std::uint32_t* target_word = nullptr;
    std::uint32_t image_word = 0;
    switch (vm.store_kind) {
    case 1: {
        const auto w = image::u32(vm, vm.store_address);
        if (!w) return fail(Error::OutsideImage);
        image_word = *w;
        target_word = &image_word;
        break;
    }
    case 2: {
        ScriptThread& owner = vm.threads[vm.store_address & 0x1F];
        target_word = reinterpret_cast<std::uint32_t*>(&owner.stack[(vm.store_address >> 8) & 0x1F]);
        break;
    }
    case 3: target_word = reinterpret_cast<std::uint32_t*>(&vm.game_variables[vm.store_address & 0xFF]); break;
    default: return fail(Error::NoStore);
    }
    const std::uint32_t old = *target_word;
    std::uint32_t out = 0;
    switch (static_cast<Op>(opcode)) {
    case Op::assign: out = v; break;
    case Op::add_assign: out = old + v; break;
    case Op::sub_assign: out = old - v; break;
    case Op::mul_assign: out = old * v; break;
    case Op::div_assign:
        if (v == 0) return fail(Error::DivisionByZero);
        out = old / v;
        break;
    case Op::add_assign_f: out = floatBits(asFloat(old) + static_cast<float>(v)); break;
    case Op::sub_assign_f: out = floatBits(asFloat(old) - static_cast<float>(v)); break;
    case Op::mul_assign_f: out = floatBits(asFloat(old) * static_cast<float>(v)); break;
    default: out = floatBits(asFloat(old) / static_cast<float>(v)); break;
    }
    *target_word = out;
    if (vm.store_kind == 1) image::putU32(vm, vm.store_address, image_word);
    if (t.depth < 2) return fail(Error::StackUnderflow);
    t.depth = static_cast<std::uint8_t>(t.depth - 2);
    return Step::next;
}

Step Runner::run(std::uint32_t at, std::uint8_t opcode) {
    std::uint32_t a = 0, b = 0;
    auto binary = [&]() { return pop(b) && pop(a); };
#define OBR_POP2() \
    if (!binary()) return fail(Error::StackUnderflow)
#define OBR_PUSH(v) \
    if (!push(v)) return fail(Error::StackOverflow)

    switch (static_cast<Op>(opcode)) {
    case Op::equal: OBR_POP2(); OBR_PUSH(a == b); return Step::next;
    case Op::not_equal: OBR_POP2(); OBR_PUSH(a != b); return Step::next;
    case Op::greater: case Op::greater_f: OBR_POP2(); OBR_PUSH(a > b); return Step::next;
    case Op::greater_equal: case Op::greater_equal_f: OBR_POP2(); OBR_PUSH(a >= b); return Step::next;
    case Op::less: case Op::less_f: OBR_POP2(); OBR_PUSH(a < b); return Step::next;
    case Op::less_equal: case Op::less_equal_f: OBR_POP2(); OBR_PUSH(a <= b); return Step::next;
    case Op::in_flight_group:
    case Op::not_in_flight_group: {
        OBR_POP2();  // a the ship, b the group
        bool member = false;
        if (a != 0) {
            const auto group = image::u8(vm, std::uint64_t{a} + 20);
            if (!group) return fail(Error::OutsideImage);
            const std::uint32_t named = *group == 255 ? 0 : sectionBase(vm, MissionSection::flight_groups) + 20u * *group;
            member = named == b;
        }
        OBR_PUSH(static_cast<Op>(opcode) == Op::in_flight_group ? member : !member);
        return Step::next;
    }
    case Op::in_squad:
    case Op::not_in_squad: {
        OBR_POP2();  // a the ship, b the squad
        const Result<bool> member = walkSquadMembers(vm, b, a, 255);
        if (!member) return fail(member.error());
        OBR_PUSH(static_cast<Op>(opcode) == Op::in_squad ? *member : !*member);
        return Step::next;
    }
    case Op::add: OBR_POP2(); OBR_PUSH(a + b); return Step::next;
    case Op::sub: OBR_POP2(); OBR_PUSH(a - b); return Step::next;
    case Op::mul: OBR_POP2(); OBR_PUSH(a * b); return Step::next;
    case Op::div:
        OBR_POP2();
        if (b == 0) return fail(Error::DivisionByZero);
        OBR_PUSH(a / b);
        return Step::next;
    case Op::logical_and: OBR_POP2(); OBR_PUSH(a != 0 && b != 0); return Step::next;
    case Op::logical_or: OBR_POP2(); OBR_PUSH(a != 0 || b != 0); return Step::next;
    case Op::add_f:
    case Op::sub_f:
    case Op::mul_f:
    case Op::div_f: {
        OBR_POP2();
        const float fa = static_cast<float>(static_cast<std::int32_t>(a));
        const float fb = static_cast<float>(b);
        float r = 0;
        switch (static_cast<Op>(opcode)) {
        case Op::add_f: r = fa + fb; break;
        case Op::sub_f: r = fa - fb; break;
        case Op::mul_f: r = fa * fb; break;
        default: r = fa / fb; break;
        }
        OBR_PUSH(truncateToWord(r));
        return Step::next;
    }
    case Op::push_byte:
    case Op::push_byte_alt: {
        std::uint8_t v;
        if (!operandU8(v)) return fail(Error::OutsideImage);
        OBR_PUSH(v);
        return Step::next;
    }
    case Op::push_constant:
    case Op::push_constant_wide: {
        std::uint16_t index = 0;
        if (static_cast<Op>(opcode) == Op::push_constant) {
            std::uint8_t i8;
            if (!operandU8(i8)) return fail(Error::OutsideImage);
            index = i8;
        } else if (!operandU16(index)) {
            return fail(Error::OutsideImage);
        }
        const auto v = image::u32(vm, std::uint64_t{t.constants} + 4u * index);
        if (!v) return fail(Error::OutsideImage);
        OBR_PUSH(*v);
        return Step::next;
    }
    case Op::push_global:
    case Op::select_global: {
        std::uint8_t index;
        if (!operandU8(index)) return fail(Error::OutsideImage);
        const std::uint64_t address = std::uint64_t{sectionBase(vm, MissionSection::globals)} + 12u * index + 4;
        const auto v = image::u32(vm, address);
        if (!v) return fail(Error::OutsideImage);
        if (static_cast<Op>(opcode) == Op::select_global) {
            vm.store_kind = 1;
            vm.store_address = static_cast<std::uint32_t>(address);
        }
        OBR_PUSH(*v);
        return Step::next;
    }
    case Op::push_array:
    case Op::select_array: {
        std::uint8_t index;
        if (!operandU8(index)) return fail(Error::OutsideImage);
        if (static_cast<Op>(opcode) == Op::select_array) {
            vm.store_kind = 3;
            vm.store_address = index;
        }
        OBR_PUSH(static_cast<std::uint32_t>(vm.game_variables[index]));
        return Step::next;
    }
    case Op::push_local: {
        std::uint8_t index;
        if (!operandU8(index)) return fail(Error::OutsideImage);
        if (index > 4) return fail(Error::OutOfRange);
        OBR_PUSH(static_cast<std::uint32_t>(t.locals[index]));
        return Step::next;
    }
    case Op::push_argument:
    case Op::select_argument: {
        std::uint8_t index;
        if (!operandU8(index)) return fail(Error::OutsideImage);
        if (!t.frame) return fail(Error::NoFrame);
        const unsigned at_index = unsigned{*t.frame} + index;
        if (at_index > 31) return fail(Error::OutOfRange);
        if (static_cast<Op>(opcode) == Op::select_argument) {
            vm.store_kind = 2;
            vm.store_address = slot | at_index << 8;
        }
        OBR_PUSH(static_cast<std::uint32_t>(t.stack[at_index]));
        return Step::next;
    }
    case Op::push_string:
    case Op::push_string_alt: {
        std::uint8_t count;
        if (!operandU8(count)) return fail(Error::OutsideImage);
        OBR_PUSH(at + 2);
        t.pc = at + 1 + (count == 0 ? 1u : count);
        return Step::next;
    }
    case Op::push_ship:
    case Op::push_ship_wide:
    case Op::push_flight_group:
    case Op::push_squad:
    case Op::push_curve:
    case Op::push_section_19: {
        std::uint16_t index = 0;
        if (static_cast<Op>(opcode) == Op::push_ship_wide) {
            if (!operandU16(index)) return fail(Error::OutsideImage);
        } else {
            std::uint8_t i8;
            if (!operandU8(i8)) return fail(Error::OutsideImage);
            index = i8;
        }
        MissionSection s = MissionSection::ships;
        std::uint32_t size = 76;
        switch (static_cast<Op>(opcode)) {
        case Op::push_flight_group: s = MissionSection::flight_groups, size = 20; break;
        case Op::push_squad: s = MissionSection::squads, size = 12; break;
        case Op::push_curve: s = MissionSection::curves, size = 68; break;
        case Op::push_section_19: s = MissionSection::unused_19, size = 12; break;
        default: break;
        }
        OBR_PUSH(sectionBase(vm, s) + size * index);
        return Step::next;
    }
    case Op::push_component:
    case Op::push_component_alt: {
        std::uint8_t ship, component;
        if (!operandU8(ship) || !operandU8(component)) return fail(Error::OutsideImage);
        OBR_PUSH(sectionBase(vm, MissionSection::ships) + 76u * ship);
        if (vm.component_mark_count < vm.component_marks.size()) {
            vm.component_marks[vm.component_mark_count++] = {static_cast<std::uint8_t>(t.depth - 1), component};
        }
        return Step::next;
    }
    case Op::push_null: OBR_PUSH(0xFFFFFFFF); return Step::next;
    case Op::push_result: OBR_PUSH(static_cast<std::uint32_t>(t.result)); return Step::next;
    case Op::push_percent: {
        std::uint8_t n;
        if (!operandU8(n)) return fail(Error::OutsideImage);
        if (t.depth == 0) return fail(Error::StackUnderflow);
        const float share = static_cast<float>(static_cast<std::uint32_t>(t.stack[t.depth - 1])) * static_cast<float>(n);
        OBR_PUSH(truncateToWord(share * 0.01f));
        return Step::next;
    }
    case Op::push_event_value: {
        std::uint8_t c, v, o;
        if (!operandU8(c) || !operandU8(v) || !operandU8(o)) return fail(Error::OutsideImage);
        if (c > 34) return fail(Error::OutOfRange);
        const formats::ConditionKeeping keeping = formats::conditionKeeping(c);
        if (!keeping.keeps || o >= vm.subject_count) return fail(Error::OutOfRange);
        const unsigned index = keeping.slot * 5u + v;
        if (index > 9) return fail(Error::OutOfRange);
        OBR_PUSH(vm.event_values[std::size_t{o} * 10 + index]);
        return Step::next;
    }
    case Op::assign: case Op::add_assign: case Op::sub_assign: case Op::mul_assign: case Op::div_assign:
    case Op::add_assign_f: case Op::sub_assign_f: case Op::mul_assign_f: case Op::div_assign_f:
        return assign(opcode);
    case Op::branch_if_zero:
    case Op::branch_if_zero_alt:
    case Op::jump: {
        std::uint16_t distance;
        if (!operandU16(distance)) return fail(Error::OutsideImage);
        if (static_cast<Op>(opcode) != Op::jump) {
            std::uint32_t v;
            if (!pop(v)) return fail(Error::StackUnderflow);
            if (v != 0) return Step::next;
        }
        t.pc = at + 1 + distance;
        return Step::next;
    }
    case Op::random_branch: {
        std::uint8_t arms;
        std::uint16_t fallback;
        if (!operandU8(arms) || !operandU16(fallback)) return fail(Error::OutsideImage);
        if (!image::inside(vm, t.pc, 4u * arms)) return fail(Error::OutsideImage);
        const std::uint32_t roll = vm.random ? static_cast<std::uint32_t>(nextRandom(*vm.random) & 0x7FFF) % 100 : 0;
        std::uint32_t distance = fallback;
        const std::uint8_t* arm = image::data(vm) + t.pc;
        for (std::uint8_t i = 0; i < arms; ++i, arm += 4) {
            if (arm[2] > roll) {
                const std::uint16_t d = static_cast<std::uint16_t>(arm[0] << 8 | arm[1]);
                if (d != 0xFFFF) distance = d;
                break;
            }
        }
        t.pc = at + distance;
        return Step::next;
    }
    case Op::call_part:
    case Op::call_part_b: {
        std::uint8_t part;
        if (!operandU8(part)) return fail(Error::OutsideImage);
        const formats::BoundPart& entry = (static_cast<Op>(opcode) == Op::call_part ? vm.mission->parts : vm.mission->parts_b)[part];
        const Result<void> called = callPart(vm, slot, entry);
        if (!called) return fail(called.error());
        return Step::next;
    }
    case Op::return_:
    case Op::return_alt: {
        if (t.call_depth == 0) return Step::ended;
        std::uint32_t value, constants, frame, pc, n;
        if (!pop(value) || !pop(constants) || !pop(frame)) return fail(Error::StackUnderflow);
        if (frame != 0xFFFFFFFF && frame > 255) return fail(Error::OutOfRange);
        if (!pop(pc) || !pop(n)) return fail(Error::StackUnderflow);
        if (n > t.depth) return fail(Error::StackUnderflow);
        t.depth = static_cast<std::uint8_t>(t.depth - n);
        t.result = static_cast<std::int32_t>(value);
        t.constants = constants;
        t.frame = frame == 0xFFFFFFFF ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(frame));
        t.pc = pc;
        t.call_depth--;
        vm.returned = true;
        return Step::next;
    }
    case Op::spawn_part:
    case Op::spawn_part_b: {
        std::uint8_t part;
        if (!operandU8(part)) return fail(Error::OutsideImage);
        const bool first_table = static_cast<Op>(opcode) == Op::spawn_part;
        const formats::BoundPart& entry = (first_table ? vm.mission->parts : vm.mission->parts_b)[part];
        if (!entry.exists && first_table) return Step::next;
        const std::uint8_t n = entry.argument_count;
        if (n > t.depth) return fail(Error::StackUnderflow);
        t.depth = static_cast<std::uint8_t>(t.depth - n);
        const std::optional<std::uint8_t> spawned = freeThreadSlot(vm);
        if (!spawned || !entry.exists) return Step::next;
        if (n > script_stack_size) return fail(Error::StackOverflow);
        ScriptThread& child = vm.threads[*spawned];
        for (std::uint8_t i = 0; i < n; ++i) child.stack[i] = t.stack[t.depth + i];
        if (startScriptThread(vm, entry.offset, true, *spawned, true, 0, StartContext{})) child.depth = n;
        return Step::next;
    }
    case Op::command: return command(at);
    case Op::command_b: return commandB();
    case Op::nop: return Step::next;
    default: return fail(Error::UnknownOpcode);
    }
#undef OBR_POP2
#undef OBR_PUSH
}

bool breakpointAt(const MissionVm& vm, std::uint32_t pc) {
    const image::Section script = image::section(vm, MissionSection::script);
    const image::Section flags = image::section(vm, MissionSection::script_flags);
    if (!script.present() || pc < script.offset || std::uint64_t{pc} - script.offset >= 2ull * script.count) return false;
    const std::uint32_t r = pc - script.offset;
    if (!flags.present() || r >= flags.count) return false;
    return (image::u8(vm, std::uint64_t{flags.offset} + r).value_or(0) & 1) != 0;
}

// The debugger's rules before an instruction; true when the thread stops here.
bool stopsHere(MissionVm& vm, std::uint8_t slot) {
    ScriptThread& t = vm.threads[slot];
    auto stop = [&]() {
        vm.stopped_thread = slot;
        vm.has_stopped_thread = true;
        vm.stop_state = 1;
        if (vm.link_wanted && vm.link) vm.link->threadStopped(slot);
        return true;
    };
    if (breakpointAt(vm, t.pc)) {
        if (vm.stop_state != 255) return stop();
        if (vm.step_mode == 1) {
            vm.stop_state = 0;
            vm.step_mode = 255;
            return false;
        }
    }
    if (vm.step_mode == 255) return false;
    if (vm.stop_state == 255) {
        vm.stop_state = 0;
        if (vm.step_mode == 1) vm.step_mode = 255;
        if (vm.step_mode == 3) {
            t.step_constants = t.constants;
            vm.returned = false;
        }
        return false;
    }
    const auto opcode = image::u8(vm, t.pc);
    const formats::ScriptOpcodeInfo* row = opcode ? formats::opcodeInfo(*opcode) : nullptr;
    if (!row || !row->ends_statement) return false;
    if (vm.step_mode == 3 && !(t.constants == t.step_constants || vm.returned)) return false;
    return stop();
}

}  // namespace

std::optional<std::uint8_t> freeThreadSlot(MissionVm& vm) {
    for (std::uint8_t i = 0; i < script_thread_count; ++i) {
        if (!vm.threads[i].running) {
            vm.threads[i].depth = 0;
            return i;
        }
    }
    return std::nullopt;
}

void endScriptThread(MissionVm& vm, std::uint8_t slot) {
    ScriptThread& t = vm.threads[slot];
    if (!t.running) return;
    t.pc = 0;
    t.running = false;
    vm.running_count--;
}

std::optional<std::uint8_t> startScriptThread(MissionVm& vm, std::uint32_t offset, bool exists,
                                              std::optional<std::uint8_t> slot, bool deferred,
                                              std::optional<std::uint8_t> frame, StartContext start) {
    if (!exists || vm.running_count >= running_thread_limit) return std::nullopt;
    if (!slot) slot = freeThreadSlot(vm);
    if (!slot) return std::nullopt;
    const auto size = mission_image::u16(vm, offset);
    if (!size) {
        if (!(vm.reported & 8)) {
            vm.reported |= 8;
            core::logMessage(core::LogLevel::warning, "vm",
                             "the script block at 0x" + image::hex8(offset) +
                                 " lies outside the mission's file, so no thread starts on it: " +
                                 std::string(errorName(Error::OutsideImage)));
        }
        return std::nullopt;
    }
    ScriptThread& t = vm.threads[*slot];
    t.pc = offset + 2;
    t.running = true;
    t.constants = offset + *size;
    t.frame = frame;
    t.wake = 0;
    t.call_depth = 0;
    t.interrupted = false;
    t.start_context = start;
    t.trigger = start.present ? static_cast<std::uint8_t>(start.trigger) : 255;
    vm.running_count++;
    if (!deferred) {
        vm.returned_at_top = false;
        if (runScriptThread(vm, *slot)) endScriptThread(vm, *slot);
    }
    return slot;
}

Result<void> callPart(MissionVm& vm, std::uint8_t slot, const formats::BoundPart& part) {
    if (!part.exists) return {};
    ScriptThread& t = vm.threads[slot];
    const auto size = mission_image::u16(vm, part.offset);
    if (!size) return Error::OutsideImage;
    const std::uint8_t n = part.argument_count;
    const std::uint32_t words[4] = {n, t.pc, t.frame ? std::uint32_t{*t.frame} : 0xFFFFFFFF, t.constants};
    if (t.depth + 4u > script_stack_size) return Error::StackOverflow;
    if (t.depth < n) return Error::StackUnderflow;
    const std::uint8_t first_argument = static_cast<std::uint8_t>(t.depth - n);
    for (std::uint32_t w : words) t.stack[t.depth++] = static_cast<std::int32_t>(w);
    t.frame = first_argument;
    t.pc = part.offset + 2;
    t.constants = part.offset + *size;
    t.call_depth++;
    return {};
}

bool runScriptThread(MissionVm& vm, std::uint8_t slot) {
    ScriptThread& t = vm.threads[slot];
    if (vm.has_stopped_thread && vm.stopped_thread == slot) vm.has_stopped_thread = false;
    Runner runner{vm, slot, t};
    Step step = Step::next;
    std::uint32_t at = t.pc;
    for (std::uint32_t count = 0;; ++count) {
        at = t.pc;
        if (vm.debugging && t.running && stopsHere(vm, slot)) return false;
        if (count >= instructions_per_run) {
            runner.fail(Error::RunsTooLong);
            step = Step::ended;
            break;
        }
        if (t.pc >= runner.size) {
            runner.fail(Error::OutsideImage);
            step = Step::ended;
            break;
        }
        const std::uint8_t opcode = runner.bytes[t.pc];
        t.pc += 1;
        t.running = true;
        step = runner.run(at, opcode);
        if (step != Step::next) break;
    }
    if (step == Step::pause) {
        if (vm.step_mode != 255 && vm.step_mode != 1) vm.stop_state = 255;
        return false;
    }
    if (runner.failed) {
        core::logMessage(core::LogLevel::warning, "vm",
                         "a script thread ends at " + std::to_string(t.running ? at : 0) + ": " +
                             std::string(errorName(runner.error)));
        t.call_depth = 0;
        vm.returned_at_top = true;
        return true;
    }
    vm.returned_at_top = true;
    if (slot == 0) vm.first_thread_ended = true;
    vm.step_mode = 255;
    return true;
}

void prepareMissionVm(MissionVm& vm, formats::BoundMission& mission, RandomState* random) {
    vm.mission = &mission;
    vm.random = random;
    vm.threads = {};
    vm.timers = {};
    vm.timer_count = 0;
    vm.running_count = 0;
    vm.not_ported_reported = {};
    vm.reported = 0;
    vm.squad_walk_reported = false;
    vm.store_kind = 0;
    vm.component_mark_count = 0;
    vm.now = 0;
    vm.last_jump = 0;
    vm.second_ticked = false;
    vm.mission_runs = false;
    vm.context_valid = false;
    vm.game_variables = {};
    vm.subject_count = mission.objects.size();
    vm.event_values.assign(vm.subject_count * 10, 0);
    vm.mission_started = false;
    vm.first_thread_ended = false;
    vm.stop_state = 0;
    vm.step_mode = 255;
    vm.has_stopped_thread = false;
    for (std::vector<ProximityEntry>& list : vm.proximity) list.clear();
    if (vm.events) {
        vm.events->count = 0;
        vm.events->overflow_reported = false;
    }
}

bool partRunsAtStart(const formats::BoundMission& mission, std::size_t part) {
    const formats::MissionFile file = mission.view();
    const Result<formats::SectionRecords> parts = formats::sectionRecords(file, static_cast<std::size_t>(MissionSection::parts), formats::record_size::part);
    if (!parts || part >= parts->count) return false;
    return (formats::fieldU8(parts->record(part), 12) & 1) != 0;
}

void startMissionScripts(MissionVm& vm) {
    for (std::size_t i = 0; i < vm.mission->parts.size(); ++i) {
        const formats::BoundPart& part = vm.mission->parts[i];
        if (part.exists && partRunsAtStart(*vm.mission, i)) startScriptThread(vm, part.offset, true, std::nullopt, false, std::nullopt, {});
    }
    vm.mission_started = true;
}

}  // namespace engine
