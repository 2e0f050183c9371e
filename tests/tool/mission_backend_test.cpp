// The compiler's back end from source: records to the byte, the triggers' runs and the objects
// section, the rooms of the mission file, the messages of statements and values at their
// positions, and a source of every form that builds, binds and lists.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "formats/mission_bind.h"
#include "formats/mission_file.h"
#include "formats/mission_fixture.h"
#include "formats/script_opcodes.h"
#include "formats/pilot_names.h"
#include "tool/context.h"
#include "tool/mission_compile.h"
#include "tool/mission_records.h"
#include "tool_test_support.h"

namespace {

using formats::MissionSection;

struct Built {
    core::Bytes image;
    std::string fault;  // "<line>:<column>: <message>", or an error's name
};

Built build(std::string_view source) {
    Result<tool::MissionTree> tree = tool::parseMissionText(source);
    EXPECT_TRUE(tree.ok());
    tool::SourceError error;
    Result<core::Bytes> r = tool::buildMission(*tree, error);
    Built b;
    if (r) {
        b.image = std::move(*r);
        return b;
    }
    if (r.error() != Error::Invalid) {
        b.fault = std::string(errorName(r.error()));
        return b;
    }
    tool::OutputWriter w = tool::OutputWriter::toString(&b.fault);
    tool::writeSourceError(w, error);
    (void)w.flush();
    return b;
}

std::string fault(std::string_view source) { return build(source).fault; }

// The records of one section of a built source.
std::vector<core::Bytes> records(std::string_view source, MissionSection section, std::size_t size) {
    const Built b = build(source);
    EXPECT_EQ(b.fault, "");
    std::vector<core::Bytes> out;
    if (!b.fault.empty()) return out;
    const formats::MissionFile view = *formats::viewMissionFile(b.image);
    const formats::SectionRecords r = *formats::sectionRecords(view, static_cast<std::size_t>(section), size);
    for (std::size_t i = 0; i < r.count; ++i) out.emplace_back(r.record(i).begin(), r.record(i).end());
    return out;
}

core::Bytes hex(std::string_view text) {
    core::Bytes b;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return b;
}

std::uint32_t u32(const core::Bytes& r, std::size_t at) { return formats::fieldU32(r, at); }

// `count` declarations made by `line(i)`, one a line.
std::string repeated(std::size_t count, const std::function<std::string(std::size_t)>& line) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += line(i) + "\n";
    return s;
}

TEST(MissionRecords, DefaultsToTheByte) {
    const auto nav = records("a = nav_point(\"A\")", MissionSection::ships, 76);
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0], hex("00000000 0000 0000 000000000000000000000000 FF FF 0000 E703 0000 000000000000000000000000 FFFF FF FF "
                          "0000 0000 FFFFFFFF FFFFFFFF 0000 0000 FF FF 0000 FFFF FFFF 00000000 0000 0000"));

    const auto curve = records("c = curve({})", MissionSection::curves, 68);
    ASSERT_EQ(curve.size(), 1u);
    core::Bytes want(68, 0);
    for (const std::size_t at : {0, 4, 32, 36, 64}) std::fill_n(want.begin() + at, 4, 0xFF);
    EXPECT_EQ(curve[0], want);

    const auto group = records("g = flight_group(\"G\")", MissionSection::flight_groups, 20);
    EXPECT_EQ(group[0], hex("0000 0000 0000 0000 FF 00 0000 FFFFFFFF FFFF19FF"));
    const auto part = records("p = part(\"P\")", MissionSection::parts, 28);
    EXPECT_EQ(part[0], hex("0000 0000000000000000 FFFF 00 00 0000 0000 00000000 FFFFFF000200"));
    const auto global = records("g = global(\"G\", -2)", MissionSection::globals, 12);
    EXPECT_EQ(global[0], hex("0000 0000 FEFFFFFF 07000000"));
}

TEST(MissionRecords, FormationsSquadsAndShips) {
    const std::string source =
        "f = formation(\"F\", { {1, 2, 3}, {4, 5, 6}, {7, 8, 9} })\n"
        "g = formation(\"G\", { {0, 0, 0}, {1, 1, 1} })\n"
        "w = flight_group(\"W\", { wing = \"second\", formation = g })\n"
        "a = ship(\"A\", { type = \"naginata\", group = w, pilot = \"viper\", formation_point = g[2], yaw = -1,\n"
        "                launch = { from = 3, gate = 2 }, tier = 4, position = {1, 2, 3} })\n"
        "s = squad(\"S\", { a, component(w, 3), object_index(7) })\n"
        "t = squad(\"T\", {})\n";
    const auto formations = records(source, MissionSection::formations, 8);
    ASSERT_EQ(formations.size(), 2u);
    EXPECT_EQ(u32(formations[0], 4), 0xFF1A0000u);
    EXPECT_EQ(u32(formations[1], 4), 0xFF1A0003u);
    const auto points = records(source, MissionSection::formation_points, 16);
    ASSERT_EQ(points.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(u32(points[i], 0), i < 3 ? 0xFF190000u : 0xFF190001u) << i;
    EXPECT_EQ(formats::fieldF32(points[1], 4), 4.0f);
    const auto ships = records(source, MissionSection::ships, 76);
    ASSERT_EQ(ships.size(), 1u);
    EXPECT_EQ(ships[0][20], 0);
    EXPECT_EQ(ships[0][21], *formats::pilotByName("viper"));
    EXPECT_EQ(formats::fieldU16(ships[0], 24), 1);
    EXPECT_EQ(u32(ships[0], 52), 0xFF1A0004u);
    EXPECT_EQ(formats::fieldI16(ships[0], 44), -1);
    EXPECT_EQ(formats::fieldI16(ships[0], 46), -1);
    EXPECT_EQ(formats::fieldU16(ships[0], 40), 3);
    EXPECT_EQ(ships[0][43], 2);
    EXPECT_EQ(ships[0][61], 4);
    EXPECT_EQ(formats::fieldF32(ships[0], 36), 3.0f);
    const auto groups = records(source, MissionSection::flight_groups, 20);
    EXPECT_EQ(groups[0][8], 1);
    EXPECT_EQ(groups[0][9], 1);
    EXPECT_EQ(u32(groups[0], 12), 0u);
    EXPECT_EQ(u32(groups[0], 16), 0xFF190001u);
    const auto squads = records(source, MissionSection::squads, 12);
    EXPECT_EQ(u32(squads[0], 8), 0xFF170000u);
    EXPECT_EQ(u32(squads[1], 8), 0xFFFFFFFFu);
    const auto members = records(source, MissionSection::squad_members, 12);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[1], hex("01000000 00000000 03 871E0D"));  // the flight group's object number is 1
    EXPECT_EQ(u32(members[2], 0), 7u);
    const auto objects = records(source, MissionSection::objects, 8);
    EXPECT_EQ(objects.size(), 8u);  // object_index(7) raises the count
    EXPECT_EQ(objects[1][0], 1);
    EXPECT_EQ(objects[2][0], 2);
    EXPECT_EQ(objects[0][4], 1);  // the first ship's object
}

