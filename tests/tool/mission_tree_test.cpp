// Mission source to its flat syntax tree: the nodes in post-order with their positions, texts and
// local numbers, and the constructs mission source doesn't use, each with its message where it stood.
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "tool/context.h"
#include "tool/mission_compile.h"
#include "tool/mission_tree.h"

namespace {

using tool::MissionTree;
using tool::SyntaxKind;

std::string_view kindName(SyntaxKind k) {
    switch (k) {
    case SyntaxKind::block: return "block";
    case SyntaxKind::if_statement: return "if";
    case SyntaxKind::return_statement: return "return";
    case SyntaxKind::call_statement: return "call_statement";
    case SyntaxKind::local_statement: return "local";
    case SyntaxKind::assignment: return "assignment";
    case SyntaxKind::compound_assignment: return "compound";
    case SyntaxKind::nil_value: return "nil";
    case SyntaxKind::boolean_value: return "boolean";
    case SyntaxKind::number_value: return "number";
    case SyntaxKind::string_value: return "string";
    case SyntaxKind::local_name: return "local_name";
    case SyntaxKind::global_name: return "global";
    case SyntaxKind::field_index: return "field";
    case SyntaxKind::value_index: return "index";
    case SyntaxKind::call: return "call";
    case SyntaxKind::function: return "function";
    case SyntaxKind::table: return "table";
    case SyntaxKind::table_item: return "item";
    case SyntaxKind::unary: return "unary";
    case SyntaxKind::binary: return "binary";
    case SyntaxKind::local_binding: return "binding";
    case SyntaxKind::rejected: return "rejected";
    }
    return "?";
}

// One line a node: index, kind, sub, 1-based line:column, text (bytes below 32 as \xNN), number and
// children.
std::string dump(const MissionTree& tree) {
    std::string out;
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
        const tool::SyntaxNode& n = tree.nodes[i];
        std::string text;
        for (const char c : tree.textOf(i)) text += static_cast<unsigned char>(c) < 32 ? fmt::format("\\x{:02x}", c) : std::string(1, c);
        std::string children;
        for (const std::uint32_t c : tree.childrenOf(i)) children += fmt::format(" {}", c);
        out += fmt::format("{} {} {} {}:{} '{}' {} [{}]\n", i, kindName(n.kind), n.sub, n.position.line + 1, n.position.column + 1,
                           text, n.number, children.empty() ? "" : children.substr(1));
    }
    return out;
}

MissionTree parse(std::string_view source) {
    Result<MissionTree> tree = tool::parseMissionText(source);
    EXPECT_TRUE(tree.ok());
    EXPECT_TRUE(tree->errors.empty()) << tree->errors.front().message;
    return *tree;
}

TEST(MissionTree, EmptySourceIsOneEmptyBlock) {
    EXPECT_EQ(dump(parse("")), "0 block 0 1:1 '' 0 []\n");
}

TEST(MissionTree, ParenthesesAndTypeAssertionsLeaveNoNode) {
    const std::string plain = dump(parse("x = y"));
    EXPECT_EQ(plain, "0 global 0 1:1 'x' 0 []\n1 global 0 1:5 'y' 0 []\n2 assignment 1 1:1 '' 0 [0 1]\n3 block 0 1:1 '' 0 [2]\n");
    EXPECT_EQ(dump(parse("x = (y)")), "0 global 0 1:1 'x' 0 []\n1 global 0 1:6 'y' 0 []\n2 assignment 1 1:1 '' 0 [0 1]\n3 block 0 1:1 '' 0 [2]\n");
    EXPECT_EQ(dump(parse("x = y :: number")), plain);
}

