#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/script_contract.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

struct ContractTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};

    // Runs `source` in a new instance of `kind` and checks what it returned; the value's
    // reference is released as the callers release it.
    std::optional<ScriptContract> contractOf(ScriptKind kind, const std::string& source, ScriptInstance** made = nullptr) {
        ScriptInstance& script = sandboxedInstance(*host, 0, kind);
        if (made) *made = &script;
        lua_State* L = script.thread;
        pushChunk(script, source);
        EXPECT_EQ(callProtected(*host, script, 0).status, 0) << lua_tostring(L, -1);
        const int value = lua_ref(L, -1);
        lua_pop(L, 1);
        const int height = lua_gettop(L);
        std::optional<ScriptContract> contract = installScriptContract(script, "main", value);
        EXPECT_EQ(lua_gettop(L), height);
        lua_unref(L, value);
        return contract;
    }
};

bool isEmpty(const ScriptContract& contract) {
    for (const OptionalRef& handler : contract.engine_handlers) {
        if (handler.valid) return false;
    }
    return !contract.event_handlers.valid && !contract.interface.valid;
}

TEST_F(ContractTest, NothingNilTrueAndAnEmptyTableGiveAnEmptyContract) {
    test_support::LogCapture log;
    for (const char* source : {"local nothing = 1", "return nil", "return true", "return {}"}) {
        SCOPED_TRACE(source);
        std::optional<ScriptContract> contract = contractOf(ScriptKind::global, source);
        ASSERT_TRUE(contract);
        EXPECT_TRUE(isEmpty(*contract));
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(ContractTest, RefusalsNameTheFirstProblemInOneWarning) {
    const std::string long_name(65, 'n');
    struct Case {
        ScriptKind kind;
        std::string source;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {ScriptKind::global, "return false", "fixture: main must return a table or nothing, not a boolean"},
        {ScriptKind::global, "return 5", "fixture: main must return a table or nothing, not a number"},
        {ScriptKind::global, "return {1}", "fixture: main returned a table with a number key; keys must be names"},
        {ScriptKind::global, "return {engine_handlers = {[1] = print}}",
         "fixture: main returned a table with a number key; keys must be names"},
        {ScriptKind::global, "return {foo = 1}", "fixture: main returned 'foo', which global scripts can't use"},
        {ScriptKind::load, "return {interface = {}}", "fixture: main returned 'interface', which load scripts can't use"},
        {ScriptKind::load, "return {interface_name = 'x'}",
         "fixture: main returned 'interface_name', which load scripts can't use"},
        {ScriptKind::load, "return {event_handlers = {}}",
         "fixture: main returned 'event_handlers', which load scripts can't use"},
        {ScriptKind::load, "return {engine_handlers = {on_init = print}}",
         "fixture: main: load scripts can't use the engine handler 'on_init'"},
        {ScriptKind::global, "return {engine_handlers = {on_frame = print}}",
         "fixture: main: global scripts can't use the engine handler 'on_frame'"},
        {ScriptKind::object, "return {engine_handlers = {on_save = print}}",
         "fixture: main: object scripts can't use the engine handler 'on_save'"},
        {ScriptKind::player, "return {engine_handlers = {on_option_changed = print}}",
         "fixture: main: player scripts can't use the engine handler 'on_option_changed'"},
        {ScriptKind::menu, "return {engine_handlers = {On_Init = print}}",
         "fixture: main: menu scripts can't use the engine handler 'On_Init'"},
        {ScriptKind::menu, "return {engine_handlers = {on_everything = print}}",
         "fixture: main: menu scripts can't use the engine handler 'on_everything'"},
        {ScriptKind::global, "return {engine_handlers = {on_init = true}}",
         "fixture: main: the engine handler on_init must be a function"},
        {ScriptKind::global, "return {engine_handlers = 5}", "fixture: main: engine_handlers must be a table, not a number"},
        {ScriptKind::global, "return {event_handlers = 'x'}", "fixture: main: event_handlers must be a table, not a string"},
        {ScriptKind::global, "return {interface = 1, interface_name = 'x'}",
         "fixture: main: interface must be a table, not a number"},
        {ScriptKind::global, "return {event_handlers = {['" + long_name + "'] = print}}",
         "fixture: main: the event handler '" + long_name + "' must be a function, with a name of at most 64 bytes"},
        {ScriptKind::global, "return {event_handlers = {ping = 3}}",
         "fixture: main: the event handler 'ping' must be a function, with a name of at most 64 bytes"},
        {ScriptKind::global, "return {event_handlers = {[true] = print}}",
         "fixture: main returned a table with a boolean key; keys must be names"},
        {ScriptKind::global, "return {interface_name = '" + long_name + "', interface = {}}",
         "fixture: main: interface_name must be a name of at most 64 bytes, not " + long_name},
        {ScriptKind::global, "return {interface_name = 7, interface = {}}",
         "fixture: main: interface_name must be a name of at most 64 bytes, not number"},
        {ScriptKind::global, "return {interface = {}}", "fixture: main: an interface needs both interface_name and interface"},
        {ScriptKind::player, "return {interface_name = 'x', engine_handlers = {on_frame = print}}",
         "fixture: main: an interface needs both interface_name and interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        test_support::LogCapture log;
        EXPECT_FALSE(contractOf(c.kind, c.source));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"warning(scripts): " + c.warning});
    }
}

TEST_F(ContractTest, EachKindTakesItsOwnHandlers) {
    struct Case {
        ScriptKind kind;
        const char* handler;
        EngineHandler code;
    };
    for (const Case& c : {Case{ScriptKind::load, "on_records_loaded", EngineHandler::on_records_loaded},
                          Case{ScriptKind::global, "on_object_removed", EngineHandler::on_object_removed},
                          Case{ScriptKind::object, "on_added", EngineHandler::on_added},
                          Case{ScriptKind::player, "on_save", EngineHandler::on_save},
                          Case{ScriptKind::menu, "on_option_changed", EngineHandler::on_option_changed},
                          Case{ScriptKind::menu, "on_interface_override", EngineHandler::on_interface_override}}) {
        SCOPED_TRACE(c.handler);
        std::optional<ScriptContract> contract =
            contractOf(c.kind, std::string("return {engine_handlers = {") + c.handler + " = function() end}}");
        ASSERT_TRUE(contract);
        EXPECT_TRUE(contract->engine_handlers[std::size_t(c.code)].valid);
        releaseContract(*host, *contract);
    }
    for (std::size_t code = 0; code < engine_handler_count; ++code) {
        EXPECT_EQ(engineHandlerNamed(engineHandlerName(EngineHandler(code))), EngineHandler(code));
    }
}

TEST_F(ContractTest, ARefusedValueLeavesNothingHeld) {
    // The handlers are kept only by a weak table and the contract; a refusal at the very end,
    // once every ref was taken, must leave them to the collector.
    std::optional<ScriptContract> contract =
        contractOf(ScriptKind::global,
                   "held = setmetatable({}, {__mode = 'k'})\n"
                   "local function a() end local function b() end local function c() end\n"
                   "held[a] = true held[b] = true held[c] = true\n"
                   "return {engine_handlers = {on_init = a, on_update = b}, event_handlers = {ping = c}, interface = {}}");
    EXPECT_FALSE(contract);
    ScriptInstance& script = *host->instances.back();
    lua_gc(host->lua, LUA_GCCOLLECT, 0);
    EXPECT_EQ(errorOf(script, "assert(next(held) == nil, 'still held')"), "");
}

TEST_F(ContractTest, AnAcceptedContractHoldsCopiesTheScriptCantChange) {
    const std::string name(64, 'i');
    ScriptInstance* script = nullptr;
    std::optional<ScriptContract> contract =
        contractOf(ScriptKind::global,
                   "iface = {value = 1}\nevents = {ping = function() return 'pong' end}\n"
                   "return {interface_name = '" + name + "', interface = iface, event_handlers = events,\n"
                   "        engine_handlers = {on_init = function() return 'init' end}}",
                   &script);
    ASSERT_TRUE(contract);
    EXPECT_EQ(contract->interfaceName(), name);
    lua_State* L = script->thread;
    ASSERT_EQ(errorOf(*script, "iface.value = 2 events.late = print"), "");

    lua_getref(L, contract->interface.ref);
    lua_getfield(L, -1, "value");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_pop(L, 1);
    lua_setglobal(L, "published");
    EXPECT_EQ(errorOf(*script, "published.value = 3"), "fixture/main.luau:1: attempt to modify a readonly table");

    lua_getref(L, contract->event_handlers.ref);
    lua_getfield(L, -1, "late");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 2);

    lua_getref(L, contract->engine_handlers[std::size_t(EngineHandler::on_init)].ref);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "init");
    lua_pop(L, 1);
    releaseContract(*host, *contract);
    EXPECT_TRUE(isEmpty(*contract));
}

