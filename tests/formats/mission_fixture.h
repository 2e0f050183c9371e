// Small mission files for tests, fuzz seeds and the tool's listings, built from the format's
// description: a 216-byte directory, then each present section in index order. Script routines
// are put together with a tiny assembler whose branches are patched when their label is placed.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "formats/script_opcodes.h"

namespace mission_fixture {

using core::Bytes;
using formats::ScriptOpcode;

inline std::uint8_t op(ScriptOpcode o) { return static_cast<std::uint8_t>(o); }

// Code of one routine. Offsets are relative to the code's first byte; branch distances are
// relative too, so a block reads the same wherever it lands in the script.
class Code {
public:
    Code& emit(ScriptOpcode o, std::initializer_list<int> operands = {}) { return raw(op(o), operands); }
    Code& raw(int opcode, std::initializer_list<int> operands = {}) {
        bytes.push_back(static_cast<std::uint8_t>(opcode));
        for (int v : operands) bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Code& text(ScriptOpcode o, std::string_view s, bool nul = true) {
        bytes.push_back(op(o));
        bytes.push_back(static_cast<std::uint8_t>(s.size() + (nul ? 1 : 0) + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        if (nul) bytes.push_back(0);
        return *this;
    }
    // A branch (jump, branch_if_zero, branch_if_zero_alt) to a label placed later.
    int branch(ScriptOpcode o) {
        const int label = newLabel();
        fixups_.push_back({bytes.size() + 1, bytes.size() + 1, label});
        emit(o, {0, 0});
        return label;
    }
    // A random_branch with one arm per threshold; gives its default label, then the arms' labels.
    std::vector<int> random(std::vector<int> thresholds) {
        std::vector<int> labels;
        const std::size_t origin = bytes.size();
        emit(ScriptOpcode::random_branch, {static_cast<int>(thresholds.size())});
        labels.push_back(newLabel());
        fixups_.push_back({bytes.size(), origin, labels.back()});
        bytes.insert(bytes.end(), {0, 0});
        for (int t : thresholds) {
            labels.push_back(newLabel());
            fixups_.push_back({bytes.size(), origin, labels.back()});
            bytes.insert(bytes.end(), {0, 0, static_cast<std::uint8_t>(t), 0});
        }
        return labels;
    }
    Code& place(int label) {
        for (const Fixup& f : fixups_) {
            if (f.label != label) continue;
            const std::size_t distance = bytes.size() - f.base;
            bytes[f.at] = static_cast<std::uint8_t>(distance >> 8);
            bytes[f.at + 1] = static_cast<std::uint8_t>(distance);
        }
        return *this;
    }
    Bytes bytes;

private:
    struct Fixup {
        std::size_t at, base;
        int label;
    };
    int newLabel() { return next_label_++; }
    std::vector<Fixup> fixups_;
    int next_label_ = 0;
};

// A routine's block: the size word, the code and zero padding to a multiple of 4 (the size word
// counts all three), then the constants.
inline Bytes block(const Bytes& code, const std::vector<std::uint32_t>& constants = {}) {
    core::ByteWriter w;
    const std::size_t padded = (2 + code.size() + 3) / 4 * 4;
    w.u16(static_cast<std::uint16_t>(padded));
    w.bytes(code);
    while (w.size() < padded) w.u8(0);
    for (std::uint32_t c : constants) w.u32(c);
    return w.take();
}

struct Ship {
    std::uint32_t object = 0xFFFF;
    std::string name;
    std::uint8_t group = 255, pilot = 255, flags = 0;
    std::uint16_t type = 0;
    float x = 0, y = 0, z = 0;
    std::int16_t yaw = 0, pitch = 0, roll = 0;
    std::optional<std::uint16_t> name_offset;  // instead of the name's place in the pool
};
struct FlightGroup {
    std::uint16_t object = 0xFFFF;
    std::string name;
    std::uint8_t wing = 0;  // 0 the player's
};
struct Squad {
    std::uint16_t object = 0xFFFF;
    std::string name;
};
struct Trigger {
    std::uint8_t condition = 0, repeat = 0;
    std::uint16_t code = 0xFFFF;  // halfwords
    std::uint8_t component = 255, deferred = 0;
    std::array<std::uint32_t, 5> values = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
};
struct Object {
    std::uint8_t kind = 0, count = 0;
    std::uint16_t first = 0;
};
struct Part {
    std::string name;
    std::uint16_t code = 0xFFFF;  // halfwords
    std::uint8_t flags = 0, args = 0;
    std::uint16_t size = 0;  // halfwords
};
struct Global {
    std::string name;
    std::int32_t value = 0;
};

struct Mission {
    std::vector<Global> globals;
    std::vector<Ship> ships;
    std::vector<FlightGroup> flight_groups;
    std::vector<Trigger> triggers;
    Bytes script;  // even length
    std::vector<Object> objects;
    std::vector<Part> parts;
    std::vector<Squad> squads;
    std::optional<std::string> own_name;
    std::vector<std::string> extra_strings;  // pooled after the records' names
    // Sections to leave out of the directory even when they hold records.
    std::vector<int> absent;
};

// Appends a text to the pool once and gives its offset.
class Pool {
public:
    std::uint16_t add(const std::string& s) {
        if (auto it = at_.find(s); it != at_.end()) return it->second;
        const auto offset = static_cast<std::uint16_t>(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        at_[s] = offset;
        return offset;
    }
    Bytes bytes;

private:
    std::map<std::string, std::uint16_t> at_;
};

inline Bytes buildMission(const Mission& m) {
    Pool pool;
    pool.add("");
    std::array<Bytes, 27> sections;
    std::array<std::uint16_t, 27> counts{};
    core::ByteWriter globals;
    for (const Global& g : m.globals) {
        globals.u16(pool.add(g.name));
        globals.u16(0);
        globals.i32(g.value);
        globals.u32(0);
    }
    core::ByteWriter ships;
    for (const Ship& s : m.ships) {
        Bytes r(76, 0);
        auto put16 = [&](std::size_t at, std::uint16_t v) { r[at] = static_cast<std::uint8_t>(v), r[at + 1] = static_cast<std::uint8_t>(v >> 8); };
        auto put32 = [&](std::size_t at, std::uint32_t v) { for (int k = 0; k < 4; ++k) r[at + k] = static_cast<std::uint8_t>(v >> (8 * k)); };
        auto putF = [&](std::size_t at, float f) { std::uint32_t v; std::memcpy(&v, &f, 4); put32(at, v); };
        put32(0, s.object);
        put16(4, s.name_offset ? *s.name_offset : pool.add(s.name));
        r[20] = s.group;
        r[21] = s.pilot;
        r[23] = s.flags;
        put16(24, s.type);
        putF(28, s.x), putF(32, s.y), putF(36, s.z);
        put16(46, static_cast<std::uint16_t>(s.yaw));
        put16(52, 0xFFFF);
        put16(58, static_cast<std::uint16_t>(s.pitch));
        put16(64, 0xFFFF);
        put16(74, static_cast<std::uint16_t>(s.roll));
        ships.bytes(r);
    }
    core::ByteWriter groups;
    for (const FlightGroup& g : m.flight_groups) {
        groups.u16(g.object);
        groups.u16(0);
        groups.u16(pool.add(g.name));
        groups.u16(0);
        groups.u32(g.wing);
        groups.i32(-1);
        groups.u32(0xFFFFFFFF);
    }
    core::ByteWriter triggers;
    for (const Trigger& t : m.triggers) {
        Bytes r(48, 0);
        r[0] = t.condition;
        r[1] = t.repeat;
        r[2] = static_cast<std::uint8_t>(t.code), r[3] = static_cast<std::uint8_t>(t.code >> 8);
        r[20] = 1;
        r[21] = t.component;
        r[22] = t.deferred;
        for (std::size_t j = 0; j < 5; ++j) {
            for (int k = 0; k < 4; ++k) r[28 + 4 * j + k] = static_cast<std::uint8_t>(t.values[j] >> (8 * k));
        }
        triggers.bytes(r);
    }
    core::ByteWriter objects;
    for (const Object& o : m.objects) {
        objects.u8(o.kind);
        objects.u8(o.count);
        objects.u16(o.first);
        objects.u32(0);
    }
    core::ByteWriter parts;
    for (const Part& p : m.parts) {
        Bytes r(28, 0);
        const std::uint16_t name = pool.add(p.name);
        r[0] = static_cast<std::uint8_t>(name), r[1] = static_cast<std::uint8_t>(name >> 8);
        r[10] = static_cast<std::uint8_t>(p.code), r[11] = static_cast<std::uint8_t>(p.code >> 8);
        r[12] = p.flags;
        r[13] = p.args;
        r[16] = static_cast<std::uint8_t>(p.size), r[17] = static_cast<std::uint8_t>(p.size >> 8);
        parts.bytes(r);
    }
    core::ByteWriter squads;
    for (const Squad& s : m.squads) {
        squads.u16(s.object);
        squads.u16(0);
        squads.u16(pool.add(s.name));
        squads.u16(0);
        squads.u32(0xFFFFFFFF);
    }
    for (const std::string& s : m.extra_strings) pool.add(s);

    sections[2] = globals.take(), counts[2] = static_cast<std::uint16_t>(m.globals.size());
    sections[3] = ships.take(), counts[3] = static_cast<std::uint16_t>(m.ships.size());
    sections[4] = groups.take(), counts[4] = static_cast<std::uint16_t>(m.flight_groups.size());
    sections[5] = triggers.take(), counts[5] = static_cast<std::uint16_t>(m.triggers.size());
    sections[6] = m.script, counts[6] = static_cast<std::uint16_t>(m.script.size() / 2);
    sections[7] = objects.take(), counts[7] = static_cast<std::uint16_t>(m.objects.size());
    sections[8] = parts.take(), counts[8] = static_cast<std::uint16_t>(m.parts.size());
    sections[12] = squads.take(), counts[12] = static_cast<std::uint16_t>(m.squads.size());
    if (m.own_name) {
        core::ByteWriter w;
        w.text("OBMN");
        w.u16(1);
        w.u16(static_cast<std::uint16_t>(m.own_name->size()));
        w.text(*m.own_name);
        w.u8(0);
        counts[21] = static_cast<std::uint16_t>(w.size());
        sections[21] = w.take();
    }
    sections[0] = pool.bytes, counts[0] = static_cast<std::uint16_t>(pool.bytes.size());

    core::ByteWriter dir;
    Bytes body;
    for (std::size_t i = 0; i < 27; ++i) {
        const bool absent = counts[i] == 0 || std::find(m.absent.begin(), m.absent.end(), static_cast<int>(i)) != m.absent.end();
        dir.u16(absent ? 0 : counts[i]);
        dir.u8(0);
        dir.u8(0x0F);
        dir.u32(absent ? 0xFFFF : static_cast<std::uint32_t>(216 + body.size()));
        if (!absent) {
            body.insert(body.end(), sections[i].begin(), sections[i].end());
            while (body.size() % 4) body.push_back(0);
        }
    }
    Bytes out = dir.take();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Sets directory entry `section` of an image.
inline void setEntry(Bytes& image, std::size_t section, std::uint16_t count, std::uint32_t offset) {
    image[section * 8] = static_cast<std::uint8_t>(count);
    image[section * 8 + 1] = static_cast<std::uint8_t>(count >> 8);
    for (int k = 0; k < 4; ++k) image[section * 8 + 4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
}
inline std::uint32_t entryOffset(const Bytes& image, std::size_t section) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= std::uint32_t{image[section * 8 + 4 + k]} << (8 * k);
    return v;
}

// An event value naming a record: 0xFF, the kind (0 ship, 1 flight group, 0x16 squad), the index.
inline std::uint32_t reference(std::uint8_t kind, std::uint16_t index) { return 0xFF000000u | (std::uint32_t{kind} << 16) | index; }

// A mission with a little of everything: ships, a flight group, a squad, globals, triggers of
// every owner kind and event-value form, and routines that use every opcode and operand form.
inline Mission sampleMission() {
    using O = ScriptOpcode;
    Mission m;
    m.globals = {{"alarm", 0}, {"count", 5}};
    m.ships.push_back({0, "Alpha", 255, 255, 0, 1, 0, 0, 0, 0, 0, 0, {}});
    m.ships.push_back({5, "Beta", 0, 3, 1, 12, 1234.6f, -0.4f, -2000.5f, 90, -90, 180, {}});
    m.ships.push_back({6, "", 0, 255, 0, 997, 1.0f, 2.0f, 3.0f, -5, 0, 0, std::uint16_t{0xF000}});
    m.flight_groups = {{1, "Red"}};
    m.squads = {{2, "Blue"}};
    m.objects = {{0, 1, 0}, {1, 2, 1}, {2, 1, 3}, {7, 1, 5}};

    // Triggers 0 and 1 share the first routine; trigger 2 has the second.
    Code a;
    a.emit(O::push_ship, {0}).emit(O::push_byte, {1}).emit(O::push_byte, {1}).emit(O::push_null).emit(O::command, {11});
    a.text(O::push_string, "Hi there").emit(O::command, {10});
    a.emit(O::return_);
    const Bytes block_a = block(a.bytes);
    Code b;
    b.emit(O::push_global, {0}).emit(O::push_constant, {0}).emit(O::greater);
    const int skip = b.branch(O::branch_if_zero);
    b.emit(O::push_component, {1, 2}).emit(O::push_byte, {1}).emit(O::command, {28});
    b.place(skip).emit(O::return_);
    const Bytes block_b = block(b.bytes, {1000});

    Code start;
    start.emit(O::push_argument, {0});
    const int otherwise = start.branch(O::branch_if_zero_alt);
    start.emit(O::select_global, {1}).emit(O::push_byte, {5}).emit(O::add_assign);
    const int done = start.branch(O::jump);
    start.place(otherwise).emit(O::select_array, {9}).emit(O::push_constant_wide, {0, 1}).emit(O::assign);
    start.place(done);
    const std::vector<int> roll = start.random({30, 60});
    start.place(roll[1]).emit(O::call_part, {1});
    const int join1 = start.branch(O::jump);
    start.place(roll[2]).emit(O::spawn_part, {1});
    const int join2 = start.branch(O::jump);
    start.place(roll[0]).emit(O::push_ship_wide, {0, 2}).emit(O::push_byte_alt, {3}).emit(O::command, {90});
    start.place(join1).place(join2);
    start.emit(O::push_event_value, {1, 0, 2}).emit(O::push_local, {1}).emit(O::push_flight_group, {0})
        .emit(O::push_squad, {0}).emit(O::push_curve, {4}).emit(O::push_result).emit(O::push_array, {14})
        .emit(O::push_section_19, {2}).emit(O::push_component_alt, {9, 1}).emit(O::in_flight_group)
        .emit(O::push_percent, {50}).emit(O::command, {200});
    start.emit(O::select_argument, {0}).emit(O::push_constant, {7}).emit(O::sub_assign_f);
    start.emit(O::command_b, {11}).emit(O::nop).emit(O::call_part_b, {0}).emit(O::spawn_part_b, {3});
    start.emit(O::push_byte, {46}).emit(O::push_byte, {3}).emit(O::push_byte, {0}).emit(O::push_null).emit(O::command, {11});
    start.emit(O::push_ship, {1}).emit(O::push_constant, {0}).emit(O::push_byte, {0}).emit(O::push_null).emit(O::command, {11});
    start.text(O::push_string_alt, std::string("\x07" "bell")).text(O::push_string, "", false);
    start.emit(O::return_alt);
    start.emit(O::push_byte, {1}).emit(O::push_byte, {2}).emit(O::add).emit(O::return_);  // never reached
    const Bytes block_start = block(start.bytes, {200, 0xFFFFFFFF});

    Code helper;
    helper.emit(O::push_argument, {0});
    const int over = helper.branch(O::jump);
    helper.raw(0xEE).raw(0xEE);
    helper.place(over).emit(O::push_null).emit(O::return_);
    const Bytes block_helper = block(helper.bytes);
    const Bytes no_block = {2, 0, 0, 0};
    Code broken;
    broken.emit(O::push_byte, {1}).raw(80);
    const Bytes block_broken = block(broken.bytes);

    auto append = [&](const Bytes& b) {
        const auto at = static_cast<std::uint16_t>(m.script.size() / 2);
        m.script.insert(m.script.end(), b.begin(), b.end());
        return at;
    };
    const std::uint16_t at_a = append(block_a);
    const std::uint16_t at_b = append(block_b);
    auto halfwords = [](const Bytes& b) { return static_cast<std::uint16_t>(b.size() / 2); };
    m.parts.push_back({"Start", append(block_start), 1, 1, halfwords(block_start)});
    m.parts.push_back({"Helper", append(block_helper), 0, 1, halfwords(block_helper)});
    m.parts.push_back({"Idle", 0xFFFF, 0, 0, 0});
    m.parts.push_back({"", append(no_block), 0, 0, halfwords(no_block)});
    m.parts.push_back({"Broken", append(block_broken), 0, 2, halfwords(block_broken)});

    Trigger t0;
    t0.condition = 0, t0.repeat = 1, t0.code = at_a, t0.component = 3;
    t0.values = {0xFF002000, 0x0000FFFF, 50, reference(0, 1), 0x00050003};
    Trigger t1;
    t1.condition = 1, t1.repeat = 0, t1.code = at_a, t1.deferred = 1;
    t1.values = {reference(1, 0), reference(0x16, 0), 0xFFFF, 0xFFFF, 0xFFFF};
    Trigger t2;
    t2.condition = 5, t2.repeat = 2, t2.code = at_b;
    t2.values = {reference(0, 7), 500, 0xFFFF, 0xFFFF, 0xFFFF};
    Trigger t3;
    t3.condition = 40, t3.repeat = 7;
    Trigger t4;
    t4.condition = 3, t4.code = at_b;
    Trigger t5;
    t5.condition = 34, t5.values = {reference(1, 3), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    m.triggers = {t0, t1, t2, t3, t4, t5};
    m.own_name = "Sample";
    m.extra_strings = {"spare text"};
    return m;
}

}  // namespace mission_fixture