TEST(MissionRecords, RecordFaults) {
    struct Case {
        std::string_view source;
        std::string_view fault;
    };
    const Case cases[] = {
        {"g = global(\"G\")", "1:5: a global takes its display name and the value it starts with"},
        {"g = global(\"G\", 4.5)", "1:17: a whole number from -2147483648 to 4294967295 goes here"},
        {"a = ship(\"A\")", "1:5: a ship needs its `type`"},
        {"a = waypoint(\"A\", { type = 1 })", "1:21: `type` isn't a field here, which takes `group`, `pilot`, `position`, `yaw`, `pitch`, `roll`, `launch`, `formation_point` and `tier`"},
        {"a = ship(\"A\", { type = \"nope\" })", "1:24: the game has no ship type named \"nope\""},
        {"a = ship(\"A\", { type = 1, yaw = 32768 })", "1:33: a whole number from -32768 to 32767 goes here"},
        {"a = ship(\"A\", { type = 1, launch = { gate = 1 } })", "1:36: a launch gives the type of ship it is `from`"},
        {"a = ship(\"A\", { type = 1, launch = { from = 1, gate = 255 } })", "1:55: a gate is from 0 to 254"},
        {"f = formation(\"F\", { {0,0,0}, {0,0,0}, {0,0,0} })\na = ship(\"A\", { type = 1, formation_point = f[4] })",
         "2:47: the formation has 3 points, numbered from 1"},
        {"a = ship(\"A\", { type = 1, formation_point = 3 })", "1:45: a formation's point goes here, such as `sabres[2]`"},
        {"a = ship(\"A\", { type = 1, formation_point = formation_point_index(65535) })",
         "1:45: a formation point's index is from 0 to 65534"},
        {"a = ship(\"A\", { type = 1, pilot = 255 })", "1:35: a pilot is one of the first 255 records of pilotstats.bin"},
        {"a = point(\"A\", { marker = { at = 1 } })", "1:27: a marker gives the `curve` it marks a place on"},
        {"g = flight_group(\"G\", { wing = \"Player\" })", "1:32: a wing is \"player\", \"second\", \"third\" or \"none\""},
        {"s = squad(\"S\", { component(nil, 1, 2) })", "1:18: `component(...)` takes the object and the component's index"},
        {"a = nav_point(\"A\")\ns = squad(\"S\", { component(a, 255) })", "2:31: a component's index is from 0 to 254"},
        {"p = part(\"P\", 5)", "1:15: a part's code is a function, or `nil` for none"},
        {"p = part(\"P\", nil, { start = 1 })", "1:30: `true` or `false` goes here"},
    };
    for (const Case& c : cases) EXPECT_EQ(fault(c.source), c.fault) << c.source;
    EXPECT_EQ(fault("a = ship(\"A\", { type = 1, yaw = 32767 })"), "");
    EXPECT_EQ(fault("g = flight_group(\"G\", { wing = 7 })"), "");
    EXPECT_EQ(fault("a = nav_point(\"A\")\ns = squad(\"S\", { component(a, 254) })"), "");
}

// The compile's steps meet declarations kind by kind, so the error reported is the first in that
// order, wherever it stands in the text.
TEST(MissionRecords, TheFirstErrorIsTheFirstTheStepsMeetNotTheFirstInTheText) {
    struct Case {
        std::string_view source;
        std::string_view fault;
    };
    const Case cases[] = {
        {"a = ship(\"A\")\ng = global(\"G\")", "2:5: a global takes its display name and the value it starts with"},
        {"p = part(\"P\", 5)\ng = flight_group(\"G\", { wing = \"Player\" })",
         "2:32: a wing is \"player\", \"second\", \"third\" or \"none\""},
        {"s = squad(\"S\", { component(nil, 1, 2) })\na = ship(\"A\", { type = \"nope\" })",
         "2:24: the game has no ship type named \"nope\""},
    };
    for (const Case& c : cases) EXPECT_EQ(fault(c.source), c.fault) << c.source;
}

TEST(MissionRecords, AFlightGroupCountsItsShipsInOneByte) {
    auto group = [](std::size_t ships) {
        return "g = flight_group(\"G\")\n" + repeated(ships, [](std::size_t i) { return fmt::format("s{} = nav_point(\"S\", {{ group = g }})", i); });
    };
    const auto groups = records(group(255), MissionSection::flight_groups, 20);
    EXPECT_EQ(groups[0][9], 255);
    EXPECT_EQ(fault(group(256)), "1:5: a flight group has room for 255 ships, and `g` has 256");
}

