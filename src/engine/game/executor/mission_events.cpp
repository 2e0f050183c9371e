#include "engine/game/executor/mission_events.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/executor/object_events.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"
#include "formats/script_opcodes.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;

// The run of triggers of an event subject (an entry of section 7), clamped to section 5.
struct TriggerRun {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint32_t base = 0;  // section 5's offset
};
std::optional<TriggerRun> subjectTriggers(const MissionVm& vm, std::uint32_t subject) {
    const image::Section objects = image::section(vm, MissionSection::objects);
    if (!objects.fits(image::size(vm), 8) || subject >= objects.count) return std::nullopt;
    const image::Section triggers = image::section(vm, MissionSection::triggers);
    if (triggers.present() && !triggers.fits(image::size(vm), 48)) return std::nullopt;
    const std::uint64_t record = std::uint64_t{objects.offset} + 8u * subject;
    const std::uint32_t count = triggers.present() ? triggers.count : 0;
    TriggerRun run;
    run.first = std::min<std::uint32_t>(*image::u16(vm, record + 2), count);
    run.end = std::min<std::uint32_t>(run.first + *image::u8(vm, record + 1), count);
    run.base = triggers.offset;
    return run;
}

bool filterPasses(MissionVm& vm, std::uint8_t condition, std::uint64_t kind, std::uint32_t f, std::uint32_t u) {
    if ((f & 0xFFFF) == 0xFFFF) return true;
    if (kind & formats::parameter_kind::number) return condition == 5 || condition == 6 ? u <= f : u == f;
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (f & 0x2000) {
        std::uint64_t players = 1;
        if (vm.mission_runs && vm.context.world) players = vm.context.world->player_ship_count;
        return ships.present() && u >= ships.offset && u - ships.offset < 76 * players;
    }
    const std::uint32_t index = f & 0xFFFF;
    switch ((f >> 16) & 0xFF) {
    case 0: return u == ships.offset + 76 * index;
    case 1: return u == image::section(vm, MissionSection::flight_groups).offset + 20 * index;
    case 22: return u == image::section(vm, MissionSection::squads).offset + 12 * index;
    default:
        if (!(vm.reported & 1)) {
            vm.reported |= 1;
            core::logMessage(core::LogLevel::warning, "vm", "a trigger's operand names no ship, flight group or squad: 0x" + image::hex8(f));
        }
        return false;
    }
}

}  // namespace

void queueMissionEvent(MissionEventQueue& queue, bool generic, std::uint16_t ship, const MissionEventArgs& event) {
    if (queue.count >= mission_event_limit) {
        if (!queue.overflow_reported) {
            queue.overflow_reported = true;
            core::logMessage(core::LogLevel::warning, "mission",
                             "more than " + std::to_string(mission_event_limit) + " events in a frame; the rest are passed over");
        }
        return;
    }
    MissionEvent& e = queue.events[queue.count++];
    e = MissionEvent{};
    const std::size_t n = std::min<std::size_t>(event.count, 8);
    for (std::size_t i = 0; i < n; ++i) e.values[i] = event.values[i];
    e.ship = ship;
    e.generic = generic;
    e.condition = event.condition;
    e.component = event.component;
    e.count = static_cast<std::uint8_t>(n);
}

TriggerIterator storeEventValues(MissionVm& vm, std::uint16_t subject, const MissionEventArgs& event) {
    TriggerIterator it;
    it.vm = &vm;
    it.count = static_cast<std::uint8_t>(std::min<std::size_t>(event.count, 8));
    for (std::size_t i = 0; i < it.count; ++i) it.values[i] = event.values[i];
    it.condition = event.condition;
    it.component = event.component;
    const formats::ConditionKeeping keeping = formats::conditionKeeping(event.condition);
    if (event.condition <= 34 && keeping.keeps && subject < vm.subject_count) {
        const std::size_t n = std::min<std::size_t>(event.count, 5);
        for (std::size_t i = 0; i < n; ++i) vm.event_values[std::size_t{subject} * 10 + keeping.slot * 5u + i] = event.values[i];
    }
    if (const auto run = subjectTriggers(vm, subject)) {
        it.first_place = run->base + 48u * run->first;
        it.number = run->end - run->first;
        it.first_index = run->first;
    }
    return it;
}

std::optional<TriggerMatch> fireTriggers(TriggerIterator& it) {
    MissionVm& vm = *it.vm;
    const formats::ConditionInfo* info = formats::conditionInfo(it.condition);
    const formats::ConditionKeeping keeping = formats::conditionKeeping(it.condition);
    while (it.next < it.number) {
        const std::uint32_t place = it.next++;
        const std::uint64_t record = std::uint64_t{it.first_place} + 48u * place;
        const std::uint8_t* r = image::data(vm) + record;
        if (r[20] == 0 || r[0] != it.condition || r[21] != it.component) continue;
        const std::uint16_t code = static_cast<std::uint16_t>(r[2] | r[3] << 8);
        if (code == 0xFFFF) continue;
        if (!vm.all_triggers && r[1] != keeping.variant) continue;
        const std::optional<std::uint8_t> slot = freeThreadSlot(vm);
        if (slot) {
            for (std::size_t i = 0; i < std::min<std::size_t>(it.count, 5); ++i) vm.threads[*slot].locals[i] = static_cast<std::int32_t>(it.values[i]);
        }
        const std::size_t filtered = info ? std::min<std::size_t>({it.count, info->event_values.size(), 5}) : 0;
        bool passes = true;
        for (std::size_t i = 0; i < filtered && passes; ++i) {
            const std::uint64_t kind = info->event_values[i].kind;
            if (!(kind & (formats::parameter_kind::filterable | formats::parameter_kind::number))) continue;
            std::uint32_t f;
            std::memcpy(&f, r + 28 + 4 * i, 4);
            passes = filterPasses(vm, it.condition, kind, f, it.values[i]);
        }
        if (!passes) continue;
        return TriggerMatch{static_cast<std::uint32_t>(record), it.first_index + place, slot};
    }
    return std::nullopt;
}

