#include "formats/script_statements.h"

#include <limits>
#include <new>
#include <optional>

#include "formats/script_analysis.h"

namespace formats {
namespace {

using Op = ScriptOpcode;

// Deeper code than this is refused rather than risk the stack: ifs and random choices nest one
// call each, operations one value each (and their destructors recurse).
constexpr int max_nesting = 200;
constexpr int max_value_depth = 200;

struct Entry {
    bool is_target = false;
    AssignTarget target;
    ScriptValue value;
    int depth = 0;
};

std::uint64_t be16(core::ByteSpan b, std::size_t at) { return (std::uint64_t{b[at]} << 8) | b[at + 1]; }

class Decoder {
public:
    explicit Decoder(StatementDecoder& d) : d_(d) {}

    Result<std::vector<Statement>> statements(std::uint64_t end, int nesting) {
        if (nesting > max_nesting) return Error::Unrepresentable;
        std::vector<Statement> list;
        while (d_.next < d_.instructions.size() && d_.instructions[d_.next].offset < end) {
            OBR_TRY(Statement s, statement(nesting));
            list.push_back(std::move(s));
        }
        return list;
    }

private:
    std::uint64_t current() const {
        if (d_.next < d_.instructions.size()) return d_.instructions[d_.next].offset;
        return d_.instructions.empty() ? 0 : d_.instructions.back().end();
    }

    // The first instruction, scanning from the first, that ends exactly at `end`.
    std::optional<std::size_t> closer(std::uint64_t end) const {
        for (std::size_t i = 0; i < d_.instructions.size(); ++i) {
            if (d_.instructions[i].end() == end) return i;
        }
        return std::nullopt;
    }

    Result<std::uint32_t> constant(std::uint64_t index) const {
        const std::uint64_t at = d_.constants_start + 4 * index;
        if (at + 4 > d_.script.size()) return Error::Undecodable;
        return *core::readU32le(d_.script, at);
    }

    // The value an opcode pushes, or none when it pushes no value.
    Result<std::optional<ScriptValue>> pushed(const ScriptInstruction& in) const {
        ScriptValue v;
        const core::ByteSpan o = in.operands;
        auto byte = [&](std::size_t i) -> std::uint32_t { return i < o.size() ? o[i] : 0; };
        switch (static_cast<Op>(in.opcode)) {
        case Op::push_constant: {
            OBR_TRY(v.number, constant(byte(0)));
            v.kind = ScriptValueKind::number;
            break;
        }
        case Op::push_constant_wide: {
            OBR_TRY(v.number, constant(be16(o, 0)));
            v.kind = ScriptValueKind::number;
            break;
        }
        case Op::push_byte:
        case Op::push_byte_alt: v.kind = ScriptValueKind::number, v.number = byte(0); break;
        case Op::push_string:
        case Op::push_string_alt: {
            const core::ByteSpan t = in.flow.text;
            if (t.empty() || t.back() != 0) return Error::Unrepresentable;
            v.kind = ScriptValueKind::text;
            v.text = std::string(core::asText(t.first(t.size() - 1)));
            break;
        }
        case Op::push_ship: v.kind = ScriptValueKind::ship, v.number = byte(0); break;
        case Op::push_ship_wide: v.kind = ScriptValueKind::ship, v.number = static_cast<std::uint32_t>(be16(o, 0)); break;
        case Op::push_component:
        case Op::push_component_alt:
            v.kind = ScriptValueKind::component, v.number = byte(0), v.component = static_cast<std::uint8_t>(byte(1));
            break;
        case Op::push_flight_group: v.kind = ScriptValueKind::flight_group, v.number = byte(0); break;
        case Op::push_squad: v.kind = ScriptValueKind::squad, v.number = byte(0); break;
        case Op::push_curve: v.kind = ScriptValueKind::curve, v.number = byte(0); break;
        case Op::push_null: v.kind = ScriptValueKind::none; break;
        case Op::push_global: v.kind = ScriptValueKind::global, v.number = byte(0); break;
        case Op::push_array: v.kind = ScriptValueKind::game_variable, v.number = byte(0); break;
        case Op::push_argument: v.kind = ScriptValueKind::argument, v.number = byte(0); break;
        case Op::push_local: v.kind = ScriptValueKind::event_value, v.number = byte(0); break;
        case Op::push_event_value:
            v.kind = ScriptValueKind::last_event;
            for (std::size_t i = 0; i < 3; ++i) v.last_event[i] = static_cast<std::uint8_t>(byte(i));
            break;
        case Op::push_result: v.kind = ScriptValueKind::result; break;
        default: return std::optional<ScriptValue>{};
        }
        return std::optional<ScriptValue>{std::move(v)};
    }

