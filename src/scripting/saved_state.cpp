#include "scripting/saved_state.h"

#include <cstring>

#include "core/log.h"
#include "luau/runtime/lua.h"
#include "scripting/plain_value.h"
#include "scripting/script_instance.h"
#include "scripting/handler_calls.h"
#include "scripting/storage.h"

namespace scripting {
namespace {

using core::Error;

struct PushedValue {
    const PlainValue* value = nullptr;
    int ref = 0;
};

int pushAndRef(lua_State* L) {
    auto* pushed = static_cast<PushedValue*>(lua_touserdata(L, 1));
    pushPlainValue(L, *pushed->value);
    pushed->ref = lua_ref(L, -1);
    lua_pop(L, 1);
    return 0;
}

// A registry reference of the value on the host's main state; OutOfMemory when it can't be made.
core::Result<int> refValue(ScriptHost& host, const PlainValue& value) {
    PushedValue pushed{&value, 0};
    if (protectedOutsideCalls(host, pushAndRef, &pushed) != 0) {
        lua_pop(host.lua, 1);
        return Error::OutOfMemory;
    }
    return pushed.ref;
}

core::Result<std::string> readName(core::ByteReader& reader) {
    core::Result<PlainValue> value = decodePlainValue(reader);
    if (!value || value->tag != PlainValue::Tag::string) return Error::Damaged;
    return std::move(value->string);
}

core::Result<ScriptKind> readKind(core::ByteReader& reader) {
    core::Result<std::uint8_t> kind = reader.u8();
    if (!kind || *kind > std::uint8_t(ScriptKind::menu)) return Error::Damaged;
    return ScriptKind(*kind);
}

StateTarget* targetOf(ScriptKind kind, StateTarget& global, StateTarget& player) {
    StateTarget* target = kind == ScriptKind::global ? &global : kind == ScriptKind::player ? &player : nullptr;
    return target && target->host && target->list ? target : nullptr;
}

// The first covered entry of the list that is live, not a mission's, of the mod and, when
// given, of the script; none for a record with nothing to go to.
std::optional<std::size_t> entryFor(const StateTarget& target, std::string_view mod, const std::string* script) {
    for (std::size_t i = 0; i < target.got_state.size() && i < target.list->size(); ++i) {
        const EngineHandlers& entry = (*target.list)[i];
        if (entry.removed || entry.mission || entry.instance->kind != target.kind) continue;
        if (modName(*target.host, entry.instance->mod_index) != mod) continue;
        if (script && entry.script_name != *script) continue;
        return i;
    }
    return std::nullopt;
}

core::Result<void> readScriptStates(core::ByteReader& reader, StateTarget& global, StateTarget& player) {
    OBR_TRY(const std::uint32_t count, reader.u32());
    for (std::uint32_t i = 0; i < count; ++i) {
        OBR_TRY(const std::string mod, readName(reader));
        OBR_TRY(const ScriptKind kind, readKind(reader));
        OBR_TRY(const std::string script, readName(reader));
        core::Result<PlainValue> state = decodePlainValue(reader);
        if (!state) return Error::Damaged;
        StateTarget* target = targetOf(kind, global, player);
        if (!target) continue;
        const std::optional<std::size_t> index = entryFor(*target, mod, &script);
        if (!index) continue;
        OBR_TRY(const int ref, refValue(*target->host, *state));
        target->got_state[*index] = 1;
        if (target->raise) target->raise(target->registry);
        callEntryHandler(*target->host, *target->list, *index, EngineHandler::on_load, ref);
        if (target->lower) target->lower(target->registry);
        lua_unref(target->host->lua, ref);
    }
    return {};
}

core::Result<void> readTimers(core::ByteReader& reader, StateTarget& global, StateTarget& player) {
    OBR_TRY(const std::uint32_t count, reader.u32());
    for (std::uint32_t i = 0; i < count; ++i) {
        OBR_TRY(const std::string mod, readName(reader));
        OBR_TRY(const ScriptKind kind, readKind(reader));
        OBR_TRY(const std::string name, readName(reader));
        core::Result<std::uint64_t> bits = reader.u64();
        if (!bits) return Error::Damaged;
        core::Result<PlainValue> argument = decodePlainValue(reader);
        if (!argument) return Error::Damaged;
        StateTarget* target = targetOf(kind, global, player);
        if (!target) continue;
        const std::optional<std::size_t> index = entryFor(*target, mod, nullptr);
        if (!index) continue;
        if (name.size() > timer_name_limit) return Error::Damaged;
        double seconds = 0;
        std::memcpy(&seconds, &*bits, sizeof seconds);
        OBR_TRY(const int ref, refValue(*target->host, *argument));
        ScriptInstance& instance = *(*target->list)[*index].instance;
        if (!target->add_timer || !target->add_timer(target->registry, instance, seconds, ref, name)) {
            lua_unref(target->host->lua, ref);
            return Error::OutOfMemory;
        }
    }
    return {};
}

core::Result<void> readSavedState(core::ByteReader& reader, ScriptStorage* storage, StateTarget& global,
                                  StateTarget& player) {
    core::Result<core::ByteSpan> id = reader.bytes(sizeof saved_state_id);
    if (!id || std::memcmp(id->data(), saved_state_id, sizeof saved_state_id) != 0) return Error::Damaged;
    core::Result<std::uint16_t> version = reader.u16();
    if (!version || *version != saved_state_version) return Error::Damaged;
    ScriptStorage scratch;
    OBR_TRY_VOID(readGameSections(storage ? *storage : scratch, reader));
    OBR_TRY_VOID(readScriptStates(reader, global, player));
    return readTimers(reader, global, player);
}

}  // namespace

namespace {

void initTheRest(StateTarget& target) {
    if (!target.host || !target.list) return;
    for (std::size_t i = 0; i < target.got_state.size() && i < target.list->size(); ++i) {
        const EngineHandlers& entry = (*target.list)[i];
        if (target.got_state[i] || entry.removed || entry.mission || entry.instance->kind != target.kind) continue;
        if (target.raise) target.raise(target.registry);
        callEntryHandler(*target.host, *target.list, i, EngineHandler::on_init, std::nullopt);
        if (target.lower) target.lower(target.registry);
    }
}

void raiseDepth(StateTarget& target) {
    if (target.host && target.list && target.raise) target.raise(target.registry);
}
void lowerDepth(StateTarget& target) {
    if (target.host && target.list && target.lower) target.lower(target.registry);
}

}  // namespace

void coverEntries(StateTarget& target) {
    target.got_state.assign(target.list && target.host ? target.list->size() : 0, 0);
}

void putBackSavedState(core::ByteSpan saved, ScriptStorage* storage, StateTarget& global, StateTarget& player) {
    raiseDepth(global);
    raiseDepth(player);
    core::ByteReader reader(saved);
    const core::Result<void> read = readSavedState(reader, storage, global, player);
    if (!read) {
        core::logMessage(core::LogLevel::warning, "scripts",
                         read.error() == Error::OutOfMemory ? "out of memory putting back the scripts' state"
                                                            : "the scripts' state kept with the saved game is damaged, and left out");
    }
    initTheRest(global);
    initTheRest(player);
    lowerDepth(player);
    lowerDepth(global);
}

int protectedOutsideCalls(ScriptHost& host, int (*body)(lua_State*), void* argument) {
    const std::int64_t call_start = host.call_start;
    const std::uint8_t call_clock = host.call_clock;
    const std::uint8_t memory_category = host.memory_category;
    const bool timed_out = host.timed_out;
    const bool call_running = host.call_running;
    host.call_start = 0;
    host.call_clock = 0;
    host.memory_category = 0;
    host.timed_out = false;
    host.call_running = false;
    const int status = lua_cpcall(host.lua, body, argument);
    host.call_start = call_start;
    host.call_clock = call_clock;
    host.memory_category = memory_category;
    host.timed_out = timed_out;
    host.call_running = call_running;
    return status;
}

}  // namespace scripting
