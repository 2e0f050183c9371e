// A small world for the mission script machine: a mission built from routines with the mission
// fixture's assembler, bound, and a machine, world, clock and event queue around it.
#pragma once
#include <functional>
#include <memory>

#include "engine/game/executor/command_ships.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_tick.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "formats/mission_bind.h"
#include "mission_fixture.h"

namespace vm_fixture {

using formats::ScriptOpcode;
using mission_fixture::Code;
using O = formats::ScriptOpcode;

// Extra sections written after the fixture's own: squad members and a raw section 24.
struct SquadMember {
    std::uint16_t object = 0;
    std::uint16_t squad = 0;
    std::uint8_t component = 255;
};

struct Machine {
    mission_fixture::Mission mission;
    std::vector<SquadMember> squad_members;
    std::vector<std::uint16_t> squad_first;  // per squad: its first member (255 low byte: none)
    std::optional<core::Bytes> command_flags; // section 24
    std::vector<mission_fixture::Part> parts_b;  // section 17, without code of their own
    bool script_flags = false;                  // section 10, one byte per script byte
    // Further sections of records (formations, their points, curves), and a last change of the
    // image's bytes before it is bound (fields the fixture's records leave at their defaults).
    struct ExtraSection {
        std::size_t section = 0;
        core::Bytes bytes;
        std::uint16_t count = 0;
    };
    std::vector<ExtraSection> extra_sections;
    std::function<void(core::Bytes&)> patch_image;

    formats::BoundMission bound;
    std::unique_ptr<engine::World> world = std::make_unique<engine::World>();
    std::unique_ptr<engine::MissionVm> vm = std::make_unique<engine::MissionVm>();
    std::unique_ptr<engine::MissionEventQueue> events = std::make_unique<engine::MissionEventQueue>();
    engine::GameClock clock;
    engine::RandomState random{{1, 2, 3, 4}};
    engine::SimContext context;

    // Appends a routine to the script; gives its offset in halfwords.
    std::uint16_t addBlock(const Code& code, const std::vector<std::uint32_t>& constants = {}) {
        const core::Bytes b = mission_fixture::block(code.bytes, constants);
        const auto at = static_cast<std::uint16_t>(mission.script.size() / 2);
        mission.script.insert(mission.script.end(), b.begin(), b.end());
        return at;
    }
    // A part with that routine; gives its number.
    std::uint8_t addPart(const Code& code, const std::vector<std::uint32_t>& constants = {}, std::uint8_t flags = 0, std::uint8_t args = 0) {
        const core::Bytes b = mission_fixture::block(code.bytes, constants);
        const std::uint16_t at = addBlock(code, constants);
        mission.parts.push_back({"", at, flags, args, static_cast<std::uint16_t>(b.size() / 2)});
        return static_cast<std::uint8_t>(mission.parts.size() - 1);
    }

    static void put(core::Bytes& image, std::size_t at, const void* v, std::size_t n) { std::memcpy(image.data() + at, v, n); }

    // Builds, binds and prepares the machine; the mission runs.
    void build() {
        core::Bytes image = mission_fixture::buildMission(mission);
        auto appendSection = [&](std::size_t section, const core::Bytes& bytes, std::uint16_t count) {
            while (image.size() % 4) image.push_back(0);
            mission_fixture::setEntry(image, section, count, static_cast<std::uint32_t>(image.size()));
            image.insert(image.end(), bytes.begin(), bytes.end());
        };
        if (!squad_members.empty()) {
            core::Bytes records;
            for (const SquadMember& m : squad_members) {
                core::Bytes r(12, 0);
                put(r, 0, &m.object, 2);
                put(r, 4, &m.squad, 2);
                r[8] = m.component;
                records.insert(records.end(), r.begin(), r.end());
            }
            appendSection(13, records, static_cast<std::uint16_t>(squad_members.size()));
        }
        if (!parts_b.empty()) {
            core::Bytes records;
            for (const mission_fixture::Part& p : parts_b) {
                core::Bytes r(28, 0);
                put(r, 10, &p.code, 2);
                r[13] = p.args;
                records.insert(records.end(), r.begin(), r.end());
            }
            appendSection(17, records, static_cast<std::uint16_t>(parts_b.size()));
        }
        if (script_flags) appendSection(10, core::Bytes(mission.script.size(), 0), static_cast<std::uint16_t>(mission.script.size()));
        if (command_flags) appendSection(24, *command_flags, static_cast<std::uint16_t>(command_flags->size() / 2));
        for (const ExtraSection& e : extra_sections) appendSection(e.section, e.bytes, e.count);
        const std::uint32_t squads = mission_fixture::entryOffset(image, 12);
        for (std::size_t i = 0; i < squad_first.size(); ++i) put(image, squads + 12 * i + 8, &squad_first[i], 2);
        if (patch_image) patch_image(image);
        auto b = formats::bindMissionFile(std::move(image));
        ASSERT_TRUE(b.ok()) << errorName(b.error());
        bound = std::move(*b);
        engine::prepareMissionVm(*vm, bound, &random);
        vm->events = events.get();
        events->vm = vm.get();
        context.world = world.get();
        context.clock = &clock;
        context.mission = vm.get();
        vm->context = context;
        vm->mission_runs = true;
        vm->mission_started = true;
    }

    std::uint32_t section(std::size_t s) const { return mission_fixture::entryOffset(bound.image, s); }
    std::uint32_t ship(std::size_t i) const { return section(3) + 76 * static_cast<std::uint32_t>(i); }
    std::uint32_t flightGroup(std::size_t i) const { return section(4) + 20 * static_cast<std::uint32_t>(i); }
    std::uint32_t squad(std::size_t i) const { return section(12) + 12 * static_cast<std::uint32_t>(i); }
    std::uint8_t* trigger(std::size_t i) { return bound.image.data() + section(5) + 48 * i; }
    std::int32_t global(std::size_t i) const {
        std::int32_t v;
        std::memcpy(&v, bound.image.data() + section(2) + 12 * i + 4, 4);
        return v;
    }
    // Starts a thread on a part and runs it at once; gives its slot.
    std::optional<std::uint8_t> run(std::uint8_t part, bool deferred = false) {
        const formats::BoundPart& p = bound.parts[part];
        return engine::startScriptThread(*vm, p.offset, p.exists, std::nullopt, deferred, std::nullopt, {});
    }
    // One tick of the world at the given world tick, for the machine's part of it.
    void tick(std::uint32_t world_tick) {
        clock.world_ticks = world_tick;
        engine::advanceMissionSeconds(*vm, world_tick);
        engine::runMissionScript(*vm, context);
    }
    // Drains the tick's event queue through the triggers, as the world's tick does.
    void drainEvents() {
        for (std::uint64_t i = 0; i < events->count; ++i) engine::fireEventTriggers(*vm, events->events[i]);
        events->count = 0;
    }
};

// A ship record for an object (0xFFFF: no triggers) in a flight group (255: none).
inline mission_fixture::Ship shipOf(std::uint32_t object, std::uint8_t group = 255) {
    mission_fixture::Ship s;
    s.object = object;
    s.group = group;
    return s;
}

// Code that stores the value the code leaves on top into global 0: select_global first.
inline Code storing() {
    Code c;
    c.emit(O::select_global, {0});
    return c;
}

// Code that adds `n` to global 0.
inline Code adding(std::uint8_t n) {
    Code c = storing();
    c.emit(O::push_byte, {n}).emit(O::add_assign).emit(O::return_);
    return c;
}

}  // namespace vm_fixture
