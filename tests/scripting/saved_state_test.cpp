#include <gtest/gtest.h>

#include <cstring>

#include "host_fixture.h"
#include "scripting/saved_state.h"
#include "scripting/storage.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

// Each script says which of its handlers ran; c's on_load fails.
std::string script(const std::string& name, bool failing_load = false) {
    return "return { engine_handlers = { on_init = function() print('init " + name + "') end, on_load = function(state) " +
           (failing_load ? std::string("error('no')") : "print('load " + name + " ' .. tostring(state))") + " end } }";
}

PlainValue text(std::string_view value) {
    PlainValue plain;
    plain.tag = PlainValue::Tag::string;
    plain.string = value;
    return plain;
}

PlainValue number(double value) {
    PlainValue plain;
    plain.tag = PlainValue::Tag::number;
    plain.number = value;
    return plain;
}

// A saved state written field by field, so a case can cut it anywhere.
struct StateBytes {
    core::ByteWriter writer;
    explicit StateBytes(const char* id = "OBSV", std::uint16_t version = 1) {
        writer.bytes(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(id), 4));
        writer.u16(version);
        writer.u32(0);  // no game sections
    }
    StateBytes& count(std::uint32_t n) {
        writer.u32(n);
        return *this;
    }
    StateBytes& record(std::string_view mod, std::uint8_t kind, std::string_view name, const PlainValue& value) {
        encodePlainValue(writer, text(mod));
        writer.u8(kind);
        encodePlainValue(writer, text(name));
        encodePlainValue(writer, value);
        return *this;
    }
    StateBytes& timer(std::string_view mod, std::string_view name) {
        encodePlainValue(writer, text(mod));
        writer.u8(1);
        encodePlainValue(writer, text(name));
        writer.f64(2.5);
        encodePlainValue(writer, number(7));
        return *this;
    }
    core::Bytes bytes() const { return writer.data(); }
};

struct AddedTimer {
    ScriptInstance* instance;
    double seconds;
    std::string name;
};

struct SavedStateTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {{"a.luau", script("a")}, {"b.luau", script("b")}, {"c.luau", script("c", true)}}},
                         {"other", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    std::vector<EngineHandlers> list;
    std::vector<AddedTimer> timers;
    int depth = 0;

    void SetUp() override {
        ScriptInstance& instance = **makeScriptInstance(*host, 0, ScriptKind::global);
        for (const char* name : {"a", "b", "c"}) {
            const int ref = *requireForInstance(*host, instance, name);
            EngineHandlers entry;
            entry.instance = &instance;
            entry.script_name = name;
            entry.contract = *installScriptContract(instance, name, ref);
            lua_unref(host->lua, ref);
            list.push_back(std::move(entry));
        }
    }

    StateTarget globalTarget() {
        StateTarget target;
        target.host = host.get();
        target.list = &list;
        target.kind = ScriptKind::global;
        target.registry = this;
        target.raise = [](void* self) { ++static_cast<SavedStateTest*>(self)->depth; };
        target.lower = [](void* self) { --static_cast<SavedStateTest*>(self)->depth; };
        target.add_timer = [](void* self, ScriptInstance& instance, double seconds, int ref, std::string_view name) {
            auto* test = static_cast<SavedStateTest*>(self);
            lua_unref(test->host->lua, ref);
            test->timers.push_back({&instance, seconds, std::string(name)});
            return core::Result<void>{};
        };
        coverEntries(target);
        return target;
    }

    // The handlers' lines in the order they ran, and the warnings.
    std::vector<std::string> putBack(const core::Bytes& saved) {
        test_support::LogCapture log;
        StateTarget global = globalTarget();
        StateTarget player;
        putBackSavedState(saved, nullptr, global, player);
        EXPECT_EQ(depth, 0);
        std::vector<std::string> lines;
        for (const std::string& line : log.lines()) {
            if (line.rfind("info(scripts): fixture: ", 0) == 0) lines.push_back(line.substr(24));
            if (line.rfind("warning(scripts): ", 0) == 0 && line.find("error('no')") == std::string::npos &&
                line.find(": no") == std::string::npos)
                lines.push_back(line.substr(18));
        }
        return lines;
    }
};

