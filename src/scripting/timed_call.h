// Timed calls: every call from the engine into script code runs protected, with a traceback
// handler, its host's time budget and its mod's memory cap. Nested calls each get a full budget
// and pause the enclosing one's. A failure costs one logged warning, never a crash.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace scripting {

struct ScriptHost;
struct ScriptInstance;

// The timing state before a call, and the call's own start.
struct SavedTiming {
    std::int64_t call_start = 0;
    std::uint8_t call_clock = 0;
    std::uint8_t memory_category = 0;
    bool timed_out = false;
    bool call_running = false;
    std::int64_t start = 0;
    std::uint8_t clock = 0;
};

struct CallResult {
    int status = 0;  // Luau's status of lua_pcall
    bool timed_out = false;
};

// What the call helpers give their callers; only the low three bits are read.
enum class CallOutcome : std::uint8_t { failed = 0, timed_out = 1, truthy = 2, nil = 3, false_value = 4 };

SavedTiming beginTimedCall(ScriptHost& host, const ScriptInstance& instance);
void endTimedCall(ScriptHost& host, const SavedTiming& saved);
// The function and `argument_count` arguments on top of the instance's thread; leaves one value
// there: the first result, or the error with its traceback.
CallResult callProtected(ScriptHost& host, ScriptInstance& instance, int argument_count);
// With the function pushed on the instance's thread: calls it with `x`, reports a failure and
// leaves the stack as before the function was pushed.
CallOutcome callWithNumber(ScriptHost& host, ScriptInstance& instance, double x);
// The outcome of a successful call's result on top of `L`, which it pops.
CallOutcome outcomeOfResult(lua_State* L);

// The interrupt callback of every host: stops a call that ran past its limit.
void checkCallTime(lua_State* L, int gc);
// The same check from inside a binding that walks much data, where no interrupt comes: it raises
// the time-out, so the caller must hold nothing that needs freeing.
void checkCallTimeInside(lua_State* L);
[[noreturn]] void raiseTimedOut(lua_State* L, std::int64_t limit);
// A duration as the time-out message writes it: "100ms", "1s", "1m30s", "1.5us", "12ns".
std::string durationText(std::int64_t nanoseconds);

// Logs the error on top of `L` as "<mod>: <message>" (a warning), pops it and collects garbage.
void reportScriptError(ScriptHost& host, std::uint16_t mod_index, lua_State* L);
// The panic callback: an error escaped every protected call; the fatal line is logged.
void hostPanic(lua_State* L, int error_code);
void reportUnprotectedError(std::string_view message);
// "<first>: <second>".
void writeColonJoined(std::string& out, std::string_view first, std::string_view second);

// The message handler of every protected call: the error's text, then the traceback.
int tracebackHandler(lua_State* L);

}  // namespace scripting