void raiseEventOnShip(MissionEventQueue& queue, std::uint16_t ship, const MissionEventArgs& event) {
    MissionVm& vm = *queue.vm;
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (!ships.fits(image::size(vm), 76) || ship >= ships.count) return;
    const std::uint16_t object = *image::u16(vm, std::uint64_t{ships.offset} + 76u * ship);
    if (object == 0xFFFF) return;
    TriggerIterator it = storeEventValues(vm, object, event);
    if (fireTriggers(it)) queueMissionEvent(queue, false, ship, event);
}

void fireTrigger(MissionVm& vm, const TriggerMatch& match) {
    if (vm.debugging && vm.link_wanted && vm.link) vm.link->eventNotice(match.index, link_event_kind::trigger);
    if (vm.hooks && vm.hooks->hookEnabled(trigger_fired_hook)) {
        VmCommandArguments arguments{match.index, {}};
        MissionHookCall call{vm.hooks, &arguments, nullptr, nullptr, trigger_fired_hook, &vm, 0};
        vm.hooks->dispatchHook(call);
    }
    std::uint8_t* r = image::data(vm) + match.record;
    bool woken = false;
    for (ScriptThread& t : vm.threads) {
        if (t.running && t.start_context.present && t.start_context.trigger == match.index) {
            t.interrupted = false;
            woken = true;
            break;
        }
    }
    if (!woken) {
        const std::uint16_t code = static_cast<std::uint16_t>(r[2] | r[3] << 8);
        const std::uint32_t block = image::section(vm, MissionSection::script).offset + 2u * code;
        startScriptThread(vm, block, true, match.slot, r[22] != 0, std::nullopt, StartContext{match.index, true});
    }
    switch (r[1]) {
    case 0: r[20] = 0; break;
    case 2:
        if (r[25] == 0) {
            r[20] = 0;
        } else if (--r[25] == 0) {
            r[20] = 0;
        }
        break;
    default: break;
    }
}

void fireTriggersWithEvents(MissionVm& vm, std::uint16_t subject, const MissionEventArgs& event) {
    TriggerIterator it = storeEventValues(vm, subject, event);
    while (const auto match = fireTriggers(it)) fireTrigger(vm, *match);
    vm.all_triggers = true;
}

void fireEventTriggers(MissionVm& vm, const MissionEvent& event) {
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (ships.fits(image::size(vm), 76) && event.ship < ships.count) {
        const std::uint16_t object = *image::u16(vm, std::uint64_t{ships.offset} + 76u * event.ship);
        if (object != 0xFFFF) fireTriggersWithEvents(vm, object, {event.values.data(), event.count, event.condition, event.component});
    }
    if (event.to_squads) fireGroupTriggers(vm, event);
}

namespace {

std::uint32_t setTriggerStates(const CommandCall& call, bool any) {
    MissionVm& vm = *call.vm;
    const std::uint32_t entity = call.operands[0];
    if (entity == 0 || entity == 0xFFFFFFFF || entity == 0xFFFF) return command_result::run_on;
    const auto object = image::u16(vm, entity);
    if (!object) return command_result::run_on;
    const auto run = subjectTriggers(vm, *object);
    if (!run) return command_result::run_on;
    const auto condition = static_cast<std::uint8_t>(call.operands[1]);
    const auto state = static_cast<std::uint8_t>(call.operands[2]);
    std::uint32_t occurrence = 0;
    for (std::uint32_t i = run->first; i < run->end; ++i) {
        std::uint8_t* r = image::data(vm) + run->base + 48u * i;
        if (r[0] != condition) continue;
        const std::uint32_t this_occurrence = occurrence++;
        bool component_matches = r[21] == 255;
        for (std::uint8_t m = 0; m < vm.component_mark_count; ++m) {
            if (vm.component_marks[m].component == r[21]) component_matches = true;
        }
        if (!component_matches) continue;
        if (any) {
            if (this_occurrence != call.operands[3]) continue;
            r[20] = state;
        } else {
            r[20] = state;
            if (state != 0) r[25] = r[26];
        }
        if (vm.mission_runs) {
            for (std::vector<ProximityEntry>& list : vm.proximity) {
                for (ProximityEntry& entry : list) {
                    if (entry.trigger == i) entry.enabled = r[20];
                }
            }
        }
    }
    return command_result::run_on;
}

}  // namespace

std::uint32_t commandSetTriggerState(const CommandCall& call) { return setTriggerStates(call, false); }
std::uint32_t commandSetAnyTriggerState(const CommandCall& call) { return setTriggerStates(call, true); }

std::uint32_t commandInterruptTriggerCode(const CommandCall& call) {
    call.vm->threads[call.slot].interrupted = true;
    return command_result::wait;
}

std::uint32_t commandWhenPlayerLastJumped(const CommandCall& call) {
    const auto d = static_cast<std::int32_t>(call.vm->now - call.vm->last_jump);
    if (d < 0) return 65535;
    return d == 0 ? 1 : static_cast<std::uint32_t>(d);
}

}  // namespace engine
