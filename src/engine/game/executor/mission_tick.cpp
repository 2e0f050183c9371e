#include "engine/game/executor/mission_tick.h"
#include <algorithm>

#include <cmath>
#include <cstring>

#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;

constexpr std::uint32_t stand_in_type = 1001;

// A float cut toward zero into 32 bits: 0 for NaN, saturating at the ends.
std::int32_t cutToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// The angle of (x, c) in degrees, 0 to 360, turned half a circle by the sign of c and x as the
// mission's records count their angles.
float turnedAngle(float x, float c) {
    float h = std::atan2(x, c) * 57.29578f;
    if (h == 180.0f) h = -180.0f;
    float s = c <= 0 ? 180.0f : -180.0f;
    if (x < 0) s = -s;
    float v = s + h;
    if (v < 0) v += 360.0f;
    return v;
}

void putI16(std::span<std::uint8_t> record, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    record[at] = static_cast<std::uint8_t>(u);
    record[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

float distanceSquared(const GameObject& a, const GameObject& b) {
    const Vec3 d = a.current.position - b.current.position;
    return dot(d, d);
}

// A ship that proximity looks at: not left out by its record's flags, and no stand-in, a mod's
// type counting as the game type it is based on.
bool testedShip(const MissionVm& vm, const SimContext& context, const image::Section& ships, std::uint32_t j) {
    const std::uint64_t record = std::uint64_t{ships.offset} + 76u * j;
    if (*image::u8(vm, record + 23) & 1) return false;
    const std::uint32_t type = context.world->objects[j].ship_type;
    return (context.ship_tables ? typeByBase(*context.ship_tables, type) : type) != stand_in_type;
}

void testProximity(MissionVm& vm, const SimContext& context) {
    if (!context.world) return;
    const World& world = *context.world;
    const image::Section ships = image::section(vm, MissionSection::ships);
    const image::Section triggers = image::section(vm, MissionSection::triggers);
    if (!ships.fits(image::size(vm), 76)) return;
    if (triggers.present() && !triggers.fits(image::size(vm), 48)) return;
    const std::uint32_t count = std::min<std::uint32_t>(ships.count, 400);
    for (std::size_t list = 0; list < vm.proximity.size(); ++list) {
        if (vm.proximity[list].empty()) continue;
        for (std::uint32_t j = 0; j < count; ++j) {
            if (!testedShip(vm, context, ships, j)) continue;
            const std::uint64_t record = std::uint64_t{ships.offset} + 76u * j;
            const std::uint16_t object = *image::u16(vm, record);
            const float radius = world.objects[j].radius;
            for (const ProximityEntry& entry : vm.proximity[list]) {
                if (!entry.owner_valid || entry.owner != object) continue;
                if (list == 0) {
                    const float d = 20.0f * radius;
                    if (d * d > 0) raiseProximity(vm, context, static_cast<std::uint16_t>(j), d * d, 5);
                    break;
                }
                if (list == 1) {
                    if (entry.trigger >= triggers.count) continue;
                    const std::uint32_t distance = *image::u32(vm, std::uint64_t{triggers.offset} + 48u * entry.trigger + 32);
                    if ((distance & 0xFFFF) == 0xFFFF) continue;
                    const float d = static_cast<float>(distance) * radius;
                    raiseProximity(vm, context, static_cast<std::uint16_t>(j), d * d, 6);
                    continue;
                }
                const std::uint16_t type = *image::u16(vm, record + 24);
                if ((type & ~2u) == 997) raiseProximity(vm, context, static_cast<std::uint16_t>(j), 16'000'000.0f, 4);
                break;
            }
        }
    }
}

}  // namespace

void advanceMissionSeconds(MissionVm& vm, std::uint32_t world_tick) {
    const std::uint32_t seconds = (world_tick - vm.start_tick) / 100;
    if (seconds != vm.now) vm.second_ticked = true;
    vm.now = seconds;
}

void serviceScriptTimers(MissionVm& vm) {
    for (ScriptTimer& timer : vm.timers) {
        if (timer.part == 0xFFFFFFFF || timer.last == vm.now) continue;
        if (--timer.countdown != 0) continue;
        timer.last = vm.now;
        const std::uint32_t part = timer.part;
        if (timer.repeats != 0 && --timer.repeats == 0) {
            const std::uint16_t function = timer.function;
            for (ScriptTimer& other : vm.timers) {
                if (other.part != 0xFFFFFFFF && other.function == function) {
                    other.part = 0xFFFFFFFF;
                    vm.timer_count--;
                }
            }
        } else {
            timer.countdown = timer.period;
        }
        if (part <= 255) {
            const formats::BoundPart& entry = vm.mission->parts[part];
            startScriptThread(vm, entry.offset, entry.exists, std::nullopt, true, std::nullopt, {});
        }
    }
}

void runMissionScript(MissionVm& vm, const SimContext& context) {
    vm.context = context;
    vm.context_valid = true;
    vm.mission_runs = true;
    if (context.clock) vm.last_tick = context.clock->world_ticks;
    if (vm.stop_state != 1) {
        const std::uint8_t due = vm.running_count;
        std::uint8_t visited = 0;
        for (std::uint8_t slot = 0; slot < script_thread_count && visited < due; ++slot) {
            ScriptThread& t = vm.threads[slot];
            if (!t.running) continue;
            ++visited;
            if (t.interrupted) continue;
            if (t.wake != 0) {
                if (t.wake >= vm.now) continue;
                t.wake = 0;
            }
            vm.returned_at_top = false;
            if (runScriptThread(vm, slot)) endScriptThread(vm, slot);
            if (vm.stop_state == 1) break;
        }
    }
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (context.world && ships.fits(image::size(vm), 76)) {
        writeShipPositionsToMission(*context.world, std::span<std::uint8_t>(image::data(vm) + ships.offset, 76u * ships.count), ships.count);
    }
    if (vm.stop_state == 1 || !vm.second_ticked || !vm.mission_started) return;
    serviceScriptTimers(vm);
    vm.second_ticked = false;
    testProximity(vm, context);
}

void writeShipPositionsToMission(const World& world, std::span<std::uint8_t> ship_records, std::size_t count) {
    count = std::min<std::size_t>({count, std::size_t{400}, ship_records.size() / 76});
    for (std::size_t i = 0; i < count; ++i) {
        std::span<std::uint8_t> record = ship_records.subspan(76 * i, 76);
        const ObjectFrame& frame = world.objects[i].current;
        const float position[3] = {frame.position.x, frame.position.y, frame.position.z};
        std::memcpy(record.data() + 8, position, sizeof position);
        const float a = frame.axes.m[2][0];
        const float b = frame.axes.m[2][1];
        const float c = frame.axes.m[2][2];

        std::int32_t heading = cutToInt(turnedAngle(a, c) - 180.0f);
        if (heading < 0) heading += 360;
        const float w = turnedAngle(b, c);
        std::int32_t pitch = 0;
        if (!std::isnan(w) && w > -2147483648.0f) pitch = w >= 2147483648.0f ? 0xFFFF : static_cast<std::int32_t>(w);
        if (heading < 90 || heading > 270) {
            pitch = 180 - pitch;
            if (pitch >= 181) pitch = 360 - pitch;
        }
        putI16(record, 44, heading);
        putI16(record, 56, pitch);
    }
}

void raiseProximity(MissionVm& vm, const SimContext& context, std::uint16_t s, float distance2, std::uint8_t condition) {
    if (!context.world || !vm.events) return;
    const World& world = *context.world;
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (!ships.fits(image::size(vm), 76)) return;
    const std::uint32_t count = std::min<std::uint32_t>(ships.count, 400);
    const GameObject& from = world.objects[s];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i == s || !testedShip(vm, context, ships, i)) continue;
        const float d2 = distanceSquared(from, world.objects[i]);
        if (!(d2 <= distance2)) continue;
        std::uint32_t values[2] = {ships.offset + 76u * i, 0};
        const float radii = std::sqrt(d2) / from.radius;
        values[1] = std::fabs(radii) < 9223372036854775808.0f ? static_cast<std::uint32_t>(static_cast<std::int64_t>(radii)) : 0;
        const std::uint8_t hook = condition == 5 ? proximity_close_hook : proximity_general_hook;
        if (condition != 4 && vm.hooks && vm.hooks->hookEnabled(hook)) {
            const ProximityArguments arguments{radii, s, static_cast<std::uint16_t>(i)};
            MissionHookCall call{vm.hooks, nullptr, nullptr, nullptr, hook, &vm, 0, &arguments};
            vm.hooks->dispatchHook(call);
        }
        raiseEventOnShip(*vm.events, s, MissionEventArgs{values, condition == 4 ? 1u : 2u, condition, 255});
    }
}

void recordLinkEvent(LinkedMission& linked, std::uint32_t value, std::uint8_t kind) {
    MissionVm* vm = linked.vm;
    if (!vm) return;
    const std::uint32_t tick = vm->context_valid && vm->context.clock ? vm->context.clock->world_ticks : vm->last_tick;
    const std::uint32_t ticks = tick - vm->start_tick;
    const std::uint32_t time = ticks >= 429'496'730u ? 0xFFFFFFFFu : ticks * 10;
    if (linked.event_count == link_event_log_size) {
        std::memmove(linked.events.data(), linked.events.data() + 1, (link_event_log_size - 1) * sizeof(LinkEvent));
        --linked.event_count;
        if (linked.dropped != 0xFFFFFFFF) linked.dropped++;
    }
    linked.events[linked.event_count++] = LinkEvent{value, time, kind};
}

}  // namespace engine