const std::string damaged = "the scripts' state kept with the saved game is damaged, and left out";

TEST_F(SavedStateTest, WhoGetsOnLoadOrOnInit) {
    const std::string c_failed = "fixture: c: on_load failed, and isn't called again";
    const std::string long_name(65, 't');
    core::Bytes five = StateBytes().bytes();
    five.resize(5);
    core::Bytes cut = StateBytes().count(2).record("fixture", 1, "a", number(1)).record("fixture", 1, "b", number(2)).bytes();
    cut.resize(cut.size() - 3);
    struct Case {
        const char* what;
        core::Bytes saved;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"five bytes", five, {damaged, "init a", "init b", "init c"}},
        {"another id", StateBytes("OBSX").count(0).count(0).bytes(), {damaged, "init a", "init b", "init c"}},
        {"version 2", StateBytes("OBSV", 2).count(0).count(0).bytes(), {damaged, "init a", "init b", "init c"}},
        {"cut in the middle of the records", cut, {"load a 1", damaged, "init b", "init c"}},
        {"a script no longer listed",
         StateBytes().count(2).record("fixture", 1, "gone", number(1)).record("fixture", 1, "b", number(2)).count(0).bytes(),
         {"load b 2", "init a", "init c"}},
        {"an object's record", StateBytes().count(1).record("fixture", 2, "a", number(1)).count(0).bytes(),
         {"init a", "init b", "init c"}},
        {"on_load that fails", StateBytes().count(1).record("fixture", 1, "c", number(3)).count(0).bytes(),
         {c_failed, "init a", "init b"}},
        {"a 65-byte timer name of a mod with an instance",
         StateBytes().count(0).count(2).timer("fixture", "first").timer("fixture", long_name).bytes(),
         {damaged, "init a", "init b", "init c"}},
        {"a 65-byte timer name of a mod without one", StateBytes().count(0).count(1).timer("other", long_name).bytes(),
         {"init a", "init b", "init c"}},
        {"a kind above 4", StateBytes().count(1).record("fixture", 5, "a", number(1)).bytes(),
         {damaged, "init a", "init b", "init c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // fresh entries: dropped handlers stay dropped
        list.erase(list.begin(), list.end() - 3);
        EXPECT_EQ(putBack(c.saved), c.expected);
    }
}

TEST_F(SavedStateTest, TimersGoToTheFirstInstanceOfTheirModAndStopAtTheFirstDamage) {
    putBack(StateBytes().count(0).count(2).timer("fixture", "first").timer("fixture", std::string(65, 't')).bytes());
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].name, "first");
    EXPECT_EQ(timers[0].seconds, 2.5);
    EXPECT_EQ(timers[0].instance, list[0].instance);
}

TEST_F(SavedStateTest, AHugeCountOverAShortBufferIsPlainDamage) {
    EXPECT_EQ(putBack(StateBytes().count(0xFFFFFFFF).bytes()),
              (std::vector<std::string>{damaged, "init a", "init b", "init c"}));
}

TEST_F(SavedStateTest, GameSectionsReplaceTheStoragesOnes) {
    ScriptStorage kept;
    StorageSection& old = **findSection(kept, "fixture", "old", false);
    ASSERT_TRUE(setSectionValue(kept, old, "gone", number(1)));
    ScriptStorage source;
    StorageSection& section = **findSection(source, "fixture", "progress", false);
    ASSERT_TRUE(setSectionValue(source, section, "level", number(4)));
    core::ByteWriter writer;
    writer.bytes(core::ByteSpan(reinterpret_cast<const std::uint8_t*>("OBSV"), 4));
    writer.u16(1);
    writer.u32(1);
    encodePlainValue(writer, text("fixture"));
    writeStorageSection(writer, section);
    writer.u32(0);
    writer.u32(0);
    StateTarget global = globalTarget();
    StateTarget player;
    putBackSavedState(writer.data(), &kept, global, player);
    EXPECT_TRUE(old.entries.empty());
    StorageSection& read = **findSection(kept, "fixture", "progress", false);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].value, number(4));
}

}  // namespace
}  // namespace scripting::test
