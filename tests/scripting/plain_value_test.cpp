#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/plain_value.h"

namespace scripting::test {
namespace {

// Checks the value the chunk returns under a 16 MiB budget: the error's first line, or "".
struct PlainValueTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};

    static int checkTop(lua_State* L) {
        std::uint64_t budget = plain_value_budget;
        checkPlainValue(L, 1, "storage", 0, budget);
        lua_pushnumber(L, double(plain_value_budget - budget));
        return 1;
    }

    // The check's error, or the cost as text.
    std::string check(const std::string& source) {
        ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
        lua_pushcclosurek(script.thread, checkTop, "check", 0, nullptr);
        lua_setglobal(script.thread, "check");
        pushChunk(script, "local cost = check((function() " + source + " end)()) return cost");
        const CallResult result = callProtected(*host, script, 0);
        std::string text = lua_tostring(script.thread, -1);
        lua_pop(script.thread, 1);
        if (result.status == 0) return "cost " + text;
        return text.substr(0, text.find('\n'));
    }
};

TEST_F(PlainValueTest, CheckCountsTheCostAndRefusesWhatIsNotPlain) {
    struct Case {
        const char* source;
        std::string result;
    };
    const std::string position = "fixture/main.luau:1: ";
    const Case cases[] = {
        {"return 1", "cost 32"},
        {"return 'abc'", "cost 35"},
        {"local t = {} for i = 1, 100 do t[i] = i end return t", "cost 6432"},
        {"return string.rep('x', 16777184)", "cost 16777216"},
        {"return string.rep('x', 16777185)", position + "storage: too much data to keep, more than 16MiB"},
        {"local t = {} for i = 1, 31 do t = {t} end return t", "cost 2016"},
        {"local t = {} for i = 1, 32 do t = {t} end return t",
         position + "storage: tables nest more than 32 deep, or a table holds itself"},
        {"local t = {} t.self = t return t", position + "storage: tables nest more than 32 deep, or a table holds itself"},
        {"return {a = {b = {c = print}}}", position + "storage: only plain data can be kept, not function"},
        {"return {coroutine.create(print)}", position + "storage: only plain data can be kept, not thread"},
        {"return {buffer.create(1)}", position + "storage: only plain data can be kept, not buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(check(c.source), c.result);
    }
}

PlainValue number(double n) {
    PlainValue v;
    v.tag = PlainValue::Tag::number;
    v.number = n;
    return v;
}

PlainValue text(std::string s) {
    PlainValue v;
    v.tag = PlainValue::Tag::string;
    v.string = std::move(s);
    return v;
}

PlainValue sampleValue() {
    PlainValue table;
    table.tag = PlainValue::Tag::table;
    PlainValue flag;
    flag.tag = PlainValue::Tag::boolean;
    flag.boolean = true;
    PlainValue where;
    where.tag = PlainValue::Tag::vector;
    where.vector = {1.5f, -2, 3};
    PlainValue ship;
    ship.tag = PlainValue::Tag::object;
    ship.object = ObjectHandle{7, 12};
    PlainValue inner;
    inner.tag = PlainValue::Tag::table;
    inner.table.push_back({number(1), text(std::string("\0bytes\xff", 7))});
    table.table.push_back({text("z"), flag});
    table.table.push_back({text("a"), where});
    table.table.push_back({number(3), ship});
    table.table.push_back({text("inner"), inner});
    table.table.push_back({text("nothing"), PlainValue{}});
    return table;
}

TEST(PlainValueBytes, EncodingThenDecodingGivesAnEqualValueInOrder) {
    const PlainValue value = sampleValue();
    core::ByteWriter writer;
    encodePlainValue(writer, value);
    core::ByteReader reader(writer.data());
    auto decoded = decodePlainValue(reader);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, value);
    EXPECT_TRUE(reader.atEnd());
}

TEST(PlainValueBytes, DamageIsRefused) {
    auto nested = [](int depth) {
        core::Bytes bytes;
        for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {7, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f});
        bytes.push_back(0);
        return bytes;
    };
    struct Case {
        const char* what;
        core::Bytes bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"nothing", {}, true},
        {"an unknown tag", {8}, true},
        {"a short number", {3, 0, 0, 0}, true},
        {"a string longer than the data", {4, 0xff, 0xff, 0xff, 0xff, 'a'}, true},
        {"a count of 3 with one pair", {7, 3, 0, 0, 0, 2, 2}, true},
        {"a short object", {6, 1, 0, 2}, true},
        {"tables 32 deep", nested(32), false},
        {"tables 33 deep", nested(33), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::ByteReader reader(c.bytes);
        auto decoded = decodePlainValue(reader);
        EXPECT_EQ(!decoded.ok(), c.damaged);
        if (!decoded.ok()) {
            EXPECT_EQ(decoded.error(), Error::Damaged);
        }
    }
}

TEST(PlainValueBytes, SizesCountStringsAndPairs) {
    EXPECT_EQ(plainValueSize(text("abc")), 3u);
    EXPECT_EQ(plainValueSize(number(1)), 0u);
    PlainValue pair_table;
    pair_table.tag = PlainValue::Tag::table;
    pair_table.table = {{number(1), number(1)}, {number(2), number(2)}};
    EXPECT_EQ(plainValueSize(pair_table), 128u);
}

TEST_F(PlainValueTest, ReadThenPushGivesTheSameLuauValue) {
    lua_State* L = host->lua;
    const PlainValue value = sampleValue();
    pushPlainValue(L, value);
    auto read = readPlainValue(L, lua_gettop(L));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(lua_gettop(L), 1);
    // Luau's table order is its own; compare the pairs as a set.
    ASSERT_EQ(read->table.size(), value.table.size() - 1);  // the nil value is not stored
    for (const PlainPair& pair : value.table) {
        if (pair.value.tag == PlainValue::Tag::nil) continue;
        EXPECT_NE(std::find(read->table.begin(), read->table.end(), pair), read->table.end());
    }
    lua_settop(L, 0);
}

TEST_F(PlainValueTest, ATableOfManyPairsIsPushedWhole) {
    lua_State* L = host->lua;
    PlainValue big;
    big.tag = PlainValue::Tag::table;
    for (int i = 1; i <= 70000; ++i) big.table.push_back({number(i), number(-i)});
    PlainValue nil_key;
    big.table.push_back({nil_key, number(0)});
    pushPlainValue(L, big);
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        ++count;
        lua_pop(L, 1);
    }
    EXPECT_EQ(count, 70000);
    lua_settop(L, 0);
}

}  // namespace
}  // namespace scripting::test