TEST(MissionTriggers, RecordsAndRuns) {
    const std::string ships = "a = nav_point(\"A\")\nb = nav_point(\"B\")\n";
    const auto plain = records(ships + "on(a, \"launched\")", MissionSection::triggers, 48);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], hex("02 00 FFFF 00000000000000000000000000000000 01 FF 00 FF 00 00 00 88 "
                            "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"));
    const auto counted = records(ships + "on(a, 2, { repeats = { counted = 3 }, component = 4, deferred = true, launched_ship = b })\n"
                                         "on(a, 2, { repeats = { counted = 3, left = 1 } }, nil)\n"
                                         "on(b, \"destroyed\", { killer = any_ship, victim = ship_index(8191) }, function() return 1 end)",
                                 MissionSection::triggers, 48);
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted[0][1], 2);
    EXPECT_EQ(counted[0][25], 3);
    EXPECT_EQ(counted[0][26], 3);
    EXPECT_EQ(counted[0][21], 4);
    EXPECT_EQ(counted[0][22], 1);
    EXPECT_EQ(u32(counted[0], 28), 0xFF000001u);
    EXPECT_EQ(counted[1][25], 1);
    EXPECT_EQ(u32(counted[2], 28), 0xFF002000u);
    EXPECT_EQ(u32(counted[2], 32), 0xFF001FFFu);
    EXPECT_EQ(formats::fieldU16(counted[2], 2), 0);

    struct Case {
        std::string_view source;
        std::string_view fault;
    };
    const Case cases[] = {
        {"on(a, 2, { repeats = { left = 1 } })", "3:22: a counted trigger gives how many times it fires: `{ counted = 3 }`"},
        {"on(a, 2, { repeats = \"twice\" })", "3:22: a trigger repeats \"once\", \"always\", or `{ counted = 3 }`"},
        {"on(a, 2, function() return 1 end, function() return 2 end)", "3:35: a trigger runs one function"},
        {"on(a)", "3:1: `on(...)` takes the subject, the condition, a table of its fields and its code"},
        {"on(a, 0, { shield_damage = 1 })", "3:28: the event's `shield_damage` isn't checked, so it takes no value here"},
        {"on(a, 0, { weapon_fired = 5 })", "3:27: this value reads back as another, or as none"},
        {"on(a, 6, { proximity = 65535 })", "3:24: this value reads back as another, or as none"},
        {"on(a, 1, { killer = ship_index(8192) })", "3:21: this value reads back as another, or as none"},
        {"on(a, 1, { killer = curve_index(1) })", "3:21: a ship, a flight group, a squad or `any_ship` goes here"},
        {"on(a, 40, { killer = b })", "3:13: `killer` isn't a field here, which takes `repeats`, `component` and `deferred`"},
        {"on(a, 1, b)", "3:10: `b` is a ship, not a handler"},
        {"on(a, 1, 5)", "3:10: a trigger's code is a function or a handler"},
        {"on(a, 1, h)\nh = handler(1, 2)", "4:5: a handler takes its function"},
        {"on(a, 1, h)\nh = handler(1)", "4:13: a handler's code is a function"},
        {"on(a, 1)\non(a, 1)\non(a, 1)\non(b, 1)\non(a, 1)", "7:1: an object's triggers follow one another"},
    };
    for (const Case& c : cases) EXPECT_EQ(fault(ships + std::string(c.source)), c.fault) << c.source;
    EXPECT_EQ(fault(ships + "on(a, 0, { weapon_fired = 0x20005 })"), "");
    EXPECT_EQ(fault(ships + "on(a, 6, { proximity = -2 })"), "");
    EXPECT_EQ(fault(ships + "h = handler(1, 2)"), "");

    auto run = [&](std::size_t n) { return ships + repeated(n, [](std::size_t) { return std::string("on(a, 1)"); }); };
    EXPECT_EQ(records(run(255), MissionSection::objects, 8)[0][1], 255);
    EXPECT_EQ(fault(run(256)), "258:1: an object has 255 triggers at most");
}

TEST(MissionTriggers, RoutinesAndObjects) {
    const std::string source =
        "a = nav_point(\"A\")\nc = curve_point(\"C\")\nh = handler(function() return 2 end)\n"
        "p = part(\"P\", function(x, y) return y end, { start = true })\nq = part(\"Q\")\n"
        "on(a, 1, h)\non(a, 1, function() return 1 end)\non(nil, 1, h)\non(object_index(600), 1)\n";
    const Built b = build(source);
    ASSERT_EQ(b.fault, "");
    const formats::MissionFile view = *formats::viewMissionFile(b.image);
    const auto triggers = *formats::sectionRecords(view, 5, 48);
    EXPECT_EQ(formats::fieldU16(triggers.record(0), 2), 0);
    EXPECT_EQ(formats::fieldU16(triggers.record(1), 2), 4);  // after the handler's 8-byte block
    EXPECT_EQ(formats::fieldU16(triggers.record(2), 2), 0);
    EXPECT_EQ(formats::fieldU16(triggers.record(3), 2), 0xFFFF);
    // The same function written out twice is two routines.
    const auto twice = records("a = nav_point(\"A\")\non(a, 1, function() return 1 end)\non(a, 1, function() return 1 end)",
                               MissionSection::triggers, 48);
    EXPECT_EQ(formats::fieldU16(twice[1], 2), 4);
    const auto parts = *formats::sectionRecords(view, 8, 28);
    EXPECT_EQ(formats::fieldU16(parts.record(0), 10), 8);
    EXPECT_EQ(formats::fieldU16(parts.record(0), 16), 4);
    EXPECT_EQ(parts.record(0)[12], 1);
    EXPECT_EQ(parts.record(0)[13], 2);
    EXPECT_EQ(formats::fieldU16(parts.record(1), 10), 0xFFFF);
    EXPECT_EQ(view.entry(6).count, 12);
    EXPECT_EQ(view.entry(10).count, 24);
    const auto objects = *formats::sectionRecords(view, 7, 8);
    ASSERT_EQ(objects.count, 601u);
    EXPECT_EQ(objects.record(0)[1], 2);
    EXPECT_EQ(formats::fieldU16(objects.record(0), 2), 0);
    EXPECT_EQ(objects.record(0)[4], 1);
    EXPECT_EQ(objects.record(1)[4], 8);  // a curve point
    EXPECT_EQ(formats::fieldU16(objects.record(300), 2), 0xFFFF);
    EXPECT_EQ(objects.record(600)[1], 1);
    EXPECT_EQ(formats::fieldU16(objects.record(600), 2), 3);
}

