// The compiler's front end: the top level's declarations, the object numbers, the driver's order
// of errors, the words and reserved names, and the readers of fields, constants and references.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "tool/context.h"
#include "tool/mission_compile.h"
#include "tool/mission_operands.h"
#include "tool/source_names.h"

namespace {

using tool::CompileContext;
using tool::DeclarationGroup;
using tool::MissionTree;
using tool::SourceError;

MissionTree parse(std::string_view source) {
    Result<MissionTree> tree = tool::parseMissionText(source);
    EXPECT_TRUE(tree.ok());
    return *tree;
}

// The front's verdict: "ok" when it passes (the back end is a double that gives no bytes),
// else "<line>:<column>: <message>" as the build prints it.
std::string front(std::string_view source) {
    const MissionTree tree = parse(source);
    SourceError error;
    Result<core::Bytes> r = tool::buildMission(tree, error, [](CompileContext&) -> Result<core::Bytes> { return core::Bytes{}; });
    if (r) return "ok";
    if (r.error() != Error::Invalid) return std::string(errorName(r.error()));
    std::string out;
    tool::OutputWriter w = tool::OutputWriter::toString(&out);
    tool::writeSourceError(w, error);
    (void)w.flush();
    return out;
}

TEST(MissionDeclarations, TopLevelChecksInTheirOrder) {
    struct Case {
        std::string_view source;
        std::string_view verdict;
    };
    const Case cases[] = {
        {"", "ok"},
        {"a = ship(\"A\")\nb = flight_group(\"B\")\non(a, \"destroyed\")\nmission({ name = \"M\" })", "ok"},
        {"a = ship(\"A\")\n  a = squad(\"B\", {})", "2:3: `a` is declared already, at 1:5"},
        {"on = ship(\"A\")", "1:1: `on` is a name mission source keeps for itself"},
        {"On = ship(\"A\")", "ok"},
        {"SetAI = ship(\"A\")", "1:1: `SetAI` is a name mission source keeps for itself"},
        {"setai = ship(\"A\")", "ok"},
        {"arg12 = ship(\"A\")", "1:1: `arg12` is a name mission source keeps for itself"},
        {"local a = ship(\"A\")", "1:1: the top level holds declarations, `on(...)` and `mission(...)`"},
        {"ship(\"A\")", "1:1: the top level holds declarations, `on(...)` and `mission(...)`"},
        {"mission({})\n mission({ name = \"x\" })", "2:2: the mission's details are given twice"},
        {"a, b = ship(\"A\"), ship(\"B\")", "1:1: a declaration names one record: `name = ship(...)`"},
        {"a.b = ship(\"A\")", "1:1: a record is declared under a name: `name = ship(...)`"},
        {"a = 5", "1:5: `a` is declared by a constructor, such as `ship(...)`"},
        {"a = on(x)", "1:5: `on(...)` declares no record"},
        {"a = random()", "1:5: `random(...)` declares no record"},
        {"x = ship(\"X\")\nwhile true do end", "2:1: a loop, which mission source doesn't use"},
        // A parse error wins over every later fault, and over earlier ones too.
        {"local a = 1\nx = = 2", "2:5: Expected identifier when parsing expression, got '='"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(front(c.source), c.verdict);
    }
}

TEST(MissionDeclarations, WithoutABackEndTheCompilerRunsItsOwnSteps) {
    SourceError error;
    EXPECT_EQ(tool::buildMission(parse("a = nav_point(\"A\")"), error)->size(), 850'919u);
    EXPECT_EQ(tool::buildMission(parse("a = 1"), error).error(), Error::Invalid);
}

// The object numbers of the named declarations, "name=number" joined by spaces in source order.
std::string numbers(std::string_view source) {
    const MissionTree tree = parse(source);
    std::string out;
    SourceError error;
    Result<core::Bytes> r = tool::buildMission(tree, error, [&](CompileContext& c) -> Result<core::Bytes> {
        for (const std::uint32_t statement : tree.childrenOf(tree.root)) {
            const tool::SourceNode s = tool::astNode(tree, statement);
            if (s.kind != tool::SyntaxKind::assignment) continue;
            const std::string_view name = tree.textOf(s.list[0]);
            const tool::Declaration d = c.declarations.at(std::string(name));
            if (std::optional<std::uint32_t> n = c.objectNumber(d.group, d.index)) out += fmt::format("{}={} ", name, *n);
        }
        out += fmt::format("count={}", c.object_count);
        return core::Bytes{};
    });
    EXPECT_TRUE(r.ok()) << error.message;
    return out;
}

TEST(MissionDeclarations, ObjectNumbers) {
    // Objects, then flight groups, then squads, each in declaration order.
    EXPECT_EQ(numbers("s = squad(\"S\", {})\ng = flight_group(\"G\")\na = ship(\"A\")\nn = nav_point(\"N\")\nh = global(\"H\", 0)"),
              "s=3 g=2 a=0 n=1 count=4");
    // A squad whose last event is read goes first.
    EXPECT_EQ(numbers("a = ship(\"A\")\nb = ship(\"B\")\ns = squad(\"S\", {})\n"
                      "on(a, \"destroyed\", function() local v = last_event(s, \"x\", \"y\") end)"),
              "a=1 b=2 s=0 count=3");
    // Nested calls: the inner call comes first in post-order; a name read twice keeps its number.
    EXPECT_EQ(numbers("a = ship(\"A\")\nb = ship(\"B\")\nc = ship(\"C\")\n"
                      "on(nil, \"x\", function() local v = last_event(c, last_event(b, 1, 2), 3) local w = last_event(c, 1, 2) end)"),
              "a=2 b=0 c=1 count=3");
    // Sibling calls in source order; a name that isn't an object's, or isn't the first argument, counts nothing.
    EXPECT_EQ(numbers("a = ship(\"A\")\nb = ship(\"B\")\np = part(\"P\")\n"
                      "on(nil, \"x\", function() local v = f(last_event(b, 1), last_event(p, 1), last_event(1, a)) end)"),
              "a=1 b=0 count=2");
}

TEST(MissionWords, WordsAndReservedNames) {
    EXPECT_EQ(tool::valueKindName(13), "on");
    EXPECT_EQ(tool::valueKindName(0), "mission");
    EXPECT_EQ(tool::valueKindName(64 + 3), "ship");
    for (unsigned k = 0; k < tool::value_kind_count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tool::sourceWordKind(tool::valueKindName(k)), static_cast<tool::ValueKind>(k));
        EXPECT_FALSE(tool::wordSignature(static_cast<tool::ValueKind>(k)).description.empty());
        EXPECT_FALSE(tool::wordSignature(static_cast<tool::ValueKind>(k)).result.empty());
    }
    EXPECT_FALSE(tool::sourceWordKind("Ship"));
    EXPECT_FALSE(tool::sourceWordKind("ships"));
    struct Case {
        std::string_view name;
        bool reserved;
    };
    const Case cases[] = {{"arg", false},  {"arg1", true},     {"arg123", true},  {"arg12345", true}, {"arg1a", false},
                          {"type", true},  {"continue", true}, {"export", true},  {"Ship", false},    {"ship", true},
                          {"argx", false}, {"formation_point_index", true}, {"value", false}};
    for (const Case& c : cases) EXPECT_EQ(tool::isReservedName(c.name), c.reserved) << c.name;
}

TEST(MissionWords, SignaturesAsTheDocumentsWriteThem) {
    auto signature = [](tool::ValueKind k) {
        std::string out;
        tool::OutputWriter w = tool::OutputWriter::toString(&out);
        tool::writeWordSignature(w, k);
        (void)w.flush();
        return out;
    };
    EXPECT_EQ(signature(tool::ValueKind::part), "part<A...>(name: string, code: ((A...) -> number)?, fields: PartFields?): (A...) -> number");
    EXPECT_EQ(signature(tool::ValueKind::random), "random(): number");
    EXPECT_EQ(signature(tool::ValueKind::result), "result(): number");
    EXPECT_EQ(signature(tool::ValueKind::any_ship), "any_ship: MissionShip");
    EXPECT_EQ(signature(tool::ValueKind::game), "game: GameVariables");
    EXPECT_EQ(tool::fieldTables().size(), 11u);
    EXPECT_EQ(tool::fieldTable("ShipFields").size(), 10u);
    EXPECT_EQ(tool::fieldTable("MarkerFields").front().name, "group");
    EXPECT_EQ(tool::fieldTable("PointFields").back().name, "marker");
    EXPECT_EQ(tool::sourceTypes().size(), 11u);
    std::string cell;
    tool::OutputWriter w = tool::OutputWriter::toString(&cell);
    tool::writeTableCell(w, "(Entity | number)?");
    (void)w.flush();
    EXPECT_EQ(cell, "(Entity \\| number)?");
    EXPECT_EQ(tool::decimalText(0), "0");
    EXPECT_EQ(tool::decimalText(18446744073709551615u), "18446744073709551615");
}

// Reads the value of `x = <expression>`, the last statement, with the declarations before it.
template <typename Read>
std::string readValue(std::string_view declarations, std::string_view expression, Read read) {
    const MissionTree tree = parse(fmt::format("{}\nx = {}", declarations, expression));
    EXPECT_TRUE(tree.errors.empty());
    CompileContext context(tree);
    (void)tool::collectDeclarations(context);
    const std::uint32_t last = tree.childrenOf(tree.root).back();
    const auto value = read(context, tool::astNode(tree, last).values[0]);
    if (value) return fmt::format("{}", *value);
    std::string out;
    tool::OutputWriter w = tool::OutputWriter::toString(&out);
    tool::writeSourceError(w, context.error);
    (void)w.flush();
    return out;
}

TEST(MissionConstants, WholeNumbersFloatsAndBooleans) {
    EXPECT_EQ(readValue("", "-1", tool::readWord), "4294967295");
    EXPECT_EQ(readValue("", "4294967295", tool::readWord), "4294967295");
    EXPECT_EQ(readValue("", "-2147483649", tool::readWord), "2:5: a whole number from -2147483648 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "4294967296", tool::readWord), "2:5: a whole number from -2147483648 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "2.5", tool::readUnsignedWord), "2:5: a whole number from 0 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "7/2", tool::readUnsignedWord), "2:5: a whole number from 0 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "8/2", tool::readUnsignedWord), "4");
    EXPECT_EQ(readValue("", "0/0", tool::readUnsignedWord), "2:5: a whole number from 0 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "32767", tool::readHalfword), "32767");
    EXPECT_EQ(readValue("", "32768", tool::readHalfword), "2:5: a whole number from -32768 to 32767 goes here");
    EXPECT_EQ(readValue("", "1e39", tool::readFloat), "2:5: this number is too large for 32 bits");
    EXPECT_EQ(readValue("", "1e38", tool::readFloat), fmt::format("{}", static_cast<float>(1e38)));
    EXPECT_EQ(readValue("", "1/0", tool::readFloat), "inf");
    EXPECT_EQ(readValue("", "\"5\"", tool::readNumber), "2:5: a number goes here");
    EXPECT_EQ(readValue("", "true", tool::readBoolean), "true");
    EXPECT_EQ(readValue("", "1", tool::readBoolean), "2:5: `true` or `false` goes here");
}

TEST(MissionConstants, ListsPlacesAndPooledNames) {
    auto count = [](CompileContext& c, std::uint32_t n) -> Result<std::size_t> {
        OBR_TRY(const std::vector<std::uint32_t> list, tool::readList(c, n));
        return list.size();
    };
    EXPECT_EQ(readValue("", "{}", count), "0");
    EXPECT_EQ(readValue("", "{ 1, x = 2 }", count), "2:10: a list holds values alone, without names");
    EXPECT_EQ(readValue("", "3", count), "2:5: a list goes here: `{ a, b }`");
    auto place = [](CompileContext& c, std::uint32_t n) -> Result<std::string> {
        OBR_TRY(const auto p, tool::readPlace(c, n));
        return fmt::format("{} {} {}", p[0], p[1], p[2]);
    };
    EXPECT_EQ(readValue("", "{ 1, 2 }", place), "2:5: a place is three numbers: `{ x, y, z }`");
    EXPECT_EQ(readValue("", "{ 1, -2, 0.5 }", place), "1 -2 0.5");
    EXPECT_EQ(readValue("", "\"a\\0b\"", tool::readPoolName), "2:5: a name can't hold a NUL");
    EXPECT_EQ(readValue("", "5", tool::readPoolName), "2:5: text in quotes goes here");

    const MissionTree tree = parse("x = { \"Alpha\", \"Beta\", \"Alpha\", \"\" }");
    CompileContext context(tree);
    const tool::SourceNode table = tool::astNode(tree, tool::astNode(tree, tree.childrenOf(tree.root)[0]).values[0]);
    std::vector<std::uint16_t> offsets;
    for (const std::uint32_t item : table.list) offsets.push_back(*tool::readPoolName(context, tool::astNode(tree, item).first));
    EXPECT_EQ(offsets, (std::vector<std::uint16_t>{0, 6, 0, 11}));
    EXPECT_EQ(context.string_pool, std::string("Alpha\0Beta\0\0", 12));
}

TEST(MissionReferences, NamesAndIndexCalls) {
    const std::string_view declared = "a = ship(\"A\")\nn = nav_point(\"N\")\ng = flight_group(\"G\")\np = part(\"P\")";
    auto as = [](DeclarationGroup g) { return [g](CompileContext& c, std::uint32_t n) { return tool::readRecordReference(c, n, g); }; };
    EXPECT_EQ(readValue(declared, "n", as(DeclarationGroup::object)), "1");
    EXPECT_EQ(readValue(declared, "n", as(DeclarationGroup::squad)), "5:5: `n` is a ship, not a squad");
    EXPECT_EQ(readValue(declared, "g", as(DeclarationGroup::object)), "5:5: `g` is a flight group, not a ship");
    EXPECT_EQ(readValue(declared, "q", as(DeclarationGroup::object)), "5:5: `q` is not declared");
    EXPECT_EQ(readValue("", "ship_index(0)", as(DeclarationGroup::object)), "0");
    EXPECT_EQ(readValue("", "ship_index(-1)", as(DeclarationGroup::object)), "2:16: a whole number from 0 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "ship_index(4294967296)", as(DeclarationGroup::object)), "2:16: a whole number from 0 to 4294967295 goes here");
    EXPECT_EQ(readValue("", "ship_index()", as(DeclarationGroup::object)), "2:5: `ship_index(...)` takes the record's index");
    EXPECT_EQ(readValue("", "ship_index(1, 2)", as(DeclarationGroup::object)), "2:5: `ship_index(...)` takes the record's index");
    EXPECT_EQ(readValue("", "squad_index(2)", as(DeclarationGroup::object)), "2:5: a ship goes here");
    EXPECT_EQ(readValue("", "\"a\"", as(DeclarationGroup::object)), "2:5: a ship goes here");
    EXPECT_EQ(readValue("", "handler_index(1)", as(DeclarationGroup::handler)), "2:5: a handler goes here");
    EXPECT_EQ(readValue(declared, "p", tool::readPartOperand), "0");
    EXPECT_EQ(readValue("", "part_index(255)", tool::readPartOperand), "255");
    EXPECT_EQ(readValue("", "part_index(256)", tool::readPartOperand), "2:5: part 256 doesn't fit here, which holds up to 255");
}

TEST(MissionFields, FieldTablesAndRanges) {
    const std::string_view two[] = {"name", "value"};
    const std::string_view three[] = {"name", "value", "kind"};
    auto fields = [](std::span<const std::string_view> allowed) {
        return [allowed](CompileContext& c, std::uint32_t n) -> Result<std::size_t> {
            OBR_TRY(const tool::FieldTable t, tool::readFieldTable(c, n, allowed));
            return t.names.size();
        };
    };
    EXPECT_EQ(readValue("", "{}", fields(two)), "0");
    EXPECT_EQ(readValue("", "{ name = 1, value = 2 }", fields(two)), "2");
    EXPECT_EQ(readValue("", "5", fields(two)), "2:5: the fields go in a table: `{ name = value }`");
    EXPECT_EQ(readValue("", "{ 1 }", fields(two)), "2:7: a field is written `name = value`");
    EXPECT_EQ(readValue("", "{ colour = 1 }", fields(two)), "2:7: `colour` isn't a field here, which takes `name` and `value`");
    EXPECT_EQ(readValue("", "{ colour = 1 }", fields(three)), "2:7: `colour` isn't a field here, which takes `name`, `value` and `kind`");
    EXPECT_EQ(readValue("", "{ colour = 1 }", fields({})), "2:7: `colour` isn't a field here, which takes ");
    EXPECT_EQ(readValue("", "{ name = 1, name = 2 }", fields(two)), "2:17: `name` is given twice");

    const MissionTree tree = parse("x = 1");
    CompileContext c(tree);
    EXPECT_EQ(*tool::checkByte(c, 0, 255, "part"), 255);
    EXPECT_FALSE(tool::checkByte(c, 0, 256, "part"));
    EXPECT_EQ(c.error.message, "part 256 doesn't fit here, which holds up to 255");
    EXPECT_EQ(*tool::checkHalfword(c, 0, 65535, "ship"), 65535);
    EXPECT_FALSE(tool::checkHalfword(c, 0, 65536, "ship"));
    EXPECT_EQ(c.error.message, "ship 65536 doesn't fit here, which holds up to 65535");
}

TEST(SourceNames, FromTheGamesWords) {
    struct Case {
        std::string_view words;
        std::string_view name;
    };
    const Case cases[] = {
        {"Shield Damage", "shield_damage"}, {"LaunchedShip", "launched_ship"}, {"TractoredShip", "tractored_ship"},
        {"Weapon Fired", "weapon_fired"},   {"HULL", "hull"},                  {"F16Falcon", "f16falcon"},
        {"<NAV>Alpha", "alpha"},            {"<N1>Alpha", "n1_alpha"},         {"<NAV>", "value_7"},
        {"End", "end_value"},               {"2nd Wing", "value_2nd_wing"},    {"--- ", "value_7"},
        {"(Ship) Hull  Damage!", "hull_damage"}, {"ship", "ship_value"},
    };
    for (const Case& c : cases) {
        tool::TakenNames taken;
        EXPECT_EQ(tool::deriveSourceName(taken, c.words, "value", 7), c.name) << c.words;
    }
    tool::TakenNames taken;
    EXPECT_EQ(tool::deriveSourceName(taken, "Hull Damage", "value", 0), "hull_damage");
    EXPECT_EQ(tool::deriveSourceName(taken, "hull-damage", "value", 1), "hull_damage_2");
    EXPECT_EQ(tool::deriveSourceName(taken, "HullDamage", "value", 2), "hull_damage_3");
    EXPECT_EQ(taken.size(), 3u);
}

}  // namespace