TEST_F(ContractTest, TheTimeOutRuleDropsAHandlerAfterThreeTimeOutsOrOneFailure) {
    ScriptInstance* script = nullptr;
    std::optional<ScriptContract> contract =
        contractOf(ScriptKind::global, "return {engine_handlers = {on_update = print, on_step = print}}", &script);
    ASSERT_TRUE(contract);
    EngineHandlers entry;
    entry.instance = script;
    entry.script_name = "main";
    entry.contract = *contract;
    const int update = entry.contract.engine_handlers[std::size_t(EngineHandler::on_update)].ref;
    const int step = entry.contract.engine_handlers[std::size_t(EngineHandler::on_step)].ref;

    test_support::LogCapture log;
    EXPECT_EQ(applyHandlerOutcome(entry, EngineHandler::on_update, update, CallOutcome::timed_out), HandlerFate::kept);
    EXPECT_EQ(applyHandlerOutcome(entry, EngineHandler::on_update, update, CallOutcome::timed_out), HandlerFate::kept);
    EXPECT_EQ(applyHandlerOutcome(entry, EngineHandler::on_update, update, CallOutcome::nil), HandlerFate::kept);
    EXPECT_EQ(entry.timeouts_in_a_row[std::size_t(EngineHandler::on_update)], 0);
    for (int i = 0; i < 2; ++i) applyHandlerOutcome(entry, EngineHandler::on_update, update, CallOutcome::timed_out);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(applyHandlerOutcome(entry, EngineHandler::on_update, update, CallOutcome::timed_out), HandlerFate::dropped);
    EXPECT_FALSE(entry.contract.engine_handlers[std::size_t(EngineHandler::on_update)].valid);
    EXPECT_TRUE(entry.contract.engine_handlers[std::size_t(EngineHandler::on_step)].valid);
    EXPECT_EQ(applyHandlerOutcome(entry, EngineHandler::on_step, step, CallOutcome::failed), HandlerFate::dropped);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning(scripts): fixture: main: on_update ran out of time 3 times in a row, and isn't called again",
                               "warning(scripts): fixture: main: on_step failed, and isn't called again"}));
    EXPECT_TRUE(isEmpty(entry.contract));
}

}  // namespace
}  // namespace scripting::test