TEST(MissionLayout, EveryRoomAndItsMessage) {
    struct Room {
        std::string_view what;
        std::size_t room;
        std::function<std::string(std::size_t)> line;
        std::string_view message;
    };
    const Room rooms[] = {
        {"globals", 256, [](std::size_t i) { return fmt::format("g{} = global(\"G\", 0)", i); }, "globals"},
        {"ships", 512, [](std::size_t i) { return fmt::format("s{} = nav_point(\"S\")", i); }, "ships"},
        {"flight groups", 256, [](std::size_t i) { return fmt::format("f{} = flight_group(\"F\")", i); }, "flight groups"},
        {"triggers", 1024, [](std::size_t) { return std::string("on(nil, 1)"); }, "triggers"},
        {"parts", 256, [](std::size_t i) { return fmt::format("p{} = part(\"P\")", i); }, "parts"},
        {"squads", 128, [](std::size_t i) { return fmt::format("q{} = squad(\"Q\", {{}})", i); }, "squads"},
        {"formations", 64, [](std::size_t i) { return fmt::format("m{} = formation(\"M\", {{}})", i); }, "formations"},
        {"curves", 256, [](std::size_t i) { return fmt::format("c{} = curve({{}})", i); }, "curves"},
    };
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(fault(repeated(r.room, r.line)), "");
        EXPECT_EQ(fault(repeated(r.room + 1, r.line)),
                  fmt::format("1:1: a mission file has room for {} {}, and this one has {}", r.room, r.message, r.room + 1));
    }
    const std::string members = "q = squad(\"Q\", {" + repeated(768, [](std::size_t) { return std::string("object_index(0),"); }) + "})";
    EXPECT_EQ(fault(members), "");
    const std::string more = "q = squad(\"Q\", {" + repeated(769, [](std::size_t) { return std::string("object_index(0),"); }) + "})";
    EXPECT_EQ(fault(more), "1:1: a mission file has room for 768 squad members, and this one has 769");
    const std::string points = "m = formation(\"M\", {" + repeated(513, [](std::size_t) { return std::string("{0,0,0},"); }) + "})";
    EXPECT_EQ(fault(points), "1:1: a mission file has room for 512 formation points, and this one has 513");
    EXPECT_EQ(fault("on(object_index(895), 1)"), "");
    EXPECT_EQ(fault("on(object_index(896), 1)"), "1:1: a mission file has room for 896 objects, and this one has 897");
    // 513 ships make 513 objects too; the ships are checked first.
    EXPECT_EQ(fault(repeated(513, [](std::size_t i) { return fmt::format("s{} = nav_point(\"S\")", i); })),
              "1:1: a mission file has room for 512 ships, and this one has 513");
}