TEST(MissionTree, NodesInPostOrderWithPositions) {
    struct Case {
        std::string_view source;
        std::string_view nodes;
    };
    const Case cases[] = {
        // The power binds tighter than the minus: the minus is the outer node.
        {"x = -2^2",
         "0 global 0 1:1 'x' 0 []\n1 number 0 1:6 '' 2 []\n2 number 0 1:8 '' 2 []\n3 binary 6 1:6 '' 0 [1 2]\n"
         "4 unary 1 1:5 '' 0 [3]\n5 assignment 1 1:1 '' 0 [0 4]\n6 block 0 1:1 '' 0 [5]\n"},
        {"x = a.b.c(d)[e]",
         "0 global 0 1:1 'x' 0 []\n1 global 0 1:5 'a' 0 []\n2 field 0 1:5 'b' 0 [1]\n3 field 0 1:5 'c' 0 [2]\n"
         "4 global 0 1:11 'd' 0 []\n5 call 0 1:5 '' 0 [3 4]\n6 global 0 1:14 'e' 0 []\n7 index 0 1:5 '' 0 [5 6]\n"
         "8 assignment 1 1:1 '' 0 [0 7]\n9 block 0 1:1 '' 0 [8]\n"},
        {"x = part_index(5)(1)",
         "0 global 0 1:1 'x' 0 []\n1 global 0 1:5 'part_index' 0 []\n2 number 0 1:16 '' 5 []\n3 call 0 1:5 '' 0 [1 2]\n"
         "4 number 0 1:19 '' 1 []\n5 call 0 1:5 '' 0 [3 4]\n6 assignment 1 1:1 '' 0 [0 5]\n7 block 0 1:1 '' 0 [6]\n"},
        // Shadowing: the second `a` is a binding of its own; its value is the first.
        {"local a = 1 local a = a",
         "0 binding 0 1:7 'a' 0 []\n1 number 0 1:11 '' 1 []\n2 local 1 1:1 '' 0 [0 1]\n3 binding 0 1:19 'a' 1 []\n"
         "4 local_name 0 1:23 'a' 0 []\n5 local 1 1:13 '' 0 [3 4]\n6 block 0 1:1 '' 0 [2 5]\n"},
        {"local a, b = 1",
         "0 binding 0 1:7 'a' 0 []\n1 binding 0 1:10 'b' 1 []\n2 number 0 1:14 '' 1 []\n3 local 2 1:1 '' 0 [0 1 2]\n"
         "4 block 0 1:1 '' 0 [3]\n"},
        {"x = \"a\\x00b\"", "0 global 0 1:1 'x' 0 []\n1 string 0 1:5 'a\\x00b' 0 []\n2 assignment 1 1:1 '' 0 [0 1]\n3 block 0 1:1 '' 0 [2]\n"},
        {"f = function(p) return p end",
         "0 global 0 1:1 'f' 0 []\n1 binding 0 1:14 'p' 0 []\n2 local_name 0 1:24 'p' 0 []\n3 return 0 1:17 '' 0 [2]\n"
         "4 block 0 1:17 '' 0 [3]\n5 function 1 1:5 '' 0 [1 4]\n6 assignment 1 1:1 '' 0 [0 5]\n7 block 0 1:1 '' 0 [6]\n"},
        {"t = { 1, x = 2, [3] = 4 }",
         "0 global 0 1:1 't' 0 []\n1 number 0 1:7 '' 1 []\n2 item 0 1:7 '' 0 [1]\n3 string 0 1:10 'x' 0 []\n"
         "4 number 0 1:14 '' 2 []\n5 item 1 1:10 '' 0 [3 4]\n6 number 0 1:18 '' 3 []\n7 number 0 1:23 '' 4 []\n"
         "8 item 2 1:18 '' 0 [6 7]\n9 table 0 1:5 '' 0 [2 5 8]\n10 assignment 1 1:1 '' 0 [0 9]\n11 block 0 1:1 '' 0 [10]\n"},
        {"x = `plain`", "0 global 0 1:1 'x' 0 []\n1 string 0 1:5 'plain' 0 []\n2 assignment 1 1:1 '' 0 [0 1]\n3 block 0 1:1 '' 0 [2]\n"},
        {"do return 1 end", "0 number 0 1:11 '' 1 []\n1 return 0 1:4 '' 0 [0]\n2 block 0 1:1 '' 0 [1]\n3 block 0 1:1 '' 0 [2]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(dump(parse(c.source)), c.nodes);
    }
}

std::string names(std::string_view prefix, int count, std::string_view separator = ", ") {
    std::string out;
    for (int i = 0; i < count; ++i) out += fmt::format("{}{}{}", i ? separator : "", prefix, i);
    return out;
}

TEST(MissionTree, ConstructsMissionSourceDoesNotUseAreRejectedWhereTheyStood) {
    struct Case {
        std::string source;
        std::string_view message;
        std::uint32_t line, column;  // 0-based
    };
    const Case cases[] = {
        {"while true do end", "a loop", 0, 0},
        {"x = 1\n  repeat until true", "a loop", 1, 2},
        {"for i = 1, 2 do end", "a loop", 0, 0},
        {"for k in t do break end", "a loop", 0, 0},
        {"function f() end", "a function declared by name", 0, 0},
        {"local function f() end", "a function declared by name", 0, 0},
        {"type T = number", "a type", 0, 0},
        {"x = `a{b}`", "a string with values put into it", 0, 4},
        {"a:b()", "a method call", 0, 0},
        {"x = a:b()", "a method call", 0, 4},
        {"x = function(...) end", "a function that takes `...`", 0, 4},
        {"x = if a then b else c", "an if expression", 0, 4},
        {"x = ...", "a function's extra arguments, `...`", 0, 4},
        {"local " + names("a", 256) + " = 1", "more than 255 locals in one statement", 0, 0},
        {names("a", 256) + " = 1", "more than 255 targets in one assignment", 0, 0},
        {"x = function(" + names("p", 256) + ") end", "more than 255 parameters in one function", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 40));
        const MissionTree tree = parse(c.source);
        std::vector<std::uint32_t> rejected;
        for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
            if (tree.nodes[i].kind == SyntaxKind::rejected) rejected.push_back(i);
        }
        ASSERT_EQ(rejected.size(), 1u);
        EXPECT_EQ(tree.textOf(rejected[0]), c.message);
        EXPECT_EQ(tree.nodes[rejected[0]].position.line, c.line);
        EXPECT_EQ(tree.nodes[rejected[0]].position.column, c.column);
        // Nothing under a rejection is walked, so its locals get no numbers.
        for (const tool::SyntaxNode& n : tree.nodes) EXPECT_NE(n.kind, SyntaxKind::local_binding);
    }
}