    static std::optional<AssignTarget> selected(const ScriptInstruction& in) {
        const std::uint8_t n = in.operands.empty() ? 0 : in.operands[0];
        switch (static_cast<Op>(in.opcode)) {
        case Op::select_global: return AssignTarget{0, n};
        case Op::select_array: return AssignTarget{1, n};
        case Op::select_argument: return AssignTarget{2, n};
        default: return std::nullopt;
        }
    }

    static std::optional<AssignOperation> assignment(std::uint8_t opcode) {
        switch (static_cast<Op>(opcode)) {
        case Op::assign: return AssignOperation::assign;
        case Op::add_assign: return AssignOperation::add_assign;
        case Op::sub_assign: return AssignOperation::sub_assign;
        case Op::mul_assign: return AssignOperation::mul_assign;
        case Op::div_assign: return AssignOperation::div_assign;
        case Op::add_assign_f: return AssignOperation::add_assign_f;
        case Op::sub_assign_f: return AssignOperation::sub_assign_f;
        case Op::mul_assign_f: return AssignOperation::mul_assign_f;
        case Op::div_assign_f: return AssignOperation::div_assign_f;
        default: return std::nullopt;
        }
    }

    // The single value a return or a condition takes.
    static Result<ScriptValue> onlyValue(std::vector<Entry>& stack) {
        if (stack.size() != 1 || stack[0].is_target) return Error::Unrepresentable;
        return std::move(stack[0].value);
    }

    Result<Statement> statement(int nesting) {
        std::vector<Entry> stack;
        for (;;) {
            const ScriptInstruction& in = d_.instructions[d_.next++];
            const bool at_end = d_.next >= d_.instructions.size();
            OBR_TRY(std::optional<ScriptValue> value, pushed(in));
            if (value) {
                stack.push_back(Entry{false, {}, std::move(*value), 0});
                if (at_end) return Error::Unrepresentable;
                continue;
            }
            if (std::optional<AssignTarget> target = selected(in)) {
                stack.push_back(Entry{true, *target, {}, 0});
                if (at_end) return Error::Unrepresentable;
                continue;
            }
            if (std::optional<ScriptOperator> op = operatorOfOpcode(in.opcode)) {
                if (stack.size() < 2 || stack[stack.size() - 1].is_target || stack[stack.size() - 2].is_target) {
                    return Error::Unrepresentable;
                }
                Entry right = std::move(stack.back());
                stack.pop_back();
                Entry left = std::move(stack.back());
                stack.pop_back();
                const int depth = 1 + std::max(left.depth, right.depth);
                if (depth > max_value_depth) return Error::Unrepresentable;
                auto operation = std::make_shared<Operation>(Operation{std::move(left.value), std::move(right.value), *op});
                ScriptValue v;
                v.kind = ScriptValueKind::operation;
                v.operation = std::move(operation);
                stack.push_back(Entry{false, {}, std::move(v), depth});
                if (at_end) return Error::Unrepresentable;
                continue;
            }
            if (std::optional<AssignOperation> operation = assignment(in.opcode)) {
                if (stack.size() != 2 || !stack[0].is_target || stack[1].is_target) return Error::Unrepresentable;
                Statement s;
                s.kind = StatementKind::assign;
                s.target = stack[0].target;
                s.operation = *operation;
                s.value = std::move(stack[1].value);
                return s;
            }
            return finish(in, stack, nesting);
        }
    }