TEST(MissionLayout, TheScriptsRoomAndTheFlags) {
    Result<tool::MissionTree> tree = tool::parseMissionText("mission({ name = 5 })");
    tool::CompileContext context(*tree);
    ASSERT_TRUE(tool::collectDeclarations(context).ok());
    tool::CompiledMission mission;
    auto message = [&]() {
        std::string out;
        tool::OutputWriter w = tool::OutputWriter::toString(&out);
        tool::writeSourceError(w, context.error);
        (void)w.flush();
        return out;
    };
    mission.script.assign(65'534, 0);
    EXPECT_EQ(tool::layOutMission(context, mission).error(), Error::Invalid);
    EXPECT_EQ(message(), "1:1: a mission file has room for 65532 script flags, and this one has 65534");
    mission.script.assign(65'538, 0);
    EXPECT_EQ(tool::layOutMission(context, mission).error(), Error::Invalid);
    EXPECT_EQ(message(), "1:1: a mission file has room for 32768 halfwords of script, and this one has 32769");
    // Within the rooms, the faulty `mission(...)` is what is reported.
    mission.script.assign(65'532, 0);
    EXPECT_EQ(tool::layOutMission(context, mission).error(), Error::Invalid);
    EXPECT_EQ(message(), "1:18: text in quotes goes here");

    const Built empty = build("");
    ASSERT_EQ(empty.image.size(), 850'919u);
    const formats::MissionFile view = *formats::viewMissionFile(empty.image);
    EXPECT_EQ(view.entry(24).count, 95);
    const auto flags = *formats::sectionRecords(view, 24, 2);
    EXPECT_EQ(formats::fieldU16(flags.record(0), 0), 3);
    EXPECT_EQ(formats::fieldU16(flags.record(1), 0), 15);
    EXPECT_EQ(formats::fieldU16(flags.record(94), 0), 3);
    for (std::size_t s = 0; s < 27; ++s) {
        if (s != 24) {
            EXPECT_EQ(view.entry(s).count, 0) << s;
        }
    }
    EXPECT_EQ(build("mission({})").image, empty.image);
    const Built named = build("mission({ name = \"ten bytes!\" })");
    EXPECT_EQ(named.image.size(), 850'938u);
    EXPECT_EQ(formats::missionOwnName(*formats::viewMissionFile(named.image)), "ten bytes!");
    EXPECT_EQ(fault("mission({}, 1)"), "1:1: `mission(...)` takes a table: `{ name = \"Patrol\" }`");
}

// A part whose code is `body`, compiled: "" when it builds, else its fault.
std::string code(std::string_view body, std::string_view declarations = "") {
    return fault(fmt::format("p = part(\"P\", function(x, y)\n{}\nend)\n{}", body, declarations));
}

TEST(MissionCode, RandomChoices) {
    struct Case {
        std::string body;
        std::string_view fault;
    };
    const Case cases[] = {
        {"local roll = random()\nif roll < 50 then return 1 elseif roll < 80 then return 2 else return 3 end\nreturn 0", ""},
        {"local roll = random(1)\nif roll < 50 then end\nreturn 0", "2:1: a local holds a random choice's roll: `local roll = random()`"},
        {"local a, b = random()\nif a < 50 then end\nreturn 0", "2:1: a local holds a random choice's roll: `local roll = random()`"},
        {"local a = 5\nreturn 0", "2:1: a local holds a random choice's roll: `local roll = random()`"},
        {"Wait(1)\nlocal roll = random()", "3:1: a random choice's roll is followed by the `if` over its arms"},
        {"local roll = random()\nWait(1)\nreturn 0", "3:1: a random choice's roll is followed by the `if` over its arms"},
        {"local roll = random()\nif roll <= 50 then end\nreturn 0", "3:4: an arm of a random choice compares the roll with its threshold, such as `roll < 50`"},
        {"local roll = random()\nif 50 > roll then end\nreturn 0", "3:4: an arm of a random choice compares the roll with its threshold, such as `roll < 50`"},
        {"local roll = random()\nif x < 50 then end\nreturn 0", "3:4: an arm of a random choice compares the roll with its threshold, such as `roll < 50`"},
        {"local roll = random()\nif roll < 256 then end\nreturn 0", "3:11: a whole number from 0 to 255 goes here"},
        {"local roll = random()\nif roll < 5 then return roll end\nreturn 0", "3:25: `roll` is a random choice's roll, which only the `if` over its arms compares"},
        {"", "1:15: the code must end with a `return`, such as `return 1`"},
        {"Wait(1)", "1:15: the code must end with a `return`, such as `return 1`"},
        {"return \"" + std::string(253, 't') + "\"", ""},
        {"return \"" + std::string(254, 't') + "\"", "1:15: a text here is longer than 253 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(code(c.body), c.fault) << c.body;
    std::string arms = "local roll = random()\nif roll < 1 then ";
    for (int i = 0; i < 255; ++i) arms += "elseif roll < 1 then ";
    EXPECT_EQ(code(arms + "end\nreturn 0"), "1:15: a random choice here has more than 255 arms");
}

TEST(MissionCode, TheScriptStaysWithin65534Halfwords) {
    // Each part's block is 45,064 bytes; the third would take the script to 67,596 halfwords.
    std::string texts;
    for (int i = 0; i < 176; ++i) texts += (i ? ", \"" : "\"") + std::string(253, 't') + "\"";
    const std::string part = "p{} = part(\"P\", function() Wait(" + texts + ") return 0 end)";
    std::string source;
    for (int i = 0; i < 3; ++i) source += fmt::format(fmt::runtime(part), i) + "\n";
    EXPECT_EQ(fault(source), "1:1: a mission file has room for 32768 halfwords of script, and this one has 67596");
}

TEST(MissionCode, Statements) {
    struct Case {
        std::string_view body;
        std::string_view fault;
    };
    const Case cases[] = {
        {"SetAI(a, \"escort\", 1, nil)\ncommand(200, 1)\nspawn(p, 1)\np(1, 2)\npart_index(0)(1)\ng = 1\nx = 2\narg3 += 1\n"
         "game.mission_over = 1\nadd_assign_f(g, 2)\nif x == 1 then return 1 elseif x == 2 then return 2 else return 3 end\nreturn 0", ""},
        {"return", "2:1: `return` gives one value"},
        {"return 1, 2", "2:1: `return` gives one value"},
        {"g, x = 1, 2\nreturn 0", "2:1: an assignment sets one target to one value"},
        {"g //= 2\nreturn 0", "2:1: the script has no `//=`"},
        {"do return 1 end\nreturn 0", "2:1: this isn't a statement of the script"},
        {"g:go()\nreturn 0", "2:1: a method call, which mission source doesn't use"},
        {"g()\nreturn 0", "2:1: `g` is a global, which can't be called"},
        {"setai(1)\nreturn 0", "2:1: `setai` is not declared"},
        {"command(256)\nreturn 0", "2:9: a whole number from 0 to 255 goes here"},
        {"command()\nreturn 0", "2:1: `command(...)` takes the command's number, then its arguments"},
        {"spawn()\nreturn 0", "2:1: `spawn(...)` takes the part, then its arguments"},
        {"add_assign_f(g)\nreturn 0", "2:1: `add_assign_f(...)` takes its target and its value"},
        {"ship_index(1)\nreturn 0", "2:1: `ship_index(...)` isn't a statement"},
        {"SetAI(a, \"dance\")\nreturn 0", "2:10: the game has no order named \"dance\""},
        {"a = 1\nreturn 0", "2:1: `a` is a ship, which can't be assigned"},
        {"arg300 = 1\nreturn 0", "2:1: `arg300` is not declared"},
    };
    const std::string_view declarations = "g = global(\"G\", 0)\na = nav_point(\"A\")";
    for (const Case& c : cases) EXPECT_EQ(code(c.body, declarations), c.fault) << c.body;
    EXPECT_EQ(fault("a = nav_point(\"A\")\non(a, 1, function(killer) killer = 1 return 0 end)"),
              "2:27: `killer` is a value of the event, which can't be assigned");
    std::string globals = repeated(300, [](std::size_t i) { return fmt::format("g{} = global(\"G\", 0)", i); });
    EXPECT_EQ(fault(globals + "p = part(\"P\", function() g299 = 1 return 0 end)"), "301:26: global 299 doesn't fit here, which holds up to 255");
}

TEST(MissionCode, AnElseWrittenEvenEmptyIsPresent) {
    auto branch = [](std::string_view body) {
        const Built b = build(fmt::format("p = part(\"P\", function(x) {} return 0 end)", body));
        EXPECT_EQ(b.fault, "");
        const formats::MissionFile view = *formats::viewMissionFile(b.image);
        // The code: push_argument 0, push_constant 0, equal, then the branch.
        return (*formats::scriptSection(view))[2 + 5];
    };
    EXPECT_EQ(branch("if x == 1 then Wait(1) end"), 35);
    EXPECT_EQ(branch("if x == 1 then Wait(1) else end"), 36);
}

TEST(MissionCode, Values) {
    struct Case {
        std::string_view value;
        std::string_view fault;
    };
    const Case cases[] = {
        {"nil", ""},
        {"-5", ""},
        {"arg255 + x + y", ""},
        {"game.mission_over + game[2] + game[37]", ""},
        {"component(a, 3) + result() + thread_value(2) + last_event(a, \"destroyed\", \"Killer\") + last_event(a, 1, 0)", ""},
        {"ship_index(65535) + flight_group_index(3) + squad_index(1) + curve_index(2) + global_index(0)", ""},
        {"greater_f(1, 2) + in_squad(a, 1)", ""},
        {"true", "2:8: the script has no `true` or `false`: it compares numbers, as in `== 1`"},
        {"-g", "2:9: a number goes here"},
        {"arg256", "2:8: `arg256` is not declared"},
        {"game._unused_2", "2:8: the game has no variable `_unused_2`"},
        {"game[300]", "2:13: a whole number from 0 to 255 goes here"},
        {"g.mission_over", "2:8: only the game's variables are read this way: `game.mission_over` or `game[37]`"},
        {"ship_index(70000)", "2:19: a whole number from 0 to 65535 goes here"},
        {"global_index(1, 2)", "2:8: this takes the global's index"},
        {"greater_f(1, 2, 3)", "2:8: `greater_f(...)` takes two values"},
        {"1 // 2", "2:8: the script has no `//`"},
        {"\"a\" .. \"b\"", "2:8: the script has no `..`"},
        {"not 1", "2:8: the script has no `not`"},
        {"#1", "2:8: the script has no `#`"},
        {"p", "2:8: `p` is a part, which runs as `p()`"},
        {"m", "2:8: `m` is a formation, which the script doesn't name"},
        {"SetAI(1)", "2:8: this call isn't a value of the script"},
        {"random()", "2:8: `random(...)` isn't a value of the script"},
        {"last_event(object_index(300), 1, 0)", "2:19: object 300 doesn't fit here, which holds up to 255"},
        {"last_event(a, 3, \"Killer\")", "2:25: the condition's event has no value \"Killer\""},
        {"last_event(a, 1)", "2:8: `last_event(...)` takes the object, the condition and the value"},
        {"last_event(m, 1, 0)", "2:19: `m` is a formation, not a ship, a flight group or a squad"},
        {"{}", "2:8: this isn't a value of the script"},
    };
    const std::string_view declarations = "g = global(\"G\", 0)\na = nav_point(\"A\")\nm = formation(\"M\", {})";
    for (const Case& c : cases) EXPECT_EQ(code(fmt::format("return {}", c.value), declarations), c.fault) << c.value;
    // object_index raises the count of objects past the number it names.
    EXPECT_EQ(records("p = part(\"P\", function() return last_event(object_index(200), 1, 0) end)", MissionSection::objects, 8).size(), 201u);
}

// The first routine of a built source's script, as hand-assembled code and constants would lay
// it out: the size word, the code, padding, then the constants as words.
void expectRoutine(std::string_view source, const mission_fixture::Code& code, const std::vector<std::uint32_t>& constants) {
    const Built b = build(source);
    ASSERT_EQ(b.fault, "");
    const core::ByteSpan script = *formats::scriptSection(*formats::viewMissionFile(b.image));
    const core::Bytes want = mission_fixture::block(code.bytes, constants);
    ASSERT_GE(script.size(), want.size());
    EXPECT_EQ(core::Bytes(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
}

std::uint8_t orderNumber(std::string_view name) {
    for (std::uint16_t n = 0; n < 256; ++n)
        if (formats::orderName(n) == name) return static_cast<std::uint8_t>(n);
    ADD_FAILURE() << name;
    return 0;
}

// Each statement form against its hand-assembled words: the selectors of the three stores, the
// operations' codes, the branches and the random choice's list, calls, spawns and commands.
TEST(MissionCode, EachStatementCompilesToItsWords) {
    using mission_fixture::Code;
    using O = formats::ScriptOpcode;
    auto done = [](Code& c) { c.emit(O::push_byte, {0}).emit(O::return_); };
    struct Case {
        const char* what;
        std::string body;
        std::function<Code()> code;
        std::vector<std::uint32_t> constants;
    };
    const std::vector<Case> cases = {
        {"an assignment", "g = 7", [&] {
             Code c;
             c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::assign);
             done(c);
             return c;
         }, {7}},
        {"the compound assignments, a constant used twice", "g += 2\ng -= 2\ng *= 3\ng /= 4", [&] {
             Code c;
             c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::add_assign);
             c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::sub_assign);
             c.emit(O::select_global, {0}).emit(O::push_constant, {1}).emit(O::mul_assign);
             c.emit(O::select_global, {0}).emit(O::push_constant, {2}).emit(O::div_assign);
             done(c);
             return c;
         }, {2, 3, 4}},
        {"the floating-point assignments", "add_assign_f(g, 1)\nsub_assign_f(g, 1)\nmul_assign_f(g, 1)\ndiv_assign_f(g, 1)", [&] {
             Code c;
             for (const O o : {O::add_assign_f, O::sub_assign_f, O::mul_assign_f, O::div_assign_f})
                 c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(o);
             done(c);
             return c;
         }, {1}},
        {"a game variable and an argument as targets", "game.mission_over = x\ngame[37] = y\narg3 += 1", [&] {
             Code c;
             c.emit(O::select_array, {9}).emit(O::push_argument, {0}).emit(O::assign);
             c.emit(O::select_array, {37}).emit(O::push_argument, {1}).emit(O::assign);
             c.emit(O::select_argument, {3}).emit(O::push_constant, {0}).emit(O::add_assign);
             done(c);
             return c;
         }, {1}},
        {"negative numbers as two's-complement words", "g = -5\ng = -2147483648", [&] {
             Code c;
             c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::assign);
             c.emit(O::select_global, {0}).emit(O::push_constant, {1}).emit(O::assign);
             done(c);
             return c;
         }, {0xFFFFFFFBu, 0x80000000u}},
        {"a call and a spawn of a part", "q(1, x)\nspawn(q, 2)", [&] {
             Code c;
             c.emit(O::push_constant, {0}).emit(O::push_argument, {0}).emit(O::call_part, {1});
             c.emit(O::push_constant, {1}).emit(O::spawn_part, {1});
             done(c);
             return c;
         }, {1, 2}},
        {"a command by its number", "command(200, 5)", [&] {
             Code c;
             c.emit(O::push_constant, {0}).emit(O::command, {200});
             done(c);
             return c;
         }, {5}},
        {"a command by its name, its operands by their parameters", "SetAI(a, \"escort\", 1, nil)", [&] {
             Code c;
             c.emit(O::push_ship, {0}).emit(O::push_byte, {orderNumber("escort")}).emit(O::push_constant, {0});
             c.emit(O::push_null).emit(O::command, {11});
             done(c);
             return c;
         }, {1}},
        {"an if with an else", "if x == 1 then g = 1 else g = 2 end", [&] {
             Code c;
             c.emit(O::push_argument, {0}).emit(O::push_constant, {0}).emit(O::equal);
             const int otherwise = c.branch(O::branch_if_zero_alt);
             c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::assign);
             const int end = c.branch(O::jump);
             c.place(otherwise).emit(O::select_global, {0}).emit(O::push_constant, {1}).emit(O::assign);
             c.place(end);
             done(c);
             return c;
         }, {1, 2}},
        {"an elseif", "if x then g = 1 elseif y then g = 2 end", [&] {
             Code c;
             c.emit(O::push_argument, {0});
             const int otherwise = c.branch(O::branch_if_zero_alt);
             c.emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::assign);
             const int end = c.branch(O::jump);
             c.place(otherwise).emit(O::push_argument, {1});
             const int after = c.branch(O::branch_if_zero);
             c.emit(O::select_global, {0}).emit(O::push_constant, {1}).emit(O::assign);
             c.place(after).place(end);
             done(c);
             return c;
         }, {1, 2}},
        {"a random choice, its list with room for ten arms",
         "local roll = random()\nif roll < 50 then g = 1 elseif roll < 80 then g = 2 else g = 3 end", [&] {
             Code c;
             const std::vector<int> labels = c.random({50, 80});
             c.bytes.insert(c.bytes.end(), 8 * 4, 0);
             c.place(labels[1]).emit(O::select_global, {0}).emit(O::push_constant, {0}).emit(O::assign);
             const int end1 = c.branch(O::jump);
             c.place(labels[2]).emit(O::select_global, {0}).emit(O::push_constant, {1}).emit(O::assign);
             const int end2 = c.branch(O::jump);
             c.place(labels[0]).emit(O::select_global, {0}).emit(O::push_constant, {2}).emit(O::assign);
             c.place(end1).place(end2);
             done(c);
             return c;
         }, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = fmt::format(
            "g = global(\"G\", 0)\na = nav_point(\"A\")\np = part(\"P\", function(x, y)\n{}\nreturn 0\nend)\n"
            "q = part(\"Q\", function() return 0 end)",
            c.body);
        expectRoutine(source, c.code(), c.constants);
    }
}

// Each value form against its words: pushes by kind, the operators' codes, the game's variables
// by number, and a part's arguments against a trigger's event values.
TEST(MissionCode, EachValueCompilesToItsWords) {
    using mission_fixture::Code;
    using O = formats::ScriptOpcode;
    struct Case {
        std::string value;
        std::function<void(Code&)> push;
        std::vector<std::uint32_t> constants = {};
    };
    std::vector<Case> cases = {
        {"x", [](Code& c) { c.emit(O::push_argument, {0}); }},
        {"arg7", [](Code& c) { c.emit(O::push_argument, {7}); }},
        {"game.jump_ready", [](Code& c) { c.emit(O::push_array, {0}); }},
        {"game.mission_over", [](Code& c) { c.emit(O::push_array, {9}); }},
        {"game.ion_cannons_hold_lock", [](Code& c) { c.emit(O::push_array, {37}); }},
        {"game[2]", [](Code& c) { c.emit(O::push_array, {2}); }},
        {"g", [](Code& c) { c.emit(O::push_global, {0}); }},
        {"global_index(5)", [](Code& c) { c.emit(O::push_global, {5}); }},
        {"a", [](Code& c) { c.emit(O::push_ship, {0}); }},
        {"ship_index(300)", [](Code& c) { c.emit(O::push_ship_wide, {0x01, 0x2C}); }},
        {"component(a, 3)", [](Code& c) { c.emit(O::push_component, {0, 3}); }},
        {"flight_group_index(3)", [](Code& c) { c.emit(O::push_flight_group, {3}); }},
        {"squad_index(1)", [](Code& c) { c.emit(O::push_squad, {1}); }},
        {"curve_index(2)", [](Code& c) { c.emit(O::push_curve, {2}); }},
        {"nil", [](Code& c) { c.emit(O::push_null); }},
        {"result()", [](Code& c) { c.emit(O::push_result); }},
        {"last_event(a, 1, 0)", [](Code& c) { c.emit(O::push_event_value, {1, 0, 0}); }},
        {"last_event(a, \"shot_at\", \"Hull Damage\")", [](Code& c) { c.emit(O::push_event_value, {0, 2, 0}); }},
        {"\"hi\"", [](Code& c) { c.text(O::push_string, "hi"); }},
        {"x + 5", [](Code& c) { c.emit(O::push_argument, {0}).emit(O::push_constant, {0}).emit(O::add); }, {5}},
        // A return's small number is a byte; a larger or a negative one is a constant's word.
        {"255", [](Code& c) { c.emit(O::push_byte, {255}); }},
        {"256", [](Code& c) { c.emit(O::push_constant, {0}); }, {256}},
        {"-1", [](Code& c) { c.emit(O::push_constant, {0}); }, {0xFFFFFFFFu}},
    };
    const std::pair<std::string_view, O> operators[] = {
        {"x == y", O::equal},          {"x ~= y", O::not_equal},         {"x > y", O::greater},
        {"x >= y", O::greater_equal},  {"x < y", O::less},               {"x <= y", O::less_equal},
        {"x + y", O::add},             {"x - y", O::sub},                {"x * y", O::mul},
        {"x / y", O::div},             {"x and y", O::logical_and},      {"x or y", O::logical_or},
        {"greater_f(x, y)", O::greater_f}, {"greater_equal_f(x, y)", O::greater_equal_f},
        {"less_f(x, y)", O::less_f},   {"less_equal_f(x, y)", O::less_equal_f},
        {"add_f(x, y)", O::add_f},     {"sub_f(x, y)", O::sub_f},        {"mul_f(x, y)", O::mul_f},
        {"div_f(x, y)", O::div_f},     {"in_flight_group(x, y)", O::in_flight_group},
        {"not_in_flight_group(x, y)", O::not_in_flight_group},           {"in_squad(x, y)", O::in_squad},
        {"not_in_squad(x, y)", O::not_in_squad},
    };
    for (const auto& [text, opcode] : operators)
        cases.push_back({std::string(text), [opcode](Code& c) {
                             c.emit(O::push_argument, {0}).emit(O::push_argument, {1}).emit(opcode);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Code code;
        c.push(code);
        code.emit(O::return_);
        expectRoutine(fmt::format("g = global(\"G\", 0)\na = nav_point(\"A\")\np = part(\"P\", function(x, y) return {} end)", c.value),
                      code, c.constants);
    }

    // A trigger's parameters are its event's values, pushed as locals; a number compared with a
    // damage value takes that value's byte form.
    Code locals;
    locals.emit(O::push_local, {1}).emit(O::push_byte_alt, {5}).emit(O::equal);
    const int after = locals.branch(O::branch_if_zero);
    locals.emit(O::push_local, {0}).emit(O::return_);
    locals.place(after).emit(O::push_local, {0}).emit(O::push_constant, {0}).emit(O::equal).emit(O::return_);
    expectRoutine("a = nav_point(\"A\")\non(a, \"shot_at\", function(attacker, shield)\n"
                  "if shield == 5 then return attacker end\nreturn attacker == 5\nend)",
                  locals, {5});
}

TEST(MissionBuild, EveryFormBuildsBindsAndLists) {
    const std::string source = R"(-- a mission of every form
mission({ name = "Every form" })
start = global("Start", 3)
vee = formation("Vee", { {0, 0, 0}, {10, 0, -10}, {-10, 0, -10} })
path = curve({ start = home, finish = gate, from = {0, 0, 0}, to = {100, 0, 0} })
alpha = flight_group("Alpha", { wing = "player", formation = vee })
hero = ship("Hero", { type = "naginata", group = alpha, pilot = "viper", position = {1, 2, 3}, yaw = 90,
                      formation_point = vee[1], tier = 1 })
wing = ship("Wing", { type = 1, group = alpha, launch = { from = 17, gate = 0 } })
home = nav_point("Home", { group = alpha })
gate = waypoint("Gate", { group = alpha })
mark = point("Mark", { marker = { curve = path, at = 0.5 } })
bend = curve_point("Bend")
guards = squad("Guards", { hero, component(wing, 2), alpha })
both = handler(function(killer, victim) if killer == hero then return 1 end return 0 end)
intro = part("Intro", function() Wait(2) return 0 end, { start = true })
taunt = part("Taunt", function(line) PlaySpeech(line) return line end)
on(hero, "destroyed", both)
on(hero, "shot_at", { repeats = "always", attacker = any_ship }, function(attacker)
    local roll = random()
    if roll < 30 then taunt(1) elseif roll < 60 then spawn(taunt, 2) else start += 1 end
    return 0
end)
on(wing, "destroyed", both)
on(guards, "launched", { deferred = true })
on(nil, "game_timer_expired", nil)
)";
    const Built b = build(source);
    ASSERT_EQ(b.fault, "");
    Result<formats::BoundMission> bound = formats::bindMissionFile(b.image);
    ASSERT_TRUE(bound.ok()) << errorName(bound.error());
    EXPECT_TRUE(bound->parts[0].exists);
    EXPECT_TRUE(bound->parts[1].exists);
    EXPECT_EQ(bound->parts[1].argument_count, 1);
    EXPECT_EQ(bound->flight_group_members, (std::vector<std::uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(bound->patrol_routes, (std::vector<std::uint32_t>{3}));
    ASSERT_GE(bound->objects.size(), 8u);
    EXPECT_EQ(bound->objects[6].kind, 1);  // alpha
    EXPECT_EQ(bound->objects[7].kind, 2);  // guards
    const formats::MissionFile view = bound->view();
    Result<std::vector<formats::TriggerOwner>> owners = formats::bindTriggers(view);
    ASSERT_TRUE(owners.ok());
    ASSERT_EQ(owners->size(), 5u);
    EXPECT_EQ((*owners)[0].object, 0);
    EXPECT_EQ((*owners)[1].object, 0);
    EXPECT_EQ((*owners)[2].object, 1);
    EXPECT_EQ((*owners)[3].object, 7);
    EXPECT_FALSE((*owners)[4].owned);
    EXPECT_EQ(formats::missionOwnName(view), "Every form");

    tool_test::TempFolder dir;
    tool_test::writeFile(dir / "m.luau", core::Bytes(source.begin(), source.end()));
    const tool_test::Run built = tool_test::runTool({"dte", "build", dir / "m.luau", dir / "m.dte"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(tool_test::readFile(dir / "m.dte"), b.image);
    for (const std::string_view sub : {"parts", "triggers", "script", "ships", "info"}) {
        const tool_test::Run listed = tool_test::runTool({"dte", sub, dir / "m.dte"});
        EXPECT_EQ(listed.status, 0) << sub << listed.err;
        EXPECT_NE(listed.out, "") << sub;
    }
    const tool_test::Run parts = tool_test::runTool({"dte", "parts", dir / "m.dte"});
    EXPECT_NE(parts.out.find("Intro"), std::string::npos) << parts.out;
    EXPECT_NE(parts.out.find("Taunt"), std::string::npos) << parts.out;
}

}  // namespace