TEST(MissionTree, TwoHundredFiftyFiveNamesAreAccepted) {
    const MissionTree locals = parse("local " + names("a", 255) + " = 1");
    EXPECT_EQ(tool::astNode(locals, locals.childrenOf(locals.root)[0]).list.size(), 255u);
    EXPECT_EQ(locals.nodes[254].number, 254);
    const MissionTree targets = parse(names("a", 255) + " = 1");
    EXPECT_EQ(targets.nodes[targets.childrenOf(targets.root)[0]].sub, 255);
    const MissionTree parameters = parse("x = function(" + names("p", 255) + ") end");
    const tool::SourceNode f = tool::astNode(parameters, parameters.childrenOf(parameters.childrenOf(parameters.root)[0])[1]);
    EXPECT_EQ(f.kind, SyntaxKind::function);
    EXPECT_EQ(f.list.size(), 255u);
}

TEST(MissionTree, DecodedNodesGiveTheirParts) {
    const MissionTree tree = parse("if a then x = 1 elseif b then y = 2 else z = 3 end");
    const tool::SourceNode outer = tool::astNode(tree, tree.childrenOf(tree.root)[0]);
    ASSERT_EQ(outer.kind, SyntaxKind::if_statement);
    EXPECT_TRUE(outer.has_third);
    EXPECT_EQ(tree.textOf(outer.first), "a");
    const tool::SourceNode inner = tool::astNode(tree, outer.third);
    ASSERT_EQ(inner.kind, SyntaxKind::if_statement);
    EXPECT_EQ(tool::astNode(tree, inner.third).kind, SyntaxKind::block);

    const MissionTree items = parse("t = { x = 2 }");
    const tool::SourceNode table = tool::astNode(items, tool::astNode(items, items.childrenOf(items.root)[0]).values[0]);
    const tool::SourceNode item = tool::astNode(items, table.list[0]);
    EXPECT_EQ(item.text, "x");
    EXPECT_EQ(items.nodes[item.second].number, 2);
}

TEST(MissionTree, ParseErrorsComeBackWithTheTreeBuiltBeforeThem) {
    Result<MissionTree> tree = tool::parseMissionText("x = 1\ny = = 2\n");
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(tree->errors.size(), 1u);
    EXPECT_EQ(tree->errors[0].position.line, 1u);
    EXPECT_EQ(tree->errors[0].position.column, 4u);
    EXPECT_EQ(tree->errors[0].message, "Expected identifier when parsing expression, got '='");
    EXPECT_EQ(tree->childrenOf(tree->root).size(), 1u);
}