    Result<Statement> finish(const ScriptInstruction& in, std::vector<Entry>& stack, int nesting) {
        Statement s;
        switch (static_cast<Op>(in.opcode)) {
        case Op::command:
        case Op::call_part:
        case Op::spawn_part:
            s.kind = in.opcode == static_cast<std::uint8_t>(Op::command)     ? StatementKind::command
                     : in.opcode == static_cast<std::uint8_t>(Op::call_part) ? StatementKind::call_part
                                                                             : StatementKind::spawn;
            s.number = in.operands.empty() ? 0 : in.operands[0];
            for (Entry& e : stack) {
                if (e.is_target) return Error::Unrepresentable;
                s.arguments.push_back(std::move(e.value));
            }
            return s;
        case Op::return_:
        case Op::return_alt: {
            s.kind = StatementKind::return_;
            OBR_TRY(s.value, onlyValue(stack));
            return s;
        }
        case Op::branch_if_zero: {
            s.kind = StatementKind::if_;
            OBR_TRY(s.value, onlyValue(stack));
            const std::uint64_t target = in.flow.target;
            OBR_TRY(s.then_statements, statements(target, nesting + 1));
            if (current() != target) return Error::Unstructured;
            return s;
        }
        case Op::branch_if_zero_alt: {
            s.kind = StatementKind::if_;
            OBR_TRY(s.value, onlyValue(stack));
            const std::optional<std::size_t> j = closer(in.flow.target);
            if (!j || d_.instructions[*j].opcode != static_cast<std::uint8_t>(Op::jump)) return Error::Unstructured;
            const std::uint64_t jump_at = d_.instructions[*j].offset;
            const std::uint64_t after = d_.instructions[*j].flow.target;
            OBR_TRY(s.then_statements, statements(jump_at, nesting + 1));
            if (current() != jump_at) return Error::Unstructured;
            ++d_.next;
            OBR_TRY(s.else_statements, statements(after, nesting + 1));
            if (current() != after) return Error::Unstructured;
            s.has_else = true;
            return s;
        }
        case Op::random_branch:
            if (!stack.empty()) return Error::Unrepresentable;
            return randomChoice(in, nesting);
        case Op::jump: return Error::Unstructured;
        default: return Error::Unrepresentable;
        }
    }

    // Decodes one arm up to its closing jump and steps over it; gives the jump's target.
    Result<std::uint64_t> jumpArm(std::size_t closer_index, RandomArm& arm, int nesting) {
        const std::uint64_t at = d_.instructions[closer_index].offset;
        OBR_TRY(arm.statements, statements(at, nesting + 1));
        if (current() != at) return Error::Unstructured;
        ++d_.next;
        return d_.instructions[closer_index].flow.target;
    }

    Result<Statement> randomChoice(const ScriptInstruction& in, int nesting) {
        const core::ByteSpan o = in.operands;
        if (o.size() < 3 || o.size() - 3 < 4 * std::size_t{o[0]}) return Error::Undecodable;
        const std::size_t n = o[0];
        if (n == 0) return Error::Unrepresentable;
        const std::uint64_t origin = in.offset;
        const std::uint64_t d = origin + be16(o, 1);
        auto armTarget = [&](std::size_t k) { return origin + be16(o, 4 * k + 3); };
        const std::uint8_t jump = static_cast<std::uint8_t>(Op::jump);

        Statement s;
        s.kind = StatementKind::random_choice;
        std::optional<std::uint64_t> join;
        for (std::size_t k = 0; k < n; ++k) {
            if (current() != armTarget(k)) return Error::Unstructured;
            const bool last = k + 1 == n;
            const std::uint64_t arm_end = last ? d : armTarget(k + 1);
            const std::optional<std::size_t> c = closer(arm_end);
            const bool closes_with_jump = c && d_.instructions[*c].opcode == jump;
            RandomArm arm;
            arm.threshold = o[4 * k + 5];
            arm.second = o[4 * k + 6];
            const bool to_default =
                last && ((join && *join == d) ||
                         (!join && (!closes_with_jump || d_.instructions[*c].flow.target <= d)));
            if (to_default) {
                OBR_TRY(arm.statements, statements(d, nesting + 1));
                if (current() != d) return Error::Unstructured;
                join = d;
            } else {
                if (!closes_with_jump) return Error::Unstructured;
                const std::uint64_t target = d_.instructions[*c].flow.target;
                if (target < arm_end || (join && target != *join)) return Error::Unstructured;
                OBR_TRY(join, jumpArm(*c, arm, nesting));
            }
            s.arms.push_back(std::move(arm));
        }
        if (*join != d) {
            if (current() != d) return Error::Unstructured;
            OBR_TRY(s.default_statements, statements(*join, nesting + 1));
            if (current() != *join) return Error::Unstructured;
        }
        return s;
    }

    StatementDecoder& d_;
};

}  // namespace

StatementDecoder statementDecoder(core::ByteSpan script, std::uint64_t start, std::span<const ScriptInstruction> instructions) {
    StatementDecoder d;
    d.script = script;
    d.instructions = instructions;
    const std::optional<BlockBody> body = blockBody(script, start);
    d.constants_start = body ? body->end : start + 2;
    return d;
}

Result<std::vector<Statement>> decodeStatements(StatementDecoder& decoder, std::uint64_t end) try {
    return Decoder(decoder).statements(end, 0);
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace formats