TEST(MissionTree, DeepNestingEndsInTheParsersDepthError) {
    auto repeat = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string deep[] = {
        "x = " + repeat("(", 10000) + "1" + repeat(")", 10000),
        "x = " + repeat("{", 10000) + repeat("}", 10000),
        "x = 1" + repeat(" + 1", 10000),
        "x = a" + repeat(".b", 10000),
        "x = a" + repeat("(1)", 10000),
        "x = " + repeat("- ", 10000) + "1",
        "x = " + repeat("function() return ", 10000) + "1" + repeat(" end", 10000),
        repeat("do ", 10000) + repeat("end ", 10000),
        repeat("if a then ", 10000) + repeat("end ", 10000),
    };
    for (const std::string& source : deep) {
        SCOPED_TRACE(source.substr(0, 12));
        Result<MissionTree> tree = tool::parseMissionText(source);
        ASSERT_TRUE(tree.ok());
        ASSERT_FALSE(tree->errors.empty());
        EXPECT_NE(tree->errors[0].message.find("Exceeded allowed recursion depth"), std::string::npos) << tree->errors[0].message;
    }
}

TEST(MissionTree, RejectionLinesOfTheRoundTripCheck) {
    std::string out;
    tool::OutputWriter w = tool::OutputWriter::toString(&out);
    tool::writeSourceAt(w, {0, 4}, "a loop");
    (void)w.flush();
    EXPECT_EQ(out, "source, at 1:5: a loop, which mission source doesn't use\n");
}

TEST(MissionTree, ColumnsCountBytes) {
    const MissionTree tree = parse("x = \"é\" y = 1");
    EXPECT_EQ(tree.nodes[3].position.column, 9u);  // after two bytes of é
}

}  // namespace

namespace {

// Mutated mission sources: the tree keeps its shape whatever the parser accepted (every child
// before its parent, the root block last, children and texts inside their arrays), and the front
// end gives a verdict without failing otherwise.
TEST(MissionTree, MutatedSourcesKeepTheTreesShape) {
    const std::string seed =
        "a = ship(\"A\", { type = \"x\", position = { 1, -2, 3/4 } })\ng = flight_group(\"G\")\n"
        "s = squad(\"S\", { a, g })\nmission({ name = \"M\" })\n"
        "p = part(\"P\", function(x, y) if x > 1 then return 1 elseif y then y += 2 else local z = -x^2 end return 0 end)\n"
        "on(a, \"destroyed\", { repeats = \"always\" }, function(v) local r = last_event(s, \"x\", `y`) t[1].u(v)(2) end)\n";
    static const char pieces[] = "(){}[]=,.:;\"`-+*/^#~<>\n 0aZ_\\";
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        for (int e = 1 + static_cast<int>(rng() % 6); e > 0 && !text.empty(); --e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0: text.erase(at, 1 + rng() % 8); break;
            case 1: text.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]); break;
            default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 16)); break;
            }
        }
        SCOPED_TRACE(text);
        Result<MissionTree> tree = tool::parseMissionText(text);
        ASSERT_TRUE(tree.ok());
        ASSERT_EQ(tree->root + 1, tree->nodes.size());
        ASSERT_EQ(tree->nodes[tree->root].kind, SyntaxKind::block);
        for (std::uint32_t i = 0; i < tree->nodes.size(); ++i) {
            const tool::SyntaxNode& n = tree->nodes[i];
            ASSERT_LE(std::uint64_t{n.first_child} + n.child_count, tree->children.size());
            ASSERT_LE(std::uint64_t{n.text_offset} + n.text_length, tree->text.size());
            for (const std::uint32_t c : tree->childrenOf(i)) ASSERT_LT(c, i);
            (void)tool::astNode(*tree, i);
        }
        tool::SourceError error;
        Result<core::Bytes> built = tool::buildMission(*tree, error, [](tool::CompileContext&) -> Result<core::Bytes> { return core::Bytes{}; });
        if (!built) {
            ASSERT_EQ(built.error(), Error::Invalid);
            ASSERT_FALSE(error.message.empty());
        }
    }
}

}  // namespace
